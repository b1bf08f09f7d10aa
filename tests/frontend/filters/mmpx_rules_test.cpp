// MMPX Enhanced building blocks on working colours, and the corner rule on small
// neighbourhoods worked through by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mmpx_test_support.h"

namespace {

MmpxColour rgb(float r, float g, float b) { return {r, g, b}; }

bool same(MmpxColour x, MmpxColour y) { return memcmp(&x, &y, sizeof x) == 0; }

std::string show(MmpxColour c)
{
    char text[96];
    snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", c.r, c.g, c.b);
    return text;
}

TEST(MmpxColours, LikenessTestsAtTheirThresholds)
{
    const MmpxColour black = rgb(0, 0, 0);
    struct Case {
        const char *what;
        MmpxColour x, y;
        bool near, similar, strict;
    } cases[] = {
        {"equal colours", rgb(0.3f, 0.6f, 0.2f), rgb(0.3f, 0.6f, 0.2f), true, true, true},
        {"black and white", black, rgb(1, 1, 1), false, false, false},
        // Equal differences: near up to dist2 = 0.75, similar below 0.0638587.
        {"grey 0.5 apart", rgb(0.5f, 0.5f, 0.5f), black, true, false, false},
        {"grey 0.5 apart, one channel more", rgb(0.5f, 0.5f, 0.501f), black, false, false, false},
        {"grey 0.145 apart", rgb(0.145f, 0.145f, 0.145f), black, true, true, true},
        {"grey 0.146 apart", rgb(0.146f, 0.146f, 0.146f), black, true, false, false},
        // One channel: near while d2 (1 + 1.9635) <= 0.75 (d <= 0.50307), similar while
        // d2 (1 + 0.4377) < 0.0638587 (d < 0.21075).
        {"red 0.503", rgb(0.503f, 0, 0), black, true, false, false},
        {"red 0.504", rgb(0.504f, 0, 0), black, false, false, false},
        {"red 0.21", rgb(0.21f, 0, 0), black, true, true, false},
        {"red 0.212", rgb(0.212f, 0, 0), black, true, false, false},
        // A change of hue: strict counts the smaller opposite difference again.
        {"hue change, bright", rgb(0.55f, 0.45f, 0.5f), rgb(0.5f, 0.5f, 0.5f), true, true, false},
        {"same change, no hue", rgb(0.55f, 0.55f, 0.5f), rgb(0.5f, 0.5f, 0.5f), true, true, true},
        // Below a channel sum of 0.234 the hue term is off.
        {"hue change, dark", rgb(0.15f, 0.05f, 0.0335f), rgb(0.1f, 0.1f, 0.1f), true, true, true},
        {"hue change, just bright enough", rgb(0.15f, 0.05f, 0.0345f), rgb(0.1f, 0.1f, 0.1f), true, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.near ? 1.0f : 0.0f, mmpx_near(c.x, c.y)) << c.what;
        EXPECT_EQ(c.similar, mmpx_similar(c.x, c.y)) << c.what;
        EXPECT_EQ(c.strict, mmpx_similar_strict(c.x, c.y)) << c.what;
    }
}

TEST(MmpxColours, BlendsKeysAndPacking)
{
    // Equal colours come back exactly from the blends that weigh them by halves; the golden
    // ratio weights are single precision, so those give them back exactly once packed.
    for (int p = 0; p < 65536; p++) {
        const MmpxColour c = mmpx_colour_from_rgb565((uint16_t)p);
        ASSERT_TRUE(same(c, mmpx_distance_blend(c, c))) << p;
        ASSERT_TRUE(same(c, mmpx_mix(c, c, 0.5f))) << p;
        ASSERT_EQ(p, mmpx_colour_to_rgb565(mmpx_soft_blend(c, c))) << p;
        ASSERT_EQ(p, mmpx_colour_to_rgb565(mmpx_blend_if_ref(c, c, c))) << p;
        ASSERT_EQ(p, mmpx_colour_to_rgb565(mmpx_mix(c, c, 0.381966f))) << p;
        // A colour read from a pixel is written back unchanged, and its key is its pixel's.
        ASSERT_EQ(p, mmpx_colour_to_rgb565(c)) << p;
        const uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
        ASSERT_EQ(0xFF000000u | ((b5 << 3 | b5 >> 2) << 16) | ((g6 << 2 | g6 >> 4) << 8) | (r5 << 3 | r5 >> 2),
                  mmpx_colour_key(c));
        ASSERT_TRUE(same(c, mmpx_colour_from_key(mmpx_colour_key(c)))) << p;
    }

    const MmpxColour x = rgb(0.5f, 0.5f, 0.5f), near_x = rgb(0.6f, 0.6f, 0.6f);
    // Ref within 0.01 in every channel: X blends towards Y by 0.381966 when they are near.
    const MmpxColour blended = mmpx_blend_if_ref(x, near_x, rgb(0.5f, 0.5f, 0.505f));
    const float u = 1.0f - 0.381966f;
    EXPECT_TRUE(
        same(rgb(0.5f * u + 0.6f * 0.381966f, 0.5f * u + 0.6f * 0.381966f, 0.5f * u + 0.6f * 0.381966f), blended))
        << show(blended);
    EXPECT_TRUE(same(x, mmpx_blend_if_ref(x, near_x, rgb(0.5f, 0.5f, 0.515f))));
    EXPECT_TRUE(same(x, mmpx_blend_if_ref(x, near_x, rgb(0.489f, 0.5f, 0.5f))));
    // Near colours soft-blend towards the first, far ones keep the second.
    EXPECT_TRUE(same(rgb(0.381966f * 0.5f + 0.618034f * 0.6f, 0.381966f * 0.5f + 0.618034f * 0.6f,
                         0.381966f * 0.5f + 0.618034f * 0.6f),
                     mmpx_soft_blend(x, near_x)));
    EXPECT_TRUE(same(rgb(1, 1, 1), mmpx_soft_blend(rgb(0, 0, 0), rgb(1, 1, 1))));
    // Black and white are 3 apart squared: t = 0.5 + 0.16666 * 3 = 0.99998.
    const float t = (float)(0.5 + 0.16666 * 3.0);
    EXPECT_TRUE(same(rgb(t, t, t), mmpx_distance_blend(rgb(0, 0, 0), rgb(1, 1, 1))));

    // Keys: channels clamped, rounded to 8 bits, red lowest.
    EXPECT_EQ(0xFF0000FFu, mmpx_colour_key(rgb(1, 0, 0)));
    EXPECT_EQ(0xFFFF4080u, mmpx_colour_key(rgb(0.5f, 0.25f, 1.5f)));
    EXPECT_EQ(0xFF000000u, mmpx_colour_key(rgb(-0.2f, -1, 0.001f)));
    // Packing cuts the 8-bit value to 5 and 6 bits: 7 is 0 in red and 1 in green, 251
    // (0.985) gives 31 and 62, 3 gives 0; out of range clamps.
    EXPECT_EQ((0 << 11) | (1 << 5) | 0, mmpx_colour_to_rgb565(rgb(7 / 255.0f, 7 / 255.0f, 3 / 255.0f)));
    EXPECT_EQ((31 << 11) | (62 << 5) | 31, mmpx_colour_to_rgb565(rgb(0.985f, 0.985f, 0.985f)));
    EXPECT_EQ((31 << 11) | (63 << 5) | 0, mmpx_colour_to_rgb565(rgb(1.234f, 2, -0.5f)));
    // A luma of 1.234 is above the luma of white.
    EXPECT_LT(mmpx_luma(rgb(1, 1, 1)), 1.234f);
}

// ---- Corner rule --------------------------------------------------------------------------

MmpxColour colour(char c) { return mmpx_colour_from_rgb565(mmpx_test_colour(c)); }

MmpxColour tag(MmpxColour c) { return {c.r + 2.0f, c.g + 2.0f, c.b + 2.0f}; }

const float golden_t = 0.381966f;  // 0.381966 x near, for near colours

struct RuleCase {
    const char *what;
    std::vector<std::string> rows;
    MmpxColour expected;
};

TEST(MmpxCornerRule, OutcomesThroughEachBranch)
{
    const MmpxColour keep = mmpx_tag_keep, stop = mmpx_tag_stop;
    const MmpxColour red_green = rgb(0.5f, 0.5f, 0.0f);  // the average of red and green
    const RuleCase cases[] = {
        {"B and D run on away from the corner", {".....", "..rr.", ".g#..", ".g...", "....."}, keep},
        // B differs from D.
        {"B != D: A = P = Q, the average tagged", {"..b..", ".br..", "bg#..", ".....", "....."}, tag(red_green)},
        {"B != D: E not brighter than B", {".....", "..#..", "..y..", ".....", "....."}, keep},
        {"B != D: nothing fits and F != H", {"..d..", "..r..", "dg#b.", "..y..", "....."}, keep},
        {"B != D: B = A, C = G = E", {".....", ".rr#.", ".g#..", ".#...", "....."}, tag(red_green)},
        {"B != D: C = E, F = H, E = P = F", {"..#..", "..r#.", "bg##.", "..#..", "....."}, keep},
        // B = D, E unlike A.
        {"B = D: dark outline beside a bright pixel", {".....", ".y.y.", "..#k.", ".....", "....."}, stop},
        {"B = D: C = E and A = P = Q", {"..b..", ".bry.", "bry..", ".....", "....."}, colour('r')},
        {"B = D: C = E, only A = Q",
         {".....", ".byw.", "byw..", ".....", "....."},
         mmpx_mix(colour('y'), colour('w'), golden_t)},
        {"B = D: A = P = Q", {"..b..", ".br..", "bry..", ".....", "....."}, tag(colour('r'))},
        {"B = D: B turns up-right, A = P",
         {"..by.", ".by..", ".yw..", ".....", "....."},
         tag(mmpx_mix(colour('y'), colour('w'), golden_t))},
        {"B = D: E unlike all around", {"..b..", "..r..", "gr#..", ".....", "....."}, keep},
        {"B = D: E = F = H = I, B = C = A", {".....", ".rrr.", ".r##.", "..##.", "....."}, stop},
        // Diagonal: B = D, E = A.
        {"diagonal: dark E with C = G = I", {"ggggg", "g.r.g", "gr.yg", "g.y.g", "ggggg"}, stop},
        {"diagonal: bright E with C = G = I",
         {"ggggg", "g#r#g", "gr#yg", "g#y#g", "ggggg"},
         tag(mmpx_mix(colour('r'), colour('#'), 0.618034f))},
        {"diagonal: A = P = Q", {"..#..", ".#r..", "#r#..", ".....", "....."}, tag(colour('r'))},
        {"diagonal: C = G = E",
         {".....", ".#w#.", ".w#..", ".#...", "....."},
         tag(mmpx_mix(colour('w'), colour('#'), golden_t))},
        // Vote.
        {"vote: C = E and F = H, score 2", {".....", ".#r#.", ".r#y.", "..y..", "....."}, colour('r')},
        {"vote: C = E, score 1",
         {".....", ".#w#.", ".w#y.", "..g..", "....."},
         mmpx_mix(colour('w'), colour('#'), golden_t)},
        {"vote: no votes, score 0", {".....", ".#r..", ".r#..", ".....", "....."}, keep},
        {"vote: E = F = H = I, no votes", {".....", ".#r..", ".r##.", "..##.", "....."}, stop},
        {"vote: G = E and B turns up-right",
         {"...w.", ".#w..", ".w#..", ".#...", "....."},
         tag(mmpx_mix(colour('w'), colour('#'), golden_t))},
    };
    for (const RuleCase &c : cases) {
        const MmpxCornerInput in = mmpx_test_rule_input(c.rows);
        const MmpxColour got = mmpx_corner_rule(&in);
        EXPECT_TRUE(same(c.expected, got)) << c.what << ": " << show(got) << ", expected " << show(c.expected);
    }
}

}  // namespace
