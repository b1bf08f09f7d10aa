// The pitch of a tone in 16-bit samples: its upward crossings of the samples' mean, first to
// last, over the time between them. Returns 0 with fewer than two crossings; *crossings
// (when given) receives their count.
#pragma once

#include <cstddef>
#include <cstdint>

inline double tone_pitch_hz(const int16_t *samples, size_t count, double rate, int *crossings = nullptr)
{
    double mean = 0;
    for (size_t i = 0; i < count; i++) mean += samples[i];
    mean /= count ? (double)count : 1.0;
    int n = 0;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < count; i++) {
        if (samples[i - 1] < mean && samples[i] >= mean) {
            first = n ? first : i;
            last = i;
            n++;
        }
    }
    if (crossings) *crossings = n;
    return n < 2 ? 0.0 : (n - 1) * rate / (double)(last - first);
}
