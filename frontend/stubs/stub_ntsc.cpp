// Stand-in for the NTSC composite filter of the video output: a filtered line is
// written one pixel per source pixel until the filter is built.
#include <cstddef>
#include <cstdint>

#include "core/host.h"
#include "machine.h"

static void plain_line(const uint16_t *palette, const uint8_t *source, int count, int row)
{
    const FrameBitmap &fb = frame_bitmap;
    if (!fb.data || !palette || !source || row < 0 || row >= fb.height || fb.pitch <= 0 || count <= 0) return;
    if (count > fb.pitch / 2) count = fb.pitch / 2;
    uint16_t *dst = (uint16_t *)((uint8_t *)fb.data + (size_t)row * (size_t)fb.pitch);
    for (int i = 0; i < count; i++) dst[i] = palette[source[i]];
}

void md_ntsc_filter_line(const void *, const uint16_t *palette, const uint8_t *source, int count, int row)
{
    plain_line(palette, source, count, row);
}
void sms_ntsc_filter_line(const void *, const uint16_t *palette, const uint8_t *source, int count, int row)
{
    plain_line(palette, source, count, row);
}
