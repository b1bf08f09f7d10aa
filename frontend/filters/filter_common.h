// What the classic render filters share: grow-only working memory, the padded source
// copy, packed RGB565 arithmetic and the row functions of the filter table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render_filter.h"

// A grow-only scratch block: reused while large enough, replaced (contents dropped) when
// a larger one is needed, freed only by the registry's free steps.
struct FilterBuffer {
    void *data;
    uint64_t capacity;  // bytes
};

extern FilterBuffer filter_pass_buffer;    // 2x intermediate of the 4x rows that run a 2x row twice
extern FilterBuffer filter_padded_buffer;  // padded source copy
extern FilterBuffer filter_work_buffer;    // Smooth colour records
extern FilterBuffer smooth_pass_buffer;    // Smooth 4x intermediate, padded
extern FilterBuffer smooth_yuv_buffer;     // its colour records

// The block of at least n bytes, or null with render_filter_failed set (capacity then 0).
void *filter_buffer_grow(FilterBuffer *buffer, uint64_t n);
void filter_buffer_release(FilterBuffer *buffer);
// Every block of filter memory, grow-only or not, comes from filter_alloc (null when
// refused; the flag is the caller's) and goes back through filter_free (null is allowed).
void *filter_alloc(uint64_t n);
void filter_free(void *block);

// Test hooks of filter memory: every allocation attempt and every freed block is counted;
// while filter_buffer_refuse_in is above 0 it counts attempts down and the attempt that
// brings it to 0 fails as if memory had run out.
extern uint64_t filter_buffer_allocations;
extern uint64_t filter_buffer_releases;
extern int32_t filter_buffer_refuse_in;

// Copies the source into filter_padded_buffer with a 2-pixel border of replicated edges;
// returns the copy of pixel (0, 0) and writes the row stride in pixels (width + 4), or
// returns null with render_filter_failed set.
uint16_t *filter_pad_source(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, int32_t *out_stride);
// Fills the 2-pixel border around a width x height picture whose pixel (0, 0) is at origin.
void filter_pad_fill(uint16_t *origin, int32_t stride, int32_t width, int32_t height);

// Row y of a picture with a pitch in bytes.
static inline const uint16_t *filter_row(const uint16_t *base, int32_t pitch, int32_t y)
{
    return (const uint16_t *)((const uint8_t *)base + (ptrdiff_t)y * pitch);
}
static inline uint16_t *filter_row(uint16_t *base, int32_t pitch, int32_t y)
{
    return (uint16_t *)((uint8_t *)base + (ptrdiff_t)y * pitch);
}

static inline uint16_t *filter_next_row(uint16_t *row, int32_t pitch) { return filter_row(row, pitch, 1); }

// Packed RGB565 arithmetic: the three fields spread over 32 bits with gaps between them
// (green in bits 21-26), so one multiply works on all three at once.
static inline uint32_t rgb565_expand(uint32_t c) { return (c | c << 16) & 0x07E0F81Fu; }
static inline uint16_t rgb565_fold(uint32_t x) { return (uint16_t)(x | x >> 16); }
// Per channel a + floor((b - a) * w / 32), w in 0 to 32.
static inline uint16_t rgb565_blend(uint16_t a, uint16_t b, uint32_t w)
{
    uint32_t ea = rgb565_expand(a);
    uint32_t r = ((rgb565_expand(b) - ea) * w) >> 5;
    return rgb565_fold((ea + r) & 0x07E0F81Fu);
}
// Per channel floor(c * f / 32), f in 0 to 32.
static inline uint16_t rgb565_scale(uint16_t c, uint32_t f)
{
    return rgb565_fold(((rgb565_expand(c) * f) >> 5) & 0x07E0F81Fu);
}
// Per channel floor((a + b) / 2).
static inline uint16_t rgb565_mean(uint16_t a, uint16_t b) { return rgb565_blend(a, b, 16); }

// Rule of a neighbour-reading filter for one source pixel: p is the pixel in the padded
// copy (neighbours p[-1], p[stride] ...), block the top-left pixel of its output block.
typedef void (*FilterBlockRule)(const uint16_t *p, ptrdiff_t stride, uint16_t *block, int32_t dst_pitch);

// Pads the source, then runs the rule for every source pixel, row by row; each pixel's
// block is n x n.
template <FilterBlockRule rule>
static inline void filter_each_padded_pixel(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                                            uint16_t *dst, int32_t dst_pitch, int32_t n)
{
    int32_t stride;
    const uint16_t *pad = filter_pad_source(src, src_pitch, width, height, &stride);
    if (!pad) return;
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *p = pad + (ptrdiff_t)y * stride;
        uint16_t *d = filter_row(dst, dst_pitch, n * y);
        for (int32_t x = 0; x < width; x++, p++) rule(p, (ptrdiff_t)stride, d + n * x, dst_pitch);
    }
}

// Runs a 2x row twice through filter_pass_buffer: the 4x rows.
void filter_run_2x_twice(RenderFilterFn pass, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                         uint16_t *dst, int32_t dst_pitch);

// Colour record of the Smooth rows: brightness and two colour differences.
struct SmoothRecord {
    uint8_t y;
    int8_t u;
    int8_t v;
    uint8_t zero;
};
// Records of every pixel of a padded picture (2-pixel border) whose pixel (0, 0) is at
// origin, kept in buffer; returns the record of pixel (0, 0), or null with
// render_filter_failed set.
SmoothRecord *smooth_yuv_convert(FilterBuffer *buffer, const uint16_t *origin, int32_t stride, int32_t height);

// The xBRZ scaler as the registry reaches it; tests put their own functions in.
struct RenderFilterXbrzCalls {
    int32_t (*prepare)(void);
    void (*release)(void);
    int32_t (*scale)(int32_t factor, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                     uint16_t *dst, int32_t dst_pitch);
};
extern RenderFilterXbrzCalls render_filter_xbrz_calls;

#define RENDER_FILTER_FN(name) \
    void name(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, uint16_t *dst, int32_t dst_pitch)

RENDER_FILTER_FN(filter_2xsai);
RENDER_FILTER_FN(filter_4xsai);
RENDER_FILTER_FN(filter_crt_rgb_mask_3x);
RENDER_FILTER_FN(filter_crt_aperture_grille_3x);
RENDER_FILTER_FN(filter_crt_geom_3x);
RENDER_FILTER_FN(filter_crt_shadow_mask_3x);
RENDER_FILTER_FN(filter_eagle_2x);
RENDER_FILTER_FN(filter_eagle_4x);
RENDER_FILTER_FN(filter_glow_scanlines_3x);
RENDER_FILTER_FN(filter_hq2x);
RENDER_FILTER_FN(filter_hq3x);
RENDER_FILTER_FN(filter_hq4x);
RENDER_FILTER_FN(filter_lq2x);
RENDER_FILTER_FN(filter_lcd_grid_2x);
RENDER_FILTER_FN(filter_lcd_grid_3x);
RENDER_FILTER_FN(filter_lcd_grid_4x);
RENDER_FILTER_FN(filter_lcd_grid_5x);
RENDER_FILTER_FN(filter_lcd_grid_6x);
RENDER_FILTER_FN(filter_mmpx_2x);
RENDER_FILTER_FN(filter_mmpx_enhanced_2x);
RENDER_FILTER_FN(filter_scale2x);
RENDER_FILTER_FN(filter_scale3x);
RENDER_FILTER_FN(filter_scale4x);
RENDER_FILTER_FN(filter_scalefx_3x);
RENDER_FILTER_FN(filter_scanlines_2x);
RENDER_FILTER_FN(filter_scanlines_3x);
RENDER_FILTER_FN(filter_scanlines_4x);
RENDER_FILTER_FN(filter_smooth_2x);
RENDER_FILTER_FN(filter_smooth_4x);
RENDER_FILTER_FN(filter_super_2xsai);
RENDER_FILTER_FN(filter_super_4xsai);
RENDER_FILTER_FN(filter_super_eagle);
RENDER_FILTER_FN(filter_super_eagle_4x);
RENDER_FILTER_FN(filter_xbr_2x);
RENDER_FILTER_FN(filter_xbr_3x);
RENDER_FILTER_FN(filter_xbr_4x);
RENDER_FILTER_FN(filter_xbrz_2x);
RENDER_FILTER_FN(filter_xbrz_3x);
RENDER_FILTER_FN(filter_xbrz_4x);
RENDER_FILTER_FN(filter_xbrz_5x);
RENDER_FILTER_FN(filter_xbrz_6x);
