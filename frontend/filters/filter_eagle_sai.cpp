// Eagle, 2xSaI, Super 2xSaI and Super Eagle at 2x, and their 4x forms (the 2x rule twice).
// Neighbours come from the padded copy, so the picture's edges are replicated.
#include "filter_common.h"

static inline void put_block(uint16_t *top, uint16_t *bottom, uint16_t tl, uint16_t tr, uint16_t bl, uint16_t br)
{
    top[0] = tl;
    top[1] = tr;
    bottom[0] = bl;
    bottom[1] = br;
}

// Each output corner takes the colour of the three source neighbours around that corner if they
// all agree, otherwise the pixel itself. It reads one pixel in each direction, so the padding must
// be at least that wide.
static inline void eagle_block(const uint16_t *p, ptrdiff_t s, uint16_t *top, int32_t pitch)
{
    uint16_t *bottom = filter_next_row(top, pitch);
    uint16_t c = p[0];
    uint16_t t = p[-s], b = p[s], l = p[-1], r = p[1];
    uint16_t tl = p[-s - 1], tr = p[-s + 1], bl = p[s - 1], br = p[s + 1];
    top[0] = (tl == t && tl == l) ? tl : c;
    top[1] = (tr == t && tr == r) ? tr : c;
    bottom[0] = (bl == b && bl == l) ? bl : c;
    bottom[1] = (br == b && br == r) ? br : c;
}

RENDER_FILTER_FN(filter_eagle_2x)
{
    filter_each_padded_pixel<eagle_block>(src, src_pitch, width, height, dst, dst_pitch, 2);
}

// Works on the square A B / C D with A as the current pixel. The top left output is A itself; the
// others come from comparing the two diagonals and then the ring around the square. Reads go one
// pixel up and left and two down and right, which the padding has to cover.
static inline void sai_block(const uint16_t *p, ptrdiff_t s, uint16_t *top, int32_t pitch)
{
    uint16_t *bottom = filter_next_row(top, pitch);
    uint16_t A = p[0], B = p[1], C = p[s], D = p[s + 1];
    uint16_t E = p[-s], F = p[-s + 1], I = p[-s - 1], J = p[-s + 2];
    uint16_t G = p[-1], K = p[2];
    uint16_t H = p[s - 1], L = p[s + 2];
    uint16_t M = p[2 * s - 1], N = p[2 * s], O = p[2 * s + 1];
    uint16_t tr, bl, br;
    // Only the diagonal from A to D has one colour, so it is taken as an edge and kept solid
    // through br. tr and bl become A where the surroundings show that A continues there, otherwise
    // a mean.
    if (A == D && B != C) {
        tr = ((A == E && B == L) || (A == C && A == F && B != E && B == J)) ? A : rgb565_mean(A, B);
        bl = ((A == G && C == O) || (A == B && A == H && G != C && C == M)) ? A : rgb565_mean(A, C);
        br = A;
    } else if (B == C && A != D) {
        // The same rules mirrored for the other diagonal, B to C.
        tr = ((B == F && A == H) || (B == E && B == D && A != F && A == I)) ? B : rgb565_mean(A, B);
        bl = ((C == H && A == F) || (C == G && C == D && A != H && A == I)) ? C : rgb565_mean(A, C);
        br = B;
    } else if (A == D && B == C) {
        if (A == B) {
            tr = bl = br = A;
        } else {
            tr = rgb565_mean(A, B);
            bl = rgb565_mean(A, C);
            // Both diagonals are solid and cross, so the ring decides: each pair that is all B
            // counts +1, each pair that is all A counts -1. The more frequent colour is taken as
            // background and the other one wins. With G, E, K and F equal to B, H and N equal to A
            // and a mixed last pair the sum is 1, so br is A.
            auto vote = [A, B](uint16_t u, uint16_t v) { return (u == B && v == B) ? 1 : (u == A && v == A) ? -1 : 0; };
            int r = vote(G, E) + vote(K, F) + vote(H, N) + vote(L, O);
            br = r > 0 ? A : r < 0 ? B : rgb565_mean(rgb565_mean(A, B), rgb565_mean(C, D));
        }
    } else {
        // Neither diagonal matches, so br is the mean of all four pixels. tr and bl still take a
        // pure colour if a line of shallow or steep slope is recognised in the ring.
        br = rgb565_mean(rgb565_mean(A, B), rgb565_mean(C, D));
        if (A == C && A == F && B != E && B == J) tr = A;
        else if (B == E && B == D && A != F && A == I) tr = B;
        else tr = rgb565_mean(A, B);
        if (A == B && A == H && G != C && C == M) bl = A;
        else if (C == G && C == D && A != H && A == I) bl = C;
        else bl = rgb565_mean(A, C);
    }
    put_block(top, bottom, A, tr, bl, br);
}

RENDER_FILTER_FN(filter_2xsai)
{
    filter_each_padded_pixel<sai_block>(src, src_pitch, width, height, dst, dst_pitch, 2);
}

// The 4 x 4 neighbourhood the Super rules read, named after its place: c5 the pixel,
// c6 right of it, c2 below, c3 below right; b* the row above, a* the row after next.
struct SaiWindow {
    // c4 and c1 stand left of c5 and c2, s2 and s1 right of c6 and c3.
    uint16_t c1, c2, c3, c4, c5, c6, s1, s2;
    // The digits of the b and a rows run from left to right, starting one column left of the
    // pixel.
    uint16_t b0, b1, b2, b3, a0, a1, a2, a3;
};

// Reads all 16 pixels, from one row up and one column left to two rows down and two columns right,
// so the padding must reach that far.
static inline SaiWindow sai_window(const uint16_t *p, ptrdiff_t s)
{
    SaiWindow w;
    w.c5 = p[0];
    w.c6 = p[1];
    w.c2 = p[s];
    w.c3 = p[s + 1];
    w.c4 = p[-1];
    w.s2 = p[2];
    w.c1 = p[s - 1];
    w.s1 = p[s + 2];
    w.b0 = p[-s - 1];
    w.b1 = p[-s];
    w.b2 = p[-s + 1];
    w.b3 = p[-s + 2];
    w.a0 = p[2 * s - 1];
    w.a1 = p[2 * s];
    w.a2 = p[2 * s + 1];
    w.a3 = p[2 * s + 2];
    return w;
}

// +1 for each pair that is all c5, -1 for each pair that is all c6.
static inline int sai_vote(const SaiWindow &w)
{
    auto vote = [&w](uint16_t u, uint16_t v) {
        return (u == w.c5 && v == w.c5) ? 1 : (u == w.c6 && v == w.c6) ? -1 : 0;
    };
    // The pairs lie around the lower left, upper left, lower right and upper right corners of the
    // centre square.
    return vote(w.c1, w.a1) + vote(w.c4, w.b1) + vote(w.a2, w.s1) + vote(w.b2, w.s2);
}

// Picks the right output column from the diagonals of the centre square. The left column stays c5
// over c2, unless one of the two mix tests finds an edge to soften.
static inline void super_sai_block(const uint16_t *p, ptrdiff_t s, uint16_t *top, int32_t pitch)
{
    uint16_t *bottom = filter_next_row(top, pitch);
    SaiWindow w = sai_window(p, s);
    uint16_t tr, br;
    if (w.c2 == w.c6 && w.c5 != w.c3) {
        tr = br = w.c2;
    } else if (w.c5 == w.c3 && w.c2 != w.c6) {
        tr = br = w.c5;
    } else if (w.c5 == w.c3 && w.c2 == w.c6) {
        int r = sai_vote(w);
        // A positive vote means that c5 dominates the surroundings, so c6 is treated as the line
        // in front and drawn; a tie gives the mean.
        tr = br = r > 0 ? w.c6 : r < 0 ? w.c5 : rgb565_mean(w.c5, w.c6);
    } else {
        // No diagonal matches. br is judged with the row after next and tr with the row above, by
        // the same tests mirrored top to bottom.
        if (w.c6 == w.c3 && w.c3 == w.a1 && w.c2 != w.a2 && w.c3 != w.a0) br = rgb565_blend(w.c3, w.c2, 8);
        else if (w.c5 == w.c2 && w.c2 == w.a2 && w.a1 != w.c3 && w.c2 != w.a3) br = rgb565_blend(w.c2, w.c3, 8);
        else br = rgb565_mean(w.c2, w.c3);
        if (w.c6 == w.c3 && w.c6 == w.b1 && w.c5 != w.b2 && w.c6 != w.b0) tr = rgb565_blend(w.c6, w.c5, 8);
        else if (w.c5 == w.c2 && w.c5 == w.b2 && w.b1 != w.c6 && w.c5 != w.b3) tr = rgb565_blend(w.c5, w.c6, 8);
        else tr = rgb565_mean(w.c5, w.c6);
    }
    bool bl_mix = (w.c5 == w.c3 && w.c2 != w.c6 && w.c4 == w.c5 && w.c5 != w.a2) ||
                  (w.c5 == w.c1 && w.c6 == w.c5 && w.c4 != w.c2 && w.c5 != w.a0);
    // The same condition as bl_mix with the two centre rows exchanged; a change to one needs the
    // matching change in the other.
    bool tl_mix = (w.c2 == w.c6 && w.c5 != w.c3 && w.c1 == w.c2 && w.c2 != w.b2) ||
                  (w.c4 == w.c2 && w.c3 == w.c2 && w.c1 != w.c5 && w.c2 != w.b0);
    uint16_t mix = rgb565_mean(w.c2, w.c5);
    put_block(top, bottom, tl_mix ? mix : w.c5, tr, bl_mix ? mix : w.c2, br);
}

RENDER_FILTER_FN(filter_super_2xsai)
{
    filter_each_padded_pixel<super_sai_block>(src, src_pitch, width, height, dst, dst_pitch, 2);
}

// Unlike the Super 2xSaI rule, it may replace all four outputs, the top left one included, so
// matching diagonals come out as unbroken lines.
static inline void super_eagle_block(const uint16_t *p, ptrdiff_t s, uint16_t *top, int32_t pitch)
{
    uint16_t *bottom = filter_next_row(top, pitch);
    SaiWindow w = sai_window(p, s);
    uint16_t tl, tr, bl, br;
    if (w.c2 == w.c6 && w.c5 != w.c3) {
        tr = bl = w.c2;
        // The nested mean gives about three quarters c2 and one quarter c5. It applies when the
        // diagonal's colour goes on past the square; otherwise the two colours are mixed evenly.
        tl = (w.c1 == w.c2 || w.c6 == w.b2) ? rgb565_mean(w.c2, rgb565_mean(w.c2, w.c5)) : rgb565_mean(w.c5, w.c6);
        br = (w.c6 == w.s2 || w.c2 == w.a1) ? rgb565_mean(w.c2, rgb565_mean(w.c2, w.c3)) : rgb565_mean(w.c2, w.c3);
    } else if (w.c5 == w.c3 && w.c2 != w.c6) {
        tl = br = w.c5;
        tr = (w.b1 == w.c5 || w.c3 == w.s1) ? rgb565_mean(w.c5, rgb565_mean(w.c5, w.c6)) : rgb565_mean(w.c5, w.c6);
        bl = (w.c3 == w.a2 || w.c4 == w.c5) ? rgb565_mean(w.c5, rgb565_mean(w.c5, w.c2)) : rgb565_mean(w.c2, w.c3);
    } else if (w.c5 == w.c3 && w.c2 == w.c6) {
        // As above, the colour that is rarer in the surroundings gets its diagonal solid and the
        // other diagonal is mixed. On a tie both diagonals keep their own colour.
        int r = sai_vote(w);
        if (r > 0) {
            tr = bl = w.c2;
            tl = br = rgb565_mean(w.c5, w.c6);
        } else if (r < 0) {
            tl = br = w.c5;
            tr = bl = rgb565_mean(w.c5, w.c6);
        } else {
            tl = br = w.c5;
            tr = bl = w.c2;
        }
    } else {
        // Without a matching diagonal each output starts from its own source pixel and is blended
        // with the mean of the two pixels on the opposite diagonal.
        uint16_t m26 = rgb565_mean(w.c2, w.c6), m53 = rgb565_mean(w.c5, w.c3);
        br = rgb565_blend(w.c3, m26, 8);
        tl = rgb565_blend(w.c5, m26, 8);
        bl = rgb565_blend(w.c2, m53, 8);
        tr = rgb565_blend(w.c6, m53, 8);
    }
    put_block(top, bottom, tl, tr, bl, br);
}

RENDER_FILTER_FN(filter_super_eagle)
{
    filter_each_padded_pixel<super_eagle_block>(src, src_pitch, width, height, dst, dst_pitch, 2);
}

RENDER_FILTER_FN(filter_eagle_4x)
{
    // The second pass compares pixels of the already doubled picture, so its neighbourhood covers
    // half the source distance of the first.
    filter_run_2x_twice(filter_eagle_2x, src, src_pitch, width, height, dst, dst_pitch);
}

RENDER_FILTER_FN(filter_4xsai) { filter_run_2x_twice(filter_2xsai, src, src_pitch, width, height, dst, dst_pitch); }

RENDER_FILTER_FN(filter_super_4xsai)
{
    filter_run_2x_twice(filter_super_2xsai, src, src_pitch, width, height, dst, dst_pitch);
}

RENDER_FILTER_FN(filter_super_eagle_4x)
{
    filter_run_2x_twice(filter_super_eagle, src, src_pitch, width, height, dst, dst_pitch);
}
