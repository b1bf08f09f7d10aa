// HQ2x: its case table (tests, blends, check rows, symmetry) and hand-worked pictures.
#include <set>

#include "filter_test_support.h"
#include "hqx.h"
#include "hqx_cells.h"

// Checks HQ2x at two levels: the case table, read cell by cell through hq2x_cell(pattern, pixel),
// and whole pictures put through run_row. A pattern holds one bit for each neighbour that differs
// from the centre w5; a cell is either one fixed blend or a test of two neighbours that picks
// between two blends. Expected cells are built from corner_of, rule and expected, so a rule is
// written down once and turned to fit each of the four output pixels.
class filters_hq2x : public Filters {};

// Pixel k's corner neighbour c and its side neighbours a, b (clockwise a, c, b).
static const int32_t corner_of[4][3] = {{1, 4, 2}, {3, 2, 6}, {7, 8, 4}, {9, 6, 8}};

// Rules R0 to R11 of pixel k as weights over w1..w9.
static HqxBlend rule(int32_t k, int32_t r)
{
    // Columns are the weights of w5, the corner, side a and side b, then the shift. The weights of
    // a row add up to 1 << shift, as in R7: 5 + 1 + 2 = 8. Swapping a and b turns R2 into R3 and
    // R7 into R8.
    static const int8_t w[12][5] = {
        {1, 0, 0, 0, 0}, {3, 1, 0, 0, 2}, {3, 0, 1, 0, 2}, {3, 0, 0, 1, 2}, {2, 0, 1, 1, 2}, {2, 1, 0, 1, 2},
        {2, 1, 1, 0, 2}, {5, 0, 1, 2, 3}, {5, 0, 2, 1, 3}, {6, 0, 1, 1, 3}, {2, 0, 3, 3, 3}, {14, 0, 1, 1, 4},
    };
    const int32_t *n = corner_of[k];
    // R2 for pixel 1 becomes (3 * w5 + w2) / 4, because side a of the top-right pixel is w2.
    return hqx_blend_of(w[r][0], n[0], w[r][1], n[1], w[r][2], n[2], w[r][3], w[r][4]);
}

// A cell of the check rows: rule `alike` alone, or the test a/b choosing rule `differ`.
struct Expect {
    // {2, 6, 2, 7} means: compare w2 with w6, use R2 if they differ and R7 if they are alike. With
    // a = 0 there is no test and `differ` is ignored.
    int32_t a, b, differ, alike;
};
static HqxCell expected(int32_t k, const Expect &e)
{
    if (e.a == 0) return hqx_cell_fixed(rule(k, e.alike));
    return hqx_cell_tested(e.a, e.b, rule(k, e.differ), rule(k, e.alike));
}

TEST_F(filters_hq2x, CheckRows)
{
    // The first row holds the sixteen patterns in which no side neighbour differs, that is, all
    // combinations of the corner bits 1, 4, 32 and 128; they share R4 on all four pixels.
    static const struct {
        std::vector<uint32_t> patterns;
        Expect px[4];
    } rows[] = {
        {{0, 1, 4, 5, 32, 33, 36, 37, 128, 129, 132, 133, 160, 161, 164, 165},
         {{0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}}},
        {{2, 34, 130, 162}, {{0, 0, 0, 6}, {0, 0, 0, 5}, {0, 0, 0, 4}, {0, 0, 0, 4}}},
        {{10, 138}, {{4, 2, 1, 4}, {0, 0, 0, 5}, {0, 0, 0, 6}, {0, 0, 0, 4}}},
        {{19, 51}, {{2, 6, 2, 7}, {2, 6, 1, 10}, {0, 0, 0, 4}, {0, 0, 0, 5}}},
        {{66}, {{0, 0, 0, 6}, {0, 0, 0, 5}, {0, 0, 0, 5}, {0, 0, 0, 6}}},
        {{90}, {{4, 2, 1, 9}, {2, 6, 1, 9}, {4, 8, 1, 9}, {6, 8, 1, 9}}},
        {{127}, {{4, 2, 0, 11}, {2, 6, 0, 4}, {4, 8, 0, 4}, {0, 0, 0, 1}}},
        {{255}, {{4, 2, 0, 11}, {2, 6, 0, 11}, {4, 8, 0, 11}, {6, 8, 0, 11}}},
    };
    for (const auto &row : rows)
        for (uint32_t p : row.patterns)
            for (int32_t k = 0; k < 4; k++)
                EXPECT_TRUE(same_cell(hq2x_cell(p, k), expected(k, row.px[k]))) << "pattern " << p << " pixel " << k;
}

TEST_F(filters_hq2x, CornerTestsByPattern)
{
    std::set<uint32_t> top_edge, left_edge;
    int32_t own = 0, plain = 0;
    for (uint32_t p = 0; p < 256; p++) {
        const HqxCell c = hq2x_cell(p, 0);
        // -1 stands for "no test" because 0 is a real index, that of w4 and w2. Index 2 would land
        // in none of the four tallies, and as 54 + 192 + 5 + 5 = 256, the counts below leave no
        // room for it.
        const int32_t t = c.test_a ? hqx_test_of(c.test_a, c.test_b) : -1;
        if (t == 0) own++;
        else if (t == 1) top_edge.insert(p);
        else if (t == 3) left_edge.insert(p);
        else plain += t == -1;
    }
    EXPECT_EQ(own, 54);
    EXPECT_EQ(plain, 192);
    EXPECT_EQ(top_edge, (std::set<uint32_t>{19, 23, 51, 55, 119}));
    EXPECT_EQ(left_edge, (std::set<uint32_t>{73, 77, 105, 109, 125}));
}

TEST_F(filters_hq2x, TestsPerPatternAndWhatEachBranchBlends)
{
    // Four pixels add at most one bit each to the mask, so the popcount stays within 0 to 4.
    // Pattern 90, whose pixels test four different pairs, counts under 4.
    int32_t by_count[5] = {};
    for (uint32_t p = 0; p < 256; p++) {
        uint32_t tests = 0;
        for (int32_t k = 0; k < 4; k++) tests |= expect_well_formed(p, k, hq2x_cell(p, k));
        by_count[__builtin_popcount(tests)]++;
    }
    const int32_t want[5] = {112, 88, 46, 4, 6};
    for (int32_t n = 0; n < 5; n++) EXPECT_EQ(by_count[n], want[n]) << n << " tests";
}

TEST_F(filters_hq2x, TableKeepsTheSymmetryOfTheSquare)
{
    // Pixel k moves with its corner neighbour.
    auto pixel_of_corner = [](int32_t n) { return n == 1 ? 0 : n == 3 ? 1 : n == 7 ? 2 : 3; };
    for (int32_t m = 0; m < 8; m++)
        for (uint32_t p = 0; p < 256; p++)
            for (int32_t k = 0; k < 4; k++) {
                // If m sends w1 to w3, pixel 0 becomes pixel 1, and its cell with the neighbours
                // renamed by the same mirror must be the one the mirrored pattern holds there.
                const int32_t k2 = pixel_of_corner(hqx_mirror_map[m][corner_of[k][0]]);
                EXPECT_TRUE(same_cell(hq2x_cell(hqx_mirror_pattern(p, m), k2), hqx_mirror_cell(hq2x_cell(p, k), m)))
                    << "mirror " << m << " pattern " << p << " pixel " << k;
            }
}

TEST_F(filters_hq2x, FlatPicturesAndOnePixelSourcesComeOutDoubled)
{
    for (const Pic &p : {Pic(1, 1, RED), Pic(1, 1, W), Pic(4, 3, GREEN), Pic(1, 5, BLUE), Pic(6, 1, 0x1234)})
        EXPECT_EQ(run_row("HQ2x", p), pic_blocks(p, 2)) << p.w << "x" << p.h;
}

TEST_F(filters_hq2x, LonePixelIsRoundedBarelyAndItsFieldUnchanged)
{
    static const struct {
        uint16_t dot, field;
    } cases[] = {{W, K}, {K, W}, {RED, GREEN}, {BLUE, W}};
    for (const auto &c : cases) {
        Pic src(5, 4, c.field);
        src.at(2, 1) = c.dot;
        Pic want = pic_blocks(src, 2);
        // All eight neighbours differ from the dot (pattern 255) while the two of each tested pair
        // are alike, so R11 applies: 14 parts dot and one part from each of two sides.
        const uint16_t r11 = mix({{14, c.dot}, {2, c.field}}, 4);
        for (int32_t y = 2; y < 4; y++)
            for (int32_t x = 4; x < 6; x++) want.at(x, y) = r11;
        EXPECT_EQ(run_row("HQ2x", src), want) << std::hex << c.dot << " on " << c.field;
    }
    // Pins mix to a hand-worked value: 14/16 of the full channels 31 and 63 is 27 and 55, packed
    // as 0xDEFB.
    EXPECT_EQ(mix({{14, W}, {2, K}}, 4), 0xDEFB);
}

TEST_F(filters_hq2x, StraightBoundaryStaysSharp)
{
    // A pixel on the boundary has only one differing side neighbour, so there is no pair to test
    // and its blends draw only on neighbours of its own colour.
    const Pic cols = pic_rows({"KKWWW", "KKWWW", "KKWWW"}, {{'K', K}, {'W', W}});
    EXPECT_EQ(run_row("HQ2x", cols), pic_blocks(cols, 2));
    const Pic rows = pic_transform(cols, 4);
    EXPECT_EQ(run_row("HQ2x", rows), pic_blocks(rows, 2));
}

TEST_F(filters_hq2x, GradientWithinTheThresholdsSoftensByRuleFour)
{
    // Greys, Y rising by about 33 a column and 8 a row: every neighbour is another word
    // yet alike, so the pattern is 0 everywhere.
    Pic src(4, 3);
    for (int32_t y = 0; y < 3; y++)
        for (int32_t x = 0; x < 4; x++) {
            // v runs from 1 to 15, so v fits the 5-bit channels and 2 * v the 6-bit green.
            const uint32_t v = 1 + 4 * (uint32_t)x + (uint32_t)y;
            src.at(x, y) = (uint16_t)(v << 11 | 2 * v << 5 | v);
        }
    // Coordinates are clamped, so the expected picture repeats the border pixel outside the
    // source.
    auto px = [&](int32_t x, int32_t y) { return src.at(x < 0 ? 0 : x > 3 ? 3 : x, y < 0 ? 0 : y > 2 ? 2 : y); };
    Pic want(8, 6);
    for (int32_t y = 0; y < 3; y++)
        for (int32_t x = 0; x < 4; x++)
            for (int32_t k = 0; k < 4; k++) {
                // The low bit of k picks the right column and the high bit the lower row. For
                // source (1, 1) and k = 0 the greys are 6, left 2 and up 5, giving (2 * 6 + 2 + 5)
                // / 4 = 4.75 before packing.
                const int32_t dx = k & 1 ? 1 : -1, dy = k & 2 ? 1 : -1;
                want.at(2 * x + (k & 1), 2 * y + (k >> 1)) =
                    mix({{2, px(x, y)}, {1, px(x + dx, y)}, {1, px(x, y + dy)}}, 2);
            }
    const Pic out = run_row("HQ2x", src);
    EXPECT_EQ(out, want);
    // Without this, a gradient too weak to change any packed pixel would pass for plain doubling.
    EXPECT_NE(out, pic_blocks(src, 2));
}

TEST_F(filters_hq2x, PatternsWithTheirTestsEitherWay)
{
    // Centre black; the block of the middle pixel of a 3 x 3 picture.
    static const struct {
        const char *name;
        std::vector<const char *> rows;
        uint16_t block[4];
    } cases[] = {
        // 0x0A: w2 and w4 alike, P00 rule R4; differing, R1 towards the black w1.
        {"0x0A alike", {"KWK", "WKK", "KKK"}, {M_WK, K, K, K}},
        {"0x0A differ", {"KWK", "RKK", "KKK"}, {K, K, K, K}},
        // 0xFF: no test differs (a lone dot), R11; every test differs, R0.
        {"0xFF alike", {"WWW", "WKW", "WWW"}, {0x18E3, 0x18E3, 0x18E3, 0x18E3}},
        {"0xFF differ", {"WWW", "RKR", "WWW"}, {K, K, K, K}},
    };
    for (const auto &c : cases) {
        Pic src = pic_rows({c.rows[0], c.rows[1], c.rows[2]}, {{'K', K}, {'W', W}, {'R', RED}});
        // Pixels are stored row by row, so `block` lists the top two first, then the bottom two.
        const Pic block = pic_block_at(run_row("HQ2x", src), 1, 1, 2);
        EXPECT_EQ(block.px, std::vector<uint16_t>(c.block, c.block + 4)) << c.name;
    }
    EXPECT_EQ(mix({{14, K}, {2, W}}, 4), 0x18E3);
}

// Goes beyond the table's symmetry: a neighbour read from the wrong side, or a block pixel written
// to the wrong place, would show here too.
TEST_F(filters_hq2x, TurnedOrMirroredPictureGivesTheTurnedOrMirroredResult) { expect_turns_with_the_picture("HQ2x"); }
