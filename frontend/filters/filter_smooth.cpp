// Smooth 2x and 4x: an edge-directed smoother in the manner of xBR's first level. Each
// corner of an enlarged pixel looks at the edge crossing it and, where the colours along
// the edge are closer to each other than across it, takes or leans towards the neighbour.
// Colours are compared by a small YUV distance computed once per padded pixel.
#include <cstdlib>

#include "filter_common.h"

enum { SMOOTH_NEAR = 12 };

static inline SmoothRecord smooth_record(uint16_t c)
{
    int32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
    int32_t r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4, b8 = b5 << 3 | b5 >> 2;
    int32_t y = (77 * r8 + 150 * g8 + 29 * b8) >> 8;
    SmoothRecord rec;
    rec.y = (uint8_t)y;
    rec.u = (int8_t)((b8 - y) >> 1);
    rec.v = (int8_t)((r8 - y) >> 1);
    rec.zero = 0;
    return rec;
}

static inline int32_t smooth_distance(SmoothRecord p, SmoothRecord q)
{
    return 2 * abs(p.y - q.y) + abs(p.u - q.u) + abs(p.v - q.v);
}

SmoothRecord *smooth_yuv_convert(FilterBuffer *buffer, const uint16_t *origin, int32_t stride, int32_t height)
{
    uint64_t count = (uint64_t)stride * (uint64_t)(height + 4);
    SmoothRecord *records = (SmoothRecord *)filter_buffer_grow(buffer, count * sizeof(SmoothRecord));
    if (!records) return nullptr;
    const uint16_t *first = origin - 2 * (ptrdiff_t)stride - 2;
    for (uint64_t i = 0; i < count; i++) records[i] = smooth_record(first[i]);
    return records + 2 * (ptrdiff_t)stride + 2;
}

// One corner of the block of pixel p; h and v step towards the corner's horizontal and
// vertical neighbour, in pixels of the padded picture.
static inline uint16_t smooth_subpixel(const uint16_t *p, const SmoothRecord *rec, ptrdiff_t h, ptrdiff_t v)
{
    const uint16_t c = p[0];
    if (c == p[h] || c == p[v]) return c;
    auto d = [rec](ptrdiff_t i, ptrdiff_t j) { return smooth_distance(rec[i], rec[j]); };
    const ptrdiff_t diag = h + v;
    const int32_t d_cv = d(0, v), d_ch = d(0, h);
    if (d_cv <= SMOOTH_NEAR || d_ch <= SMOOTH_NEAR) return c;
    // Unlike both neighbours away from the corner: a lone detail, kept.
    if (d(0, -h) > SMOOTH_NEAR && d(0, -v) > SMOOTH_NEAR) return c;
    const int32_t d_hv = d(h, v);
    int32_t along = 8 * d_hv + 2 * (d(0, v - h) + d(0, h - v) + d(diag, 2 * h) + d(diag, 2 * v));
    int32_t across = 8 * d(0, diag) + 2 * (d(h, -v) + d(h, 2 * h + v) + d(v, h + 2 * v) + d(v, -h));
    if (along >= across) return c;
    uint16_t target = d_cv < d_ch ? p[v] : p[h];
    return rgb565_blend(c, target, d_hv <= SMOOTH_NEAR ? 32 : 12);
}

static void smooth_2x_pass(const uint16_t *origin, const SmoothRecord *records, int32_t stride, int32_t width,
                           int32_t height, uint16_t *dst, ptrdiff_t dst_stride)
{
    const ptrdiff_t s = stride;
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *p = origin + (ptrdiff_t)y * s;
        const SmoothRecord *rec = records + (ptrdiff_t)y * s;
        uint16_t *d0 = dst + 2 * (ptrdiff_t)y * dst_stride;
        uint16_t *d1 = d0 + dst_stride;
        for (int32_t x = 0; x < width; x++, p++, rec++) {
            uint16_t c = p[0];
            if (p[-1] == c && p[1] == c && p[-s] == c && p[s] == c) {
                d0[2 * x] = d0[2 * x + 1] = d1[2 * x] = d1[2 * x + 1] = c;
                continue;
            }
            d0[2 * x] = smooth_subpixel(p, rec, -1, -s);
            d0[2 * x + 1] = smooth_subpixel(p, rec, 1, -s);
            d1[2 * x] = smooth_subpixel(p, rec, -1, s);
            d1[2 * x + 1] = smooth_subpixel(p, rec, 1, s);
        }
    }
}

// The padded source and its records, or false with render_filter_failed set.
static bool smooth_prepare_source(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                                  const uint16_t **pad, const SmoothRecord **records, int32_t *stride)
{
    *pad = filter_pad_source(src, src_pitch, width, height, stride);
    if (!*pad) return false;
    *records = smooth_yuv_convert(&filter_work_buffer, *pad, *stride, height);
    return *records != nullptr;
}

RENDER_FILTER_FN(filter_smooth_2x)
{
    const uint16_t *pad;
    const SmoothRecord *records;
    int32_t stride;
    if (smooth_prepare_source(src, src_pitch, width, height, &pad, &records, &stride))
        smooth_2x_pass(pad, records, stride, width, height, dst, dst_pitch / 2);
}

RENDER_FILTER_FN(filter_smooth_4x)
{
    const uint16_t *pad;
    const SmoothRecord *records;
    int32_t stride;
    if (!smooth_prepare_source(src, src_pitch, width, height, &pad, &records, &stride)) return;
    const int32_t w2 = 2 * width, h2 = 2 * height, stride2 = w2 + 4;
    uint16_t *mid_block =
        (uint16_t *)filter_buffer_grow(&smooth_pass_buffer, (uint64_t)(h2 + 4) * (uint64_t)stride2 * sizeof(uint16_t));
    if (!mid_block) return;
    uint16_t *mid = mid_block + 2 * (ptrdiff_t)stride2 + 2;
    smooth_2x_pass(pad, records, stride, width, height, mid, stride2);
    filter_pad_fill(mid, stride2, w2, h2);
    const SmoothRecord *mid_records = smooth_yuv_convert(&smooth_yuv_buffer, mid, stride2, h2);
    if (!mid_records) return;
    smooth_2x_pass(mid, mid_records, stride2, w2, h2, dst, dst_pitch / 2);
}
