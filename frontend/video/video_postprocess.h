// The processor stages between the frame bitmap and the renderer, as plain functions over
// pixel buffers: the picture adjustment and Brighten tables, the fused post-processing pass
// (dither smoothing, flicker blending, adjustments, Brighten, scanlines), the rotation, the
// Sharp Nearest prescale and the Sharp Bilinear resampler.
#pragma once

#include <cstdint>

#include "video_present.h"

// Per-channel mean of two RGB565 pixels, rounded down, plus one where both lowest bits are set.
inline uint16_t rgb565_average(uint16_t a, uint16_t b)
{
    return (uint16_t)(((a >> 1) & 0x7BEF) + ((b >> 1) & 0x7BEF) + (a & b & 0x0821));
}

enum {
    PICTURE_ADJUST_ENTRIES = 65536,
    FLICKER_HISTORY_W = 720,
    FLICKER_HISTORY_H = 576,
    ROTATION_MAX_SIDE = 720,
    SHARP_NEAREST_MAX_FACTOR = 8,
    SCALED_MAX_SIDE = 4096,
};

// lcd_color 0, brightness 0, contrast, saturation and gamma 100, hue 0.
bool picture_adjust_neutral(const PostprocessSettings &s);
// Every RGB565 value through LCD colour correction, brightness, contrast, saturation, hue
// and gamma.
void picture_adjust_table_build(uint16_t *table, const PostprocessSettings &s);
// 5-bit and 6-bit channels lifted by the power 0.88.
void brighten_tables_build(uint8_t five[32], uint8_t six[64]);

struct PostprocessPass {
    const uint16_t *adjust;                // PictureAdjustTable, or null
    const uint8_t *brighten5, *brighten6;  // null: Brighten off
    int dither;
    int flicker;
    int scanline_pct;                 // 0: no processor scanlines
    uint16_t *history_a, *history_b;  // two frames back, one frame back (720 x 576)
    int advance_history;              // the pass runs for a presented frame
};
void postprocess_pass(const PostprocessPass &p, const uint16_t *src, int src_pitch, int w, int h, uint16_t *dst,
                      int dst_pitch);

// Quarter turns r (1 clockwise, 2 half, 3 counterclockwise); 0 when an output side would
// exceed 720, else 1 with the output size.
int rotate_picture(const uint16_t *src, int src_pitch, int w, int h, int r, uint16_t *dst, int dst_pitch, int *out_w,
                   int *out_h);

// Integer factors that fit (w, h) into (dest_w, dest_h), at most 8 and at most 4096 pixels.
void sharp_nearest_factors(int w, int h, int dest_w, int dest_h, int *kx, int *ky);
// Each source pixel as a kx by ky block.
void scale_blocks(const uint16_t *src, int src_pitch, int w, int h, int kx, int ky, uint16_t *dst, int dst_pitch);

// Per output position: two source indices and the weight (0-32) of the second.
struct SharpBilinearAxis {
    int32_t *index0, *index1;
    uint8_t *weight;
    int capacity;
};
// Fills the axis for n_out positions over n_in source pixels; 0 when it cannot grow.
int sharp_bilinear_axis(SharpBilinearAxis *axis, int n_out, int n_in);
void sharp_bilinear_free(SharpBilinearAxis *axis);
void sharp_bilinear_blend(const uint16_t *src, int src_pitch, const SharpBilinearAxis &ax, const SharpBilinearAxis &ay,
                          int out_w, int out_h, uint16_t *dst, int dst_pitch);
