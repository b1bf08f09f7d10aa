// Stands in for the xBRZ and MMPX Enhanced scalers until they are built: the xBRZ entry
// points answer as if the scaler were absent, MMPX Enhanced draws a plain 2x copy.
#pragma once

#include <cstdint>

// 1 when the colour distance table exists afterwards, 0 when its memory is not available.
int32_t xbrz_prepare(void);
// Frees the working pictures and the colour distance table.
void xbrz_free(void);
// 1 with factor * width by factor * height pixels written, 0 with nothing written.
int32_t xbrz_scale_rgb565(int32_t factor, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                          uint16_t *dst, int32_t dst_pitch);
// Writes 2 * width by 2 * height pixels; cannot fail.
void mmpx_enhanced_scale2x(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, uint16_t *dst,
                           int32_t dst_pitch);
