// The dialog runner's portable decisions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/ui/dialogs.h"

namespace {

// Pairs such as 930 and 931 are two templates of one dialog and share a log name. An id without a
// name gives an empty text, not null.
TEST(DialogRunner, LogNamesOfBothTemplates)
{
    EXPECT_STREQ(dialog_log_name(930), "SETTINGS");
    EXPECT_STREQ(dialog_log_name(931), "SETTINGS");
    EXPECT_STREQ(dialog_log_name(906), "USERGUIDE");
    EXPECT_STREQ(dialog_log_name(917), "USERGUIDE");
    EXPECT_STREQ(dialog_log_name(981), "SHADERBROWSER");
    for (int other : {900, 910, 905, 915, 908, 916, 920, 921, 0, -1}) EXPECT_STREQ(dialog_log_name(other), "") << other;
}

TEST(DialogRunner, NestedDialogsSwitchTheAnimationOnceAndBackAtTheOuterClose)
{
    ComboAnimationNesting n = {};
    // The last two arguments say whether the system query worked and whether the animation is on.
    // A result of 1 asks the caller to switch it off, and the matching leave returns 1 when it has
    // to be switched on again.
    EXPECT_EQ(combo_animation_enter(&n, 1, 1), 1);
    EXPECT_EQ(combo_animation_enter(&n, 1, 0), 0);  // inner: the system already says off
    EXPECT_EQ(combo_animation_leave(&n), 0);
    EXPECT_EQ(combo_animation_leave(&n), 1);
    EXPECT_EQ(n.level, 0);
    // Off already, or the query failed: nothing to restore.
    EXPECT_EQ(combo_animation_enter(&n, 1, 0), 0);
    EXPECT_EQ(combo_animation_leave(&n), 0);
    EXPECT_EQ(combo_animation_enter(&n, 0, 1), 0);
    EXPECT_EQ(combo_animation_leave(&n), 0);
    EXPECT_EQ(combo_animation_leave(&n), 0);  // an extra close keeps the level at 0
    EXPECT_EQ(n.level, 0);
}

TEST(DialogRunner, ModalDepthNeverGoesBelowZero)
{
    // The depth is a process-wide counter, so the test puts the found value back after forcing it
    // to 0.
    int32_t old = ui_modal_depth;
    ui_modal_depth_enter();
    ui_modal_depth_enter();
    EXPECT_EQ(ui_modal_depth, old + 2);
    ui_modal_depth_leave();
    ui_modal_depth_leave();
    EXPECT_EQ(ui_modal_depth, old);
    ui_modal_depth = 0;
    ui_modal_depth_leave();
    EXPECT_EQ(ui_modal_depth, 0);
    ui_modal_depth = old;
}

// Worked cases: an owner from 100 to 500 and a width of 201 give (400 - 201) / 2 = 99, so x = 199.
// Past the right edge, 1750 is pulled back to 1920 - 300 = 1620. A dialog wider than the work area
// would land at 1920 - 2000 = -80, and the left edge then wins with 0, which keeps the caption
// reachable.
TEST(DialogRunner, CentresOverTheOwnerAndClampsIntoTheWorkArea)
{
    struct Case {
        const char *name;
        DialogRect owner;
        int w, h;
        bool with_work;
        int x, y;
    } cases[] = {
        {"centred", {100, 100, 500, 400}, 201, 101, true, 199, 199},
        {"towards zero", {-300, -300, -100, -100}, 201, 201, false, -300, -300},
        {"past right and bottom", {1700, 900, 2100, 1060}, 300, 300, true, 1620, 780},
        {"left and top win", {-50, -40, 50, 60}, 2000, 1200, true, 0, 0},
        {"no work area, not clamped", {1700, 900, 2100, 1060}, 300, 300, false, 1750, 830},
    };
    DialogRect work = {0, 0, 1920, 1080};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int x = 0, y = 0;
        dialog_center_over(c.owner, c.w, c.h, c.with_work ? &work : nullptr, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(DialogRunner, TrackbarTicks)
{
    struct Case {
        int minimum, maximum, every;
    } cases[] = {
        {0, 200, 25},  {50, 150, 10}, {0, 150, 25}, {20, 300, 40},  {0, 12, 1}, {0, 7, 1},
        {-50, 50, 10}, {-30, 30, 6},  {0, 64, 8},   {145, 235, 45},  // starts above 100: the gcd of the magnitude, a
                                                                     // positive frequency
    };
    // In every case the spacing divides the range, so the last tick falls on the maximum: 20..300
    // by 40 makes 7 steps, 145..235 by 45 makes 2.
    for (const Case &c : cases)
        EXPECT_EQ(dialog_trackbar_tick_frequency(c.minimum, c.maximum), c.every) << c.minimum << ".." << c.maximum;
}

TEST(DialogRunner, MessageBoxLogLineIsOneLineCutAt419)
{
    char out[1024];
    // Each of the four line-break characters becomes one blank, so CR LF twice leaves four blanks.
    message_box_log_text("Could not find:\r\n\r\nC:\\Games\\x.md", out, sizeof out);
    EXPECT_STREQ(out, "Could not find:    C:\\Games\\x.md");
    std::string long_text(600, 'a');
    // Index 418 is the last character kept, which checks that the replacement reaches the very end
    // of the cut text.
    long_text[418] = '\n';
    message_box_log_text(long_text.c_str(), out, sizeof out);
    EXPECT_EQ(std::strlen(out), 419u);
    EXPECT_EQ(out[418], ' ');
    message_box_log_text(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
    // A buffer of 4 leaves room for three characters and the terminator.
    message_box_log_text("abcdef", out, 4);  // the buffer's size wins
    EXPECT_STREQ(out, "abc");
}

TEST(OpenDialog, FilterPackingKeepsEightPairsAndCutsLongTexts)
{
    std::string filter;
    // The zeros are added as single characters, since a zero inside a string literal would end the
    // text being appended.
    for (int i = 0; i < 10; i++) filter += "Kind " + std::to_string(i) + '\0' + "*.k" + std::to_string(i) + '\0';
    filter += '\0';
    OpenFilterPair pairs[OPEN_FILTER_PAIRS];
    // Ten pairs go in and the first eight are kept, in order; the array has no room for more.
    ASSERT_EQ(open_filter_pack(filter.data(), filter.size(), pairs), 8);
    EXPECT_STREQ(pairs[0].name, "Kind 0");
    EXPECT_STREQ(pairs[7].pattern, "*.k7");

    // Tests both limits: a 200-character name is cut to 127, a 256-character pattern is emptied
    // and one of 255 still fits. The emptied pair keeps its place in the count, so later indexes
    // do not shift. A cut pattern would match the wrong files.
    std::string odd = std::string(200, 'n') + '\0' + std::string(256, 'p') + '\0' + "Fits" + '\0' +
                      std::string(255, 'q') + '\0' + '\0';
    ASSERT_EQ(open_filter_pack(odd.data(), odd.size(), pairs), 2);
    EXPECT_EQ(std::strlen(pairs[0].name), 127u);
    EXPECT_STREQ(pairs[0].pattern, "");  // too long: emptied, not cut
    EXPECT_STREQ(pairs[1].name, "Fits");
    EXPECT_EQ(std::strlen(pairs[1].pattern), 255u);

    // A list without its final terminators ends at its size.
    const char unterminated[] = {'A', 0, '*', '.', 'a'};
    ASSERT_EQ(open_filter_pack(unterminated, sizeof unterminated, pairs), 1);
    EXPECT_STREQ(pairs[0].pattern, "*.a");
    EXPECT_EQ(open_filter_pack(nullptr, 0, pairs), 0);
}

TEST(OpenDialog, FilterIndexRequestAboveTheCountGivesOneAndResets)
{
    // The request works once: taking it gives 2 and sets it back to 1, which the second call
    // returns. A request of 0 or above the count gives 1 as well.
    open_filter_index_request = 2;
    EXPECT_EQ(open_filter_take_index(8), 2);
    EXPECT_EQ(open_filter_take_index(8), 1);
    open_filter_index_request = 9;
    EXPECT_EQ(open_filter_take_index(8), 1);
    EXPECT_EQ(open_filter_index_request, 1);
    open_filter_index_request = 0;
    EXPECT_EQ(open_filter_take_index(8), 1);
}

}  // namespace
