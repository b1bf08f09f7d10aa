// Stand-ins for the xBRZ and MMPX Enhanced scalers until they are built.
#include "stand_in_xbrz_mmpx.h"

#include <cstddef>

int32_t xbrz_prepare(void)
{
    return 1;
}

void xbrz_free(void)
{
}

// Absent scaler: the xBRZ rows draw their own nearest-neighbour picture.
int32_t xbrz_scale_rgb565(int32_t factor, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                          uint16_t *dst, int32_t dst_pitch)
{
    return 0;
}

void mmpx_enhanced_scale2x(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, uint16_t *dst,
                           int32_t dst_pitch)
{
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = (const uint16_t *)((const uint8_t *)src + (ptrdiff_t)y * src_pitch);
        uint16_t *d0 = (uint16_t *)((uint8_t *)dst + (ptrdiff_t)(2 * y) * dst_pitch);
        uint16_t *d1 = (uint16_t *)((uint8_t *)d0 + dst_pitch);
        for (int32_t x = 0; x < width; x++) {
            d0[2 * x] = d0[2 * x + 1] = s[x];
            d1[2 * x] = d1[2 * x + 1] = s[x];
        }
    }
}
