// Scale2x, Scale3x, Scale4x (Scale2x twice) and LQ2x: corners of an enlarged pixel take a
// neighbour's colour (LQ2x: the mean with it) where two neighbours agree.
#include "filter_common.h"

// Where the upper (lower) neighbour agrees with a side neighbour, that corner takes the
// upper (lower) neighbour, or with mean_corners its mean with the pixel. Where either
// pair of opposite neighbours agrees, the block is flat.
template <bool mean_corners>
static inline void scale2x_block(const uint16_t *p, ptrdiff_t s, uint16_t *d0, int32_t pitch)
{
    uint16_t E = p[0], B = p[-s], D = p[-1], F = p[1], H = p[s];
    uint16_t *d1 = filter_next_row(d0, pitch);
    if (B != H && D != F) {
        uint16_t up = mean_corners ? rgb565_mean(E, B) : B, down = mean_corners ? rgb565_mean(E, H) : H;
        d0[0] = D == B ? up : E;
        d0[1] = B == F ? up : E;
        d1[0] = D == H ? down : E;
        d1[1] = H == F ? down : E;
    } else {
        d0[0] = d0[1] = d1[0] = d1[1] = E;
    }
}

RENDER_FILTER_FN(filter_scale2x)
{
    filter_each_padded_pixel<scale2x_block<false>>(src, src_pitch, width, height, dst, dst_pitch, 2);
}

static inline void scale3x_block(const uint16_t *p, ptrdiff_t s, uint16_t *d0, int32_t pitch)
{
    uint16_t A = p[-s - 1], B = p[-s], C = p[-s + 1];
    uint16_t D = p[-1], E = p[0], F = p[1];
    uint16_t G = p[s - 1], H = p[s], I = p[s + 1];
    uint16_t *d1 = filter_next_row(d0, pitch), *d2 = filter_next_row(d1, pitch);
    if (B != H && D != F) {
        d0[0] = D == B ? D : E;
        d0[1] = ((D == B && E != C) || (B == F && E != A)) ? B : E;
        d0[2] = B == F ? F : E;
        d1[0] = ((D == B && E != G) || (D == H && E != A)) ? D : E;
        d1[1] = E;
        d1[2] = ((B == F && E != I) || (H == F && E != C)) ? F : E;
        d2[0] = D == H ? D : E;
        d2[1] = ((D == H && E != I) || (H == F && E != G)) ? H : E;
        d2[2] = H == F ? F : E;
    } else {
        d0[0] = d0[1] = d0[2] = E;
        d1[0] = d1[1] = d1[2] = E;
        d2[0] = d2[1] = d2[2] = E;
    }
}

RENDER_FILTER_FN(filter_scale3x)
{
    filter_each_padded_pixel<scale3x_block>(src, src_pitch, width, height, dst, dst_pitch, 3);
}

RENDER_FILTER_FN(filter_scale4x) { filter_run_2x_twice(filter_scale2x, src, src_pitch, width, height, dst, dst_pitch); }

RENDER_FILTER_FN(filter_lq2x)
{
    filter_each_padded_pixel<scale2x_block<true>>(src, src_pitch, width, height, dst, dst_pitch, 2);
}
