// Scroll areas: the decisions of the scrolling subclass.
#include <gtest/gtest.h>

#include "frontend/ui/scroll_area.h"

namespace {

TEST(ScrollArea, ABarNeedsMoreThanThreePixelsOfOverhang)
{
    EXPECT_FALSE(scroll_area_bar_needed(400 + 3, 400));
    EXPECT_TRUE(scroll_area_bar_needed(400 + 4, 400));
    EXPECT_FALSE(scroll_area_bar_needed(10, 400));
    // The content size is the furthest edge plus 8, or the second argument if that is larger: 404
    // + 8 = 412, while 100 + 8 loses to 600.
    EXPECT_EQ(scroll_area_content_size(404, 0), 412);
    EXPECT_EQ(scroll_area_content_size(100, 600), 600);
}

TEST(ScrollArea, FitsIntoTheWorkArea)
{
    int w = 0, h = 0;
    // The result tells whether anything was cut. The sizes are written in either case, and each
    // direction is limited on its own.
    EXPECT_FALSE(scroll_area_fit_size(800, 600, 1920, 1040, &w, &h));
    EXPECT_EQ(w, 800);
    EXPECT_TRUE(scroll_area_fit_size(2500, 600, 1920, 1040, &w, &h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 600);
    EXPECT_TRUE(scroll_area_fit_size(800, 1100, 1920, 1040, &w, &h));
    EXPECT_EQ(h, 1040);
}

TEST(ScrollArea, PositionsClampToTheRangeLessThePage)
{
    // Bar 0..999 with a page of 300: positions 0..700.
    EXPECT_EQ(scroll_area_clamp(5000, 999, 300), 700);
    EXPECT_EQ(scroll_area_clamp(-20, 999, 300), 0);
    EXPECT_EQ(scroll_area_clamp(123, 999, 300), 123);
    // 99 - 300 + 1 is negative, so the upper limit itself has to be held at 0.
    EXPECT_EQ(scroll_area_clamp(50, 99, 300), 0);  // a page larger than the range
}

TEST(ScrollArea, ScrollBarRequests)
{
    // Codes 0 to 7 are the Win32 SB_ values. A line is 20 and a page is 300 - 20 = 280. Results
    // are not clamped: page up from 100 gives -180 and the bottom gives 999, not 700. For the
    // thumb codes only the low 16 bits of 0x1BEEF come back.
    struct Case {
        int code, expected;
    } cases[] = {
        {0, 80}, {1, 120}, {2, 100 - 280}, {3, 100 + 280}, {4, 0xBEEF}, {5, 0xBEEF}, {6, 0}, {7, 999},
    };
    for (const Case &c : cases) {
        // No case expects this value, so a request that forgets to write its result fails.
        int position = -12345;
        EXPECT_TRUE(scroll_area_request(c.code, 100, 300, 999, 0x1BEEF, &position)) << "code " << c.code;
        EXPECT_EQ(position, c.expected) << "code " << c.code;
    }
    int position = 77;
    EXPECT_FALSE(scroll_area_request(8, 100, 300, 999, 0, &position));  // SB_ENDSCROLL
    EXPECT_EQ(position, 77);
}

TEST(ScrollArea, AFocusedChildScrollsIntoViewWithAMargin)
{
    // Client 300 high scrolled by 40: a child below, one above, one in view, one too tall.
    EXPECT_EQ(scroll_area_focus_position(40, 320, 350, 300), 40 + 350 - 300 + 8);
    EXPECT_EQ(scroll_area_focus_position(40, -30, -5, 300), 40 - 30 - 8);
    EXPECT_EQ(scroll_area_focus_position(40, 10, 290, 300), 40);
    // The child is 320 high in a client of 300 and cannot be shown whole, so the position is left
    // alone.
    EXPECT_EQ(scroll_area_focus_position(40, 200, 520, 300), 40);
}

}  // namespace
