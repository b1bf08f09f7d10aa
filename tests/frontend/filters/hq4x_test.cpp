// HQ4x: its case table by classes (counts, check rows, tests, symmetry) and hand-worked
// pictures.
#include "hqx_cells.h"

namespace hq4x_test {

// Checks HQ4x by sorting its table cells into classes and comparing whole pictures with
// hand-worked blocks. The 4 x 4 block is covered from its top-left quadrant: a corner, an edge and
// an inner pixel have class tables, and the second edge pixel is checked as the diagonal mirror of
// the first. The symmetry test carries these rules to the other quadrants. The tests each pattern
// makes must be those of the HQ2x table.
class filters_hq4x : public Filters {};

static const HqxClass corner_classes[] = {
    {'A', 74, hqx_cell_fixed(bl(5, 3, 0, 0, 3))},
    {'B', 64, hqx_cell_fixed(bl(2, 0, 1, 1, 2))},
    {'C', 27, hqx_cell_fixed(bl(5, 0, 0, 3, 3))},
    {'D', 27, hqx_cell_fixed(bl(5, 0, 3, 0, 3))},
    {'E', 26, hqx_cell_tested(4, 2, COPY, bl(0, 0, 1, 1, 1))},
    {'F', 14, hqx_cell_tested(4, 2, bl(5, 3, 0, 0, 3), bl(2, 0, 1, 1, 2))},
    {'G', 8, hqx_cell_tested(4, 2, COPY, bl(2, 0, 1, 1, 2))},
    {'H', 6, hqx_cell_tested(4, 2, bl(5, 3, 0, 0, 3), bl(0, 0, 1, 1, 1))},
    {'I', 5, hqx_cell_tested(2, 6, bl(5, 0, 3, 0, 3), bl(3, 0, 0, 1, 2))},
    {'J', 5, hqx_cell_tested(8, 4, bl(5, 0, 0, 3, 3), bl(3, 0, 1, 0, 2))},
};
// Cells of block pixel (0,1), which lies nearer the top than the left side, so K weighs w2 twice
// as much as w4: (5 * w5 + w4 + 2 * w2) / 8. U leaves out the centre altogether when the pair is
// alike: (3 * w4 + 5 * w2) / 8.
static const HqxClass edge_classes[] = {
    {'K', 64, hqx_cell_fixed(bl(5, 0, 1, 2, 3))},
    {'L', 42, hqx_cell_fixed(bl(3, 1, 0, 0, 2))},
    {'M', 32, hqx_cell_fixed(bl(5, 1, 0, 2, 3))},
    {'N', 32, hqx_cell_fixed(bl(5, 0, 0, 3, 3))},
    {'O', 27, hqx_cell_fixed(bl(7, 0, 1, 0, 3))},
    {'P', 8, hqx_cell_fixed(COPY)},
    {'Q', 20, hqx_cell_tested(4, 2, COPY, bl(1, 0, 0, 1, 1))},
    {'R', 14, hqx_cell_tested(4, 2, bl(3, 1, 0, 0, 2), bl(3, 0, 0, 1, 2))},
    {'S', 5, hqx_cell_tested(2, 6, bl(7, 0, 1, 0, 3), bl(1, 0, 0, 3, 2))},
    {'T', 3, hqx_cell_tested(4, 2, COPY, bl(1, 0, 1, 2, 2))},
    {'U', 3, hqx_cell_tested(4, 2, COPY, bl(0, 0, 3, 5, 3))},
    {'V', 2, hqx_cell_tested(4, 2, bl(3, 1, 0, 0, 2), bl(1, 0, 1, 2, 2))},
    {'W', 2, hqx_cell_tested(4, 2, bl(3, 1, 0, 0, 2), bl(1, 0, 0, 1, 1))},
    {'X', 2, hqx_cell_tested(4, 2, bl(3, 1, 0, 0, 2), bl(0, 0, 3, 5, 3))},
};
// Cells of block pixel (1,1), where w5 keeps at least 6/8 of the weight. f keeps the plain centre
// when its pair is alike and leans on w1 when it differs; g keeps the centre when its pair
// differs.
static const HqxClass inner_classes[] = {
    {'a', 74, hqx_cell_fixed(bl(7, 1, 0, 0, 3))},
    {'b', 64, hqx_cell_fixed(bl(6, 0, 1, 1, 3))},
    {'c', 32, hqx_cell_fixed(bl(7, 0, 0, 1, 3))},
    {'d', 32, hqx_cell_fixed(bl(7, 0, 1, 0, 3))},
    {'e', 28, hqx_cell_fixed(COPY)},
    {'f', 16, hqx_cell_tested(4, 2, bl(7, 1, 0, 0, 3), COPY)},
    {'g', 6, hqx_cell_tested(4, 2, COPY, bl(6, 0, 1, 1, 3))},
    {'h', 4, hqx_cell_tested(4, 2, bl(7, 1, 0, 0, 3), bl(6, 0, 1, 1, 3))},
};

static char corner_class(uint32_t p) { return class_of(hq4x_cell(p, 0), corner_classes); }
static char edge_class(uint32_t p) { return class_of(hq4x_cell(p, 1), edge_classes); }
// Pixels are numbered 4 * r + c, so 5 is (1,1).
static char inner_class(uint32_t p) { return class_of(hq4x_cell(p, 5), inner_classes); }

TEST_F(filters_hq4x, ClassCountsAndTheCharacterisedClasses)
{
    // The three tables use separate letters, the inner ones in lower case, so one map can count
    // them all.
    std::map<char, int32_t> counts;
    for (uint32_t p = 0; p < 256; p++) {
        counts[corner_class(p)]++;
        counts[edge_class(p)]++;
        counts[inner_class(p)]++;
        // With neither w2 nor w4 differing, 64 patterns remain, the count given to each of B, K
        // and b.
        const bool quiet = !hqx_differs(p, 2) && !hqx_differs(p, 4);
        EXPECT_EQ(corner_class(p) == 'B', quiet) << p;
        EXPECT_EQ(edge_class(p) == 'K', quiet) << p;
        EXPECT_EQ(inner_class(p) == 'b', quiet) << p;
        // Edge pixel (1,0) is the edge rule on the diagonal mirror.
        EXPECT_TRUE(same_cell(hq4x_cell(p, 4),
                              hqx_mirror_cell(hq4x_cell(hqx_mirror_pattern(p, HQX_DIAGONAL), 1), HQX_DIAGONAL)))
            << p;
    }
    // Has to hold before the counts mean anything: a cell that matched no class would be tallied
    // under '?'.
    EXPECT_EQ(counts.count('?'), 0u);
    for (const auto &k : corner_classes) EXPECT_EQ(counts[k.name], k.count) << k.name;
    for (const auto &k : edge_classes) EXPECT_EQ(counts[k.name], k.count) << k.name;
    for (const auto &k : inner_classes) EXPECT_EQ(counts[k.name], k.count) << k.name;
}

TEST_F(filters_hq4x, CheckRows)
{
    // 0x0A has only w2 and w4 differing. If these are alike the corner becomes (w4 + w2) / 2, the
    // edge (w5 + w2) / 2 and the inner pixel stays w5; otherwise all three lean on w1, with 3/8,
    // 1/4 and 1/8 of the weight.
    static const struct {
        uint32_t pattern;
        char corner, edge, inner;
    } rows[] = {
        {0x00, 'B', 'K', 'b'}, {0x02, 'A', 'L', 'a'}, {0x0A, 'H', 'W', 'f'}, {0x0F, 'E', 'U', 'g'},
        {0x10, 'B', 'K', 'b'}, {0x1A, 'E', 'Q', 'e'}, {0x2A, 'H', 'V', 'h'}, {0x3A, 'F', 'R', 'f'},
        {0x4B, 'E', 'Q', 'e'}, {0x5A, 'F', 'R', 'f'}, {0x7F, 'G', 'P', 'e'}, {0xD7, 'D', 'O', 'd'},
        {0xFE, 'A', 'L', 'a'}, {0xFF, 'G', 'P', 'e'},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(corner_class(r.pattern), r.corner) << r.pattern;
        EXPECT_EQ(edge_class(r.pattern), r.edge) << r.pattern;
        EXPECT_EQ(inner_class(r.pattern), r.inner) << r.pattern;
    }
    // 0x0A's top-right quadrant, the same in both outcomes: 3_1(w5, w3), 5_3(w5, w3) /
    // 7_1(w5, w3), 5_2_1(w5, w6, w3).
    const HqxBlend quadrant[4] = {hqx_blend_of(3, 3, 1, 1, 0, 2, 0, 2), hqx_blend_of(5, 3, 3, 1, 0, 2, 0, 3),
                                  hqx_blend_of(7, 3, 1, 1, 0, 2, 0, 3), hqx_blend_of(5, 6, 2, 3, 1, 2, 0, 3)};
    // Columns 2 and 3 of the first two rows, in the order of `quadrant`.
    const int32_t at[4] = {2, 3, 6, 7};
    for (int32_t i = 0; i < 4; i++)
        EXPECT_TRUE(same_cell(hq4x_cell(0x0A, at[i]), hqx_cell_fixed(quadrant[i]))) << at[i];
}

TEST_F(filters_hq4x, TestsAreThoseOfHq2xAndEachBranchBlendsAsItMay)
{
    for (uint32_t p = 0; p < 256; p++) {
        // Sixteen cells are folded into one mask and four HQ2x cells into the other, so the
        // comparison is of the pairs tested by the block, not of which pixel tests them.
        uint32_t tests = 0, hq2x_tests = 0;
        for (int32_t k = 0; k < 16; k++) tests |= expect_well_formed(p, k, hq4x_cell(p, k));
        for (int32_t k = 0; k < 4; k++) {
            const HqxCell c = hq2x_cell(p, k);
            hq2x_tests |= c.test_a ? 1u << hqx_test_of(c.test_a, c.test_b) : 0;
        }
        EXPECT_EQ(tests, hq2x_tests) << p;
    }
}

TEST_F(filters_hq4x, TableKeepsTheSymmetryOfTheSquare)
{
    // A mirror moves block pixel (r, c) as it moves the square: the block's corners go
    // where the corner neighbours w1, w3 and w7 go, and the rest follows in steps.
    for (int32_t m = 0; m < 8; m++) {
        // `to` is 0, 2, 6 or 8 for a corner, so each coordinate comes out as 0 or 3, an end of the
        // block.
        auto corner = [&](int32_t n, int32_t *y, int32_t *x) {
            const int32_t to = hqx_mirror_map[m][n] - 1;
            *y = to / 3 ? 3 : 0, *x = to % 3 ? 3 : 0;
        };
        int32_t y1, x1, y3, x3, y7, x7;
        corner(1, &y1, &x1), corner(3, &y3, &x3), corner(7, &y7, &x7);
        // Walks from the new place of w1's corner, c steps towards w3's and r steps towards w7's.
        // The corners are 0 or 3 apart in each coordinate, so the divisions by 3 are exact. In a
        // left-right mirror w1 goes to (0,3) and w3 to (0,0), so k = 1 gives x = 3 + 1 * (0 - 3) /
        // 3 = 2 and lands on pixel 2.
        auto place = [&](int32_t k) {
            const int32_t r = k / 4, c = k % 4;
            return (y1 + c * (y3 - y1) / 3 + r * (y7 - y1) / 3) * 4 + (x1 + c * (x3 - x1) / 3 + r * (x7 - x1) / 3);
        };
        for (uint32_t p = 0; p < 256; p++)
            for (int32_t k = 0; k < 16; k++)
                EXPECT_TRUE(
                    same_cell(hq4x_cell(hqx_mirror_pattern(p, m), place(k)), hqx_mirror_cell(hq4x_cell(p, k), m)))
                    << "mirror " << m << " pattern " << p << " pixel " << k;
    }
}

TEST_F(filters_hq4x, FlatPicturesAndStraightBoundariesComeOutScaled)
{
    // Beside the boundary only one side neighbour differs, so no pair is tested and no colour
    // crosses over.
    const Pic cols = pic_rows({"KKWWW", "KKWWW", "KKWWW"}, {{'K', K}, {'W', W}});
    for (const Pic &p : {Pic(1, 1, RED), Pic(4, 3, GREEN), Pic(1, 5, BLUE), cols, pic_transform(cols, 4)})
        EXPECT_EQ(run_row("HQ4x", p), pic_blocks(p, 4)) << p.w << "x" << p.h;
}

TEST_F(filters_hq4x, LoneWhitePixelAndTheDiagonalLine)
{
    Pic dot(5, 5, K);
    dot.at(2, 2) = W;
    Pic want = pic_blocks(dot, 4);
    // The dot covers output pixels 8 to 11 both ways; only its four corners blend, half from the
    // centre and half from the two black sides.
    for (int32_t y = 8; y < 12; y++)
        for (int32_t x = 8; x < 12; x++) want.at(x, y) = ((x == 8 || x == 11) && (y == 8 || y == 11)) ? M_WK : W;
    EXPECT_EQ(run_row("HQ4x", dot), want);

    const Pic line = pic_rows({"WKKK", "KWKK", "KKWK", "KKKW"}, {{'K', K}, {'W', W}});
    const Pic out = run_row("HQ4x", line);
    // At the two corners off the diagonal the rule is (w2 + w6) / 2 or its mirror, without the
    // centre, so they turn fully black; the edge pixels next to them are half and half.
    EXPECT_EQ(pic_block_at(out, 1, 1, 4),
              block_rows({{W, W, M_WK, K}, {W, W, W, M_WK}, {M_WK, W, W, W}, {K, M_WK, W, W}}));
    // The black pixel below the line gets the reverse: its top-right corner becomes fully white
    // from the white pixels above and to the right.
    EXPECT_EQ(pic_block_at(out, 1, 2, 4), block_rows({{K, K, M_WK, W}, {K, K, K, M_WK}, {K, K, K, K}, {K, K, K, K}}));
}

TEST_F(filters_hq4x, PatternsWithTheirTestsEitherWay)
{
    // Centre black; the block of the middle pixel of a 3 x 3 picture.
    const uint16_t n = K, m = M_WK;
    // When 0x0A's pair is alike, white replaces the centre completely in the corner but only by
    // half in the two edge pixels. In the differ cases a white and a red neighbour meet in the
    // tested pair, so neither colour enters the block.
    const struct {
        const char *name;
        const char *rows[3];
        Pic block;
    } cases[] = {
        {"0x0A alike", {"KWK", "WKK", "KKK"}, block_rows({{W, m, n, n}, {m, n, n, n}, {n, n, n, n}, {n, n, n, n}})},
        {"0x0A differ", {"KWK", "RKK", "KKK"}, block_rows({{n, n, n, n}, {n, n, n, n}, {n, n, n, n}, {n, n, n, n}})},
        {"0xFF alike", {"WWW", "WKW", "WWW"}, block_rows({{m, n, n, m}, {n, n, n, n}, {n, n, n, n}, {m, n, n, m}})},
        {"0xFF differ", {"WWW", "RKR", "WWW"}, block_rows({{n, n, n, n}, {n, n, n, n}, {n, n, n, n}, {n, n, n, n}})},
    };
    for (const auto &c : cases) {
        const Pic src = pic_rows({c.rows[0], c.rows[1], c.rows[2]}, {{'K', K}, {'W', W}, {'R', RED}});
        EXPECT_EQ(pic_block_at(run_row("HQ4x", src), 1, 1, 4), c.block) << c.name;
    }
}

TEST_F(filters_hq4x, PatternZeroSoftensTowardsAlikeNeighbours)
{
    // Greys within the thresholds of the centre above it and to its left.
    const auto grey = [](uint32_t v) { return (uint16_t)(v << 11 | 2 * v << 5 | v); };
    // Three grey steps either side of the centre: enough to show in a blend, yet small enough that
    // the pattern stays 0.
    const uint16_t c = grey(12), up = grey(15), left = grey(9);
    Pic src(3, 3, c);
    src.at(1, 0) = up;
    src.at(0, 1) = left;
    // The inner call cuts out the 4 x 4 block of the middle pixel, the outer one its top-left 2 x
    // 2 part.
    const Pic quadrant = pic_block_at(pic_block_at(run_row("HQ4x", src), 1, 1, 4), 0, 0, 2);
    EXPECT_EQ(quadrant, block_rows({{mix({{2, c}, {1, up}, {1, left}}, 2), mix({{5, c}, {2, up}, {1, left}}, 3)},
                                    {mix({{5, c}, {2, left}, {1, up}}, 3), mix({{6, c}, {1, up}, {1, left}}, 3)}}));
    // The corner, (2 * 12 + 15 + 9) / 4, and the inner pixel, (6 * 12 + 15 + 9) / 8, both average
    // back to 12. Only the edge pixels, at 12.375 and 11.625 before packing, can tell the blend
    // from a copy.
    EXPECT_NE(quadrant, Pic(2, 2, c));
}

TEST_F(filters_hq4x, TurnedOrMirroredPictureGivesTheTurnedOrMirroredResult) { expect_turns_with_the_picture("HQ4x"); }

}  // namespace hq4x_test
