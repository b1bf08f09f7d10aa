// Where the browser's windows go: the bars, the list and the letter strip in the browser's
// rectangle, the toolbar's rows with their cache, and the top button's picture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "browser_geometry.h"
#include "test_cases.h"
#include "ui/theme.h"

namespace {

bool same(const BrowserRect &r, int x, int y, int w, int h) { return r.x == x && r.y == y && r.w == w && r.h == h; }

// The inputs in these tests run left, top, right, bottom, dpi and large, then four flags: folder
// chosen, search bar, filter bar and letter strip. Right and bottom are edges, not sizes.
BrowserLayout laid_out(BrowserLayoutInput in)
{
    BrowserLayout l;
    browser_layout_compute(in, &l);
    return l;
}

TEST(BrowserLayout, WithoutAFolderOnlyTheFolderButton)
{
    BrowserLayout normal = laid_out({0, 0, 800, 600, 96, 0, 0, 1, 1, 1});
    EXPECT_TRUE(normal.folder_only);
    EXPECT_TRUE(same(normal.folder_button, 300, 287, 200, 26));
    EXPECT_TRUE(same(normal.list, 0, 0, 0, 0)) << "nothing else is placed";
    // Plain pixels, whatever the dpi.
    BrowserLayout large = laid_out({0, 64, 800, 600, 144, 1, 0, 1, 1, 1});
    // Each half is truncated on its own: 64 + 536 / 2 - 39 / 2 = 64 + 268 - 19 = 313, where (536 -
    // 39) / 2 would give 312.
    EXPECT_TRUE(same(large.folder_button, 250, 313, 300, 39));
}

TEST(BrowserLayout, BarsAndList)
{
    // Both bars at 96 dpi: m 4, labels 54, buttons 72, rows 22, gaps 6.
    BrowserLayout l = laid_out({0, 64, 800, 600, 96, 0, 1, 1, 1, 0});
    // Controls in the bar are placed relative to the bar, so the top of 64 appears in the bar and
    // the list but not here. The usable width is 800 - 2 * 4 = 792.
    EXPECT_TRUE(same(l.search_label, 4, 6, 54, 18));
    EXPECT_TRUE(same(l.search_edit, 58, 2, 792 - 54 - 72 - 6, 22));
    EXPECT_EQ(l.edit_right_margin, 22);
    // The cross ends at 698 + 16 = 714, 4 short of the edit's right edge at 718, and so lies
    // inside the 22 kept free of text.
    EXPECT_TRUE(same(l.clear_cross, 58 + 660 + 6 - 22 - 4, 5, 16, 16));
    EXPECT_TRUE(same(l.close_button, 4 + 792 - 72, 1, 72, 24));
    // The label, the button and three gaps leave 648, or 216 for each filter. The third gap
    // separates the last filter from the button: 58 + 3 * 222 = 724.
    int c = (792 - 54 - 72 - 18) / 3;
    EXPECT_TRUE(same(l.filter_label, 4, 34, 54, 18));
    EXPECT_TRUE(same(l.filters[0], 58, 30, c, 220));
    EXPECT_TRUE(same(l.filters[2], 58 + 2 * (c + 6), 30, c, 220));
    EXPECT_TRUE(same(l.reset_button, 724, 29, 72, 24));
    // The height is 2 + 22 + 6 + 22 + 6 = 58, counting 22 for a filter row and not the 220 of the
    // filter's rectangle. The list takes the rest: 600 - 122 = 478.
    EXPECT_TRUE(same(l.bar, 0, 64, 800, 58));
    EXPECT_TRUE(same(l.list, 0, 122, 800, 478));
    EXPECT_EQ(l.list_width_basis, 782);
    // The filter bar alone starts at y 2.
    l = laid_out({0, 64, 800, 600, 96, 0, 1, 0, 1, 1});
    EXPECT_TRUE(same(l.filters[0], 58, 2, c, 220));
    EXPECT_TRUE(same(l.bar, 0, 64, 800, 30));
    EXPECT_TRUE(same(l.list, 0, 94, 778, 506)) << "beside the letter strip";
    EXPECT_TRUE(same(l.strip, 778, 94, 22, 506));
    // Both hidden: a bar 0 high and the list at the top.
    l = laid_out({10, 64, 810, 600, 96, 0, 1, 0, 0, 0});
    EXPECT_TRUE(same(l.bar, 10, 64, 800, 0));
    EXPECT_TRUE(same(l.list, 10, 64, 800, 536));
}

TEST(BrowserLayout, LargeAndScaled)
{
    BrowserLayout l = laid_out({0, 0, 1000, 800, 144, 1, 1, 1, 0, 1});
    // m 5, label 63, button 85, row 26, gap 7 at 96 dpi, times 1.5.
    EXPECT_TRUE(same(l.search_label, 8, 2 + 8, 95, 32));
    // Scaled sizes round halves up: 5 * 1.5 gives 8, 63 * 1.5 gives 95, 85 * 1.5 gives 128 and 7 *
    // 1.5 gives 11. The 2 pixels above the row are not scaled.
    EXPECT_TRUE(same(l.search_edit, 8 + 95, 2, 984 - 95 - 128 - 11, 39));
    EXPECT_TRUE(same(l.bar, 0, 0, 1000, 2 + 39 + 11));
    EXPECT_TRUE(same(l.strip, 1000 - 39, 52, 39, 748));
}

TEST(BrowserLayout, TinyRectanglesKeepTheMinima)
{
    // The filter bar is 30 high and uses up the whole rectangle, so the list would be 0 high
    // without its minimum of 40.
    BrowserLayout l = laid_out({0, 0, 10, 30, 96, 0, 1, 0, 1, 0});
    EXPECT_EQ(l.bar.w, 40);
    EXPECT_EQ(l.filters[0].w, 40) << "too narrow for thirds";
    EXPECT_EQ(l.list.h, 40);
    EXPECT_EQ(l.list_width_basis, 100);
}

TEST(TopButton, AtTheListsLowerRightCorner)
{
    // The button is 34 wide and 10 from the edges, or 40 and 12 when large. The 17s are taken off
    // the right and the bottom, which keeps the button clear of those strips.
    BrowserRect b = top_button_place({0, 100, 600, 400}, 17, 0, 96, 0);
    EXPECT_TRUE(same(b, 600 - 17 - 10 - 34, 100 + 400 - 10 - 34, 34, 34));
    b = top_button_place({0, 100, 600, 400}, 17, 17, 96, 1);
    EXPECT_TRUE(same(b, 600 - 17 - 12 - 40, 100 + 400 - 12 - 40 - 17, 40, 40));
}

// The toolbar of the program: fourteen buttons and two separators.
struct Items {
    std::vector<int> widths;
    std::vector<uint8_t> separator;
};
// Separators sit at 4 and 11, so a separator has a button on both sides of it in the list.
Items toolbar_items(int button_width)
{
    Items t;
    for (int i = 0; i < TOOLBAR_ITEMS; i++) {
        bool sep = i == 4 || i == 11;
        t.widths.push_back(sep ? 14 : button_width);
        t.separator.push_back(sep);
    }
    return t;
}

TEST(ToolbarRows, NoSeparatorStartsOrEndsARow)
{
    Items t = toolbar_items(44);
    int one_row = toolbar_total_width_of(t.widths.data(), t.separator.data(), TOOLBAR_ITEMS, 4);
    // Two margins of 4, fourteen buttons of 44 with a gap of 2, and two separators of 14 without a
    // gap: 680 in all.
    EXPECT_EQ(one_row, 8 + 14 * 46 + 2 * 14);
    int last_rows = 0;
    // The widths go down, so the number of rows may not fall from one to the next.
    for (int w : {one_row + 50, one_row, one_row - 1, 500, 300, 230, 120, 60, 10}) {
        int x[TOOLBAR_ITEMS], row[TOOLBAR_ITEMS];
        int rows = toolbar_arrange_widths(t.widths.data(), t.separator.data(), TOOLBAR_ITEMS, w, 4, x, row);
        EXPECT_GE(rows, last_rows) << w;
        last_rows = rows;
        int shown_row = -1;
        for (int i = 0; i < TOOLBAR_ITEMS; i++) {
            // A hidden separator is skipped before shown_row changes; otherwise it would pass for
            // the start of its row and the button after it would escape the edge check.
            if (x[i] < 0) {
                EXPECT_TRUE(t.separator[i]) << "only separators hide, width " << w;
                continue;
            }
            bool first_of_row = row[i] != shown_row;
            shown_row = row[i];
            if (t.separator[i]) {
                EXPECT_GT(x[i], 4) << "a separator starts a row, width " << w;
                EXPECT_EQ(row[i + 1], row[i]) << "a separator ends a row, width " << w;
            }
            // The first item of a row may stick out, since a width of 10 cannot hold even one
            // button and the row must still take one.
            if (!first_of_row) {
                EXPECT_LE(x[i] + t.widths[i], w - 4) << "item " << i << ", width " << w;
            }
        }
    }
    int x[TOOLBAR_ITEMS], row[TOOLBAR_ITEMS];
    EXPECT_EQ(toolbar_arrange_widths(t.widths.data(), t.separator.data(), TOOLBAR_ITEMS, one_row, 4, x, row), 1);
    EXPECT_EQ(x[15], one_row - 4 - 46);
    // At 677 the limit is 673, and the last button would end at 630 + 44 = 674, one pixel too far.
    EXPECT_EQ(toolbar_arrange_widths(t.widths.data(), t.separator.data(), TOOLBAR_ITEMS, one_row - 3, 4, x, row), 2);
    // Four buttons a row: the first separator would start the second row, so it hides.
    EXPECT_EQ(toolbar_arrange_widths(t.widths.data(), t.separator.data(), TOOLBAR_ITEMS, 8 + 4 * 46, 4, x, row), 4);
    // The rows are items 0 to 3, 5 to 8, 9 to 12 with the second separator shown, and 13 to 15.
    EXPECT_EQ(x[4], -1);
    EXPECT_EQ(x[5], 4);
    EXPECT_EQ(toolbar_arrange_widths(t.widths.data(), t.separator.data(), TOOLBAR_ITEMS, 10, 4, x, row), 14)
        << "one button a row";
}

// Context for the row cache: calls shows whether the cache measured again, and width imitates
// buttons that grow with their labels.
struct Arranger {
    int calls = 0, width = 44;
};
int arrange_counting(void *context, int w)
{
    Arranger *a = (Arranger *)context;
    a->calls++;
    Items t = toolbar_items(a->width);
    int x[TOOLBAR_ITEMS], row[TOOLBAR_ITEMS];
    return toolbar_arrange_widths(t.widths.data(), t.separator.data(), TOOLBAR_ITEMS, w, 4, x, row);
}

TEST(ToolbarRows, TheCacheFollowsWidthAndLabels)
{
    ToolbarRowCache cache = {};
    Arranger a;
    ToolbarRowKey key = {500, 1, 0, 0, 96};
    EXPECT_EQ(toolbar_row_cache_rows(&cache, key, arrange_counting, &a), 2);
    EXPECT_EQ(toolbar_row_cache_rows(&cache, key, arrange_counting, &a), 2);
    EXPECT_EQ(a.calls, 1) << "measured once for the same key";
    // Labels on make the buttons wider: the rows are counted again.
    a.width = 70;
    key.labels = 1;
    EXPECT_EQ(toolbar_row_cache_rows(&cache, key, arrange_counting, &a), 3);
    EXPECT_EQ(a.calls, 2);
    // The changes add up, so every key differs from the one before it and misses: 2 + 4 = 6 calls.
    // Raising one field at a time shows that each takes part in the comparison.
    for (int *field : {&key.width, &key.size, &key.large, &key.dpi}) {
        (*field)++;
        toolbar_row_cache_rows(&cache, key, arrange_counting, &a);
    }
    EXPECT_EQ(a.calls, 6);
}

TEST(TopButtonPicture, HandWorkedPixels)
{
    constexpr int D = 34;
    uint32_t px[D * D];
    int32_t mode = THEME_MODE_LIGHT, style = 0, large = 0, accent = 0, icons = 0, full = 0;
    ThemeSettingsFields saved = theme_settings;
    // The settings are pointers to the locals above, so changing mode later takes effect at once.
    // They must be put back before the test returns, or they would point at dead variables.
    theme_settings = {&mode, &style, &large, &accent, &icons, &full};
    TopButtonColors light = top_button_colors(0);
    EXPECT_EQ(light.fill, 0xECECECu);
    EXPECT_EQ(light.ring, 0xB0B0B0u);
    EXPECT_EQ(light.arrow, 0x383838u);
    top_button_picture(px, D, D, light);
    EXPECT_EQ(px[0], 0u) << "the corner lies outside";
    EXPECT_EQ(px[16 * D + 16], 0xFF383838u) << "on the shaft";
    EXPECT_EQ(px[17 * D + 6], 0xFFECECECu) << "inside the ring";
    // Edge pixel (0, 17): 12 of 16 samples inside, all of them on the ring.
    EXPECT_EQ(px[17 * D + 0], (191u << 24) | 0x848484u);
    // Coverage of 12 / 16 gives an alpha of 255 * 12 / 16 = 191, and the colour is premultiplied
    // by the same share: 0xB0 * 12 / 16 = 0x84.
    EXPECT_EQ(px[17 * D + 33], (191u << 24) | 0x848484u) << "the same on the right";
    top_button_picture(px, D, D, top_button_colors(1));
    EXPECT_EQ(px[17 * D + 6], 0xFFFFFFFFu) << "hovered";

    mode = THEME_MODE_DARK;
    TopButtonColors dark = top_button_colors(0);
    EXPECT_EQ(dark.fill, 0x444444u);
    EXPECT_EQ(dark.ring, 0x707070u);
    EXPECT_EQ(top_button_colors(1).ring, 0x909090u);
    top_button_picture(px, D, D, dark);
    EXPECT_EQ(px[16 * D + 16], 0xFFF2F2F2u);
    EXPECT_EQ(px[17 * D + 6], 0xFF444444u);
    // Multiplying by 0x010101 copies one grey value into all three colour bytes: 0x70 * 12 / 16 =
    // 0x54 gives 0x545454.
    EXPECT_EQ(px[17 * D + 0], (191u << 24) | (0x70u * 12 / 16 * 0x010101u));
    theme_settings = saved;
}

TEST(TopButtonPicture, PointSegmentDistance)
{
    EXPECT_DOUBLE_EQ(point_segment_distance(0, 5, 0, 0, 0, 10), 0.0);
    EXPECT_DOUBLE_EQ(point_segment_distance(3, 5, 0, 0, 0, 10), 3.0);
    // Beyond an end the distance is taken to that end and not to the endless line: (3, 14) to (0,
    // 10) is 3, 4, 5.
    EXPECT_DOUBLE_EQ(point_segment_distance(3, 14, 0, 0, 0, 10), 5.0) << "past the end";
    EXPECT_DOUBLE_EQ(point_segment_distance(-4, -3, 0, 0, 0, 10), 5.0) << "before the start";
    // A segment of length zero has no direction to project on, so the distance is simply that to
    // the point.
    EXPECT_DOUBLE_EQ(point_segment_distance(1, 1, 2, 2, 2, 2), std::sqrt(2.0)) << "a point";
}

}  // namespace
