// Sample-format helpers of the sound module: the fold of the 32-bit mix into 16 bits with
// its low-pass and DC blocker, the 44.1 kHz adding helpers and the polyphase FIR resampler.
#pragma once

#include <cstdint>

// The filter works in 64 bits: a loud 32-bit mix times 4,096 does not fit 32.
struct MixFilterState {
    int32_t coef;     // low-pass coefficient in 1/4,096; 4,096 passes the signal unchanged
    int64_t lowpass;  // filtered signal x 4,096
    int64_t dc;       // DC level x 4,096
};
extern MixFilterState lfi2, rfi2;

void mix_32_to_16_stereo(int16_t *out, const int32_t *mix, int count);
void mix_32_to_16_mono(int16_t *out, const int32_t *mix, int count);
// Both filters start again with the coefficient of alpha; returns the coefficient.
int mix_reset(int alpha);

void mix_16h_to_32(int32_t *dest, const int16_t *src, int count);
void mix_16h_to_32_s1(int32_t *dest, const int16_t *src, int count);
void mix_16h_to_32_s2(int32_t *dest, const int16_t *src, int count);
void mix_16h_to_32_resample_stereo(int32_t *dest, const int16_t *src, uint32_t count, uint32_t step);
void mix_16h_to_32_resample_mono(int32_t *dest, const int16_t *src, uint32_t count, uint32_t step);

// 16-bit sample plus v, held at full scale.
inline int16_t add_sat16(int16_t s, int32_t v)
{
    int32_t r = (int32_t)s + v;
    return (int16_t)(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

struct Resampler {
    int32_t stereo;
    int32_t taps;
    int32_t interp;
    int32_t decim;
    int32_t step_int;
    uint32_t interp_inv;
    int16_t *filter;  // taps x interp, phase-major
    int32_t *buffer;  // buffer_size frames
    int32_t buffer_size;
    int32_t buffer_pos;
    int32_t phase;
};

// Writes count new input frames at buf.
typedef void (*ResamplerSource)(int32_t *buf, int count, int stereo);

Resampler *resampler_new(int taps, int interp, int decim, double cutoff, double beta, int max_out, int stereo);
void resampler_update(Resampler *r, int32_t *out, int count, ResamplerSource source);
void resampler_free(Resampler *r);
