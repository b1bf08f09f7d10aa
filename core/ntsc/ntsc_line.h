// What both line blitters share: the frame bitmap row they write, and the plain line
// written when no table was made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/machine_globals.h"

struct NtscRow {
    uint16_t *pixels;
    int limit;  // pixels the row holds
};

// The row, or pixels null when there is nothing to write.
inline NtscRow ntsc_row(const uint16_t *palette, const uint8_t *source, int count, int row)
{
    const FrameBitmap &fb = frame_bitmap;
    if (!fb.data || !palette || !source || count <= 0 || row < 0 || row >= fb.height || fb.pitch <= 0)
        return NtscRow{nullptr, 0};
    int limit = fb.pitch / 2 < fb.width ? fb.pitch / 2 : fb.width;
    return NtscRow{(uint16_t *)((uint8_t *)fb.data + (size_t)row * (size_t)fb.pitch), limit};
}

inline void ntsc_plain_line(const NtscRow &r, const uint16_t *palette, const uint8_t *source, int count)
{
    if (count > r.limit) count = r.limit;
    for (int i = 0; i < count; i++) r.pixels[i] = palette[source[i]];
}

// Writes a chunk of n pixels at pos, cut at the row's end; 0 once the row is full.
inline int ntsc_store(const NtscRow &r, int pos, const uint16_t *chunk, int n)
{
    if (pos + n <= r.limit) {
        for (int i = 0; i < n; i++) r.pixels[pos + i] = chunk[i];
        return 1;
    }
    for (int i = 0; pos + i < r.limit; i++) r.pixels[pos + i] = chunk[i];
    return 0;
}
