// On-screen display rules: message history, colours, positions and texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "video_osd.h"

namespace {

// Feeds fixed ticks, views and settings to the display rules and checks the returned state,
// numbers and texts, with no window or clock. The message tests share one OsdState per test: each
// push puts its text at index 0 and moves older ones down, and the count passed last limits how
// many are kept or shown. The other tests cover fading, the rewind bar, the pause menu, colours
// and the placement of texts around each other.
class Messages : public ::testing::Test {
protected:
    OsdState s{};
    std::string line(int i) const { return s.messages[i].text; }
};

// osd_messages_push returns 1 for a new line and 0 when the newest text, still showing, only got a
// later expiry: 900 + 3000 = 3900. At tick 5000 that has passed, so the same text moves the old
// copy down to index 1.
TEST_F(Messages, RepeatedMessageOnlyExtendsItsTime)
{
    ASSERT_EQ(osd_messages_push(&s, "first", 1000, 100, 3), 1);
    ASSERT_EQ(osd_messages_push(&s, "saved", 1000, 200, 3), 1);
    EXPECT_EQ(osd_messages_push(&s, "saved", 3000, 900, 3), 0);
    EXPECT_EQ(line(0), "saved");
    EXPECT_EQ(line(1), "first");
    EXPECT_EQ(line(2), "");
    EXPECT_EQ(s.messages[0].expiry, 3900);
    // Once it expired the same text is a new message again.
    EXPECT_EQ(osd_messages_push(&s, "saved", 1000, 5000, 3), 1);
    EXPECT_EQ(line(1), "saved");
}

TEST_F(Messages, HistoryShiftsAndDropsBeyondTheShownCount)
{
    const char *texts[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (int i = 0; i < 8; i++) osd_messages_push(&s, texts[i], 10000, 10 * i, 7);
    const char *want[] = {"h", "g", "f", "e", "d", "c", "b"};
    for (int i = 0; i < 7; i++) EXPECT_EQ(line(i), want[i]) << i;
    EXPECT_EQ(osd_messages_live(s, 100, 7), 7);
    EXPECT_EQ(osd_messages_live(s, 100, 3), 3);

    // A smaller count also clears the lines beyond it, not just hides them.
    osd_messages_push(&s, "z", 10000, 200, 2);
    EXPECT_EQ(line(0), "z");
    EXPECT_EQ(line(1), "h");
    for (int i = 2; i < 7; i++) EXPECT_EQ(line(i), "") << i;
}

TEST_F(Messages, SingleMessageSettingReplaces)
{
    osd_messages_push(&s, "one", 5000, 0, 1);
    osd_messages_push(&s, "two", 5000, 10, 1);
    EXPECT_EQ(line(0), "two");
    EXPECT_EQ(osd_messages_live(s, 20, 1), 1);
    for (int i = 1; i < 7; i++) EXPECT_EQ(line(i), "");
}

// 0xFFFFFF00 + 1000 wraps to 0x2E8, so the message is live at 0x10 and gone at 0x400. Times
// therefore have to be compared by their difference. The uncut 300 characters still count as a
// repeat of the 255 that were stored.
TEST_F(Messages, LongTextIsCutAndExpiryWrapsWithTheTick)
{
    std::string big(300, 'x');
    osd_messages_push(&s, big.c_str(), 1000, 0xFFFFFF00u, 3);
    EXPECT_EQ(strlen(s.messages[0].text), 255u);
    // The tick wraps past zero while the message shows.
    EXPECT_EQ(osd_messages_live(s, 0x10, 3), 1);
    EXPECT_EQ(osd_messages_live(s, 0x400, 3), 0);
    EXPECT_EQ(osd_messages_push(&s, big.c_str(), 1000, 0x20, 3), 0);
    // A notice (255 characters at most) is kept whole.
    std::string notice(255, 'n');
    EXPECT_EQ(osd_messages_push(&s, notice.c_str(), 1000, 0x500, 3), 1);
    EXPECT_EQ(line(0), notice);
}

// Full until 700 ms are left, then left * 255 / 700 rounded down: 699 gives 254 and 350 gives 127.
// An expired message gives 0, not a negative alpha.
TEST(OsdFade, AlphaByTimeLeft)
{
    struct {
        int left, alpha;
    } cases[] = {{5000, 255}, {700, 255}, {699, 254}, {350, 127}, {0, 0}, {-5, 0}};
    for (auto &c : cases) EXPECT_EQ(osd_message_alpha(c.left), c.alpha) << c.left;
}

// The bar set at tick 1000 shows up to 1399 and is gone at 1400. The fill is held to 0-1000. A
// state that was never set must not show a bar, even at a tick below 400.
TEST(OsdRewind, FillIsClampedAndShowsFor400ms)
{
    OsdState s{};
    osd_rewind_bar_set(&s, 5000, 0, 1000);
    EXPECT_EQ(s.rewind_bar_fill, 1000);
    EXPECT_TRUE(osd_rewind_bar_showing(s, 1399));
    EXPECT_FALSE(osd_rewind_bar_showing(s, 1400));
    osd_rewind_bar_set(&s, -3, 12, 0);
    EXPECT_EQ(s.rewind_bar_fill, 0);
    EXPECT_FALSE(osd_rewind_bar_showing(OsdState{}, 5));
}

// The time is in tenths of a second, so 47 reads 4.7 s, and zero or less means the limit.
TEST(OsdRewind, LimitReachedWithFullBar)
{
    char text[64];
    osd_rewind_bar_text(0, text, sizeof text);
    EXPECT_STREQ(text, "Rewind Limit Reached");
    osd_rewind_bar_text(-1, text, sizeof text);
    EXPECT_STREQ(text, "Rewind Limit Reached");
    osd_rewind_bar_text(47, text, sizeof text);
    EXPECT_STREQ(text, "Rewind  4.7 s");

    VideoRect view{0, 0, 640, 480};
    // The bar takes two fifths of the view: 640 gives 256, centred at (640 - 256) / 2 = 192. The
    // box reaches 80 pixels further on both sides, from 112 to 528.
    OsdRewindBarLayout b = osd_rewind_bar_layout(view, 1000, 17);
    EXPECT_EQ(b.length, 256);
    EXPECT_EQ(b.fill_length, b.length);
    EXPECT_EQ(b.x, 192);
    EXPECT_EQ(b.y, 458);
    EXPECT_EQ(b.box.left, 112);
    EXPECT_EQ(b.box.right, 112 + 256 + 160);
    EXPECT_EQ(b.box.top, 480 - 17 - 36);
    EXPECT_EQ(b.box.bottom, 474);
    // Narrow views keep a 120-pixel bar.
    EXPECT_EQ(osd_rewind_bar_layout(VideoRect{0, 0, 299, 200}, 500, 17).length, 120);
    EXPECT_EQ(osd_rewind_bar_layout(VideoRect{0, 0, 299, 200}, 500, 17).fill_length, 60);
    EXPECT_EQ(osd_rewind_bar_layout(VideoRect{0, 0, 310, 200}, 0, 17).length, 124);
}

// Items are between 18 and 30 pixels high, and the menu adds 46 to their sum: 8 * 18 + 46 = 190,
// which a 200-line view centres at 5. Width and left edge do not depend on the view's height.
TEST(OsdPauseMenu, ItemHeightShrinksInSmallViews)
{
    struct {
        int view_h, count, item, box_h;
    } cases[] = {
        {480, 5, 30, 196}, {200, 8, 18, 190}, {100, 3, 18, 100}, {300, 8, 31, 294}, {290, 8, 29, 278},
    };
    for (auto &c : cases) {
        OsdPauseMenuLayout m = osd_pause_menu_layout(VideoRect{0, 0, 640, c.view_h}, c.count);
        // The 300-line row holds 31, the height before the upper limit, so it is cut to 30 here.
        EXPECT_EQ(m.item_height, c.item > 30 ? 30 : c.item) << c.view_h << " " << c.count;
        EXPECT_EQ(m.width, 240);
        EXPECT_EQ(m.left, 200);
    }
    OsdPauseMenuLayout m = osd_pause_menu_layout(VideoRect{0, 0, 640, 200}, 8);
    EXPECT_EQ(m.height, 8 * 18 + 46);
    EXPECT_EQ(m.top, (200 - 190) / 2);
}

// Black text gets a light outline and the bright colours a nearly black one. Indexes outside the
// text table give white.
TEST(OsdColours, TablesAndOutline)
{
    EXPECT_EQ(osd_outline_colorref(osd_text_colorref(7)), 0xFAFAFAu);  // black text
    EXPECT_EQ(osd_outline_colorref(osd_text_colorref(1)), 0x010101u);  // yellow text
    EXPECT_EQ(osd_outline_colorref(osd_text_colorref(6)), 0x010101u);
    EXPECT_EQ(osd_text_colorref(9), 0xFFFFFFu);
    EXPECT_EQ(osd_text_colorref(-1), 0xFFFFFFu);

    EXPECT_EQ(video_border_colorref(4), 0x500000u);  // navy 0x000050 as COLORREF
    EXPECT_EQ(video_border_colorref(6), 0x000050u);  // dark red
    EXPECT_EQ(video_border_colorref(7), 0u);
    EXPECT_EQ(osd_bar_rgb(0, 1, 4), 0x000050u);
    EXPECT_EQ(osd_bar_rgb(2, 1, 4), 0xFFFFFFu);
    // This is plain RGB, so dark red reads 0x500000, while the same index as a COLORREF above is
    // 0x000050 with red in the low byte.
    EXPECT_EQ(osd_bar_rgb(2, 0, 6), 0x500000u);
    EXPECT_EQ(osd_bar_rgb(0, 0, 9), 0u);
    EXPECT_EQ(video_crosshair_color(1), 0x3BEBFFu);
    EXPECT_EQ(video_crosshair_color(8), 0xFFFFFFu);
}

// Unknown font settings fall back to 17 pixels. Positions 0 and 1 sit 8 below the view's top, 30 +
// 8 = 38; 2 and 3 sit 28 above its bottom, 510 - 28 = 482. For the right-hand ones x is the text's
// right edge.
TEST(OsdLayout, FontSizesAndAnchors)
{
    struct {
        int setting, px, pen;
    } fonts[] = {{0, 14, 3}, {1, 17, 3}, {2, 22, 4}, {3, 28, 4}, {4, 17, 3}, {-1, 17, 3}};
    for (auto &f : fonts) {
        EXPECT_EQ(osd_font_pixels(f.setting), f.px);
        EXPECT_EQ(osd_outline_pen_width(osd_font_pixels(f.setting)), f.pen);
    }
    VideoRect view{0, 30, 640, 510};
    struct {
        int pos, x, y, right;
    } anchors[] = {{0, 10, 38, 0}, {1, 630, 38, 1}, {2, 10, 482, 0}, {3, 630, 482, 1}};
    for (auto &a : anchors) {
        OsdAnchor o = osd_anchor(view, a.pos, 17);
        EXPECT_EQ(o.x, a.x);
        EXPECT_EQ(o.y, a.y);
        EXPECT_EQ(o.right_aligned, a.right);
    }
    char t[16];
    osd_fps_text(60, t, sizeof t);
    EXPECT_STREQ(t, "60 FPS");
}

// A line takes 23 pixels, the 17-pixel font plus 6, and the step is negative at the bottom because
// messages stack upwards. A counter in the same corner costs one line, 8 + 23 = 31, and the rewind
// bar 43, so both together move the bottom message by 66.
TEST(OsdLayout, MessagesMakeRoomForCounterAndRewindBar)
{
    VideoRect view{0, 0, 640, 480};
    struct {
        int msg_pos, fps_pos, fps, rewind, y, step;
    } cases[] = {
        {0, 0, 0, 0, 8, 23},          // top left alone
        {0, 0, 1, 0, 31, 23},         // counter in the same corner
        {0, 1, 1, 0, 8, 23},          // counter elsewhere
        {2, 2, 0, 0, 452, -23},       // bottom
        {2, 2, 0, 1, 452 - 43, -23},  // rewind bar showing
        {2, 2, 1, 1, 452 - 66, -23},  // both
        {0, 0, 0, 1, 8, 23},          // the rewind bar moves only bottom messages
    };
    for (auto &c : cases) {
        OsdMessagePlacement p = osd_message_placement(view, c.msg_pos, c.fps_pos, c.fps, c.rewind, 1);
        EXPECT_EQ(p.first.y, c.y) << c.msg_pos << c.fps_pos << c.fps << c.rewind;
        EXPECT_EQ(p.step, c.step);
    }
    // Font setting 9 is unknown, so the step is again that of the 17-pixel font.
    EXPECT_EQ(osd_message_placement(view, 0, 0, 0, 0, 9).step, 23);
}

}  // namespace
