// MMPX 2x: style-preserving magnification. Each output pixel is the source pixel or one of
// its neighbours, chosen by exact colour equality and a brightness order; reads clamp to
// the picture, so no padded copy is needed and nothing can fail.
#include <algorithm>

#include "filter_common.h"

// Doubles a 16-bit picture by giving each quarter of a pixel its own colour or a neighbour's.
// mmpx_luma returns luma times 1000, up to 255000 for white; it serves only for ordering, so it is
// not divided back. The filter starts the quarters J, K, L and M at the centre E and lets the
// rules overwrite them in turn; the 2:1 rules come last because they copy what earlier ones left.
static inline uint32_t mmpx_luma(uint16_t c)
{
    uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
    return 299 * (255 * r5 / 31) + 587 * (255 * g6 / 63) + 114 * (255 * b5 / 31);
}

RENDER_FILTER_FN(filter_mmpx_2x)
{
    const int32_t xmax = width - 1, ymax = height - 1;
    for (int32_t y = 0; y < height; y++) {
        // Rows y - 3 to y + 3, clamped.
        const uint16_t *rows[7];
        // In row 0 the first four pointers all address row 0, so at() can look up to three rows
        // away.
        for (int32_t k = 0; k < 7; k++) rows[k] = filter_row(src, src_pitch, std::min(std::max(y + k - 3, 0), ymax));
        uint16_t *out0 = filter_row(dst, dst_pitch, 2 * y);
        uint16_t *out1 = filter_next_row(out0, dst_pitch);
        for (int32_t x = 0; x < width; x++) {
            auto at = [&](int32_t dx, int32_t dy) { return rows[dy + 3][std::min(std::max(x + dx, 0), xmax)]; };
            const uint16_t E = rows[3][x];
            const uint16_t A = at(-1, -1), B = at(0, -1), C = at(1, -1);
            const uint16_t D = at(-1, 0), F = at(1, 0);
            const uint16_t G = at(-1, 1), H = at(0, 1), I = at(1, 1);
            uint16_t J = E, K = E, L = E, M = E;
            // A flat 3 x 3 area satisfies none of the rules below, so this exit only saves work.
            if (A == E && B == E && C == E && D == E && F == E && G == E && H == E && I == E) {
                out0[2 * x] = out0[2 * x + 1] = out1[2 * x] = out1[2 * x + 1] = E;
                continue;
            }
            const uint16_t P = at(0, -2), S = at(0, 2), Q = at(-2, 0), R = at(2, 0);
            const uint32_t lB = mmpx_luma(B), lD = mmpx_luma(D), lE = mmpx_luma(E);
            const uint32_t lF = mmpx_luma(F), lH = mmpx_luma(H);

            // 1:1 slopes.
            if (D == B && D != H && D != F && (lE >= lD || E == A) && (E == A || E == C || E == G) &&
                (lE < lD || A != D || E != P || E != Q))
                J = D;
            // K takes B where B and F form a diagonal that D and H do not share. E must not be
            // darker than B unless it equals C. The last clause keeps a one-pixel-wide right angle
            // square: with C equal to B, and E equal to P and R, the corner is not cut.
            if (B == F && B != D && B != H && (lE >= lB || E == C) && (E == A || E == C || E == I) &&
                (lE < lB || C != B || E != P || E != R))
                K = B;
            if (H == D && H != F && H != B && (lE >= lH || E == G) && (E == A || E == G || E == I) &&
                (lE < lH || G != H || E != S || E != Q))
                L = H;
            if (F == H && F != B && F != D && (lE >= lF || E == I) && (E == C || E == G || E == I) &&
                (lE < lF || I != H || E != R || E != S))
                M = F;

            // Intersections; later rules win.
            if (E != F && C == E && I == E && D == E && Q == E && B == F && H == F && at(3, 0) != F) K = M = F;
            if (E != D && A == E && G == E && F == E && R == E && B == D && H == D && at(-3, 0) != D) J = L = D;
            if (E != H && G == E && I == E && B == E && P == E && D == H && F == H && at(0, 3) != H) L = M = H;
            if (E != B && A == E && C == E && H == E && S == E && D == B && F == B && at(0, -3) != B) J = K = B;
            // E is the brighter tip of a shape that widens downward, so its upper half takes the
            // darker B. The next three lines turn the same rule to the other sides.
            if (lB < lE && G == E && H == E && I == E && S == E && A != E && D != E && C != E && F != E) J = K = B;
            if (lH < lE && A == E && B == E && C == E && P == E && D != E && G != E && I != E && F != E) L = M = H;
            if (lF < lE && A == E && D == E && G == E && Q == E && B != E && C != E && I != E && H != E) K = M = F;
            if (lD < lE && C == E && F == E && I == E && R == E && B != E && A != E && G != E && H != E) J = L = D;

            // 2:1 slopes.
            if (H != B) {
                if (H != A && H != E && H != C) {
                    // A shallow line of colour H runs through G, H, F and R. L copies M rather
                    // than H, so it follows what the earlier rules decided. The next rule needs F
                    // to differ from H, so the two cannot both fire.
                    if (G == H && F == H && R == H && D != H && at(2, -1) != H) L = M;
                    if (I == H && D == H && Q == H && F != H && at(-2, -1) != H) M = L;
                }
                if (B != I && B != G && B != E) {
                    if (A == B && F == B && R == B && D != B && at(2, 1) != B) J = K;
                    if (C == B && D == B && Q == B && F != B && at(-2, 1) != B) K = J;
                }
            }
            // The same rules with rows and columns exchanged, for steep lines.
            if (F != D) {
                if (D != I && D != E && D != C) {
                    if (A == D && H == D && S == D && B != D && at(1, 2) != D) J = L;
                    if (G == D && B == D && P == D && H != D && at(1, -2) != D) L = J;
                }
                if (F != E && F != A && F != G) {
                    if (C == F && H == F && S == F && B != F && at(-1, 2) != F) K = M;
                    if (I == F && B == F && P == F && H != F && at(-1, -2) != F) M = K;
                }
            }
            out0[2 * x] = J;
            out0[2 * x + 1] = K;
            out1[2 * x] = L;
            out1[2 * x + 1] = M;
        }
    }
}
