/*
 * Checks the colours and geometry computed for themed controls and scroll overlays against literal
 * values, without creating a window or drawing. Most tests build a theme look with look(), pass it
 * to one function together with state flags or a rectangle, and compare the returned fields.
 * Colours are written 0xBBGGRR, so 0x0098B8 is red 184, green 152, blue 0. The scroll test is the
 * one that chains calls: its metrics feed both the hit test and the drag. No test leaves state
 * behind for another, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "frontend/ui/scroll_overlay.h"
#include "frontend/ui/theme_paint.h"
#include "test_cases.h"
#include "theme_looks.h"

namespace {

TEST(ThemeButtons, DefaultButtonTextFollowsTheAccentsWeight)
{
    // Yellow: 184 x 30 + 152 x 59 = 14488.
    ThemeButtonColors yellow = theme_button_colors(look(1, 1, 19), 0, 0, 0, 0, 1);
    EXPECT_EQ(yellow.fill, 0x0098B8u);
    EXPECT_EQ(yellow.text, 0xFFFFFFu);
    // An enabled default button reports no border colour at all, while the disabled default in
    // button_cases gets a real one, so a painter has to test for this value before using it.
    EXPECT_EQ(yellow.border, THEME_NO_COLOR);
    // In high contrast the chosen accent is the system highlight: 51 x 30 + 230 x 59 = 15100.
    EXPECT_EQ(theme_button_colors(look(1, 0, 1, 1, 0, 0x00E633), 0, 0, 0, 0, 1).text, 0x0A0A0Au);
    // One step less red gives 50 x 30 + 230 x 59 = 15070 and the text stays white, so these two
    // checks pin the switch to dark text between 15070 and 15100.
    EXPECT_EQ(theme_button_colors(look(1, 0, 1, 1, 0, 0x00E632), 0, 0, 0, 0, 1).text, 0xFFFFFFu);
    // Pressed channels below 22 clamp to 0; hot ones stop at 255.
    EXPECT_EQ(theme_button_colors(look(1, 1, 19), 0, 0, 1, 0, 1).fill, 0x0082A2u);
    // Hot adds 14 to each channel: 0, 152, 184 become 14, 166, 198. Pressed above subtracts 22,
    // giving 130 and 162 with blue held at 0.
    EXPECT_EQ(theme_button_colors(look(1, 1, 19), 0, 1, 0, 0, 1).fill, 0x0EA6C6u);
    // The dark accent 0xFF9A4C plus 14 per channel: blue is already 255 and stays there, green
    // goes from 154 to 168 and red from 76 to 90.
    EXPECT_EQ(theme_button_colors(look(2, 1), 1, 1, 0, 0, 1).fill, 0xFFA85Au);
}

// One state of a button and the colours it must give, in the order fill, text, border. The rows
// also fix which state wins: disabled overrides default, hot and pressed, and when a button is
// both pressed and hot, pressed chooses the fill while hot chooses the border.
struct ButtonCase {
    const char *name;
    int mode, dark, hot, pressed, disabled, is_default;
    ThemeButtonColors want;
};
VANTREL_PRINT_CASE_BY_NAME(ButtonCase)

const ButtonCase button_cases[] = {
    {"dark disabled default", 2, 1, 0, 0, 1, 1, {0x322C2A, 0x787878, 0x423C3A}},
    {"dark pressed hot", 2, 1, 1, 1, 0, 0, {0x342E2C, 0xF0F0F0, 0x7E6E68}},
    {"dark pressed", 2, 1, 0, 1, 0, 0, {0x342E2C, 0xF0F0F0, 0x625652}},
    {"dark hot", 2, 1, 1, 0, 0, 0, {0x544844, 0xF0F0F0, 0x7E6E68}},
    {"dark normal", 2, 1, 0, 0, 0, 0, {0x423936, 0xF0F0F0, 0x625652}},
    {"Sapphire normal", 3, 1, 0, 0, 0, 0, {0x4E3426, 0xF1F0EF, 0x685347}},
    {"light disabled", 1, 0, 1, 1, 1, 0, {0xF7F6F6, 0xA5A0A0, 0xE6E2E2}},
    {"light pressed hot", 1, 0, 1, 1, 0, 0, {0xF0E4DE, 0x1B1B1B, 0xE0B296}},
    {"light pressed", 1, 0, 0, 1, 0, 0, {0xF0E4DE, 0x1B1B1B, 0xD2C8C4}},
    {"light hot", 1, 0, 1, 0, 0, 0, {0xFBF3EE, 0x1B1B1B, 0xE0B296}},
    {"light normal", 1, 0, 0, 0, 0, 0, {0xFCFBFB, 0x1B1B1B, 0xD2C8C4}},
};

class ThemeButtonRows : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ThemeButtonRows, FillTextBorder)
{
    const ButtonCase &c = GetParam();
    // Every row uses style 1 and look()'s default accent. The dark flag is a separate argument
    // that the row must keep in step with its mode, because nothing here derives one from the
    // other.
    ThemeButtonColors b = theme_button_colors(look(c.mode, 1), c.dark, c.hot, c.pressed, c.disabled, c.is_default);
    EXPECT_EQ(b.fill, c.want.fill);
    EXPECT_EQ(b.text, c.want.text);
    EXPECT_EQ(b.border, c.want.border);
}

INSTANTIATE_TEST_SUITE_P(Rows, ThemeButtonRows, ::testing::ValuesIn(button_cases), case_name<ButtonCase>);

TEST(ThemeButtons, HighContrastCountsAsLight)
{
    // Mode 2 with the dark flag set still gives the fill of the "light normal" row once high
    // contrast is on.
    EXPECT_EQ(theme_button_colors(look(2, 1, 0, 1), 1, 0, 0, 0, 0).fill, 0xFCFBFBu);
}

TEST(ThemeCheckBoxes, ColoursPerLookAndTheFocusedUntickedBorder)
{
    struct Row {
        int mode, dark, hot, enabled;
        ThemeColor border, tick, text;
    };
    const Row rows[] = {
        {1, 0, 0, 1, 0x706969, 0xC06700, 0x1B1B1B}, {1, 0, 1, 1, 0x423C3C, 0xC06700, 0x1B1B1B},
        {1, 0, 0, 0, 0xC4BEBE, 0xCDBEB4, 0xA5A0A0}, {2, 1, 0, 1, 0x9B908C, 0xFF9A4C, 0xF0F0F0},
        {2, 1, 1, 1, 0xCDC2BE, 0xFF9A4C, 0xF0F0F0}, {2, 1, 0, 0, 0x5A5250, 0x5A4C46, 0x787878},
    };
    for (const Row &r : rows) {
        // The last two arguments are focus and tick state (0 unticked, 1 ticked, 2 indeterminate).
        // The rows use an unfocused ticked box, so focus cannot change the border they expect.
        ThemeCheckColors c = theme_check_colors(look(r.mode), r.dark, r.hot, r.enabled, 0, 1);
        EXPECT_EQ(c.border, r.border) << r.mode << r.hot << r.enabled;
        EXPECT_EQ(c.tick, r.tick);
        EXPECT_EQ(c.text, r.text);
    }
    // Classic light: the tick is the tab accent; a focused unticked box takes it as border,
    // a focused ticked or indeterminate one does not, nor a disabled one.
    EXPECT_EQ(theme_check_colors(look(1), 0, 0, 1, 1, 0).border, 0xC06700u);
    EXPECT_EQ(theme_check_colors(look(1), 0, 0, 1, 1, 1).border, 0x706969u);
    EXPECT_EQ(theme_check_colors(look(1), 0, 0, 1, 1, 2).border, 0x706969u);
    EXPECT_EQ(theme_check_colors(look(1), 0, 0, 0, 1, 0).border, 0xC4BEBEu);
    EXPECT_EQ(theme_check_colors(look(3), 1, 0, 1, 1, 0).border, 0xE89B1Eu);
    // High contrast draws the light colours.
    EXPECT_EQ(theme_check_colors(look(2, 0, 0, 1), 1, 0, 1, 0, 0).border, 0x706969u);
}

// The result is the new width in pixels, or -1 when the box should keep the width it has. The
// wanted width is 24 for the box and its gap, the text width, and 8 of slack, with the 24 and 8
// scaled by the dpi but not the text, which is already in pixels.
TEST(ThemeCheckBoxes, WidthFittingOverSiblings)
{
    ThemeRect box = {10, 20, 110, 34};
    // Classic only narrows: 24 + 40 + 8 = 72.
    EXPECT_EQ(theme_fit_check_box(look(1), box, 40, 96, 300, nullptr, 0), 72);
    // 24 + 90 + 8 = 122 is more than the present 100, and Classic does not widen.
    EXPECT_EQ(theme_fit_check_box(look(1), box, 90, 96, 300, nullptr, 0), -1);
    EXPECT_EQ(theme_fit_check_box(look(1), box, 40, 144, 300, nullptr, 0), 36 + 40 + 12);
    // Modern widens up to 6 pixels before the next control of its row.
    const ThemeRect siblings[] = {
        {150, 22, 200, 36},  // on the row: limit 144
        {30, 20, 60, 34},    // starts less than 24 px right of the box: ignored
        {120, 40, 200, 60},  // another row
    };
    // The text wants 232 pixels, but the sibling at 150 ends the room at 144, and 144 - 10 leaves
    // 134.
    EXPECT_EQ(theme_fit_check_box(look(1, 1), box, 200, 96, 300, siblings, 3), 134);
    EXPECT_EQ(theme_fit_check_box(look(1, 1), box, 40, 96, 300, siblings, 3), 72);
    EXPECT_EQ(theme_fit_check_box(look(1, 1), box, 300, 96, 300, nullptr, 0), 286);  // parent width - 4
    EXPECT_EQ(theme_fit_check_box(look(1, 1), box, 68, 96, 300, nullptr, 0), -1);    // already 100
    // It starts 30 pixels right of the box, so it counts as a neighbour, and 40 - 6 - 10 = 24 is
    // the smallest width accepted here.
    const ThemeRect close = {40, 20, 60, 34};  // limit 34: 24 pixels, still allowed
    EXPECT_EQ(theme_fit_check_box(look(1, 1), box, 200, 96, 300, &close, 1), 24);
    // The nearer limit wins: the sibling allows up to 39 - 6 = 33, the parent only up to 36 - 4 =
    // 32, and 32 - 10 = 22 is under the minimum of 24.
    const ThemeRect closer = {39, 20, 60, 34};  // a parent too narrow leaves 22 pixels: unchanged
    EXPECT_EQ(theme_fit_check_box(look(1, 1), {10, 20, 110, 34}, 200, 96, 36, &closer, 1), -1);
}

TEST(ThemeControlColours, SlotsOfTheDarkLook)
{
    ThemeLook sapphire = look(3);
    ThemeCtlSlot ro = theme_ctlcolor_slot(sapphire, 1, 1), edit = theme_ctlcolor_slot(sapphire, 1, 0),
                 other = theme_ctlcolor_slot(sapphire, 0, 1);
    EXPECT_EQ(ro.slot, 2);
    EXPECT_EQ(ro.color, theme_look_tint(sapphire, 0x2D2D2D));
    EXPECT_EQ(edit.slot, 1);
    EXPECT_EQ(edit.color, theme_look_tint(sapphire, 0x383838));
    // With the first flag 0 there is no slot, even though the second flag is set, but a colour is
    // still returned.
    EXPECT_EQ(other.slot, -1);
    EXPECT_EQ(other.color, 0x361808u);
}

TEST(ThemeStatusBar, AtMostSixteenPartsAndTheGripDots)
{
    // Each entry is a part's right edge, here 50, 100 and so on, and -1 stretches that part to the
    // client's right edge. A part starts 4 pixels after the previous edge, so part 15 runs from
    // 750 + 4 to 1000. The seventeenth edge is there to be dropped.
    int rights[17];
    for (int i = 0; i < 17; i++) rights[i] = 50 * (i + 1);
    rights[15] = -1;
    ThemeRect out[THEME_STATUS_MAX_PARTS];
    ThemeRect client = {0, 0, 1000, 22};
    ASSERT_EQ(theme_status_part_rects(rights, 17, client, out), 16);
    EXPECT_EQ(out[0].left, 4);
    EXPECT_EQ(out[0].right, 50);
    EXPECT_EQ(out[1].left, 54);
    EXPECT_EQ(out[15].left, 754);
    EXPECT_EQ(out[15].right, 1000);
    // With no edges at all the bar still has one part covering its whole width, and the null array
    // is accepted because the count is 0.
    EXPECT_EQ(theme_status_part_rects(nullptr, 0, client, out), 1);
    EXPECT_EQ(out[0].right, 1000);

    ThemeRect dots[THEME_GRIP_DOTS];
    theme_status_grip_dots(300, 22, 96, 0, dots);
    // Dots are numbered from the bottom right corner leftwards, then row by row upwards. At 96 dpi
    // each is 2 pixels wide, 2 from the edges and 4 from the next, so the third starts at 296 - 2
    // x 4 = 288.
    EXPECT_EQ(dots[0].left, 296);
    EXPECT_EQ(dots[0].top, 18);
    EXPECT_EQ(dots[0].right, 298);
    EXPECT_EQ(dots[0].bottom, 20);
    EXPECT_EQ(dots[2].left, 288);  // three in the bottom row
    EXPECT_EQ(dots[3].top, 14);    // two above
    EXPECT_EQ(dots[5].left, 296);  // one on top, at the right
    EXPECT_EQ(dots[5].top, 10);
    theme_status_grip_dots(300, 22, 96, 1, dots);
    EXPECT_EQ(dots[1].left, 291);  // pitch 5 px
    theme_status_grip_dots(300, 22, 144, 0, dots);
    EXPECT_EQ(dots[0].left, 295);  // side 3, pitch 6
    EXPECT_EQ(dots[1].right, 292);
}

TEST(ThemeHeaders, ItemLayout)
{
    // At 13 pixels there is no room for content beyond the 6 pixel padding on both sides, so only
    // the background is filled. One pixel more gives the text its first 2 pixels, 6 to 8.
    EXPECT_EQ(theme_header_item_layout({0, 0, 13, 20}, 16, 1).fill_only, 1);
    ThemeHeaderItem plain = theme_header_item_layout({0, 0, 14, 20}, 0, 0);
    EXPECT_EQ(plain.fill_only, 0);
    EXPECT_EQ(plain.text.left, 6);
    EXPECT_EQ(plain.text.right, 8);
    EXPECT_EQ(plain.arrow, 0);
    EXPECT_EQ(plain.separator_x, 13);
    EXPECT_EQ(plain.separator_top, 3);
    EXPECT_EQ(plain.separator_bottom, 17);
    ThemeHeaderItem up = theme_header_item_layout({100, 0, 200, 20}, 16, 1);
    EXPECT_EQ(up.image_left, 106);
    // 106 + 16 for the image + 6 of gap. On the right the arrow takes 184 to 192, and the text
    // stops 4 pixels before it.
    EXPECT_EQ(up.text.left, 128);
    EXPECT_EQ(up.text.right, 180);
    EXPECT_EQ(up.arrow_points[0].x, 184);
    EXPECT_EQ(up.arrow_points[0].y, 12);
    EXPECT_EQ(up.arrow_points[1].x, 192);
    EXPECT_EQ(up.arrow_points[2].x, 188);
    EXPECT_EQ(up.arrow_points[2].y, 8);
    ThemeHeaderItem down = theme_header_item_layout({100, 0, 200, 20}, 0, 2);
    // Sort value 2 swaps the heights of tip and base: the third point is the tip, at 12 instead of
    // 8.
    EXPECT_EQ(down.arrow_points[2].y, 12);
    EXPECT_EQ(down.arrow_points[0].y, 8);
}

TEST(ThemeTrackbars, ThumbPentagonAndColours)
{
    ThemePoint p[5];
    theme_trackbar_thumb_points({10, 5, 21, 25}, 0, p);
    // The rectangle's right and bottom are exclusive, so the outline reaches 20 and 24. The tip
    // sits at the middle, x 15, and the shoulders lie half the width, 5 pixels, back from it at
    // 19. The flag flips the shape vertically.
    const ThemePoint below[5] = {{10, 5}, {20, 5}, {20, 19}, {15, 24}, {10, 19}};
    for (int i = 0; i < 5; i++) EXPECT_TRUE(p[i].x == below[i].x && p[i].y == below[i].y) << i;
    theme_trackbar_thumb_points({10, 5, 21, 25}, 1, p);
    const ThemePoint above[5] = {{10, 24}, {20, 24}, {20, 10}, {15, 5}, {10, 10}};
    for (int i = 0; i < 5; i++) EXPECT_TRUE(p[i].x == above[i].x && p[i].y == above[i].y) << i;

    EXPECT_EQ(theme_trackbar_thumb_color(look(1), 1, 1, 0), 0x874900u);
    EXPECT_EQ(theme_trackbar_thumb_color(look(2), 1, 1, 0), 0xFFC293u);
    EXPECT_EQ(theme_trackbar_thumb_color(look(2, 0, 0, 1), 1, 0, 0), 0xC06700u);  // high contrast
    // A first flag of 0 gives the grey although both other flags are set.
    EXPECT_EQ(theme_trackbar_thumb_color(look(1), 0, 1, 1), 0xB8B8B8u);
    EXPECT_EQ(theme_trackbar_channel_color(look(2)), 0x444444u);
}

// Unlike theme_button_colors, disabled changes only the text here: the dark pressed and disabled
// row keeps the pressed fill. Pressed wins over hot for the fill, and only the light look changes
// its border with them.
TEST(ThemeDropButtons, ColoursPerLookAndState)
{
    struct Row {
        ThemeLook l;
        int dark, pressed, hot, disabled;
        ThemeColor fill, border, text;
    };
    const Row rows[] = {
        {look(1), 0, 0, 0, 0, 0xE1E1E1, 0xADADAD, 0x000000},
        {look(1), 0, 0, 1, 0, 0xFBF1E5, 0xD77800, 0x000000},
        {look(1), 0, 1, 1, 0, 0xF7E4CC, 0xD77800, 0x000000},
        {look(1), 0, 0, 0, 1, 0xE1E1E1, 0xADADAD, 0x808080},
        {look(2), 1, 0, 0, 0, 0x383838, 0x6B6B6B, 0xF0F0F0},
        {look(2), 1, 0, 1, 0, 0x4A4A4A, 0x6B6B6B, 0xF0F0F0},
        {look(2), 1, 1, 0, 1, 0x555555, 0x6B6B6B, 0x808080},
        {look(2, 0, 0, 1), 1, 0, 0, 0, 0xE1E1E1, 0xADADAD, 0x000000},  // high contrast counts as light
    };
    for (const Row &r : rows) {
        ThemeDropButtonColors c = theme_drop_button_colors(r.l, r.dark, r.pressed, r.hot, r.disabled);
        EXPECT_EQ(c.fill, r.fill);
        EXPECT_EQ(c.border, r.border);
        EXPECT_EQ(c.text, r.text);
    }
    // A gem theme tints the dark greys but keeps the enabled text.
    ThemeDropButtonColors gem = theme_drop_button_colors(look(3), 1, 0, 0, 0);
    EXPECT_NE(gem.fill, 0x383838u);
    EXPECT_EQ(gem.text, 0xF0F0F0u);
}

TEST(ThemeDropButtons, TextAndArrowCentredAsOneGroup)
{
    ThemeDropButtonLayout n = theme_drop_button_layout({10, 0, 110, 24}, 40, 0);
    EXPECT_EQ(n.text_x, 31);  // 10 + (100 - 8 - 40 - 10) / 2
    // 31 + 40 of text + a gap of 8. The arrow is 10 wide and 6 high, so it spans 79 to 89 and 9 to
    // 15 around the middle at 12.
    EXPECT_EQ(n.arrow[0].x, 79);
    EXPECT_EQ(n.arrow[0].y, 9);
    EXPECT_EQ(n.arrow[1].x, 89);
    EXPECT_EQ(n.arrow[1].y, 9);
    EXPECT_EQ(n.arrow[2].x, 84);
    EXPECT_EQ(n.arrow[2].y, 15);
    EXPECT_EQ(n.focus_inset, 3);
    ThemeDropButtonLayout large = theme_drop_button_layout({0, 4, 100, 34}, 40, 1);
    EXPECT_EQ(large.text_x, 19);  // (100 - 9 - 40 - 12) / 2
    EXPECT_EQ(large.arrow[0].x, 68);
    EXPECT_EQ(large.arrow[0].y, 16);  // middle 19, less 7 / 2
    EXPECT_EQ(large.arrow[1].x, 80);
    EXPECT_EQ(large.arrow[2].x, 74);
    EXPECT_EQ(large.arrow[2].y, 23);
    EXPECT_EQ(large.focus_inset, 4);
    // Text wider than the button: the group starts left of the button, as centring gives.
    EXPECT_EQ(theme_drop_button_layout({0, 0, 40, 20}, 60, 0).text_x, -19);
}

TEST(ThemeCombos, ColoursAndFocus)
{
    ThemeComboColors hot = theme_combo_colors(look(2), 1, 1, 1, 0);
    EXPECT_EQ(hot.fill, 0x443A36u);
    EXPECT_EQ(hot.border, 0x7E6E68u);
    // The second flag is 0 here, which gives the same fill as a disabled light button.
    EXPECT_EQ(theme_combo_colors(look(1), 0, 0, 0, 0).fill, 0xF7F6F6u);
    EXPECT_EQ(theme_combo_colors(look(1), 0, 1, 0, 1).border, 0xC06700u);
    EXPECT_EQ(theme_combo_colors(look(1), 0, 1, 0, 0).chevron, 0x5E5450u);
}

TEST(ScrollOverlays, MetricsHitTestAndDrag)
{
    ScrollOverlayInfo info = {0, 99, 10, 45};
    ScrollOverlayMetrics m = scroll_overlay_metrics_of(1, 17, 200, info, 0);
    EXPECT_EQ(m.arrow, 17);
    EXPECT_EQ(m.track, 166);
    EXPECT_EQ(m.thumb_length, 25);  // 16 raised to 1.5 thicknesses
    // Positions run from 0 to 99 - 10 + 1 = 90 and the thumb can travel 166 - 25 = 141 pixels, so
    // position 45 lies 45 x 141 / 90 = 70 into the track, after the 17 pixel arrow.
    EXPECT_EQ(m.thumb_start, 87);
    EXPECT_EQ(scroll_overlay_metrics_of(0, 200, 17, {0, 99, 10, 90}, 0).thumb_start, 158);
    EXPECT_EQ(scroll_overlay_metrics_of(1, 17, 200, info, 20).arrow, 20);
    // Two arrows of 100 would use up the whole length of 200, so the requested size is dropped for
    // the bar's thickness.
    EXPECT_EQ(scroll_overlay_metrics_of(1, 17, 200, info, 100).arrow, 17);  // not below half the length

    // Pairs of offset and expected part, taken at both ends of each part: 1 and 2 are the arrows,
    // 3 and 4 the track before and after the thumb, 5 the thumb. The thumb ends before 87 + 25 =
    // 112 and the track before 17 + 166 = 183.
    const int hits[][2] = {{0, 1}, {16, 1}, {17, 3}, {86, 3}, {87, 5}, {111, 5}, {112, 4}, {182, 4}, {183, 2}};
    for (const auto &h : hits) EXPECT_EQ(scroll_overlay_hit_part(m, h[0]), h[1]) << h[0];

    int v = -1;
    ASSERT_TRUE(scroll_overlay_drag_position(m, info, 17 + 5 + 70, 5, &v));
    // The thumb drawn for position 45 also starts 70 into the track, yet dragging there gives 44,
    // because both divisions round down.
    EXPECT_EQ(v, 44);  // 70 x 90 / 141
    scroll_overlay_drag_position(m, info, 1000, 5, &v);
    EXPECT_EQ(v, 90);
    scroll_overlay_drag_position(m, info, 0, 5, &v);
    EXPECT_EQ(v, 0);
    scroll_overlay_drag_position(m, {10, 109, 10, 55}, 17 + 141, 0, &v);
    // The full travel of 141 gives 90, and the range's minimum of 10 is added.
    EXPECT_EQ(v, 100);

    // A page covering the range: the thumb fills the track and does not drag.
    ScrollOverlayMetrics full = scroll_overlay_metrics_of(1, 17, 200, {0, 9, 10, 0}, 0);
    EXPECT_EQ(full.full, 1);
    EXPECT_EQ(full.thumb_start, 17);
    EXPECT_EQ(full.thumb_length, 166);
    v = -1;
    EXPECT_FALSE(scroll_overlay_drag_position(full, {0, 9, 10, 0}, 100, 0, &v));
    // A refused drag leaves the caller's value untouched, which is why it was set to -1
    // beforehand.
    EXPECT_EQ(v, -1);
}

}  // namespace
