// Smooth 2x on small pictures worked by hand, and its colour records.
#include "filter_test_support.h"

class filters_smooth : public Filters {};

TEST_F(filters_smooth, SmoothRecordsOfRedAndWhite)
{
    // A 1 x 1 picture with its 2-pixel border.
    for (const auto &c : {std::make_tuple(RED, 76, -38, 89), std::make_tuple(W, 255, 0, 0), std::make_tuple(K, 0, 0, 0),
                          std::make_tuple(BLUE, 28, 113, -14)}) {
        std::vector<uint16_t> padded(25, std::get<0>(c));
        const SmoothRecord *r = smooth_yuv_convert(&filter_work_buffer, padded.data() + 12, 5, 1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->y, std::get<1>(c));
        EXPECT_EQ(r->u, std::get<2>(c));
        EXPECT_EQ(r->v, std::get<3>(c));
        EXPECT_EQ(r->zero, 0);
        EXPECT_EQ(filter_work_buffer.capacity, 25u * 4);
    }
}

TEST_F(filters_smooth, SmoothKeepsStraightEdgesSharp)
{
    const std::map<char, uint16_t> key = {{'W', W}, {'K', K}};
    for (const Pic &edge : {pic_rows({"WWKK", "WWKK", "WWKK"}, key), pic_rows({"WWW", "WWW", "KKK", "KKK"}, key)})
        for (const char *name : {"Smooth 2x (xBR-Style)", "Smooth 4x (xBR-Style)"})
            EXPECT_EQ(run_row(name, edge), pic_blocks(edge, render_filter_get(row_index(name))->scale)) << name;
}

TEST_F(filters_smooth, SmoothNeverBlendsNearColours)
{
    // Distances 10 and 12 (near) between the two colours of each picture.
    for (uint16_t other : {(uint16_t)0x8430, (uint16_t)0x7C0F}) {
        const std::map<char, uint16_t> key = {{'a', 0x8410}, {'b', other}};
        for (const Pic &pic : {pic_rows({"abb", "aab", "aaa"}, key), pic_rows({"abab", "baba", "abab", "baba"}, key),
                               pic_rows({"bbbbb", "bbabb", "babab", "bbabb", "bbbbb"}, key)})
            for (const char *name : {"Smooth 2x (xBR-Style)", "Smooth 4x (xBR-Style)"})
                EXPECT_EQ(run_row(name, pic), pic_blocks(pic, render_filter_get(row_index(name))->scale)) << name;
    }
}

TEST_F(filters_smooth, SmoothTakesTheNeighbourIntoTheStepsOfAStaircase)
{
    // Both side neighbours of each step's corner are white, near each other: the corner
    // becomes white itself (weight 32).
    const std::map<char, uint16_t> key = {{'W', W}, {'K', K}};
    EXPECT_EQ(run_row("Smooth 2x (xBR-Style)", pic_rows({"WKK", "WWK", "WWW"}, key)),
              pic_rows({"WWKKKK", "WWWKKK", "WWWKKK", "WWWWWK", "WWWWWW", "WWWWWW"}, key));
}
