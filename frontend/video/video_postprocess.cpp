// The processor stages' pixel work.
#include "video_postprocess.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns RGB565 frames into other RGB565 frames on the processor: recoloured, blended, rotated,
// enlarged or resampled. Colour work is computed in advance into lookup tables, so
// postprocess_pass does only table reads and packed averages per pixel. The flicker history in the
// pass is the one state that lives from frame to frame, and the caller owns it. Sharp Bilinear
// needs one axis filled for the output width and one for the height before the blend reads them.
constexpr double PI = 3.14159265358979323846;

// The pitch counts bytes, not pixels, hence the step through uint8_t; y is widened before the
// multiplication.
inline uint16_t *row_of(uint16_t *base, int pitch, int y) { return (uint16_t *)((uint8_t *)base + (size_t)y * pitch); }
inline const uint16_t *row_of(const uint16_t *base, int pitch, int y)
{
    return (const uint16_t *)((const uint8_t *)base + (size_t)y * pitch);
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

}  // namespace

bool picture_adjust_neutral(const PostprocessSettings &s)
{
    return s.lcd_color == 0 && s.brightness_pct == 0 && s.contrast_pct == 100 && s.saturation_pct == 100 &&
           s.gamma_pct == 100 && s.hue_degrees == 0;
}

// Each entry's index is itself the RGB565 pixel, so the table must hold PICTURE_ADJUST_ENTRIES
// values. The stages run in a fixed order: LCD, contrast and brightness, hue and saturation,
// gamma.
void picture_adjust_table_build(uint16_t *table, const PostprocessSettings &s)
{
    // Indices run from 0 to 1024 inclusive, hence 1025 entries. A gamma of 200 gives exponent 0.5,
    // so 0.25 becomes 0.5 and the middle tones get lighter; percentages below 1 count as neutral
    // instead of dividing by zero.
    double gamma[1025];
    double exponent = s.gamma_pct < 1 ? 1.0 : 100.0 / s.gamma_pct;
    for (int i = 0; i <= 1024; i++) gamma[i] = std::pow(i / 1024.0, exponent);
    double sat = s.saturation_pct / 100.0, angle = s.hue_degrees * PI / 180;
    double ca = std::cos(angle), sa = std::sin(angle);
    for (int j = 0; j < PICTURE_ADJUST_ENTRIES; j++) {
        double c[3] = {(j >> 11) / 31.0, ((j >> 5) & 63) / 63.0, (j & 31) / 31.0};
        if (s.lcd_color == 1 || s.lcd_color == 2) {
            // A handheld's LCD: the channels bleed into each other and the colours are paler.
            double r = (26 * c[0] + 4 * c[1] + 2 * c[2]) / 32;
            double g = (24 * c[1] + 8 * c[2]) / 32;
            double b = (6 * c[0] + 4 * c[1] + 22 * c[2]) / 32;
            double y = 0.299 * r + 0.587 * g + 0.114 * b;
            double lcd[3] = {r, g, b};
            for (int k = 0; k < 3; k++) {
                lcd[k] = ((lcd[k] - y) * 0.85 + y) * 0.93;
                // Mode 2 takes the full LCD colour, mode 1 the midpoint with the original: white
                // ends at 0.93 or 0.965.
                c[k] = s.lcd_color == 2 ? lcd[k] : (lcd[k] + c[k]) / 2;
            }
        }
        // Contrast pivots on mid grey: at 200 percent 0.75 becomes 1.0 while 0.5 stays. A
        // brightness of 100 adds 0.5. Results may leave 0 to 1 here and are clamped only at the
        // gamma lookup.
        for (int k = 0; k < 3; k++) c[k] = (c[k] - 0.5) * s.contrast_pct / 100 + 0.5 + s.brightness_pct / 200.0;
        double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
        double i = 0.596 * c[0] - 0.274 * c[1] - 0.322 * c[2];
        double q = 0.211 * c[0] - 0.523 * c[1] + 0.312 * c[2];
        // Hue rotates the two chroma parts of YIQ and saturation scales them; y is left out, so
        // brightness is kept up to the clamping.
        double i2 = sat * (i * ca - q * sa), q2 = sat * (i * sa + q * ca);
        double out[3] = {y + 0.956 * i2 + 0.621 * q2, y - 0.272 * i2 - 0.647 * q2, y - 1.106 * i2 + 1.703 * q2};
        int v[3];
        for (int k = 0; k < 3; k++) {
            double g = gamma[(int)(1024 * clamp01(out[k]) + 0.5)];
            v[k] = (int)((k == 1 ? 63 : 31) * g + 0.5);
        }
        table[j] = (uint16_t)(v[0] << 11 | v[1] << 5 | v[2]);
    }
}

// The end points stay fixed while the middle rises: five[16] is 17, five[0] is 0 and five[31] is
// 31.
void brighten_tables_build(uint8_t five[32], uint8_t six[64])
{
    for (int i = 0; i < 32; i++) five[i] = (uint8_t)(31 * std::pow(i / 31.0, 0.88) + 0.5);
    for (int i = 0; i < 64; i++) six[i] = (uint8_t)(63 * std::pow(i / 63.0, 0.88) + 0.5);
}

void postprocess_pass(const PostprocessPass &p, const uint16_t *src, int src_pitch, int w, int h, uint16_t *dst,
                      int dst_pitch)
{
    // The history buffers have a fixed row length of FLICKER_HISTORY_W, so a larger picture would
    // run past them. Only the clamped area of dst is written, even with flicker blending off.
    if (w > FLICKER_HISTORY_W) w = FLICKER_HISTORY_W;
    if (h > FLICKER_HISTORY_H) h = FLICKER_HISTORY_H;
    // Scanlines darken each channel of the odd rows by the same factor.
    uint8_t dark5[32], dark6[64];
    // At 50 percent dark5[31] becomes 31 * 50 / 100 = 15.
    int keep = 100 - p.scanline_pct;
    for (int i = 0; i < 64; i++) {
        if (i < 32) dark5[i] = (uint8_t)(i * keep / 100);
        dark6[i] = (uint8_t)(i * keep / 100);
    }
    for (int y = 0; y < h; y++) {
        const uint16_t *s = row_of(src, src_pitch, y);
        uint16_t *d = row_of(dst, dst_pitch, y);
        uint16_t *ha = p.history_a + (size_t)y * FLICKER_HISTORY_W;
        uint16_t *hb = p.history_b + (size_t)y * FLICKER_HISTORY_W;
        bool scan = p.scanline_pct > 0 && (y & 1);
        for (int x = 0; x < w; x++) {
            uint16_t c = s[x], g = c;
            // A pixel between two equal neighbours of another colour is taken as dither and
            // averaged with them. The neighbours come from src, so dst must be a separate buffer,
            // or s[x - 1] would already be processed.
            if (p.dither && x > 0 && x < w - 1 && s[x - 1] == s[x + 1] && s[x - 1] != c)
                g = rgb565_average(c, s[x - 1]);
            if (p.flicker) {
                uint16_t a = ha[x], b = hb[x];
                // Shown two frames ago, hidden in the last: a sprite that flickers.
                if (c == a && c != b) g = rgb565_average(g, b);
                // The history keeps the raw source pixel c, not the result, so blended or adjusted
                // colours never feed back into the comparison. Without advance_history a repaint
                // leaves the history as it was and gives the same picture again.
                if (p.advance_history) {
                    ha[x] = b;
                    hb[x] = c;
                }
            }
            // The tables act on the blended pixel, and scanlines come last so that adjustment and
            // Brighten cannot lift the darkened rows again.
            if (p.adjust) g = p.adjust[g];
            if (p.brighten5)
                g = (uint16_t)(p.brighten5[g >> 11] << 11 | p.brighten6[(g >> 5) & 63] << 5 | p.brighten5[g & 31]);
            if (scan) g = (uint16_t)(dark5[g >> 11] << 11 | dark6[(g >> 5) & 63] << 5 | dark5[g & 31]);
            d[x] = g;
        }
    }
}

int rotate_picture(const uint16_t *src, int src_pitch, int w, int h, int r, uint16_t *dst, int dst_pitch, int *out_w,
                   int *out_h)
{
    int ow = r == 2 ? w : h, oh = r == 2 ? h : w;
    // A refused call returns before touching dst or the output size. The buffers must not overlap,
    // as source pixels are still read after others are written.
    if (r < 1 || r > 3 || w <= 0 || h <= 0 || ow > ROTATION_MAX_SIDE || oh > ROTATION_MAX_SIDE) return 0;
    for (int y = 0; y < h; y++) {
        const uint16_t *s = row_of(src, src_pitch, y);
        if (r == 2) {
            uint16_t *d = row_of(dst, dst_pitch, h - 1 - y);
            for (int x = 0; x < w; x++) d[w - 1 - x] = s[x];
        } else {
            // A source row becomes an output column. Clockwise, row 0 lands in the last column and
            // is written downwards; counterclockwise, it lands in column 0 and is written upwards.
            int col = r == 1 ? h - 1 - y : y;
            for (int x = 0; x < w; x++) row_of(dst, dst_pitch, r == 1 ? x : w - 1 - x)[col] = s[x];
        }
    }
    *out_w = ow;
    *out_h = oh;
    return 1;
}

// For n = 240 and dest = 1080 the factor is 4. For n = 720 and dest = 5760 it starts at 8 and
// falls to 5, since 720 * 6 = 4320 exceeds SCALED_MAX_SIDE.
static int nearest_factor(int n, int dest)
{
    if (n <= 0) return 1;
    int k = dest / n;
    if (k > SHARP_NEAREST_MAX_FACTOR) k = SHARP_NEAREST_MAX_FACTOR;
    while (k >= 2 && n * k > SCALED_MAX_SIDE) k--;
    return k < 1 ? 1 : k;  // a side already larger than its destination stays as it is
}

void sharp_nearest_factors(int w, int h, int dest_w, int dest_h, int *kx, int *ky)
{
    *kx = nearest_factor(w, dest_w);
    *ky = nearest_factor(h, dest_h);
}

// Only the first output row of each block is built pixel by pixel; the other ky - 1 rows are
// copies. dst needs room for w * kx by h * ky pixels.
void scale_blocks(const uint16_t *src, int src_pitch, int w, int h, int kx, int ky, uint16_t *dst, int dst_pitch)
{
    for (int y = 0; y < h; y++) {
        const uint16_t *s = row_of(src, src_pitch, y);
        uint16_t *first = row_of(dst, dst_pitch, y * ky);
        for (int x = 0; x < w; x++)
            for (int k = 0; k < kx; k++) first[x * kx + k] = s[x];
        for (int k = 1; k < ky; k++) std::memcpy(row_of(dst, dst_pitch, y * ky + k), first, (size_t)w * kx * 2);
    }
}

int sharp_bilinear_axis(SharpBilinearAxis *a, int n_out, int n_in)
{
    if (n_out <= 0 || n_in <= 0) return 0;
    if (n_out > a->capacity) {
        // Each pointer is stored as soon as its realloc succeeds, because the old block is gone by
        // then. Capacity grows only when all three succeed, so after a failure the next call tries
        // again. The axis must start zeroed, as realloc of null allocates.
        int32_t *i0 = (int32_t *)std::realloc(a->index0, (size_t)n_out * sizeof(int32_t));
        if (i0) a->index0 = i0;
        int32_t *i1 = (int32_t *)std::realloc(a->index1, (size_t)n_out * sizeof(int32_t));
        if (i1) a->index1 = i1;
        uint8_t *wt = (uint8_t *)std::realloc(a->weight, (size_t)n_out);
        if (wt) a->weight = wt;
        if (!i0 || !i1 || !wt) return 0;
        a->capacity = n_out;
    }
    for (int i = 0; i < n_out; i++) {
        // Maps the output pixel's centre to the source. With 2 pixels in and 8 out, i = 3 gives s
        // = 1.375: source pixels 0 and 1, t = 0.375 and a weight of 9 out of 32. At the borders
        // both indices clamp to the same pixel.
        float s = (i + 0.5f) * (float)n_in / (float)n_out + 0.5f;
        float c = std::floor(s), t = s - c;
        int ci = (int)c;
        int i0 = ci - 1 < 0 ? 0 : ci - 1 > n_in - 1 ? n_in - 1 : ci - 1;
        int i1 = ci < 0 ? 0 : ci > n_in - 1 ? n_in - 1 : ci;
        // Smootherstep: the blend stays near the nearer pixel and is steep between them.
        int w = (int)(32 * (6 * t * t * t * t * t - 15 * t * t * t * t + 10 * t * t * t) + 0.5f);
        a->index0[i] = i0;
        a->index1[i] = i1;
        a->weight[i] = (uint8_t)(w > 32 ? 32 : w);
    }
    return 1;
}

// Clearing the struct lets the axis be filled again or freed twice.
void sharp_bilinear_free(SharpBilinearAxis *a)
{
    std::free(a->index0);
    std::free(a->index1);
    std::free(a->weight);
    *a = SharpBilinearAxis{};
}

// ax and ay must be filled for at least out_w and out_h positions, over the width and height of
// src; the indices are not checked here.
void sharp_bilinear_blend(const uint16_t *src, int src_pitch, const SharpBilinearAxis &ax, const SharpBilinearAxis &ay,
                          int out_w, int out_h, uint16_t *dst, int dst_pitch)
{
    const uint32_t MASK = 0x07E0F81Fu;  // green in the high half, red and blue in the low
    for (int y = 0; y < out_h; y++) {
        const uint16_t *r0 = row_of(src, src_pitch, ay.index0[y]);
        const uint16_t *r1 = row_of(src, src_pitch, ay.index1[y]);
        uint32_t wy = ay.weight[y];
        uint16_t *d = row_of(dst, dst_pitch, y);
        for (int x = 0; x < out_w; x++) {
            int c0 = ax.index0[x], c1 = ax.index1[x];
            uint32_t wx = ax.weight[x];
            // Multiplying by 65537 copies the pixel into both halves, and the mask keeps each
            // channel once with at least five free bits above it. Weights add up to 32, so all
            // three channels blend in one multiplication without spilling into each other.
            uint32_t a00 = (r0[c0] * 65537u) & MASK, a01 = (r0[c1] * 65537u) & MASK;
            uint32_t a10 = (r1[c0] * 65537u) & MASK, a11 = (r1[c1] * 65537u) & MASK;
            uint32_t top = ((a00 * (32 - wx) + a01 * wx) >> 5) & MASK;
            uint32_t bottom = ((a10 * (32 - wx) + a11 * wx) >> 5) & MASK;
            uint32_t out = ((top * (32 - wy) + bottom * wy) >> 5) & MASK;
            // Shifting the high half down puts green back between red and blue.
            d[x] = (uint16_t)(out | out >> 16);
        }
    }
}
