// Picture Adjustments: labels, slider positions and ticks, and what the sliders, Restore
// Defaults, OK and Cancel send, over a fake of the video output's adjustment calls.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/ui/picture_adjust.h"
#include "picture_adjust_fake.h"

namespace picture_adjust_test {

using picture_adjust_fake::find;

// The values are brightness, contrast, saturation, gamma and hue, in the same order as rows 0 to
// 4. All differ from their defaults, so a restore that skips a row shows up.
struct PictureAdjustFixture : ::testing::Test {
    void SetUp() override { picture_adjust_fake::install({10, 120, 0, 70, -20}); }
    void TearDown() override { picture_adjust_host = {}; }
    std::vector<int> values() { return picture_adjust_fake::values(); }
};

TEST(PictureAdjust, Labels)
{
    // Brightness carries a plus sign above zero, contrast and saturation are plain percentages,
    // gamma shows hundredths as a decimal (50 is 0.50), and hue ends in a degree sign, two bytes
    // in UTF-8.
    struct {
        int row, value;
        const char *text;
    } cases[] = {
        {0, 15, "+15%"},       {0, 0, "0%"},     {0, -10, "-10%"}, {1, 100, "100%"},        {2, 0, "0%"},
        {3, 50, "0.50"},       {3, 100, "1.00"}, {3, 150, "1.50"}, {4, -30, "-30\xC2\xB0"}, {4, 0, "0\xC2\xB0"},
        {4, 30, "30\xC2\xB0"},
    };
    for (const auto &c : cases) {
        char text[32];
        picture_adjust_label_text(c.row, c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.row << " " << c.value;
    }
}

TEST(PictureAdjust, PositionsRoundHalfAwayFromZeroAndTicks)
{
    // A position is the value counted in steps: 7 / 5 = 1.4 gives 1 and 8 / 5 = 1.6 gives 2. Exact
    // halves move away from zero, so 5 and -5 with step 10 give 1 and -1.
    struct {
        int value, step, position;
    } cases[] = {{7, 5, 1},  {8, 5, 2},   {-7, 5, -1}, {-8, 5, -2},  {5, 10, 1},   {-5, 10, -1},
                 {4, 10, 0}, {-4, 10, 0}, {0, 5, 0},   {-10, 5, -2}, {150, 10, 15}};
    for (const auto &c : cases) EXPECT_EQ(picture_adjust_position(c.value, c.step), c.position) << c.value;
    // The results fit an eighth of n where 8 divides it (24 gives 3), otherwise a tenth where 10
    // does (100 gives 10), otherwise 1. 40 fits both and gives 5, the eighth.
    struct {
        int n, tick;
    } ticks[] = {{0, 1}, {7, 1}, {8, 1}, {16, 2}, {17, 1}, {20, 2}, {24, 3}, {40, 5}, {100, 10}};
    for (const auto &t : ticks) EXPECT_EQ(picture_adjust_tick_frequency(t.n), t.tick) << t.n;
}

TEST_F(PictureAdjustFixture, SlidersFromTheCurrentValues)
{
    // Ends and position are in steps, not values. Brightness runs from -50 to 50 in steps of 5, so
    // -10 to 10; its value 10 is position 2, and the 20 steps get a tick at every second one.
    struct {
        int low, high, tick, position;
    } expected[PICTURE_ADJUST_ROWS] = {{-10, 10, 2, 2}, {5, 15, 1, 12}, {0, 20, 2, 0}, {5, 15, 1, 7}, {-3, 3, 1, -2}};
    for (int row = 0; row < PICTURE_ADJUST_ROWS; row++) {
        PictureAdjustSlider s = picture_adjust_slider(row);
        EXPECT_EQ(s.low, expected[row].low) << row;
        EXPECT_EQ(s.high, expected[row].high) << row;
        EXPECT_EQ(s.tick, expected[row].tick) << row;
        EXPECT_EQ(s.position, expected[row].position) << row;
    }
    EXPECT_EQ(picture_adjust_row_of_trackbar(1809), 0);
    EXPECT_EQ(picture_adjust_row_of_trackbar(1806), 4);
    // An id that belongs to no slider gives -1, so callers must check before using the row.
    EXPECT_EQ(picture_adjust_row_of_trackbar(1810), -1);
}

TEST_F(PictureAdjustFixture, CancelAfterMovesAndDefaultsPutsTheOpeningValuesBack)
{
    // Copied before any move, since moves reach the video output at once.
    std::vector<int> opening = values();
    PictureAdjustSession session;
    picture_adjust_session_open(&session);
    picture_adjust_moved(0, 3);  // brightness +15
    EXPECT_EQ(find(2850)->value, 15);
    // Position 1 means 10 in these rows. The fake raises that to the minimum of 50 for contrast
    // and gamma, so all four leave their opening values.
    for (int row = 1; row < PICTURE_ADJUST_ROWS; row++) picture_adjust_moved(row, 1);
    picture_adjust_restore_defaults();
    EXPECT_EQ(values(), (std::vector<int>{0, 100, 100, 100, 0}));
    // Puts back what the session read when it opened, not the defaults just applied, and does so
    // without a commit.
    picture_adjust_session_cancel(&session);
    EXPECT_EQ(values(), opening);
    EXPECT_EQ(picture_adjust_fake::commits, 0);

    picture_adjust_moved(4, -3);
    // Takes no session: the moved value, -3 steps of 10, is already in effect, and OK just commits
    // it.
    picture_adjust_session_ok();
    EXPECT_EQ(find(2780)->value, -30);
    EXPECT_EQ(picture_adjust_fake::commits, 1);
}

}  // namespace picture_adjust_test
