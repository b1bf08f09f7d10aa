// MMPX 2x on small pictures worked by hand.
#include "filter_test_support.h"

class filters_mmpx : public Filters {};

static Pic block_at(const Pic &out, int32_t x, int32_t y) { return pic_block_at(out, x, y, 2); }

static Pic two_by_two(uint16_t j, uint16_t k, uint16_t l, uint16_t m)
{
    Pic b(2, 2);
    b.at(0, 0) = j;
    b.at(1, 0) = k;
    b.at(0, 1) = l;
    b.at(1, 1) = m;
    return b;
}

TEST_F(filters_mmpx, MmpxKeepsALonePixelsBlock)
{
    Pic src(5, 5, K);
    src.at(2, 2) = W;
    EXPECT_EQ(run_row("MMPX 2x", src), pic_blocks(src, 2));
}

TEST_F(filters_mmpx, MmpxOnePixelWideAndHighPicturesArePlainCopies)
{
    const std::map<char, uint16_t> key = {{'W', W}, {'K', K}, {'R', RED}};
    for (const Pic &pic : {pic_rows({"W", "K", "K", "R", "W"}, key), pic_rows({"WKKRW"}, key)})
        EXPECT_EQ(run_row("MMPX 2x", pic), pic_blocks(pic, 2));
}

TEST_F(filters_mmpx, MmpxSlopeCornerFollowsTheBrightnessOrder)
{
    // The corner of E = X facing the two Y neighbours of a staircase takes Y only when X
    // is at least as bright as Y.
    auto centre_block = [](uint16_t x, uint16_t y) {
        Pic src = pic_rows({"YYX", "YXX", "XXX"}, {{'X', x}, {'Y', y}});
        return block_at(run_row("MMPX 2x", src), 1, 1);
    };
    const uint16_t YELLOW = 0xFFE0;
    // Green is brighter than red, yellow brighter than green.
    EXPECT_EQ(centre_block(GREEN, RED), two_by_two(RED, GREEN, GREEN, GREEN));
    EXPECT_EQ(centre_block(GREEN, YELLOW), two_by_two(GREEN, GREEN, GREEN, GREEN));
}

TEST_F(filters_mmpx, MmpxReadsThreePixelsAwayClampedToTheEdge)
{
    // E at (2, 1) with Y above, below and right of it and X all round: its right half
    // becomes Y when the pixel three to the right is not Y. In the narrow picture that
    // read clamps to the last column, which is Y.
    const std::map<char, uint16_t> key = {{'X', W}, {'Y', K}};
    Pic wide = pic_rows({"XXYXXX", "XXXYXX", "XXYXXX"}, key);
    Pic narrow = pic_rows({"XXYX", "XXXY", "XXYX"}, key);
    EXPECT_EQ(block_at(run_row("MMPX 2x", wide), 2, 1), two_by_two(W, K, W, K));
    EXPECT_EQ(block_at(run_row("MMPX 2x", narrow), 2, 1), two_by_two(W, W, W, W));
}
