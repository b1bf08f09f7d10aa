// The HQ scalers' case tables, worked out at compile time from the difference pattern.
//
// A case gives every block pixel a blend of w1 to w9 (weights over the neighbourhood), or
// two blends and the pair of edge neighbours whose difference test chooses: the first
// blend when the two differ, the second when they are alike. Each rule is written once,
// for the top-left corner of the block; the other pixels take it through the mirrors of
// the square, so every table has the symmetry of the square by construction.
//
// The design behind the corner decisions (shared by HQ2x, HQ3x and HQ4x, so that the
// three kernels test the same pairs in the same patterns and agree on when a corner
// blends towards its corner neighbour and when it keeps the centre):
// - a value without a test blends the centre only with neighbours alike to it;
// - a test compares two neighbours that both differ from the centre, and only its
//   "alike" branch blends towards them;
// - with w2 and w4 alike to the centre the corner softens towards both;
// - with one of them differing the corner blends towards the alike one, and towards w1
//   as well when w1 is alike;
// - with both differing the corner tests w4 with w2, except where w1 is alike and the
//   far side of the neighbourhood (w3 w6 / w7 w8) is one solid edge (see
//   hqx_corner_skips_test): there the centre runs on diagonally into w1 and the corner
//   blends towards w1 without a test;
// - with w1, w2 and w6 differing, w4 and w9 alike, and w8 alike unless both w3 and w7
//   differ, the top-left corner follows the w2 / w6 edge instead (and its diagonal
//   mirror the w4 / w8 edge).
// The blends and their strengths are each kernel's own (below).
#pragma once

#include <cstdint>

// Neighbour numbering w1..w9 (w5 the centre); pattern bit of each neighbour, -1 for w5.
constexpr int32_t hqx_bit_of[10] = {-1, 0, 1, 2, 3, -1, 4, 5, 6, 7};

constexpr int32_t hqx_differs(uint32_t pattern, int32_t n) { return (int32_t)(pattern >> hqx_bit_of[n] & 1); }

// The mirrors of the neighbourhood as maps of w1..w9; 0 is the identity.
enum {
    HQX_SAME,
    HQX_LEFT_RIGHT,
    HQX_TOP_BOTTOM,
    HQX_HALF_TURN,
    HQX_DIAGONAL,
    HQX_ANTI_DIAGONAL,
    HQX_QUARTER_LEFT,
    HQX_QUARTER_RIGHT
};
constexpr int8_t hqx_mirror_map[8][10] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},  // same
    {0, 3, 2, 1, 6, 5, 4, 9, 8, 7},  // left-right
    {0, 7, 8, 9, 4, 5, 6, 1, 2, 3},  // top-bottom
    {0, 9, 8, 7, 6, 5, 4, 3, 2, 1},  // half turn
    {0, 1, 4, 7, 2, 5, 8, 3, 6, 9},  // main diagonal
    {0, 9, 6, 3, 8, 5, 2, 7, 4, 1},  // anti-diagonal
    {0, 3, 6, 9, 2, 5, 8, 1, 4, 7},  // quarter turn one way
    {0, 7, 4, 1, 8, 5, 2, 9, 6, 3},  // and the other
};

constexpr uint32_t hqx_mirror_pattern(uint32_t pattern, int32_t mirror)
{
    uint32_t out = 0;
    for (int32_t n = 1; n <= 9; n++)
        if (n != 5 && hqx_differs(pattern, n)) out |= 1u << hqx_bit_of[hqx_mirror_map[mirror][n]];
    return out;
}

// Weights over w1..w9 (index 0 unused) summing to 1 << shift.
struct HqxBlend {
    uint8_t weight[10];
    uint8_t shift;
};

// test_a == 0: no test, the pixel is `alike`.
struct HqxCell {
    uint8_t test_a, test_b;
    HqxBlend differ, alike;
};

constexpr HqxBlend hqx_blend_of(int32_t w5, int32_t n1, int32_t k1, int32_t n2, int32_t k2, int32_t n3, int32_t k3,
                                int32_t shift)
{
    HqxBlend b = {};
    b.weight[5] = (uint8_t)w5;
    b.weight[n1] = (uint8_t)(b.weight[n1] + k1);
    b.weight[n2] = (uint8_t)(b.weight[n2] + k2);
    b.weight[n3] = (uint8_t)(b.weight[n3] + k3);
    b.shift = (uint8_t)shift;
    return b;
}

constexpr HqxCell hqx_cell_fixed(HqxBlend b) { return HqxCell{0, 0, b, b}; }

constexpr HqxCell hqx_cell_tested(int32_t a, int32_t b, HqxBlend differ, HqxBlend alike)
{
    return HqxCell{(uint8_t)a, (uint8_t)b, differ, alike};
}

// The same cell on the neighbourhood seen through a mirror.
constexpr HqxBlend hqx_mirror_blend(const HqxBlend &b, int32_t mirror)
{
    HqxBlend out = {};
    for (int32_t n = 1; n <= 9; n++) out.weight[hqx_mirror_map[mirror][n]] = b.weight[n];
    out.shift = b.shift;
    return out;
}

constexpr HqxCell hqx_mirror_cell(const HqxCell &c, int32_t mirror)
{
    HqxCell out = {};
    out.test_a = c.test_a ? (uint8_t)hqx_mirror_map[mirror][c.test_a] : 0;
    out.test_b = c.test_b ? (uint8_t)hqx_mirror_map[mirror][c.test_b] : 0;
    out.differ = hqx_mirror_blend(c.differ, mirror);
    out.alike = hqx_mirror_blend(c.alike, mirror);
    return out;
}

// The four tests between the edge neighbours that meet at a corner, by corner:
// 0 w4/w2 (top left), 1 w2/w6 (top right), 2 w6/w8 (bottom right), 3 w8/w4 (bottom left).
constexpr int32_t hqx_test_of(int32_t a, int32_t b)
{
    const int32_t m = (1 << a) | (1 << b);
    return m == (1 << 4 | 1 << 2)   ? 0
           : m == (1 << 2 | 1 << 6) ? 1
           : m == (1 << 6 | 1 << 8) ? 2
           : m == (1 << 8 | 1 << 4) ? 3
                                    : -1;
}

// Both far sides, w3 w6 and w7 w8, each either wholly differing or wholly alike.
constexpr bool hqx_side_solid(uint32_t p, int32_t n1, int32_t n2) { return hqx_differs(p, n1) && hqx_differs(p, n2); }
constexpr bool hqx_side_even(uint32_t p, int32_t n1, int32_t n2) { return hqx_differs(p, n1) == hqx_differs(p, n2); }

// w2 and w4 differ, w1 is alike: no test when one far side differs entirely and, with
// w9 alike too (the diagonal runs on through the centre), the other side is even.
constexpr bool hqx_corner_skips_test(uint32_t p)
{
    const bool top = hqx_side_solid(p, 3, 6), left = hqx_side_solid(p, 7, 8);
    if (!top && !left) return false;
    if (hqx_differs(p, 9)) return true;
    return hqx_side_even(p, 3, 6) && hqx_side_even(p, 7, 8);
}

// What the top-left corner tests: 0 nothing, 1 w4 with w2, 2 w2 with w6, 3 w4 with w8.
enum { HQX_CORNER_PLAIN, HQX_CORNER_OWN, HQX_CORNER_TOP_EDGE, HQX_CORNER_LEFT_EDGE };

constexpr bool hqx_follows_top_edge(uint32_t p)
{
    return hqx_differs(p, 1) && hqx_differs(p, 2) && hqx_differs(p, 6) && !hqx_differs(p, 4) && !hqx_differs(p, 9) &&
           (!hqx_differs(p, 8) || (hqx_differs(p, 3) && hqx_differs(p, 7)));
}

constexpr int32_t hqx_corner_test(uint32_t p)
{
    if (hqx_differs(p, 2) && hqx_differs(p, 4))
        return hqx_differs(p, 1) || !hqx_corner_skips_test(p) ? HQX_CORNER_OWN : HQX_CORNER_PLAIN;
    if (hqx_follows_top_edge(p)) return HQX_CORNER_TOP_EDGE;
    if (hqx_follows_top_edge(hqx_mirror_pattern(p, HQX_DIAGONAL))) return HQX_CORNER_LEFT_EDGE;
    return HQX_CORNER_PLAIN;
}

// With w4 and w2 differing from each other the tested corner keeps the centre, or blends
// towards w1 when w1 is alike. The centre with its three edge neighbours w2, w4 and w6
// (or w2, w4, w8) differing and everything else alike is the end of a line one pixel
// thick: its corners stay sharp.
constexpr bool hqx_corner_keeps_centre(uint32_t p) { return hqx_differs(p, 1) || p == 0x1A || p == 0x4A; }

// HQ2x: the rule of block pixel P00 (corner w1, sides w4 and w2).
constexpr HqxBlend hq2x_rule(int32_t k5, int32_t kc, int32_t ka, int32_t kb, int32_t shift)
{
    return hqx_blend_of(k5, 1, kc, 4, ka, 2, kb, shift);
}

constexpr HqxCell hq2x_corner(uint32_t p)
{
    const HqxBlend copy = hq2x_rule(1, 0, 0, 0, 0);
    const HqxBlend to_corner = hq2x_rule(3, 1, 0, 0, 2);
    const HqxBlend both_sides = hq2x_rule(2, 0, 1, 1, 2);
    const bool d1 = hqx_differs(p, 1), d2 = hqx_differs(p, 2), d4 = hqx_differs(p, 4);
    switch (hqx_corner_test(p)) {
    case HQX_CORNER_TOP_EDGE: return hqx_cell_tested(2, 6, hq2x_rule(3, 0, 1, 0, 2), hq2x_rule(5, 0, 1, 2, 3));
    case HQX_CORNER_LEFT_EDGE: return hqx_cell_tested(4, 8, hq2x_rule(3, 0, 0, 1, 2), hq2x_rule(5, 0, 2, 1, 3));
    case HQX_CORNER_OWN: {
        const HqxBlend differ = hqx_corner_keeps_centre(p) ? copy : to_corner;
        // Alike: how far the corner goes over to w2 / w4 depends on the far corners and
        // sides. One far corner differing draws a long edge (strong), unless the centre
        // is also closed in on the right and below; a centre closed in on all four sides
        // is a dot and only softens (less still when w1 differs too).
        const bool d3 = hqx_differs(p, 3), d7 = hqx_differs(p, 7);
        const bool closed = hqx_differs(p, 6) && hqx_differs(p, 8);
        HqxBlend alike = both_sides;
        if (d3 != d7) alike = closed ? both_sides : hq2x_rule(2, 0, 3, 3, 3);
        else if (closed) alike = d1 ? hq2x_rule(14, 0, 1, 1, 4) : hq2x_rule(6, 0, 1, 1, 3);
        return hqx_cell_tested(4, 2, differ, alike);
    }
    default: break;
    }
    if (!d2 && !d4) return hqx_cell_fixed(both_sides);
    if (d2 && d4) return hqx_cell_fixed(to_corner);
    // One side differs: blend towards the other, and the corner when it is alike.
    const int32_t ka = d4 ? 0 : 1, kb = d2 ? 0 : 1;
    return hqx_cell_fixed(d1 ? hq2x_rule(3, 0, ka, kb, 2) : hq2x_rule(2, 1, ka, kb, 2));
}

// Block pixel k of HQ2x (0 P00, 1 P01, 2 P10, 3 P11): the corner rule seen through the
// mirror that brings that pixel to the top left.
constexpr int32_t hq2x_pixel_mirror[4] = {HQX_SAME, HQX_LEFT_RIGHT, HQX_TOP_BOTTOM, HQX_HALF_TURN};

constexpr HqxCell hq2x_cell(uint32_t p, int32_t k)
{
    const int32_t m = hq2x_pixel_mirror[k];
    return hqx_mirror_cell(hq2x_corner(hqx_mirror_pattern(p, m)), m);
}

// HQ3x and HQ4x: the corner's class among the tested patterns, and whether the top edge
// pixel follows the test of its left corner.
//
// Corner, w1 differing (the corner keeps the centre when w4 and w2 differ):
// both far corners w3 and w7 differing close the centre in, and the corner only softens;
// one of them differing with w9 alike and w6, w8 not both differing marks a long edge
// that the corner takes over entirely; otherwise the corner goes most of the way.
enum { HQX_SOFT, HQX_STRONG, HQX_FULL };

constexpr int32_t hqx_keeping_corner_reach(uint32_t p)
{
    const bool d3 = hqx_differs(p, 3), d7 = hqx_differs(p, 7);
    if (d3 && d7) return HQX_SOFT;
    if (d3 != d7 && !hqx_differs(p, 9) && !(hqx_differs(p, 6) && hqx_differs(p, 8))) return HQX_FULL;
    return HQX_STRONG;
}

// Corner, w1 alike (the corner blends towards w1 when w4 and w2 differ): a lone edge
// along one side (one far corner differing, w6 and w8 alike) is taken over entirely;
// with nothing else differing but perhaps the opposite corner w9 the corner goes most of
// the way; otherwise it softens.
constexpr int32_t hqx_blending_corner_reach(uint32_t p)
{
    const bool d3 = hqx_differs(p, 3), d7 = hqx_differs(p, 7), d6 = hqx_differs(p, 6), d8 = hqx_differs(p, 8);
    if (d3 != d7 && !d6 && !d8) return HQX_FULL;
    if (!d3 && !d7 && !d6 && !d8) return HQX_STRONG;
    return HQX_SOFT;
}

constexpr bool hqx_own_test(uint32_t p) { return hqx_corner_test(p) == HQX_CORNER_OWN; }

// The centre as the tip of a line coming from the right (w2, w4 and w8 differing, w6
// alike) with the far side closed: the top edge stays sharp.
constexpr bool hqx_line_tip(uint32_t p)
{
    return hqx_differs(p, 8) && !hqx_differs(p, 6) && (hqx_differs(p, 3) || hqx_differs(p, 7));
}

// The top edge pixel (w2 differing) makes the test of its left corner: where only that
// corner tests, but for a line tip; where both corners test, when the bottom row turns
// at w9 (w7 and w8 differing, w9 alike). The right corner's side is the mirror image.
constexpr bool hqx_edge_follows_left(uint32_t p)
{
    const bool left = hqx_own_test(p), right = hqx_own_test(hqx_mirror_pattern(p, HQX_LEFT_RIGHT));
    if (left && !right) return !hqx_line_tip(p);
    if (left && right) return hqx_differs(p, 7) && hqx_differs(p, 8) && !hqx_differs(p, 9);
    return false;
}

// How far a following top edge goes over to w2 when the two are alike.
constexpr int32_t hqx_edge_reach(uint32_t p)
{
    const bool d1 = hqx_differs(p, 1), d3 = hqx_differs(p, 3), d6 = hqx_differs(p, 6);
    if (d3 && !d6 && (d1 || (hqx_differs(p, 7) && hqx_differs(p, 9)))) return HQX_FULL;
    if (!d1 && !d3 && !d6 && (hqx_differs(p, 7) || hqx_differs(p, 8) || hqx_differs(p, 9))) return HQX_STRONG;
    return HQX_SOFT;
}

// Reach of a tested corner, on whichever side of hqx_corner_keeps_centre it falls.
constexpr int32_t hqx_corner_reach(uint32_t p)
{
    return hqx_corner_keeps_centre(p) ? hqx_keeping_corner_reach(p) : hqx_blending_corner_reach(p);
}

// The corner pixel of HQ3x and HQ4x, which differ only in their blends. Weights are
// (w5, w1, w4, w2) like HQ2x's rules.
struct HqxCornerBlends {
    HqxBlend to_corner, to_w2, to_w4;  // towards one alike neighbour
    HqxBlend top_edge_alike;           // the w2 / w6 test's alike branch
    HqxBlend soft, strong, full;       // a tested corner's alike branch, by reach
};

constexpr HqxCell hqx_corner_cell(uint32_t p, const HqxCornerBlends &b)
{
    const HqxBlend copy = hq2x_rule(1, 0, 0, 0, 0);
    const bool d1 = hqx_differs(p, 1), d2 = hqx_differs(p, 2), d4 = hqx_differs(p, 4);
    switch (hqx_corner_test(p)) {
    case HQX_CORNER_TOP_EDGE: return hqx_cell_tested(2, 6, b.to_w4, b.top_edge_alike);
    case HQX_CORNER_LEFT_EDGE:
        return hqx_mirror_cell(hqx_corner_cell(hqx_mirror_pattern(p, HQX_DIAGONAL), b), HQX_DIAGONAL);
    case HQX_CORNER_OWN: {
        const int32_t reach = hqx_corner_reach(p);
        const HqxBlend alike = reach == HQX_SOFT ? b.soft : reach == HQX_FULL ? b.full : b.strong;
        return hqx_cell_tested(4, 2, hqx_corner_keeps_centre(p) ? copy : b.to_corner, alike);
    }
    default: break;
    }
    if (!d2 && !d4) return hqx_cell_fixed(b.soft);
    if (d2 == d4 || !d1) return hqx_cell_fixed(b.to_corner);
    return hqx_cell_fixed(d2 ? b.to_w4 : b.to_w2);
}

// HQ3x block pixel (0,0).
constexpr HqxCell hq3x_corner(uint32_t p)
{
    const HqxBlend both_sides = hq2x_rule(2, 0, 1, 1, 2);
    return hqx_corner_cell(p,
                           HqxCornerBlends{hq2x_rule(3, 1, 0, 0, 2), hq2x_rule(3, 0, 0, 1, 2), hq2x_rule(3, 0, 1, 0, 2),
                                           both_sides, both_sides, hq2x_rule(2, 0, 7, 7, 4), hq2x_rule(0, 0, 1, 1, 1)});
}

// HQ3x block pixel (0,1).
constexpr HqxCell hq3x_edge(uint32_t p)
{
    const HqxBlend copy = hq2x_rule(1, 0, 0, 0, 0);
    if (!hqx_differs(p, 2)) return hqx_cell_fixed(hq2x_rule(3, 0, 0, 1, 2));
    const uint32_t mirrored = hqx_mirror_pattern(p, HQX_LEFT_RIGHT);
    const bool left = hqx_edge_follows_left(p), right = hqx_edge_follows_left(mirrored);
    if (!left && !right) return hqx_cell_fixed(copy);
    const int32_t reach = hqx_edge_reach(left ? p : mirrored);
    const HqxBlend alike = reach == HQX_FULL     ? hq2x_rule(1, 0, 0, 3, 2)
                           : reach == HQX_STRONG ? hq2x_rule(3, 0, 0, 1, 2)
                                                 : hq2x_rule(7, 0, 0, 1, 3);
    return left ? hqx_cell_tested(4, 2, copy, alike) : hqx_cell_tested(2, 6, copy, alike);
}

// HQ3x block pixel k, row by row: corners and edges through their mirrors, w5 in the middle.
constexpr int32_t hq3x_pixel_mirror[9] = {HQX_SAME,          HQX_SAME,       HQX_LEFT_RIGHT, HQX_DIAGONAL, HQX_SAME,
                                          HQX_ANTI_DIAGONAL, HQX_TOP_BOTTOM, HQX_TOP_BOTTOM, HQX_HALF_TURN};

constexpr HqxCell hq3x_cell(uint32_t p, int32_t k)
{
    if (k == 4) return hqx_cell_fixed(hq2x_rule(1, 0, 0, 0, 0));
    const int32_t m = hq3x_pixel_mirror[k];
    const uint32_t q = hqx_mirror_pattern(p, m);
    return hqx_mirror_cell(k % 2 == 0 ? hq3x_corner(q) : hq3x_edge(q), m);
}

// HQ4x, top-left quadrant: corner (0,0), edge (0,1) and inner pixel (1,1); (1,0) is the
// edge on the neighbourhood mirrored in the main diagonal. Weights are (w5, w1, w4, w2).
constexpr HqxCell hq4x_corner(uint32_t p)
{
    const HqxBlend full = hq2x_rule(0, 0, 1, 1, 1);
    return hqx_corner_cell(p,
                           HqxCornerBlends{hq2x_rule(5, 3, 0, 0, 3), hq2x_rule(5, 0, 0, 3, 3), hq2x_rule(5, 0, 3, 0, 3),
                                           hq2x_rule(3, 0, 0, 1, 2), hq2x_rule(2, 0, 1, 1, 2), full, full});
}

constexpr HqxCell hq4x_edge(uint32_t p)
{
    const HqxBlend copy = hq2x_rule(1, 0, 0, 0, 0);
    const HqxBlend to_corner = hq2x_rule(3, 1, 0, 0, 2);
    const bool d1 = hqx_differs(p, 1), d2 = hqx_differs(p, 2), d4 = hqx_differs(p, 4);
    if (!d2 && !d4) return hqx_cell_fixed(hq2x_rule(5, 0, 1, 2, 3));
    if (!d2) return hqx_cell_fixed(d1 ? hq2x_rule(5, 0, 0, 3, 3) : hq2x_rule(5, 1, 0, 2, 3));
    if (hqx_corner_test(p) == HQX_CORNER_TOP_EDGE)
        return hqx_cell_tested(2, 6, hq2x_rule(7, 0, 1, 0, 3), hq2x_rule(1, 0, 0, 3, 2));
    if (!d4) return hqx_cell_fixed(d1 ? hq2x_rule(7, 0, 1, 0, 3) : to_corner);
    if (!hqx_own_test(p)) return hqx_cell_fixed(to_corner);
    // Towards w2 when w4 and w2 are alike: halfway, or further where the corner takes the
    // edge over entirely (more beside a differing w3, less beside a differing w7).
    const bool keep = hqx_corner_keeps_centre(p);
    const int32_t reach = hqx_corner_reach(p);
    HqxBlend alike = hq2x_rule(1, 0, 0, 1, 1);
    if (reach == HQX_FULL) alike = hqx_differs(p, 3) ? hq2x_rule(0, 0, 3, 5, 3) : hq2x_rule(1, 0, 1, 2, 2);
    else if (reach == HQX_SOFT) alike = hq2x_rule(3, 0, 0, 1, 2);
    if (keep && reach == HQX_SOFT) return hqx_cell_fixed(copy);
    return hqx_cell_tested(4, 2, keep ? copy : to_corner, alike);
}

constexpr HqxCell hq4x_inner(uint32_t p)
{
    const HqxBlend copy = hq2x_rule(1, 0, 0, 0, 0);
    const HqxBlend to_corner = hq2x_rule(7, 1, 0, 0, 3);
    const bool d1 = hqx_differs(p, 1), d2 = hqx_differs(p, 2), d4 = hqx_differs(p, 4);
    if (!d2 && !d4) return hqx_cell_fixed(hq2x_rule(6, 0, 1, 1, 3));
    if (d2 != d4) return hqx_cell_fixed(!d1 ? to_corner : d2 ? hq2x_rule(7, 0, 1, 0, 3) : hq2x_rule(7, 0, 0, 1, 3));
    if (!hqx_own_test(p)) return hqx_cell_fixed(to_corner);
    // Only where the corner takes the edge over entirely does the inner pixel soften.
    const bool keep = hqx_corner_keeps_centre(p);
    const int32_t reach = hqx_corner_reach(p);
    if (reach == HQX_FULL) return hqx_cell_tested(4, 2, keep ? copy : to_corner, hq2x_rule(6, 0, 1, 1, 3));
    return keep ? hqx_cell_fixed(copy) : hqx_cell_tested(4, 2, to_corner, copy);
}

// HQ4x block pixel k = 4r + c: the top-left quadrant's cell on the neighbourhood mirrored
// into that quadrant, mirrored back.
constexpr HqxCell hq4x_cell(uint32_t p, int32_t k)
{
    const int32_t r = k / 4, c = k % 4;
    const int32_t q = r < 2 ? (c < 2 ? HQX_SAME : HQX_LEFT_RIGHT) : (c < 2 ? HQX_TOP_BOTTOM : HQX_HALF_TURN);
    const int32_t lr = r < 2 ? r : 3 - r, lc = c < 2 ? c : 3 - c;
    const uint32_t pq = hqx_mirror_pattern(p, q);
    HqxCell cell = {};
    if (lr == 0 && lc == 0) cell = hq4x_corner(pq);
    else if (lr == 0) cell = hq4x_edge(pq);
    else if (lc == 0) cell = hqx_mirror_cell(hq4x_edge(hqx_mirror_pattern(pq, HQX_DIAGONAL)), HQX_DIAGONAL);
    else cell = hq4x_inner(pq);
    return hqx_mirror_cell(cell, q);
}
