// MMPX Enhanced building blocks: working colours, keys, lumas, the likeness tests, the
// blends, the corner rule and the 2:1 slope rule. Pure functions, no state.
//
// Precision: the products with the golden-ratio constants and the derived weights are
// evaluated in double from single-precision operands and rounded back to single; every
// other operation is single precision. Keep it that way: results are compared bit for bit.
#include <cmath>

#include "mmpx_enhanced.h"

// Converts RGB565 pixels to float colours and 32-bit keys, then decides from a pixel's
// neighbourhood what an output corner or slope receives. Shape tests compare keys and need exact
// equality, while the likeness and darkness tests measure the float colours. mmpx_corner_rule
// settles some layouts itself and passes the rest to corner_two_sides (B and D differ),
// corner_diagonal (B = D, E = A) or corner_likeness (B = D, E unlike A, C and G), which rely on
// what was already ruled out. Real colours have red in 0 to 1 and tagged ones in 2 to 3, so
// neither can be mistaken for keep or stop.
const MmpxColour mmpx_tag_tagged = {2.0f, 2.0f, 2.0f};
const MmpxColour mmpx_tag_keep = {4.0f, 4.0f, 4.0f};
const MmpxColour mmpx_tag_stop = {8.0f, 8.0f, 8.0f};

static inline float channel_from_8bit(unsigned v) { return (float)v / 255.0f; }

// Repeats the top bits of each channel in its empty low bits so that full scale stays full scale:
// r5 = 31 gives 248 | 7 = 255, exactly 1.0, and r5 = 16 gives 128 | 4 = 132.
MmpxColour mmpx_colour_from_rgb565(uint16_t p)
{
    const unsigned r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    return {channel_from_8bit((r5 << 3) | (r5 >> 2)), channel_from_8bit((g6 << 2) | (g6 >> 4)),
            channel_from_8bit((b5 << 3) | (b5 >> 2))};
}

static inline uint32_t channel_to_8bit(float v)
{
    if (v < 0.0f) return 0;
    // Out-of-range values saturate before the cast, so a tagged colour would turn white here; the
    // tag has to come off before a colour is keyed or stored.
    if (v > 1.0f) return 255;
    // Adding a half rounds to nearest, so a channel made from v / 255 returns to the same v even
    // if the float product lands slightly low.
    return (uint32_t)(int)(v * 255.0f + 0.5f);
}

uint32_t mmpx_colour_key(MmpxColour c)
{
    return 0xFF000000u | (channel_to_8bit(c.b) << 16) | (channel_to_8bit(c.g) << 8) | channel_to_8bit(c.r);
}

MmpxColour mmpx_colour_from_key(uint32_t key)
{
    return {channel_from_8bit(key & 255), channel_from_8bit((key >> 8) & 255), channel_from_8bit((key >> 16) & 255)};
}

uint16_t mmpx_colour_to_rgb565(MmpxColour c)
{
    // Rounds to 8 bits and then drops the low bits, so a channel expanded from RGB565 comes back
    // unchanged: 16 became 132, and 132 >> 3 is 16.
    const uint32_t r = c.r < 0.0f ? 0 : c.r > 1.0f ? 31 : channel_to_8bit(c.r) >> 3;
    const uint32_t g = c.g < 0.0f ? 0 : c.g > 1.0f ? 63 : channel_to_8bit(c.g) >> 2;
    const uint32_t b = c.b < 0.0f ? 0 : c.b > 1.0f ? 31 : channel_to_8bit(c.b) >> 3;
    return (uint16_t)((r << 11) | (g << 5) | b);
}

// The weights sum to 1, so a grey keeps its level. Green and red are added before blue; regrouping
// the sum could change the last bit.
float mmpx_luma(MmpxColour c) { return (0.587f * c.g + 0.299f * c.r) + 0.114f * c.b; }

namespace {

struct Difference {
    float dist2;   // sum of the squared channel differences
    // Zero when all channels differ by the same signed amount, so it measures a change of tint
    // rather than of brightness.
    float spread;  // largest difference minus smallest
    float low, high;
};

inline Difference difference(MmpxColour x, MmpxColour y)
{
    const float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b;
    Difference d;
    d.dist2 = dr * dr + dg * dg + db * db;
    d.high = std::fmax(dr, std::fmax(dg, db));
    d.low = std::fmin(dr, std::fmin(dg, db));
    d.spread = d.high - d.low;
    return d;
}

// Product of a single-precision value with a constant, in double, back to single.
inline float times(float v, double k) { return (float)((double)v * k); }

inline MmpxColour add(MmpxColour x, MmpxColour y) { return {x.r + y.r, x.g + y.g, x.b + y.b}; }

inline MmpxColour tagged(MmpxColour x) { return add(x, mmpx_tag_tagged); }

// Tests each channel instead of luma, so pure blue is not dark although its luma is only 0.114.
inline bool is_dark(MmpxColour c) { return c.r < 0.1f && c.g < 0.078f && c.b < 0.1f; }

// Gives either 0.381966 or 0 and nothing between, which is why the rules can use t < 0.1 to mean
// "not near".
inline float near_weight(MmpxColour x, MmpxColour y) { return times(mmpx_near(x, y), 0.381966); }

}  // namespace

// The allowed squared distance starts at 0.75 and shrinks as the spread grows. Greys 0.5 apart
// give 3 * 0.25 = 0.75, which still counts as near; pure red against black has spread 1, so the
// limit is negative and the pair is not near.
float mmpx_near(MmpxColour x, MmpxColour y)
{
    const Difference d = difference(x, y);
    const float c = times(d.spread * d.spread, 2.618034);
    return (1.0f - c) * 0.75f < d.dist2 ? 0.0f : 1.0f;
}

bool mmpx_similar(MmpxColour x, MmpxColour y)
{
    const Difference d = difference(x, y);
    const float c = times(d.spread * d.spread, 6.8541);
    // With no spread, greys 0.14 apart pass (0.0588) and greys 0.15 apart fail (0.0675). Once c
    // reaches 1 the limit is no longer positive and nothing passes.
    return d.dist2 < (1.0f - c) * 0.0638587f;
}

bool mmpx_similar_strict(MmpxColour x, MmpxColour y)
{
    const Difference d = difference(x, y);
    // Differences of both signs (a change of hue) count again, unless one colour is
    // too dark for its hue to matter.
    float extra = 0.0f;
    if (!(d.low > 0.0f)) extra = std::fmin(std::fmax(d.high, 0.0f), -d.low);
    const float sum_x = x.r + x.g + x.b, sum_y = y.r + y.g + y.b;
    if (std::fmin(sum_x, sum_y) < 0.234f) extra = 0.0f;
    // Differences of +0.1, -0.05 and 0 have spread 0.15 and extra 0.05, so v = 0.2, c is about
    // 1.88 and the pair fails, though mmpx_similar accepts it.
    const float v = d.spread + extra;
    const float c = times(v * v, 46.9787);
    return d.dist2 < (1.0f - c) * 0.0638587f;
}

// t is the share of y: 0 gives x and 1 gives y. It is not clamped, so callers must keep it in 0 to
// 1.
MmpxColour mmpx_mix(MmpxColour x, MmpxColour y, float t)
{
    const float u = 1.0f - t;
    return {x.r * u + y.r * t, x.g * u + y.g * t, x.b * u + y.b * t};
}

MmpxColour mmpx_soft_blend(MmpxColour x, MmpxColour y)
{
    // A pair that is not near yields y untouched, so the order of the arguments matters: y is the
    // colour that survives.
    if (mmpx_near(x, y) != 1.0f) return y;
    return {0.381966f * x.r + 0.618034f * y.r, 0.381966f * x.g + 0.618034f * y.g, 0.381966f * x.b + 0.618034f * y.b};
}

MmpxColour mmpx_blend_if_ref(MmpxColour x, MmpxColour y, MmpxColour ref)
{
    // Neighbouring RGB565 levels are more than 0.01 apart, so for unblended pixels this is an
    // equality test; the tolerance only absorbs rounding in computed colours.
    if (std::fabs(x.r - ref.r) > 0.01f || std::fabs(x.g - ref.g) > 0.01f || std::fabs(x.b - ref.b) > 0.01f) return x;
    return mmpx_mix(x, y, near_weight(x, y));
}

MmpxColour mmpx_distance_blend(MmpxColour x, MmpxColour y)
{
    // Equal colours give t = 0.5, and black against white, with dist2 = 3, gives about 0.99998, so
    // the further apart the two are, the more y dominates.
    const float t = (float)(0.5 + 0.16666 * (double)difference(x, y).dist2);
    return mmpx_mix(x, y, t);
}

// ---- Corner rule ------------------------------------------------------------------------

namespace {

// The diagonal steps and the vote, for B = D with E = A.
MmpxColour corner_diagonal(const MmpxCornerInput *n, float t)
{
    const uint32_t A = n->A, B = n->B, C = n->C, D = n->D, E = n->E, F = n->F, G = n->G, H = n->H, I = n->I;
    const uint32_t P = n->P, Pl = n->Pl, Pr = n->Pr, Q = n->Q, Qu = n->Qu, Qd = n->Qd;
    const uint32_t R = n->R, Ru = n->Ru, Rd = n->Rd, S = n->S, Sl = n->Sl, Sr = n->Sr, PQ = n->PQ;
    const bool CE = C == E, GE = G == E, AP = A == P, AQ = A == Q;
    const bool both_cg = CE && GE, both_pq = AP && AQ;
    // t is the share of E, so T is pure B when the two are not near and about 62% B when they are.
    const MmpxColour T = tagged(mmpx_mix(n->b, n->e, t));
    const bool dark_e = is_dark(n->e);
    // Here E's share is larger when the colours are not near: t = 0 gives s = 0.618 and s3 =
    // 0.854, while t = 0.381966 gives 0.382 and 0.618.
    const float s = (float)(0.618034 * (1.0 - (double)t));
    const float s3 = (float)(0.8541 - 0.618034 * (double)t);

    if (E != F && both_cg && E != H && E == I) return dark_e ? mmpx_tag_stop : tagged(mmpx_mix(n->b, n->e, s));
    if (A == PQ && both_pq && A != Pl && A != Qu) {
        if (dark_e) return mmpx_tag_stop;
        // On paper this weight equals s3, but s has already been rounded to single, so swapping
        // one for the other could alter the last bit.
        if (B == Pl || Pl != Qu) return tagged(mmpx_mix(n->b, n->e, (float)((double)s + 0.236068)));
        return tagged(mmpx_mix(n->b, n->e, s));
    }
    if (both_cg && both_pq) {
        if ((B == Pr || D == Qd) && B == Pl && D == Qu) return tagged(mmpx_mix(n->b, n->e, s3));
        return tagged(n->b);
    }
    // The step above returned when both P and Q match A, so at most one of them does from here to
    // the both_cg return.
    if (AP && both_cg) {
        if (B == Pl && D == Qu && E == H && D == Qd) return tagged(mmpx_mix(n->b, n->e, s3));
        return T;
    }
    if (AQ && both_cg) {
        if (B == Pl && D == Qu && E == F && B == Pr) return tagged(mmpx_mix(n->b, n->e, s3));
        return T;
    }
    if (both_pq) return tagged(n->b);
    if (both_cg) return T;

    // Vote.
    const bool b_up_right = B == Pr && B != P && B != C && B != Pl;
    // Each flag wants B or D to continue to one cell and not to rival ones. At most one of the
    // three B flags can hold, and the same goes for the three D flags.
    const bool d_down_left = D == Qd && D != Q && D != Qu && D != G;
    const bool b_along = B == C && B != P && B != Pr;
    const bool d_along = D == G && D != Q && D != Qd;
    const bool b_up = B == P && B != Pr && B != C && B != Pl;
    const bool d_left = D == Q && D != Qd && D != G && D != Qu;
    if (GE && b_up_right) return T;
    if (CE && d_down_left) return T;
    int votes;
    // C and G cannot both equal E here, so the two branches are mirror images across the diagonal.
    // The subtraction takes away at most the starting 1, so votes is never negative at this point.
    if (CE) votes = 1 + (F == H) + b_up_right - (E == P && E == Pr && !d_along) + (AQ && b_up_right);
    else if (GE) votes = 1 + (F == H) + d_down_left - (E == Q && E == Qd && !b_along) + (AP && d_down_left);
    else votes = ((AQ && b_up_right) || (AP && d_down_left)) ? 1 : 0;
    int base = 0;
    const bool cross_bonus = (AP && b_up_right) || (AQ && d_down_left);
    if (votes == 0 && t < 0.1f && E == I && E == F && E == H) {
        // On a flat area the corner goes on only if E matches exactly one cell of the pair S, Sr
        // or of the pair R, Rd, meaning an edge ends there.
        if ((E == S) == (E == Sr) && (E == R) == (E == Rd)) return mmpx_tag_stop;
        votes += cross_bonus;
    } else {
        if (votes == 0 && !(E == F && E == H) && E != I) {
            if ((E == F && b_along) || (E == H && d_along)) return mmpx_tag_stop;
        }
        votes += cross_bonus;
        if (!(E == F && E == H) && F == H) {
            if (dark_e) return mmpx_tag_keep;
            if (b_along) {
                if (F == R || F == Ru || G == H || F == I) base = 1;
            } else if (d_along) {
                if (C == F || H == Sl || H == S || F == I) base = 1;
            }
        }
    }
    // Penalty for B running back over A. With B == Pl, C == P and A == PQ it is -3, and the next
    // step makes it -4, since A == PQ is counted again when C == P.
    int p1 = B == Pl ? -(1 + (C == P) + (A == PQ)) : 0;
    if (C == P) {
        p1 -= (A == PQ);
        // votes is a whole number, so this means at least 1. It must be read before the penalties
        // are added below.
        if (!(votes < 0.1)) base = 0;
    }
    int p2 = D == Qu ? -(1 + (G == Q) + (A == PQ)) : 0;
    if (G == Q) {
        p2 -= (A == PQ);
        if (!(votes < 0.1)) base = 0;
    }
    votes += p1 + p2;
    base += votes;
    const int bonus = (p1 > -0.1 && p2 > -0.1 && ((d_left && b_along) || (d_along && b_up))) ? 1 : 0;
    // C == E with F == H gives 2 votes and hence B's colour; if B == Pl alone also holds, the
    // score drops to 1 and the mix is used. The bonus of 2 is enough for B without votes.
    const int score = 2 * bonus + base;
    if (score >= 1.9) return n->b;
    if (score >= 0.9) return mmpx_mix(n->b, n->e, t);
    return mmpx_tag_keep;
}

// The likeness steps, for B = D with A, C and G all unlike E.
MmpxColour corner_likeness(const MmpxCornerInput *n, float t, bool b_straight, bool d_straight)
{
    const uint32_t A = n->A, B = n->B, C = n->C, D = n->D, E = n->E, F = n->F, G = n->G, H = n->H, I = n->I;
    const uint32_t P = n->P, Pl = n->Pl, Pr = n->Pr, Q = n->Q, Qu = n->Qu, Qd = n->Qd;
    const uint32_t R = n->R, Ru = n->Ru, Rd = n->Rd, S = n->S, Sl = n->Sl, Sr = n->Sr;
    const uint32_t PR = n->PR, SQ = n->SQ;
    const bool AP = A == P, AQ = A == Q, both_pq = AP && AQ;
    const MmpxColour T = tagged(mmpx_mix(n->b, n->e, t));
    const bool sim_c = mmpx_similar(n->e, n->c);
    const bool sim_g = mmpx_similar(n->e, n->g);
    float th = 0.381966f;
    if (n->luma_e > 0.8541f) {
        const float c = (float)(((double)n->luma_e - 0.8541) * 6.8541);
        // Slides the threshold from 0.381966 at luma 0.8541 down to about 0.145898 at luma 1, so
        // smaller luma steps count as contrast beside a very bright E.
        th = (1.0f - c) * 0.381966f + c * 0.145898f;
    }

    if (t < 0.1f && !sim_c && !sim_g && E != I && std::fabs(n->luma_e - n->luma_f) > th &&
        std::fabs(n->luma_e - n->luma_h) > th)
        return mmpx_tag_keep;
    if (B == C && D == Q) {
        if (P == Pr && A == Qu && D != Qd && E == F && E != H && H == I) return mmpx_tag_stop;
        if (B == A) return mmpx_tag_keep;
        if (E == F && B != P && B != Pr && d_straight) return n->b;
        return T;
    }
    // Mirror of the block above, with B and D, C and G, P and Q, F and H, Pr and Qd, and Pl and Qu
    // exchanged; a change to one needs the same change in the other.
    if (D == G && B == P) {
        if (Q == Qd && A == Pl && B != Pr && E == H && E != F && F == I) return mmpx_tag_stop;
        if (B == A) return mmpx_tag_keep;
        if (E == H && D != Q && D != Qd && b_straight) return n->b;
        return T;
    }
    if (E == I && E == F && E == H) {
        if (B == C || D == G) {
            if (B == A) return mmpx_tag_stop;
        } else if (t >= 0.1f) {
            return T;
        }
        // An edge that ends just past the flat area, seen as exactly one match in a pair, allows
        // the blend; otherwise the whole pixel is abandoned.
        if ((E == S) != (E == Sr)) return T;
        if ((E == R) != (E == Rd)) return T;
        return mmpx_tag_stop;
    }
    if (B != C && D != G) {
        if (F == H && both_pq) return tagged(n->b);
        if (C == PR && both_pq && B == Pr) return tagged(n->b);
        if (G == SQ && both_pq && D == Qd) return tagged(n->b);
        if (B != P && B != Pr && D != Q && D != Qd && !(E == F && E == H)) return mmpx_tag_keep;
        if (AQ && sim_c) return T;
        if (AP && sim_g) return T;
        if (sim_c && sim_g) return T;
    }
    if (B == A && E == F && E == H) return mmpx_tag_stop;
    if (F != H) return mmpx_tag_keep;
    if ((H == Ru && B == Pr) || (H == Sl && D == Qd)) return T;
    if (B == A) return mmpx_tag_keep;
    if (B == C || D == G || B == Pr || D == Qd) return T;
    return mmpx_tag_keep;
}

// B and D differ: the corner may take their average.
MmpxColour corner_two_sides(const MmpxCornerInput *n)
{
    const uint32_t A = n->A, B = n->B, C = n->C, D = n->D, E = n->E, F = n->F, G = n->G, H = n->H;
    const uint32_t P = n->P, Pr = n->Pr, Q = n->Q, Qd = n->Qd, Ru = n->Ru, Sl = n->Sl;
    const bool CE = C == E, GE = G == E, AP = A == P, AQ = A == Q;
    const MmpxColour mid = {n->d.r * 0.5f + n->b.r * 0.5f, n->d.g * 0.5f + n->b.g * 0.5f,
                            n->d.b * 0.5f + n->b.b * 0.5f};
    // The average of B and D takes the place of B: it is used pure if not near E, otherwise with
    // about 38% E.
    const MmpxColour V = tagged(mmpx_mix(mid, n->e, near_weight(mid, n->e)));

    if (E == A) return mmpx_tag_keep;
    // E must be brighter than both neighbours by at least their difference.
    const float gap = std::fabs(n->luma_b - n->luma_d);
    // With lumas 0.6 and 0.4 the gap is 0.2, so E at 0.9 passes (margins 0.3 and 0.5) and E at 0.7
    // is kept, as its margin over B is only 0.1.
    if (gap > n->luma_e - n->luma_b || gap > n->luma_e - n->luma_d) return mmpx_tag_keep;
    if (!(B == A || D == A)) {
        if ((AP && AQ) || (B != C && B == Pr && AP) || (D != G && D == Qd && AQ) || (GE && AP) || (CE && AQ) ||
            (D == G && CE) || (B == C && GE))
            return V;
    }
    if ((CE && GE) || (B != P && B == Pr && CE) || (D != Q && D == Qd && GE)) return V;
    if (F != H) return mmpx_tag_keep;
    if (D == G || !CE) {
        if (B == C || !GE) {
            if ((B == Pr && E != F && F == Ru) || (H == Sl && D == Qd && E != F)) return V;
            return mmpx_tag_keep;
        }
        if (E != Q) return V;
        // F equals H by now, so E == F means that E matches both.
        if (E == F) return mmpx_tag_keep;
        return V;
    }
    if (E == P && E == F) return mmpx_tag_keep;
    return V;
}

}  // namespace

MmpxColour mmpx_corner_rule(const MmpxCornerInput *n)
{
    const uint32_t A = n->A, B = n->B, C = n->C, D = n->D, E = n->E, F = n->F, G = n->G, H = n->H;
    const uint32_t P = n->P, Pl = n->Pl, Pr = n->Pr, Q = n->Q, Qu = n->Qu, Qd = n->Qd;
    const uint32_t Ru = n->Ru, Sl = n->Sl;

    // Both neighbours of the corner run on away from it.
    if (B == C && D == G) return mmpx_tag_keep;
    // Past this line B equals D, so n->b stands for both sides. That holds only if the caller
    // fills keys and colours from the same cells.
    if (B != D) return corner_two_sides(n);

    // A dark outline next to a bright pixel.
    if (is_dark(n->b) && n->luma_e > 0.5f && (n->luma_f < 0.078f || n->luma_h < 0.078f)) return mmpx_tag_stop;
    const float t = near_weight(n->b, n->e);
    if (E == A) return corner_diagonal(n, t);

    const bool CE = C == E, GE = G == E, AP = A == P, AQ = A == Q;
    const bool both_pq = AP && AQ;
    if (CE) {
        if (both_pq) return n->b;
        if (!(CE && GE) && B == A && B == Pl && C == F && C == P && C == Pr) return mmpx_tag_stop;
        return mmpx_mix(n->b, n->e, t);
    }
    if (GE) {
        if (both_pq) return n->b;
        if (D == A && D == Qu && G == H && G == Q && G == Qd) return mmpx_tag_stop;
        return mmpx_mix(n->b, n->e, t);
    }

    // A, C and G all differ from E from here on, which corner_likeness depends on. Straight means
    // running on to P or Q only; turning means bending to Pr or Qd instead.
    const bool b_straight = B == P && B != Pr && B != Pl && B != C;
    const bool d_straight = D == Q && D != Qd && D != Qu && D != G;
    const bool b_turning = B != P && B == Pr && B != C;
    const bool d_turning = D != Q && D == Qd && D != G;
    if (B != A) {
        const MmpxColour T = tagged(mmpx_mix(n->b, n->e, t));
        if (both_pq) return tagged(n->b);
        if (b_straight || b_turning) {
            if (d_straight || d_turning) return tagged(n->b);
            if (AP) {
                if (b_turning) return T;
            } else if (b_turning && (F == H || H == Sl || (Q == Qd && AQ))) {
                return T;
            }
        } else if (!AQ) {
            if (d_turning && (F == H || F == Ru || (P == Pr && AP))) return T;
        } else if (d_turning) {
            return T;
        }
    }
    return corner_likeness(n, t, b_straight, d_straight);
}

MmpxColour mmpx_slope_rule(const uint32_t k[14], MmpxColour x, MmpxColour y, MmpxColour z)
{
    const uint32_t k1 = k[0], k2 = k[1], k3 = k[2], k4 = k[3], k5 = k[4], k6 = k[5], k7 = k[6], k8 = k[7], k9 = k[8],
                   k10 = k[9], k11 = k[10], k12 = k[11], k13 = k[12], k14 = k[13];
    const float t = near_weight(y, x);
    // Pure y when the two are not near, otherwise about 62% y and 38% x.
    const MmpxColour w = mmpx_mix(y, x, t);

    // The shape has to pass every clause before a blend is considered; one failure leaves x as it
    // is.
    if (!(k2 != k5 && k5 != k8 && ((k6 != k12 && k9 != k11 && k5 != k11) || k8 == k9) &&
          (k7 != k12 || k8 == k12 || k12 == k13) && k9 != k10 && k6 != k13))
        return x;
    // For a nearly white x with k2, k3 and k4 equal, k10 or k14 must match as well, a stricter
    // demand than the next line makes.
    if (x.r > 0.92f && x.g > 0.92f && x.b > 0.92f && k2 == k4 && k4 == k3) return (k10 == k4 || k4 == k14) ? w : x;
    if (k2 == k4) return (k3 == k1 || k4 == k3) ? w : x;
    if (mmpx_similar(x, z)) {
        if (k4 == k3) return k2 == k1 ? w : x;
        return (k2 == k1 && k3 == k1) ? w : x;
    }
    // Without a similar z, a y that is not near x changes nothing, so the w returned below is a
    // true blend and never pure y.
    if (t <= 0.1f) return x;
    return (k2 == k1 && k3 == k1) ? w : x;
}
