// Scale2x, Scale3x and LQ2x on small pictures worked by hand, in white (W) and black (K);
// m is their mean.
#include "filter_test_support.h"

namespace scale_test {

class filters_scale : public Filters {};

static const std::map<char, uint16_t> key = {{'W', W}, {'K', K}, {'m', M_WK}};

static Pic p(std::initializer_list<const char *> rows) { return pic_rows(rows, key); }

static const Pic &staircase(void)
{
    static const Pic s = p({"WKK", "WWK", "WWW"});
    return s;
}

TEST_F(filters_scale, Scale2xFillsTheInnerCornersOfAStaircase)
{
    EXPECT_EQ(run_row("Scale2x", staircase()), p({"WWKKKK", "WWWKKK", "WWWKKK", "WWWWWK", "WWWWWW", "WWWWWW"}));
}

TEST_F(filters_scale, LQ2xBlendsTheInnerCornersOfAStaircase)
{
    EXPECT_EQ(run_row("LQ2x", staircase()), p({"WWKKKK", "WWmKKK", "WWWmKK", "WWWWmK", "WWWWWW", "WWWWWW"}));
}

TEST_F(filters_scale, Scale3xOnAStaircase)
{
    EXPECT_EQ(run_row("Scale3x", staircase()), p({
                                                   "WWWKKKKKK",
                                                   "WWWWKKKKK",
                                                   "WWWWKKKKK",
                                                   "WWWWWKKKK",
                                                   "WWWWWWKKK",
                                                   "WWWWWWWWK",
                                                   "WWWWWWWWW",
                                                   "WWWWWWWWW",
                                                   "WWWWWWWWW",
                                               }));
}

TEST_F(filters_scale, OnePixelLinesStayStraightBands)
{
    for (const Pic &line :
         {p({"KKKK", "WWWW", "KKKK"}), p({"KWK", "KWK", "KWK", "KWK"}), p({"KWKKW"}), p({"K", "W", "W", "K"})})
        for (const char *name : {"Scale2x", "Scale3x", "Scale4x", "LQ2x"})
            EXPECT_EQ(run_row(name, line), pic_blocks(line, render_filter_get(row_index(name))->scale)) << name;
}

TEST_F(filters_scale, TopRowSeesItselfAbove)
{
    // The top-left pixel's upper and left neighbours are itself, so its bottom-right
    // corner follows the black below and beside it.
    EXPECT_EQ(run_row("Scale2x", p({"WK", "KK"})), p({"WWKK", "WKKK", "KKKK", "KKKK"}));
    EXPECT_EQ(run_row("LQ2x", p({"WK", "KK"})), p({"WWKK", "WmKK", "KKKK", "KKKK"}));
}

}  // namespace scale_test
