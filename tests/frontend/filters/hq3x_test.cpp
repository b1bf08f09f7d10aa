// HQ3x: its case table by classes (counts, check rows, tests, symmetry) and hand-worked
// pictures.
#include <string>

#include "hqx_cells.h"

// Checks HQ3x by sorting its table cells into classes and comparing whole pictures with
// hand-worked blocks. Only the cells of block pixels (0,0) and (0,1) are listed; the symmetry test
// ties the other corners and edges to them, and the centre is checked as a plain copy. class_of
// turns a cell into its letter, which the count and check-row tests then compare. The tests a
// pattern makes are also compared with those of the HQ2x table.
class filters_hq3x : public Filters {};

// The corner classes A to L of block pixel (0,0), and the edge classes M to T of (0,1).
static const HqxClass corner_classes[] = {
    {'A', 74, hqx_cell_fixed(bl(3, 1, 0, 0, 2))},
    {'B', 64, hqx_cell_fixed(bl(2, 0, 1, 1, 2))},
    {'C', 27, hqx_cell_fixed(bl(3, 0, 0, 1, 2))},
    {'D', 27, hqx_cell_fixed(bl(3, 0, 1, 0, 2))},
    {'E', 20, hqx_cell_tested(4, 2, COPY, bl(2, 0, 7, 7, 4))},
    {'F', 14, hqx_cell_tested(4, 2, bl(3, 1, 0, 0, 2), bl(2, 0, 1, 1, 2))},
    {'G', 8, hqx_cell_tested(4, 2, COPY, bl(2, 0, 1, 1, 2))},
    {'H', 6, hqx_cell_tested(4, 2, COPY, bl(0, 0, 1, 1, 1))},
    {'I', 5, hqx_cell_tested(2, 6, bl(3, 0, 1, 0, 2), bl(2, 0, 1, 1, 2))},
    {'J', 5, hqx_cell_tested(8, 4, bl(3, 0, 0, 1, 2), bl(2, 0, 1, 1, 2))},
    {'K', 4, hqx_cell_tested(4, 2, bl(3, 1, 0, 0, 2), bl(0, 0, 1, 1, 1))},
    {'L', 2, hqx_cell_tested(4, 2, bl(3, 1, 0, 0, 2), bl(2, 0, 7, 7, 4))},
};
// O and P, Q and S, and R and T are left-right mirrors of each other, hence their equal counts:
// the pair w4/w2 becomes w2/w6 while the blend of w5 and w2 stays. COPY has to be defined before
// these tables, because initialisation within a translation unit follows the order of definition.
static const HqxClass edge_classes[] = {
    {'M', 128, hqx_cell_fixed(bl(3, 0, 0, 1, 2))},
    {'N', 72, hqx_cell_fixed(COPY)},
    {'O', 18, hqx_cell_tested(4, 2, COPY, bl(7, 0, 0, 1, 3))},
    {'P', 18, hqx_cell_tested(2, 6, COPY, bl(7, 0, 0, 1, 3))},
    {'Q', 5, hqx_cell_tested(4, 2, COPY, bl(1, 0, 0, 3, 2))},
    {'R', 5, hqx_cell_tested(4, 2, COPY, bl(3, 0, 0, 1, 2))},
    {'S', 5, hqx_cell_tested(2, 6, COPY, bl(1, 0, 0, 3, 2))},
    {'T', 5, hqx_cell_tested(2, 6, COPY, bl(3, 0, 0, 1, 2))},
};

static char corner_class(uint32_t p) { return class_of(hq3x_cell(p, 0), corner_classes); }
static char edge_class(uint32_t p) { return class_of(hq3x_cell(p, 1), edge_classes); }

TEST_F(filters_hq3x, ClassCountsAndTheCharacterisedClasses)
{
    // One map serves both tables because their letters do not overlap; a letter used in both would
    // merge two counts.
    std::map<char, int32_t> counts;
    for (uint32_t p = 0; p < 256; p++) {
        counts[corner_class(p)]++;
        counts[edge_class(p)]++;
        // B is exactly the case where neither w2 nor w4 differs, which fixes two of the eight bits
        // and leaves 64 patterns; M fixes only the w2 bit and leaves 128.
        EXPECT_EQ(corner_class(p) == 'B', !hqx_differs(p, 2) && !hqx_differs(p, 4)) << p;
        EXPECT_EQ(edge_class(p) == 'M', !hqx_differs(p, 2)) << p;
    }
    // '?' is what class_of returns for a cell matching no listed class, so its absence shows that
    // the two tables cover all 256 patterns.
    EXPECT_EQ(counts.count('?'), 0u);
    for (const auto &k : corner_classes) EXPECT_EQ(counts[k.name], k.count) << k.name;
    for (const auto &k : edge_classes) EXPECT_EQ(counts[k.name], k.count) << k.name;
}

TEST_F(filters_hq3x, CheckRows)
{
    // 0x2A sets the bits of w2, w4 and w7, so the pair w4/w2 can be tested. K then gives the
    // corner (w4 + w2) / 2 if they are alike and (3 * w5 + w1) / 4 if not, while R gives the edge
    // (3 * w5 + w2) / 4 or the centre.
    static const struct {
        uint32_t pattern;
        char corner, edge;
    } rows[] = {
        {0x00, 'B', 'M'}, {0x02, 'A', 'N'}, {0x0A, 'L', 'O'}, {0x0F, 'H', 'Q'}, {0x10, 'B', 'M'},
        {0x1A, 'E', 'N'}, {0x2A, 'K', 'R'}, {0x3A, 'F', 'N'}, {0x4B, 'E', 'O'}, {0x5A, 'F', 'N'},
        {0x7F, 'G', 'O'}, {0xD7, 'D', 'N'}, {0xFE, 'A', 'P'}, {0xFF, 'G', 'N'},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(corner_class(r.pattern), r.corner) << r.pattern;
        EXPECT_EQ(edge_class(r.pattern), r.edge) << r.pattern;
    }
    // 0x13 at block pixel (0,2): its mirror 0x0E is of class K, swapped back.
    EXPECT_EQ(corner_class(0x0E), 'K');
    EXPECT_TRUE(same_cell(hq3x_cell(0x13, 2), hqx_cell_tested(6, 2, hqx_blend_of(3, 3, 1, 2, 0, 6, 0, 2),
                                                              hqx_blend_of(0, 2, 1, 6, 1, 1, 0, 1))));
}

TEST_F(filters_hq3x, TestsAreThoseOfHq2xAndEachBranchBlendsAsItMay)
{
    int32_t by_count[5] = {};
    for (uint32_t p = 0; p < 256; p++) {
        // Each mask collects the tests of a whole block, so nine pixels can be compared with four:
        // the same pairs must be tested, whichever pixels use them.
        uint32_t tests = 0, hq2x_tests = 0;
        for (int32_t k = 0; k < 9; k++) tests |= expect_well_formed(p, k, hq3x_cell(p, k));
        for (int32_t k = 0; k < 4; k++) {
            const HqxCell c = hq2x_cell(p, k);
            // A cell without a test must add no bit, because index 0 belongs to a real pair.
            hq2x_tests |= c.test_a ? 1u << hqx_test_of(c.test_a, c.test_b) : 0;
        }
        EXPECT_EQ(tests, hq2x_tests) << p;
        EXPECT_TRUE(same_cell(hq3x_cell(p, 4), hqx_cell_fixed(COPY))) << p;
        by_count[__builtin_popcount(tests)]++;
    }
    const int32_t want[5] = {112, 88, 46, 4, 6};
    for (int32_t n = 0; n < 5; n++) EXPECT_EQ(by_count[n], want[n]) << n << " tests";
}

TEST_F(filters_hq3x, TableKeepsTheSymmetryOfTheSquare)
{
    // Block pixel (r, c) sits where neighbour 3r + c + 1 does, and moves with it.
    for (int32_t m = 0; m < 8; m++)
        for (uint32_t p = 0; p < 256; p++)
            for (int32_t k = 0; k < 9; k++) {
                // Block pixel k = 3r + c matches neighbour k + 1, so the map is read one up and
                // the result brought one down. If m sends w3 to w1, block pixel 2 goes to block
                // pixel 0.
                const int32_t k2 = hqx_mirror_map[m][k + 1] - 1;
                EXPECT_TRUE(same_cell(hq3x_cell(hqx_mirror_pattern(p, m), k2), hqx_mirror_cell(hq3x_cell(p, k), m)))
                    << "mirror " << m << " pattern " << p << " pixel " << k;
            }
}

TEST_F(filters_hq3x, FlatPicturesAndStraightBoundariesComeOutScaled)
{
    const Pic cols = pic_rows({"KKWWW", "KKWWW", "KKWWW"}, {{'K', K}, {'W', W}});
    for (const Pic &p : {Pic(1, 1, RED), Pic(4, 3, GREEN), Pic(1, 5, BLUE), cols, pic_transform(cols, 4)})
        EXPECT_EQ(run_row("HQ3x", p), pic_blocks(p, 3)) << p.w << "x" << p.h;
}

TEST_F(filters_hq3x, LoneWhitePixelAndTheDiagonalLine)
{
    Pic dot(5, 5, K);
    dot.at(2, 2) = W;
    Pic want = pic_blocks(dot, 3);
    // The dot covers output pixels 6 to 8 both ways. Its edges and centre stay white, and its
    // corners blend (2 * w5 + w4 + w2) / 4, half white and half black.
    for (int32_t y = 6; y < 9; y++)
        for (int32_t x = 6; x < 9; x++) want.at(x, y) = (x == 7 || y == 7) ? W : M_WK;
    EXPECT_EQ(run_row("HQ3x", dot), want);

    const Pic line = pic_rows({"WKKK", "KWKK", "KKWK", "KKKW"}, {{'K', K}, {'W', W}});
    const Pic out = run_row("HQ3x", line);
    // On the line, the corners off the diagonal keep 2/16 of white (0x18E3) and the edge pixels
    // 7/8 (0xDEFB).
    EXPECT_EQ(pic_block_at(out, 1, 1, 3),
              block_rows({{0xFFFF, 0xDEFB, 0x18E3}, {0xDEFB, 0xFFFF, 0xDEFB}, {0x18E3, 0xDEFB, 0xFFFF}}));
    // This black pixel has white above and to its right, so its top-right corner takes 14/16 white
    // and the two edge pixels beside it take 1/8.
    EXPECT_EQ(pic_block_at(out, 1, 2, 3), block_rows({{K, 0x18E3, 0xDEFB}, {K, K, 0x18E3}, {K, K, K}}));
}

TEST_F(filters_hq3x, PatternsWithTheirTestsEitherWay)
{
    // Centre black; the block of the middle pixel of a 3 x 3 picture.
    const uint16_t s277 = mix({{7, W}, {7, W}}, 4), s71 = mix({{1, W}}, 3);
    static const uint16_t n = K;
    // Black adds nothing to a sum, so s277 and s71 leave out the centre's weights of 2 and 9 - 2 =
    // 7. In the 0xFF differ case each tested pair joins white with red, so the corners fall back
    // to the black centre.
    const struct {
        const char *name;
        const char *rows[3];
        Pic block;
    } cases[] = {
        {"0x0A alike", {"KWK", "WKK", "KKK"}, block_rows({{s277, s71, n}, {s71, n, n}, {n, n, n}})},
        {"0x0A differ", {"KWK", "RKK", "KKK"}, block_rows({{n, n, n}, {n, n, n}, {n, n, n}})},
        {"0xFF alike", {"WWW", "WKW", "WWW"}, block_rows({{M_WK, n, M_WK}, {n, n, n}, {M_WK, n, M_WK}})},
        {"0xFF differ", {"WWW", "RKR", "WWW"}, block_rows({{n, n, n}, {n, n, n}, {n, n, n}})},
    };
    for (const auto &c : cases) {
        const Pic src = pic_rows({c.rows[0], c.rows[1], c.rows[2]}, {{'K', K}, {'W', W}, {'R', RED}});
        EXPECT_EQ(pic_block_at(run_row("HQ3x", src), 1, 1, 3), c.block) << c.name;
    }
}

// The pictures include 6 x 4 ones, so width and height trade places under some of the turns.
TEST_F(filters_hq3x, TurnedOrMirroredPictureGivesTheTurnedOrMirroredResult) { expect_turns_with_the_picture("HQ3x"); }
