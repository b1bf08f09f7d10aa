/*
 * Checks how dialog controls are widened, moved and cut to fit their text, using hand-made child
 * records instead of real windows. Each layout test builds an array with child(), lets
 * refit_children change the rectangles in place and report the furthest right and bottom edges,
 * and two of them pass those edges to refit_dialog_size. That order matters, because the dialog
 * size is worked out from the moved children. The last tests cover telling message boxes apart and
 * the percentage by which text outgrows its controls.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/ui/refit.h"
#include "frontend/base/translation.h"
#include "ui_test_host.h"

namespace {

constexpr uint32_t checkbox = 3, pushbutton = 0, groupbox = 7, ss_left = 0;

// Makes a measurable standard control with a 16-pixel font. A text_width of 0 also clears
// has_text, so a test for wrapped text must set has_text, one_line and wrapped_height itself.
RefitChild child(const char *cls, uint32_t style, int id, RefitRect r, int text_width)
{
    RefitChild c = {};
    std::snprintf(c.class_name, sizeof c.class_name, "%s", cls);
    c.style = style;
    c.id = id;
    c.rect = r;
    c.standard = 1;
    c.measurable = 1;
    c.has_text = text_width > 0;
    c.one_line = 1;
    c.text_width = text_width;
    c.font_height = 16;
    return c;
}

TEST(Refit, LongCheckBoxPushesItsRowAndGrowsTheGroupAndDialog)
{
    // A group box holding a row: check box, static, push button; an OK button below.
    std::vector<RefitChild> ch = {
        child("Button", groupbox, 100, {7, 7, 293, 60}, 40),
        child("Button", checkbox, 101, {14, 20, 100, 34}, 160),  // needs 160 + 26
        child("Static", ss_left, 102, {110, 22, 180, 34}, 40),
        child("Button", pushbutton, 103, {190, 18, 280, 36}, 40),
        child("Button", pushbutton, 1, {200, 70, 280, 90}, 20),
    };
    int rightmost = 0;
    int lowest = refit_children(ch.data(), (int)ch.size(), 300, 96, 1, &rightmost);
    EXPECT_EQ(ch[1].rect.right - ch[1].rect.left, 186);
    EXPECT_GT(ch[2].rect.left, ch[1].rect.right);
    // The check box grows from 86 to 186 pixels, and both controls to its right must shift by one
    // and the same amount, so the gaps in the row survive.
    EXPECT_EQ(ch[2].rect.left - 110, ch[3].rect.left - 190);
    EXPECT_EQ(ch[0].rect.right - 293, ch[3].rect.left - 190);
    EXPECT_EQ(ch[4].rect.left, 200);  // not on the row
    EXPECT_EQ(rightmost, ch[0].rect.right);
    EXPECT_EQ(lowest, 90);
    int w = 0, h = 0;
    // The height stays 100 because the lowest edge plus the margin, 90 + 8 = 98, still fits.
    refit_dialog_size(ch.data(), (int)ch.size(), 300, 100, rightmost, lowest, &w, &h);
    EXPECT_EQ(w, rightmost + 8);
    EXPECT_EQ(h, 100);
}

TEST(Refit, GrownMultiLineStaticMovesWhatLiesBelow)
{
    RefitChild text = child("Static", ss_left, 10, {10, 10, 200, 40}, 0);
    text.has_text = 1;
    text.one_line = 0;
    text.wrapped_height = 60;  // needs 60 + 16 / 2 + 2 = 70
    std::vector<RefitChild> ch = {
        child("Button", groupbox, 11, {5, 0, 210, 50}, 30), text, child("Button", checkbox, 12, {10, 45, 150, 60}, 30),
        child("Button", pushbutton, 1, {300, 45, 380, 60}, 20),  // beside, not below
    };
    int rightmost;
    int lowest = refit_children(ch.data(), (int)ch.size(), 400, 96, 1, &rightmost);
    // The static grows from 30 to 70 pixels. The extra 40 moves its bottom from 40 to 80, the
    // group's from 50 to 90 and the check box's top from 45 to 85.
    EXPECT_EQ(ch[1].rect.bottom, 80);
    EXPECT_EQ(ch[0].rect.bottom, 90);
    EXPECT_EQ(ch[2].rect.top, 85);
    EXPECT_EQ(ch[3].rect.top, 45);
    EXPECT_EQ(lowest, 100);
    int w, h;
    // Height becomes 100 + 8 = 108, which is 38 more than the 70 passed in. This call also moves
    // children, so the button is checked again after it.
    refit_dialog_size(ch.data(), (int)ch.size(), 400, 70, rightmost, lowest, &w, &h);
    EXPECT_EQ(h, 108);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(ch[3].rect.top, 45 + 38);  // a bottom button follows the new bottom
}

TEST(Refit, OutsideDialogsASingleLineStaticGetsTheEllipsis)
{
    std::vector<RefitChild> ch = {
        child("Static", ss_left, 10, {10, 10, 100, 24}, 200),
        child("Static", ss_left, 11, {120, 10, 200, 24}, 20),
    };
    int rightmost;
    refit_children(ch.data(), (int)ch.size(), 300, 96, 0, &rightmost);
    EXPECT_EQ(ch[0].add_end_ellipsis, 1);
    EXPECT_EQ(ch[0].rect.right, 116);  // up to its neighbour less 4
    EXPECT_EQ(ch[1].rect.left, 120);
    EXPECT_EQ(ch[1].add_end_ellipsis, 0);
}

TEST(Refit, MessageBoxLikeDialogs)
{
    const int box[] = {1, 2, 0xFFFF, 20};
    const int wine_box[] = {0x440, 1, 0xFFFF};
    const int tool[] = {1, 2, 1001};
    EXPECT_EQ(is_message_box_like(box, 4), 1);
    EXPECT_EQ(is_message_box_like(wine_box, 3), 1);
    EXPECT_EQ(is_message_box_like(tool, 3), 0);
    EXPECT_EQ(is_message_box_like(box, 0), 0);
    const int seven[] = {1, 2, 3, 4, 5, 6, 7};
    // Small ids alone are not enough: the ids 1 to 7 together are refused.
    EXPECT_EQ(is_message_box_like(seven, 7), 0);
}

TEST(Refit, TextWidthPercent)
{
    std::vector<RefitChild> ch = {
        child("Button", checkbox, 1, {0, 0, 100, 14}, 126),  // (126 + 24) / 100
        child("Static", ss_left, 2, {0, 20, 100, 34}, 50),
    };
    EXPECT_EQ(refit_text_width_percent(ch.data(), 2, 96), 100);  // no catalogue
    // The fake file must be in place before load_language can find it. Until a catalogue is loaded
    // the result stays at 100, however wide the text.
    fake_languages({{"it.po", "msgid \"a\"\nmsgstr \"b\"\n"}});
    ASSERT_EQ(load_language("it"), 1);
    EXPECT_EQ(refit_text_width_percent(ch.data(), 2, 96), 150);
    ch[0].text_width = 400;
    // (400 + 24) / 100 would give 424 percent; the result is capped at 180.
    EXPECT_EQ(refit_text_width_percent(ch.data(), 2, 96), 180);
    ch[0].text_width = 10;
    // Both texts now fit their controls, and the result does not drop below 100.
    EXPECT_EQ(refit_text_width_percent(ch.data(), 2, 96), 100);
    // The catalogue is shared by the whole program, so it is dropped here to keep later tests in
    // English.
    tr_catalogue_drop();
}

}  // namespace
