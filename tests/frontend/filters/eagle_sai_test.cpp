// Eagle, 2xSaI, Super 2xSaI and Super Eagle on small pictures worked by hand, in white (W)
// and black (K). m is their mean; Super Eagle's quarter steps towards m are a (from
// white) and b (from black); h is the mean of white and m.
#include "filter_test_support.h"

class filters_eagle_sai : public Filters {};

static const std::map<char, uint16_t> key = {
    {'W', W}, {'K', K}, {'m', M_WK}, {'a', 0xDEFB}, {'b', 0x18E3}, {'h', 0xBDF7},
};

static Pic p(std::initializer_list<const char *> rows) { return pic_rows(rows, key); }

// White on and below the diagonal, black above it.
static const Pic &staircase(void)
{
    static const Pic s = p({"WKK", "WWK", "WWW"});
    return s;
}

static Pic checkerboard(int32_t n)
{
    Pic c(n, n);
    for (int32_t y = 0; y < n; y++)
        for (int32_t x = 0; x < n; x++) c.at(x, y) = (x + y) % 2 ? K : W;
    return c;
}

static Pic crop(const Pic &src, int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    Pic out(w, h);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) out.at(x, y) = src.at(x0 + x, y0 + y);
    return out;
}

TEST_F(filters_eagle_sai, EagleErasesALonePixel)
{
    Pic src(5, 5, K);
    src.at(2, 2) = W;
    EXPECT_EQ(run_row("Eagle 2x", src), Pic(10, 10, K));
}

TEST_F(filters_eagle_sai, EagleFillsTheInnerCornersOfAStaircase)
{
    EXPECT_EQ(run_row("Eagle 2x", staircase()), p({"WWKKKK", "WWWKKK", "WWWKKK", "WWWWWK", "WWWWWW", "WWWWWW"}));
}

TEST_F(filters_eagle_sai, TwoXSaIOnAVerticalEdge)
{
    EXPECT_EQ(run_row("2xSaI", p({"WWKK", "WWKK", "WWKK"})),
              p({"WWWmKKKK", "WWWmKKKK", "WWWmKKKK", "WWWmKKKK", "WWWmKKKK", "WWWmKKKK"}));
}

TEST_F(filters_eagle_sai, SuperTwoXSaIOnAStaircase)
{
    EXPECT_EQ(run_row("Super 2xSaI", staircase()), p({"WWKKKK", "WWWKKK", "WWWWmK", "WWWWWW", "WWWWWW", "WWWWWW"}));
}

TEST_F(filters_eagle_sai, SuperEagleOnAStaircase)
{
    EXPECT_EQ(run_row("Super Eagle", staircase()), p({"WhKKKK", "WWmKKK", "WWWhbb", "WWWWaa", "WWWWWW", "WWWWWW"}));
}

TEST_F(filters_eagle_sai, SaIRowsOnACheckerboard)
{
    // Away from the edges (source pixels 1 to 3 of 6) each pixel meets two crossing
    // diagonals and the neighbourhood vote ties. 2xSaI keeps the top-left and fills the
    // rest with the mean (the four-colour mix of a checkerboard is the mean too); Super
    // 2xSaI keeps the pixel and the one below on the left and means on the right; Super
    // Eagle keeps the pixel on one diagonal and the one below on the other, no mean.
    static const struct {
        const char *name;
        std::initializer_list<const char *> rows;
    } cases[] = {
        {"2xSaI", {"WmKmWm", "mmmmmm", "KmWmKm", "mmmmmm", "WmKmWm", "mmmmmm"}},
        {"Super 2xSaI", {"WmKmWm", "KmWmKm", "KmWmKm", "WmKmWm", "WmKmWm", "KmWmKm"}},
        {"Super Eagle", {"WKKWWK", "KWWKKW", "KWWKKW", "WKKWWK", "WKKWWK", "KWWKKW"}},
    };
    for (const auto &c : cases) EXPECT_EQ(crop(run_row(c.name, checkerboard(6)), 2, 2, 6, 6), p(c.rows)) << c.name;
}

TEST_F(filters_eagle_sai, SaIRowsOnOnePixelWideAndHighPictures)
{
    const Pic column = p({"W", "K", "K"}), row = p({"WKK"});
    EXPECT_EQ(run_row("2xSaI", column), p({"WW", "mm", "KK", "KK", "KK", "KK"}));
    EXPECT_EQ(run_row("2xSaI", row), p({"WmKKKK", "WmKKKK"}));
    // Super 2xSaI's lower half takes the pixel below where the column changes.
    EXPECT_EQ(run_row("Super 2xSaI", column), p({"WW", "KK", "KK", "KK", "KK", "KK"}));
    EXPECT_EQ(run_row("Super 2xSaI", row), p({"WmKKKK", "WmKKKK"}));
    EXPECT_EQ(run_row("Super Eagle", column), p({"aa", "bb", "KK", "KK", "KK", "KK"}));
    EXPECT_EQ(run_row("Super Eagle", row), p({"abKKKK", "abKKKK"}));
    for (const Pic &pic : {column, row}) EXPECT_EQ(run_row("Eagle 2x", pic), pic_blocks(pic, 2));
}
