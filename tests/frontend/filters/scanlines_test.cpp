// Scanlines, Glow Scanlines, LCD Grid and the CRT masks, worked by hand.
#include "filter_test_support.h"

#include <cstring>

// Runs the block filters on tiny pictures, mostly a single pixel, and compares every output cell
// with RGB565 values worked out by hand. A run goes through run_row, which takes a filter's
// display name and a source picture, and its result is compared with a picture built by block_of
// or pic_rows. White comes first because it shows each weight plainly, then colours chosen so that
// a slightly different weight or rounding would change a channel. The later tests cover larger
// pictures: mask phase, mixing with side neighbours, black input, and pixels that must not affect
// each other.
class filters_scanlines : public Filters {};

// The block one white pixel gives, row by row.
static Pic white_block(const char *name) { return run_row(name, Pic(1, 1, W)); }

// Builds the expected picture from literal rows. The width comes from the first row alone, so
// there must be at least one row and the others must be just as long.
static Pic block_of(std::initializer_list<std::initializer_list<uint16_t>> rows)
{
    Pic p((int32_t)rows.begin()->size(), (int32_t)rows.size());
    int32_t y = 0;
    for (auto &row : rows) {
        int32_t x = 0;
        for (uint16_t v : row) p.at(x++, y) = v;
        y++;
    }
    return p;
}

TEST_F(filters_scanlines, ScanlinesOnWhite)
{
    // Half and an eighth are cut separately: 31 gives 15 + 3 = 18 and 63 gives 31 + 7 = 38, which
    // packs to 0x94D2.
    EXPECT_EQ(white_block("Scanlines 2x"), block_of({{W, W}, {0x94D2, 0x94D2}}));
    EXPECT_EQ(white_block("Scanlines 3x"), block_of({{0xAD75, 0xAD75, 0xAD75}, {W, W, W}, {0xAD75, 0xAD75, 0xAD75}}));
    EXPECT_EQ(
        white_block("Scanlines 4x"),
        block_of({{0x9CF3, 0x9CF3, 0x9CF3, 0x9CF3}, {W, W, W, W}, {W, W, W, W}, {0x9CF3, 0x9CF3, 0x9CF3, 0x9CF3}}));
}

TEST_F(filters_scanlines, ScanlinesTwoTimesDarkensByHalfAndAnEighth)
{
    // 31, 40, 10: 15 + 3, 20 + 5, 5 + 1. A weight of 20/32 would give red 19.
    const uint16_t c = (uint16_t)(31 << 11 | 40 << 5 | 10), dark = (uint16_t)(18 << 11 | 25 << 5 | 6);
    EXPECT_EQ(run_row("Scanlines 2x", Pic(1, 1, c)), block_of({{c, c}, {dark, dark}}));
}

TEST_F(filters_scanlines, LcdGridOnWhite)
{
    // The lines are 13/32 of white, 12, 25, 12 after truncation; the corner is a quarter, 7, 15,
    // 7.
    const uint16_t L = 0x632C, C = 0x39E7;
    EXPECT_EQ(white_block("LCD Grid 2x"), block_of({{W, L}, {L, C}}));
    EXPECT_EQ(white_block("LCD Grid 3x"), block_of({{W, W, L}, {W, W, L}, {L, L, C}}));
    Pic six = white_block("LCD Grid 6x");
    for (int32_t y = 0; y < 6; y++)
        for (int32_t x = 0; x < 6; x++)
            EXPECT_EQ(six.at(x, y), (x < 5 && y < 5) ? (uint16_t)W : (x == 5 && y == 5) ? C : L) << x << "," << y;
    // Only telling cells are checked here: the one at w - 2, h - 2 is still white, so the grid
    // line is a single cell wide at these scales too.
    for (const char *name : {"LCD Grid 4x", "LCD Grid 5x"}) {
        Pic b = white_block(name);
        EXPECT_EQ(b.at(0, 0), W);
        EXPECT_EQ(b.at(b.w - 2, b.h - 2), W);
        EXPECT_EQ(b.at(b.w - 1, 0), L);
        EXPECT_EQ(b.at(0, b.h - 1), L);
        EXPECT_EQ(b.at(b.w - 1, b.h - 1), C);
    }
}

TEST_F(filters_scanlines, LcdGridCornerIsAQuarterOfEachChannel)
{
    // 30, 61, 3 gives lines of 12, 24, 1 (13/32) and a corner of 7, 15, 0.
    const uint16_t c = (uint16_t)(30 << 11 | 61 << 5 | 3);
    // Fractions are dropped, not rounded: blue 3 / 4 = 0.75 becomes 0, and green 61 * 13 / 32 =
    // 24.78 becomes 24.
    const uint16_t line = (uint16_t)(12 << 11 | 24 << 5 | 1), corner = (uint16_t)(7 << 11 | 15 << 5 | 0);
    EXPECT_EQ(run_row("LCD Grid 2x", Pic(1, 1, c)), block_of({{c, line}, {line, corner}}));
}

TEST_F(filters_scanlines, CrtMasksOnWhite)
{
    // Each column keeps one channel full, in the order red, green, blue. In the middle row the
    // 0.75 does not apply: 255 * 0.45 * 1.6 + 0.5 = 184, so the weak channels are 23 of 31 or 46
    // of 63, against 17 and 34 in the outer rows.
    EXPECT_EQ(white_block("CRT 3x (RGB Mask)"),
              block_of({{0xFC51, 0x8FF1, 0x8C5F}, {0xFDD7, 0xBFF7, 0xBDDF}, {0xFC51, 0x8FF1, 0x8C5F}}));
    EXPECT_EQ(white_block("CRT Aperture Grille 3x"),
              block_of({{0xFB2C, 0x67EC, 0x633F}, {0xFB8E, 0x77EE, 0x739F}, {0xFB2C, 0x67EC, 0x633F}}));
    EXPECT_EQ(white_block("CRT Shadow Mask 3x"),
              block_of({{0xFA69, 0x4FE9, 0x4A7F}, {0xFBEF, 0x7FEF, 0x7BFF}, {0xFA69, 0x4FE9, 0x4A7F}}));
}

TEST_F(filters_scanlines, CrtMaskOfOneChannel)
{
    // Pure red through the RGB mask: the red column at 255 * 0.75 * 1.6 (clipped), the
    // others at 255 * 0.75 * 0.45 * 1.6 + 0.5 = 138 (red 17); green and blue stay off.
    Pic b = run_row("CRT 3x (RGB Mask)", Pic(1, 1, RED));
    EXPECT_EQ(b, block_of({{0xF800, 0x8800, 0x8800}, {0xF800, 0xB800, 0xB800}, {0xF800, 0x8800, 0x8800}}));
}

TEST_F(filters_scanlines, ShadowMaskShiftsOddRowsByOneColumn)
{
    // Three source rows give shifts of 0, 1, 0, so the test sees the shift begin and end again.
    Pic out = run_row("CRT Shadow Mask 3x", Pic(2, 3, W));
    const uint16_t top[3] = {0xFA69, 0x4FE9, 0x4A7F}, mid[3] = {0xFBEF, 0x7FEF, 0x7BFF};
    for (int32_t y = 0; y < 9; y++) {
        // The shift follows the source row, not the output row: y = 3 to 5 belong to source row 1.
        // There x = 0 takes the green column and x = 2 wraps round to the red one.
        const int32_t shift = (y / 3) % 2;
        const uint16_t *row = (y % 3 == 1) ? mid : top;
        for (int32_t x = 0; x < 6; x++) EXPECT_EQ(out.at(x, y), row[(x % 3 + shift) % 3]) << x << "," << y;
    }
    // The other two masks repeat one cell everywhere.
    for (const char *name : {"CRT 3x (RGB Mask)", "CRT Aperture Grille 3x"}) {
        Pic cell = white_block(name), tiled(6, 9);
        for (int32_t y = 0; y < 9; y++)
            for (int32_t x = 0; x < 6; x++) tiled.at(x, y) = cell.at(x % 3, y % 3);
        EXPECT_EQ(run_row(name, Pic(2, 3, W)), tiled) << name;
    }
}

TEST_F(filters_scanlines, CrtMaskTablesOutliveFreeing)
{
    // This run has to come before the counter is read, so that whatever it allocates is already
    // counted.
    const Pic first = white_block("CRT Shadow Mask 3x");
    const uint64_t allocations = filter_buffer_allocations;
    render_filter_free_all();
    render_filter_select(row_index("Scale2x"));
    EXPECT_EQ(white_block("CRT Shadow Mask 3x"), first);
    // Neither the freeing, the change of filter nor the second run may move the counter.
    EXPECT_EQ(filter_buffer_allocations, allocations);
}

TEST_F(filters_scanlines, GlowScanlinesOnOnePixelWideColumns)
{
    // Both neighbours are the pixel itself: the middle row is V three times, the outer
    // rows take weight 26 on white (25, 51, 25).
    const uint16_t w26 = 0xCE79;
    EXPECT_EQ(run_row("Glow Scanlines 3x", Pic(1, 2, W)),
              pic_rows({"ooo", "WWW", "ooo", "ooo", "WWW", "ooo"}, {{'o', w26}, {'W', W}}));
    // Dark pixels take weight 12: green 8 keeps 3 (11 would keep 2), blue 5 keeps 1
    // (13 would keep 2).
    const uint16_t g8 = 8 << 5, b5 = 5;
    // 8 * 12 / 32 is exactly 3, and 5 * 12 / 32 = 1.875 is cut to 1.
    EXPECT_EQ(run_row("Glow Scanlines 3x", Pic(1, 1, g8)), pic_rows({"ooo", "VVV", "ooo"}, {{'o', 3 << 5}, {'V', g8}}));
    EXPECT_EQ(run_row("Glow Scanlines 3x", Pic(1, 1, b5)), pic_rows({"ooo", "VVV", "ooo"}, {{'o', 1}, {'V', b5}}));
}

TEST_F(filters_scanlines, GlowScanlinesLeanTowardsTheNeighbours)
{
    // White beside black: white's right third is 7/32 of the way to black (24, 49, 24),
    // black's left third 7/32 towards white (6, 13, 6); outer rows at 26 and 12.
    const uint16_t wk = 0xC638, kw = 0x31A6;
    // The darkening acts on the mixed colour: 24, 49, 24 at 26/32 gives 19, 39, 19, and 6, 13, 6
    // at 12/32 gives 2, 4, 2.
    const uint16_t wk26 = 0x9CF3, w26 = 0xCE79, kw12 = 0x1082;
    Pic expected = block_of({{w26, w26, wk26, kw12, K, K}, {W, W, wk, kw, K, K}, {w26, w26, wk26, kw12, K, K}});
    EXPECT_EQ(run_row("Glow Scanlines 3x", pic_rows({"WK"}, {{'W', W}, {'K', K}})), expected);
}

TEST_F(filters_scanlines, BlackStaysBlack)
{
    for (const char *name : {"Scanlines 2x", "Scanlines 3x", "Scanlines 4x", "Glow Scanlines 3x", "LCD Grid 2x",
                             "LCD Grid 3x", "LCD Grid 4x", "LCD Grid 5x", "LCD Grid 6x", "CRT 3x (RGB Mask)",
                             "CRT Aperture Grille 3x", "CRT Shadow Mask 3x"}) {
        const int32_t n = render_filter_get(row_index(name))->scale;
        // Comparing whole pictures checks the size as well as the colour; at scale 2 the 3 x 2
        // source must give 6 x 4 cells.
        EXPECT_EQ(run_row(name, Pic(3, 2, K)), Pic(3 * n, 2 * n, K)) << name;
    }
}

TEST_F(filters_scanlines, BlockRowsDrawEachPixelOnItsOwn)
{
    // One pixel wide or high: every block is that of the pixel alone (the shadow mask's
    // odd rows aside).
    const Pic column = pic_random(1, 4, {RED, GREEN, BLUE, W, 0x8410}, 31);
    const Pic row = pic_random(5, 1, {RED, GREEN, BLUE, W, 0x8410}, 32);
    // Glow Scanlines 3x is left out because it mixes in the side neighbours, so its blocks depend
    // on more than their own pixel.
    for (const char *name :
         {"Scanlines 2x", "Scanlines 3x", "Scanlines 4x", "LCD Grid 2x", "LCD Grid 3x", "LCD Grid 4x", "LCD Grid 5x",
          "LCD Grid 6x", "CRT 3x (RGB Mask)", "CRT Aperture Grille 3x", "CRT Shadow Mask 3x"}) {
        const int32_t n = render_filter_get(row_index(name))->scale;
        Pic c = run_row(name, column), r = run_row(name, row);
        for (int32_t i = 0; i < 4; i++) {
            Pic alone = run_row(name, Pic(1, 1, column.px[i]));
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) {
                    // A pixel run alone sits in row 0 and is unshifted, so for odd rows of the
                    // shadow mask cell x is compared with column x + 1, wrapping 2 to 0.
                    int32_t sx = (i % 2 && strcmp(name, "CRT Shadow Mask 3x") == 0) ? (x + 1) % 3 : x;
                    EXPECT_EQ(c.at(x, i * n + y), alone.at(sx, y)) << name;
                }
        }
        // The row picture lies wholly in source row 0, so the shadow mask needs no correction
        // here.
        for (int32_t i = 0; i < 5; i++) {
            Pic alone = run_row(name, Pic(1, 1, row.px[i]));
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) EXPECT_EQ(r.at(i * n + x, y), alone.at(x, y)) << name;
        }
    }
}
