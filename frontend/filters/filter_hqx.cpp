// The HQx and xBR driver: the YUV table, the difference test, expansion to working
// pixels and packing back, and the six row entries.
#include <cstdlib>

#include "hqx.h"

// Enlarges 16-bit pictures by two to four times. Each row entry hands its adapter and scale to
// hqx_run, which widens the source to 32-bit working pixels, calls the adapter on two tightly
// packed buffers and packs the result into the destination. The colour table is built on the first
// run and, like both buffers, stays in globals until hqx_free_scratch, so calls share state and
// must not overlap.
uint32_t *hqx_yuv_table;
FilterBuffer hqx_src_buffer;
FilterBuffer hqx_dst_buffer;

void hqx_yuv_fill(uint32_t *table)
{
    for (int32_t c = 0; c < 65536; c++) {
        uint32_t w = hqx_expand((uint32_t)c);
        int32_t r = (int32_t)(w >> 16), g = (int32_t)(w >> 8 & 255), b = (int32_t)(w & 255);
        // Integer division truncates toward zero, as U and V want.
        int32_t y = (299 * r + 587 * g + 114 * b) / 1000;
        // U and V run from 1 to 255: at the extremes 500 * 255 / 1000 truncates to 127, so adding
        // 128 neither goes negative nor spills into the next byte.
        int32_t u = (-169 * r - 331 * g + 500 * b) / 1000 + 128;
        int32_t v = (500 * r - 419 * g - 81 * b) / 1000 + 128;
        table[c] = (uint32_t)(y << 16 | u << 8 | v);
    }
}

// Channels are compared in place, so each limit is shifted to its byte's position. The tests are
// strict: a Y gap of 48 still counts as alike, 49 differs.
int32_t hqx_yuv_differ(const uint32_t *table, uint32_t a, uint32_t b)
{
    int32_t ya = (int32_t)table[hqx_index(a)], yb = (int32_t)table[hqx_index(b)];
    if (abs((ya & 0xFF0000) - (yb & 0xFF0000)) > 48 << 16) return 1;
    if (abs((ya & 0xFF00) - (yb & 0xFF00)) > 7 << 8) return 1;
    if (abs((ya & 0xFF) - (yb & 0xFF)) > 6) return 1;
    return 0;
}

void hqx_free_scratch(void)
{
    filter_free(hqx_yuv_table);
    // hqx_run tests this pointer to decide whether to build the table; left set, it would be read
    // after the free.
    hqx_yuv_table = nullptr;
    filter_buffer_release(&hqx_src_buffer);
    filter_buffer_release(&hqx_dst_buffer);
}

void hqx_run(HqxAdapterFn adapter, int32_t scale, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
             uint16_t *dst, int32_t dst_pitch)
{
    if (!hqx_yuv_table) {
        hqx_yuv_table = (uint32_t *)filter_alloc(65536 * sizeof(uint32_t));
        if (!hqx_yuv_table) {
            render_filter_failed = 1;
            return;
        }
        hqx_yuv_fill(hqx_yuv_table);
    }
    const uint64_t pixels = (uint64_t)width * (uint64_t)height;
    uint32_t *in = (uint32_t *)filter_buffer_grow(&hqx_src_buffer, pixels * 4);
    if (!in) return;
    uint32_t *out = (uint32_t *)filter_buffer_grow(&hqx_dst_buffer, pixels * (uint64_t)(scale * scale) * 4);
    if (!out) return;
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = filter_row(src, src_pitch, y);
        uint32_t *w = in + (ptrdiff_t)y * width;
        for (int32_t x = 0; x < width; x++) w[x] = hqx_expand(s[x]);
    }
    // Both pitches are in bytes, four to a working pixel.
    const HqxJob job = {in, out, width, height, width * 4, width * scale * 4, hqx_yuv_table};
    adapter(&job);
    const int32_t ow = width * scale, oh = height * scale;
    for (int32_t y = 0; y < oh; y++) {
        const uint32_t *w = out + (ptrdiff_t)y * ow;
        uint16_t *d = filter_row(dst, dst_pitch, y);
        for (int32_t x = 0; x < ow; x++) d[x] = (uint16_t)hqx_index(w[x]);
    }
}

void xbr_adapter_2x(const HqxJob *job) { xbr_kernel(job, 2); }
void xbr_adapter_3x(const HqxJob *job) { xbr_kernel(job, 3); }
void xbr_adapter_4x(const HqxJob *job) { xbr_kernel(job, 4); }

// The scale must match the adapter's own, as it sizes the output buffer and its pitch.
RENDER_FILTER_FN(filter_hq2x) { hqx_run(hq2x_adapter, 2, src, src_pitch, width, height, dst, dst_pitch); }
RENDER_FILTER_FN(filter_hq3x) { hqx_run(hq3x_adapter, 3, src, src_pitch, width, height, dst, dst_pitch); }
RENDER_FILTER_FN(filter_hq4x) { hqx_run(hq4x_adapter, 4, src, src_pitch, width, height, dst, dst_pitch); }
RENDER_FILTER_FN(filter_xbr_2x) { hqx_run(xbr_adapter_2x, 2, src, src_pitch, width, height, dst, dst_pitch); }
RENDER_FILTER_FN(filter_xbr_3x) { hqx_run(xbr_adapter_3x, 3, src, src_pitch, width, height, dst, dst_pitch); }
RENDER_FILTER_FN(filter_xbr_4x) { hqx_run(xbr_adapter_4x, 4, src, src_pitch, width, height, dst, dst_pitch); }
