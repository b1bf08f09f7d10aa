// MMPX Enhanced 2x scaler: fast path, oriented corner passes with their gates and
// follow-ups, 2:1 slope rules, then the triangle and intersection steps.
#include <cmath>
#include <cstddef>

#include "mmpx_enhanced.h"

namespace {

// The call's arguments, read by the per-pixel step.
struct MmpxCall {
    // Held as the caller passed it. read_raw reaches at most three pixels past the current one and
    // clamps to the picture, so the image needs no border of its own.
    const uint16_t *src;
    // In bytes, not pixels: rows are found by stepping a byte pointer, so padded rows work too.
    int src_pitch;
    int width, height;
    uint16_t *dst;
    int dst_pitch;
};
// Shared by read_raw, write_raw and the per-pixel step, and filled by mmpx_enhanced_scale2x before
// its loop. Two calls must not overlap in time, or one would read and write through the other's
// pointers.
MmpxCall mmpx_call;

// Coordinates outside the picture repeat the nearest edge pixel, so x = -3 reads column 0. The
// clamp needs a width and height of at least 1; with 0 it would give index -1.
inline uint16_t read_raw(int x, int y)
{
    x = x < 0 ? 0 : x >= mmpx_call.width ? mmpx_call.width - 1 : x;
    y = y < 0 ? 0 : y >= mmpx_call.height ? mmpx_call.height - 1 : y;
    // The row offset is widened to ptrdiff_t before the multiplication, so a large picture cannot
    // overflow int.
    return ((const uint16_t *)((const uint8_t *)mmpx_call.src + (ptrdiff_t)y * mmpx_call.src_pitch))[x];
}

// Nothing is clamped here: x must stay below 2 * width and y below 2 * height, which holds for the
// four writes of each source pixel.
inline void write_raw(int x, int y, uint16_t p)
{
    ((uint16_t *)((uint8_t *)mmpx_call.dst + (ptrdiff_t)y * mmpx_call.dst_pitch))[x] = p;
}

// The key of an RGB565 pixel, the same as the key of its working colour.
inline uint32_t key_of(uint16_t p)
{
    // Each channel grows to 8 bits by repeating its top bits, so 0 stays 0 and 31 becomes 248 | 7
    // = 255. No two RGB565 values share a key, hence comparing keys is the same as comparing
    // pixels.
    const uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    // Red lands in the low byte and blue in bits 16 to 23, so pure red 0xF800 gives 0xFF0000FF.
    return 0xFF000000u | (((b5 << 3) | (b5 >> 2)) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) | ((r5 << 3) | (r5 >> 2));
}

// Output pixels.
enum { OUT_J, OUT_K, OUT_L, OUT_M };

// Which output plays each output of the rule (J K L M) in the orientation of J, K, L, M.
const uint8_t oriented_output[4][4] = {
    {OUT_J, OUT_K, OUT_L, OUT_M},
    {OUT_K, OUT_M, OUT_J, OUT_L},
    {OUT_L, OUT_J, OUT_M, OUT_K},
    {OUT_M, OUT_L, OUT_K, OUT_J},
};

// The neighbourhood of one source pixel beyond the fast path.
struct Neighbourhood {
    uint32_t key[5][5];                              // [dy + 2][dx + 2]
    uint32_t far_left, far_right, far_up, far_down;  // keys at distance 3 on the axes
    MmpxColour colour[3][3];                         // [dy + 1][dx + 1]; missing direct neighbours (1.234)
    float luma[3][3];                                // E and the direct neighbours only
};

// Valid for dx and dy from -2 to 2; the four cells at distance 3 have fields of their own.
inline uint32_t key_at(const Neighbourhood &nb, int dx, int dy) { return nb.key[dy + 2][dx + 2]; }

// Offset (dx, dy) as seen by the rule turned to orientation o.
inline void turn(int o, int dx, int dy, int *tx, int *ty)
{
    // Each case is a rotation, so one rule written for the top-left corner serves all four. For
    // OUT_K, B at (0, -1) turns to (1, 0), which is F, and D at (-1, 0) turns to (0, -1), which is
    // B: the rule then works on the corner between F and B. oriented_output must describe the same
    // rotations.
    switch (o) {
    case OUT_J:
        *tx = dx;
        *ty = dy;
        break;
    case OUT_K:
        *tx = -dy;
        *ty = dx;
        break;
    case OUT_L:
        *tx = dy;
        *ty = -dx;
        break;
    default:
        *tx = -dx;
        *ty = -dy;
        break;
    }
}

// Fills the rule's input as if the picture had been turned so that output o sits at the top left.
// Names in the result are therefore roles: with o = OUT_M, in->B holds the key of the real H.
void orient(const Neighbourhood &nb, int o, MmpxCornerInput *in)
{
    auto k = [&](int dx, int dy) {
        int tx, ty;
        turn(o, dx, dy, &tx, &ty);
        return key_at(nb, tx, ty);
    };
    // Only offsets from -1 to 1 are valid for colours and lumas, as just the inner 3 x 3 cells
    // have them.
    auto col = [&](int dx, int dy) {
        int tx, ty;
        turn(o, dx, dy, &tx, &ty);
        return nb.colour[ty + 1][tx + 1];
    };
    auto lum = [&](int dx, int dy) {
        int tx, ty;
        turn(o, dx, dy, &tx, &ty);
        return nb.luma[ty + 1][tx + 1];
    };
    in->A = k(-1, -1);
    in->B = k(0, -1);
    in->C = k(1, -1);
    in->D = k(-1, 0);
    in->E = k(0, 0);
    in->F = k(1, 0);
    in->G = k(-1, 1);
    in->H = k(0, 1);
    in->I = k(1, 1);
    in->P = k(0, -2);
    in->Pl = k(-1, -2);
    in->Pr = k(1, -2);
    in->Q = k(-2, 0);
    in->Qu = k(-2, -1);
    in->Qd = k(-2, 1);
    in->R = k(2, 0);
    in->Ru = k(2, -1);
    in->Rd = k(2, 1);
    in->S = k(0, 2);
    in->Sl = k(-1, 2);
    in->Sr = k(1, 2);
    in->PQ = k(-2, -2);
    in->PR = k(2, -2);
    in->SQ = k(-2, 2);
    in->luma_e = lum(0, 0);
    in->luma_b = lum(0, -1);
    in->luma_d = lum(-1, 0);
    in->luma_f = lum(1, 0);
    in->luma_h = lum(0, 1);
    in->e = col(0, 0);
    in->b = col(0, -1);
    in->d = col(-1, 0);
    in->c = col(1, -1);
    in->g = col(-1, 1);
}

// Whether the corner rule is worth calling for the corner between B and D.
bool gate_passes(const MmpxCornerInput &n)
{
    // A sign that an edge passes this corner: E runs on diagonally into C or G, or the two far
    // neighbours F and H match.
    const bool side_match = n.E == n.C || n.E == n.G || n.F == n.H;
    // When E continues into A, the line B-D would cut through E's own diagonal, so equal B and D
    // are enough, while merely similar ones also need the side match. This branch returns before
    // the luma test, which thus does not apply to it.
    if (n.E == n.A) {
        if (n.B == n.D) return true;
        return mmpx_similar_strict(n.b, n.d) && side_match;
    }
    // Past this point only a centre at least as bright as both B and D can have its corner
    // changed.
    if (n.luma_e < n.luma_d || n.luma_e < n.luma_b) return false;
    // B or D joined to A while E reappears two cells up and two cells left is a repeating pattern
    // rather than a single edge, and is turned down.
    if ((n.B == n.A || n.D == n.A) && n.E == n.P && n.E == n.Q) return false;
    // Equal B and D still need support: the line goes on to Pr or Qd, or E is close in colour to C
    // or G. Failing that, the stricter test below decides.
    if (n.B == n.D && (n.B == n.Pr || n.B == n.Qd || mmpx_similar(n.e, n.c) || mmpx_similar(n.e, n.g))) return true;
    return mmpx_similar_strict(n.b, n.d) && side_match;
}

// Working state of one source pixel. For each output, called means the corner rule ran, coloured
// that it gave a colour, and plain that the colour came untagged, which is what follow_up
// requires. halt bars the slope, triangle and intersection steps.
struct PixelState {
    MmpxColour out[4];
    bool called[4], coloured[4], plain[4];
    bool halt;
    Neighbourhood nb;
    MmpxCornerInput oriented[4];
    bool oriented_ready[4];
};

// Turned inputs are built on first use and kept, since the gate, the rule and follow_up may all
// ask for the same one. st.nb must be complete before the first request, because a later change to
// it would not be seen.
const MmpxCornerInput &oriented_input(PixelState &st, int o)
{
    if (!st.oriented_ready[o]) {
        orient(st.nb, o, &st.oriented[o]);
        st.oriented_ready[o] = true;
    }
    return st.oriented[o];
}

bool gate(PixelState &st, int o) { return gate_passes(oriented_input(st, o)); }

// Calls the corner rule in orientation o; true on Stop.
bool apply_corner(PixelState &st, int o)
{
    const MmpxColour res = mmpx_corner_rule(&oriented_input(st, o));
    // Set before the result is looked at: even a call that yields no colour keeps the triangle
    // step from running and blocks some slope rules.
    st.called[o] = true;
    // The result carries its status in the red channel, well above any ordinary colour, so the
    // limits must be tested from the highest down. Above 7.1 is Stop, above 3.1 means no colour,
    // above 1.1 is a colour with the tag added, and the rest is a plain colour. A red of 4, for
    // example, leaves the output at E.
    if (res.r > 7.1f) {
        st.halt = true;
        return true;
    }
    if (res.r > 3.1f) return false;
    if (res.r > 1.1f) {
        // Taking the tag off restores the real colour; plain stays false, so this colour is not
        // carried on by follow_up.
        st.out[o] = {res.r - mmpx_tag_tagged.r, res.g - mmpx_tag_tagged.g, res.b - mmpx_tag_tagged.b};
        st.coloured[o] = true;
        return false;
    }
    st.out[o] = res;
    st.coloured[o] = true;
    st.plain[o] = true;
    return false;
}

// Carries a plain corner colour on to the next output pixels.
void follow_up(PixelState &st, int o)
{
    // Also covers corners that were never called, so callers need not check first.
    if (!st.plain[o]) return;
    const MmpxCornerInput &n = oriented_input(st, o);
    // With o = OUT_K the row is K, M, J, L: the rule's J, K and L are then the real K, M and J.
    const uint8_t *outs = oriented_output[o];
    MmpxColour &J = st.out[outs[OUT_J]];
    MmpxColour &K = st.out[outs[OUT_K]];
    MmpxColour &L = st.out[outs[OUT_L]];
    // D and Q in the centre row and C one row up share a colour, which is an edge climbing one row
    // over two or more columns. Such an edge also crosses the output beside the corner, so the
    // corner colour is blended into K.
    if (n.D == n.Q && n.C == n.Q && n.Q != n.Qd && (n.C != n.R || n.R == n.Rd)) {
        K = mmpx_blend_if_ref(J, K, n.b);
        st.halt = true;
    }
    // The same test mirrored in the main diagonal, for a steep edge through P, B and G. Both tests
    // may hold, and J is only read, so their order does not matter.
    if (n.B == n.P && n.G == n.P && n.P != n.Pr && (n.G != n.S || n.S == n.Sr)) {
        L = mmpx_blend_if_ref(J, L, n.d);
        st.halt = true;
    }
}

// Cells of the 5 x 5 neighbourhood by name, for the slope rule table.
enum Cell {
    // The order must match cell_offset entry by entry, as these values index it: cE is 4 and entry
    // 4 is {0, 0}.
    cA,
    cB,
    cC,
    cD,
    cE,
    cF,
    cG,
    cH,
    cI,
    cP,
    cPl,
    cPr,
    cQ,
    cQu,
    cQd,
    cR,
    cRu,
    cRd,
    cS,
    cSl,
    cSr,
    cPQ,
    cPR,
    cSQ,
    cSR,
};
// Pairs are {dx, dy}, the reverse of the [dy][dx] order of the arrays they are used on.
const int8_t cell_offset[][2] = {
    {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1},   {0, -2}, {-1, -2}, {1, -2}, {-2, 0},
    {-2, -1}, {-2, 1}, {2, 0},  {2, -1}, {2, 1}, {0, 2}, {-1, 2}, {1, 2}, {-2, -2}, {2, -2}, {-2, 2},  {2, 2},
};

// One slope rule's output, the 14 keys in the order mmpx_slope_rule expects, and the two cells
// whose colours it is given. y and z must lie in the inner 3 x 3 cells, since colour_at reads
// them.
struct SlopeRow {
    uint8_t out;
    uint8_t keys[14];
    uint8_t y, z;
};
// Row i belongs to applies[i] in slope_rules, so the two must be kept in step. The rows are turned
// and mirrored forms of one rule. Rows 3 and 7 have cD and cB as their sixth key where the mirror
// image would have cC and cI; the keys are equal there, because those rows require D == C and B ==
// I.
const SlopeRow slope_rows[8] = {
    {OUT_M, {cB, cC, cD, cE, cF, cG, cH, cI, cR, cRu, cRd, cS, cSl, cPR}, cF, cC},
    {OUT_L, {cB, cA, cF, cE, cD, cI, cH, cG, cQ, cQu, cQd, cS, cSr, cPQ}, cD, cA},
    {OUT_K, {cH, cI, cD, cE, cF, cA, cB, cC, cR, cRd, cRu, cP, cPl, cSR}, cF, cI},
    {OUT_J, {cH, cG, cF, cE, cD, cD, cB, cA, cQ, cQd, cQu, cP, cPr, cSQ}, cD, cG},
    {OUT_L, {cF, cI, cB, cE, cH, cA, cD, cG, cS, cSr, cSl, cQ, cQu, cSR}, cH, cI},
    {OUT_J, {cF, cC, cH, cE, cB, cG, cD, cA, cP, cPr, cPl, cQ, cQd, cPR}, cB, cC},
    {OUT_M, {cD, cG, cB, cE, cH, cC, cF, cI, cS, cSl, cSr, cR, cRu, cSQ}, cH, cG},
    {OUT_K, {cD, cA, cH, cE, cB, cB, cF, cC, cP, cPl, cPr, cR, cRd, cPQ}, cB, cA},
};

// Accepts cA to cI only; a cell such as cP would index row -1.
inline MmpxColour colour_at(const Neighbourhood &nb, uint8_t cell)
{
    return nb.colour[cell_offset[cell][1] + 1][cell_offset[cell][0] + 1];
}

// Steps of the 2:1 slope rules; true when one applied.
bool slope_rules(PixelState &st)
{
    const Neighbourhood &nb = st.nb;
    auto k = [&](int cell) { return key_at(nb, cell_offset[cell][0], cell_offset[cell][1]); };
    const uint32_t A = k(cA), B = k(cB), C = k(cC), D = k(cD), E = k(cE), F = k(cF), G = k(cG), H = k(cH), I = k(cI),
                   P = k(cP), Q = k(cQ), R = k(cR), S = k(cS);
    // The conditions mix the two on purpose-relevant grounds: called on the two outputs beside the
    // target excludes any attempt there, while coloured on the target itself still allows a corner
    // call that gave no colour.
    const bool *called = st.called, *coloured = st.coloured;
    bool applies[8];
    // Two parallel edges two columns long and one row high: G to F and H to R are both steps of
    // (2, -1). E must stand apart from both, and neither neighbouring corner may have a matching
    // pair or an earlier call. The other seven conditions are this one turned or mirrored.
    applies[0] = E != H && H != A && H != C && H == R && F == G &&
                 !(called[OUT_K] || B == F || called[OUT_L] || D == H || coloured[OUT_M] || F == H || E == F);
    applies[1] = E != H && H != A && H != C && H == Q && D == I &&
                 !(called[OUT_J] || B == D || called[OUT_M] || F == H || coloured[OUT_L] || D == H || E == D);
    applies[2] = E != B && B != G && B != I && B == R && F == A &&
                 !(called[OUT_J] || B == D || called[OUT_M] || F == H || coloured[OUT_K] || B == F || E == F);
    applies[3] = E != B && B != G && B != I && B == Q && D == C &&
                 !(called[OUT_K] || B == F || called[OUT_L] || D == H || coloured[OUT_J] || B == D || E == D);
    applies[4] = E != D && D != C && D != I && D == S && H == A &&
                 !(called[OUT_J] || B == D || called[OUT_M] || F == H || coloured[OUT_L] || D == H || E == H);
    applies[5] = E != D && D != C && D != I && D == P && B == G &&
                 !(called[OUT_L] || D == H || called[OUT_K] || B == F || coloured[OUT_J] || B == D || E == B);
    applies[6] = E != F && F != A && F != G && F == S && H == C &&
                 !(called[OUT_K] || B == F || called[OUT_L] || D == H || coloured[OUT_M] || F == H || E == H);
    applies[7] = E != F && F != A && F != G && F == P && B == I && E != B &&
                 !(called[OUT_J] || B == D || called[OUT_M] || F == H || coloured[OUT_K] || B == F);
    // The first matching row wins, so at most one output changes and the others keep what the
    // corner passes left.
    for (int i = 0; i < 8; i++) {
        if (!applies[i]) continue;
        const SlopeRow &row = slope_rows[i];
        uint32_t keys[14];
        for (int j = 0; j < 14; j++) keys[j] = k(row.keys[j]);
        st.out[row.out] = mmpx_slope_rule(keys, nb.colour[1][1], colour_at(nb, row.y), colour_at(nb, row.z));
        return true;
    }
    return false;
}

// Triangle and intersection steps, tried in a fixed order.
void triangles_and_intersections(PixelState &st)
{
    // Runs only when no corner rule was called and no slope rule applied, so all four outputs
    // still equal E on entry.
    const Neighbourhood &nb = st.nb;
    auto k = [&](int cell) { return key_at(nb, cell_offset[cell][0], cell_offset[cell][1]); };
    const uint32_t A = k(cA), B = k(cB), C = k(cC), D = k(cD), E = k(cE), F = k(cF), G = k(cG), H = k(cH), I = k(cI),
                   P = k(cP), Q = k(cQ), R = k(cR), S = k(cS);
    const MmpxColour cb = nb.colour[0][1], cd = nb.colour[1][0], ce = nb.colour[1][1], cf = nb.colour[1][2],
                     ch = nb.colour[2][1];
    const float le = nb.luma[1][1], lb = nb.luma[0][1], ld = nb.luma[1][0], lf = nb.luma[1][2], lh = nb.luma[2][1];
    MmpxColour &J = st.out[OUT_J], &K = st.out[OUT_K], &L = st.out[OUT_L], &M = st.out[OUT_M];
    const float gamma = 0.61804f;
    auto soft = [](MmpxColour x, MmpxColour o) { return mmpx_soft_blend(x, o); };
    // The tip unless the side is closer in luma.
    auto pick = [le](MmpxColour tip, float luma_tip, MmpxColour side, float luma_side) {
        // The signed difference on the left is enough, as every triangle runs only with its tip
        // darker than E. With le = 0.8, a tip at 0.5 and a side at 0.7, 0.3 is not below 0.1 and
        // the side is taken; a tie also takes the side.
        return le - luma_tip < std::fabs(le - luma_side) ? tip : side;
    };
    // Used for cells two steps away, which have keys but no stored colour.
    auto like = [&](uint32_t key) { return E == key || mmpx_similar(ce, mmpx_colour_from_key(key)); };

    auto triangle_b = [&]() {
        if (!(le > lb && E != D && E != F && E == H && E != A && E != C && H == G && G == I && like(S))) return false;
        if (B == D || B == F) {
            J = soft(cb, J);
            K = J;
        } else {
            // The two upper outputs are shaded separately, each from the tip or its own side. K is
            // left alone when D == F, because it is copied from J just below.
            J = soft(pick(cb, lb, cd, ld), J);
            if (D != F) K = soft(pick(cb, lb, cf, lf), K);
        }
        if (D == F) {
            K = J;
            // With equal sides the shading also reaches the lower pair, mixed from the new J and
            // the still unchanged L. J must therefore be finished first.
            L = M = mmpx_mix(J, L, gamma);
        }
        return true;
    };
    auto triangle_h = [&]() {
        if (!(le > lh && E != D && E != F && E == B && E != G && E != I && B == A && A == C && like(P))) return false;
        if (D == H || F == H) {
            L = soft(ch, L);
            M = L;
        } else {
            L = soft(pick(ch, lh, cd, ld), L);
            if (D != F) M = soft(pick(ch, lh, cf, lf), M);
        }
        if (D == F) {
            M = L;
            J = K = mmpx_mix(L, J, gamma);
        }
        return true;
    };
    auto triangle_f = [&]() {
        if (!(le > lf && E != H && E != B && E == D && E != C && E != I && D == A && A == G && like(Q))) return false;
        if (B == F || F == H) {
            K = soft(cf, K);
            M = K;
        } else {
            K = soft(pick(cf, lf, cb, lb), K);
            if (B != H) M = soft(pick(cf, lf, ch, lh), M);
        }
        if (B == H) {
            M = K;
            J = L = mmpx_mix(K, J, gamma);
        }
        return true;
    };
    auto triangle_d = [&]() {
        // The remaining conditions come from the route here: step 5 and step 6 have made sure that
        // ld < le, that E differs from B and H, and that E == F. A new path to step 6 would have
        // to ensure them as well.
        if (!(E != A && E != G && E == C && C == I && like(R))) return false;
        if (B == D || D == H) {
            J = soft(cd, J);
            L = J;
        } else {
            J = soft(pick(cd, ld, cb, lb), J);
            if (B != H) L = soft(pick(cd, ld, ch, lh), L);
        }
        if (B == H) {
            L = J;
            K = M = mmpx_mix(J, K, gamma);
        }
        return true;
    };
    auto cross_f = [&]() {
        // B, F and H share a colour around E, which runs on into C and I. Requiring the pixel at
        // distance 3 to differ from F keeps out a checkerboard, where columns 1 and 3 are equal.
        if (!(E == D && B == F && F == H && E == C && E == I && (E == Q || lf < le) && nb.far_right != F)) return false;
        K = M = mmpx_distance_blend(cf, K);
        return true;
    };
    auto cross_d = [&]() {
        if (!(B == D && D == H && E == F && E == A && E == G && (E == R || le > ld) && nb.far_left != D)) return false;
        J = L = mmpx_distance_blend(cd, J);
        return true;
    };
    auto cross_h = [&]() {
        if (!(E == B && D == H && F == H && E == G && E == I && (E == P || le > lh) && nb.far_down != H)) return false;
        L = M = mmpx_distance_blend(ch, L);
        return true;
    };
    auto cross_b = [&]() {
        // Unlike the other three, this one checks E != B itself, since step 11 can lead here
        // without anything having compared them.
        if (!(E != B && E == H && B == D && B == F && E == A && E == C && (E == S || le > lb) && nb.far_up != B))
            return false;
        J = K = mmpx_distance_blend(cb, J);
        return true;
    };

    // Numbers name the tests in the loop below. The opening branches choose an entry point; a
    // triangle whose outline fits is tried first and ends the work if it applies.
    int step;
    if (le > lb && E != D && E != F && E == H) {
        if (triangle_b()) return;
        step = ld < le ? 5 : 7;
    } else if (le > lh && E != D && E != F && E == B) {
        if (triangle_h()) return;
        if (ld < le) step = (E == H || E == B) ? 7 : 6;
        else step = (E == D && B == F && F == H) ? 8 : 9;
    } else if (le > lf && E != H && E != B && E == D) {
        if (triangle_f()) return;
        step = le <= ld ? 4 : 7;
    } else {
        step = ld < le ? 5 : 4;
    }
    // No path returns to a step already taken, so the loop ends at the latest in cross_b. For
    // example, a start at 5 with E == F and E unlike B, D and H goes to 6; if triangle_d fails it
    // passes 10 and then 9.
    for (;;) {
        switch (step) {
        case 4: step = E == F ? 10 : 7; break;
        case 5: step = (E == H || E == B) ? 4 : 6; break;
        case 6:
            if (E != F) {
                step = 7;
                break;
            }
            if (triangle_d()) return;
            step = 10;
            break;
        case 7: step = (E == D && B == F && F == H) ? 8 : 10; break;
        case 8:
            if (cross_f()) return;
            step = 11;
            break;
        case 9:
            if (B == D && D == H && E == F) {
                // If cross_d fails here, step 11 can be skipped: D == H and E != D already show
                // that E differs from H.
                const bool r = E == A && E == G;
                if (r && cross_d()) return;
                step = r ? 12 : 13;
            } else {
                step = 11;
            }
            break;
        case 10: step = E != D ? 9 : 11; break;
        case 11: step = E != H ? 12 : 13; break;
        case 12:
            if (cross_h()) return;
            step = 13;
            break;
        default: cross_b(); return;
        }
    }
}

void mmpx_enhanced_pixel(int x, int y)
{
    const uint16_t e = read_raw(x, y), b = read_raw(x, y - 1), d = read_raw(x - 1, y), f = read_raw(x + 1, y),
                   h = read_raw(x, y + 1);
    // Works on raw pixels, before any key or colour is made. It takes pixels on a straight run of
    // their own colour, and those with both opposite pairs of neighbours equal, and copies them
    // unchanged into the block.
    if ((e == d && e == f) || (e == b && e == h) || (b == h && d == f)) {
        write_raw(2 * x, 2 * y, e);
        write_raw(2 * x + 1, 2 * y, e);
        write_raw(2 * x, 2 * y + 1, e);
        write_raw(2 * x + 1, 2 * y + 1, e);
        return;
    }

    PixelState st;
    Neighbourhood &nb = st.nb;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) nb.key[dy + 2][dx + 2] = key_of(read_raw(x + dx, y + dy));
    nb.far_left = key_of(read_raw(x - 3, y));
    nb.far_right = key_of(read_raw(x + 3, y));
    nb.far_up = key_of(read_raw(x, y - 3));
    nb.far_down = key_of(read_raw(x, y + 3));
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) nb.colour[dy + 1][dx + 1] = mmpx_colour_from_rgb565(read_raw(x + dx, y + dy));
    // A direct neighbour outside the picture is brighter than any real pixel.
    const MmpxColour outside = {1.234f, 1.234f, 1.234f};
    const bool missing[3][3] = {
        {false, y <= 0, false}, {x <= 0, false, x + 1 >= mmpx_call.width}, {false, y + 1 >= mmpx_call.height, false}};
    for (int dy = 0; dy < 3; dy++)
        for (int dx = 0; dx < 3; dx++) {
            // Only colour and luma are replaced. The key still comes from the clamped read, so at
            // x = 0 D's key equals E's: tests of the form E != D fail there, and luma tests see a
            // neighbour brighter than E.
            if (missing[dy][dx]) nb.colour[dy][dx] = outside;
            nb.luma[dy][dx] = missing[dy][dx] ? 1.234f : mmpx_luma(nb.colour[dy][dx]);
        }

    const uint32_t E = nb.key[2][2], B = nb.key[1][2], D = nb.key[2][1], F = nb.key[2][3], H = nb.key[3][2];
    // Exactly one of the two pairs can be equal here, as the fast path has taken the pixels where
    // both are.
    const bool cross = B == H || D == F;
    const MmpxColour ce = nb.colour[1][1];
    for (int o = 0; o < 4; o++) {
        // Outputs that no rule touches keep the source colour.
        st.out[o] = ce;
        st.called[o] = st.coloured[o] = st.plain[o] = false;
        st.oriented_ready[o] = false;
    }
    st.halt = false;

    // Control only moves forward through the blocks below: L may hand on to M, and both lead to
    // the follow-ups. DONE is chosen only after a Stop, which has set halt as well.
    enum { M_STEP, L_STEP, FOLLOW_UPS, LATER_RULES, DONE } next;
    // J comes first, and once its rule has run only the opposite corner M is still tried. A J
    // turned down by the gate falls through to the K branch.
    if (E != D && E != B && !cross && D != H && B != F && gate(st, OUT_J)) {
        next = apply_corner(st, OUT_J) ? DONE : M_STEP;
    } else if (E != B && E != F && !cross) {
        if (B == D || F == H) {
            next = M_STEP;
        } else if (gate(st, OUT_K) && apply_corner(st, OUT_K)) {
            next = DONE;
        } else if (E != D && E != H) {
            next = L_STEP;
        } else {
            next = st.called[OUT_K] ? FOLLOW_UPS : M_STEP;
        }
    } else if (E == D || E == H) {
        next = M_STEP;
    } else if (cross) {
        // A cross skips the follow-ups and the slope rules, which leaves only the triangle and
        // intersection steps.
        next = LATER_RULES;
    } else if (B == D || F == H) {
        next = M_STEP;
    } else {
        // What remains has E unlike D and H, B unlike D and F unlike H, the conditions the L
        // corner needs.
        next = L_STEP;
    }

    if (next == L_STEP) {
        if (gate(st, OUT_L)) {
            // The returned Stop needs no check: halt is set and L is not plain, so its follow-up
            // does nothing, while K's still runs.
            apply_corner(st, OUT_L);
            follow_up(st, OUT_L);
            next = FOLLOW_UPS;
        } else {
            next = st.called[OUT_K] ? FOLLOW_UPS : M_STEP;
        }
    }
    if (next == M_STEP) {
        // The conditions are tested again because several branches lead here without them, for
        // instance with E == H.
        if (E != H && E != F && !cross && B != F && D != H && gate(st, OUT_M)) {
            apply_corner(st, OUT_M);
            follow_up(st, OUT_M);
        }
        next = FOLLOW_UPS;
    }
    if (next == FOLLOW_UPS) {
        // These come last because they blend into outputs that the L or M corner may just have
        // coloured.
        follow_up(st, OUT_K);
        follow_up(st, OUT_J);
    }

    if (!st.halt) {
        const bool sloped = !cross && slope_rules(st);
        // Slope rules may still run after a corner call, as they check the called outputs
        // themselves; the triangle step needs all four corners uncalled.
        if (!sloped && !(st.called[OUT_J] || st.called[OUT_K] || st.called[OUT_L] || st.called[OUT_M]))
            triangles_and_intersections(st);
    }

    write_raw(2 * x, 2 * y, mmpx_colour_to_rgb565(st.out[OUT_J]));
    write_raw(2 * x + 1, 2 * y, mmpx_colour_to_rgb565(st.out[OUT_K]));
    write_raw(2 * x, 2 * y + 1, mmpx_colour_to_rgb565(st.out[OUT_L]));
    write_raw(2 * x + 1, 2 * y + 1, mmpx_colour_to_rgb565(st.out[OUT_M]));
}

}  // namespace

// Both pitches are in bytes. dst must hold 2 * width by 2 * height pixels, so a width of 256 needs
// a dst_pitch of at least 1024. src and dst must not overlap, since later pixels still read source
// neighbours up to three cells away.
void mmpx_enhanced_scale2x(const uint16_t *src, int src_pitch, int width, int height, uint16_t *dst, int dst_pitch)
{
    mmpx_call.src = src;
    mmpx_call.src_pitch = src_pitch;
    mmpx_call.width = width;
    mmpx_call.height = height;
    mmpx_call.dst = dst;
    mmpx_call.dst_pitch = dst_pitch;
    // An empty picture writes nothing, and the clamping in read_raw can rely on at least one row
    // and column.
    if (width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) mmpx_enhanced_pixel(x, y);
}
