// Toolbar buttons: sizes, colours, highlights and the corner coverage.
#include <gtest/gtest.h>

#include "frontend/ui/toolbar.h"
#include "theme_looks.h"

namespace {

TEST(Toolbar, IconSizes)
{
    // Settings 0 to 2 give 20, 26 and 32 px at 96 dpi; other values fall back to 0. Large mode
    // adds a fifth, rounded: 26 becomes 31.2 and so 31.
    struct Case {
        int setting, large, dpi, size;
    } cases[] = {
        {0, 0, 96, 20}, {1, 0, 96, 26}, {2, 0, 96, 32}, {3, 0, 96, 20},  {-1, 0, 96, 20}, {0, 1, 96, 24},
        {1, 1, 96, 31}, {2, 1, 96, 38}, {7, 1, 96, 24}, {2, 0, 144, 48}, {1, 1, 120, 39},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toolbar_icon_size_px(c.setting, c.large, c.dpi), c.size)
            << c.setting << " " << c.large << " " << c.dpi;
}

TEST(Toolbar, LabelRowAndToolbarHeights)
{
    // With the first argument 0 the label row takes no height, whatever the font.
    EXPECT_EQ(toolbar_label_height_px(0, 0, 96, 13), 0);
    EXPECT_EQ(toolbar_label_height_px(1, 0, 96, 12), 15);
    EXPECT_EQ(toolbar_label_height_px(1, 0, 96, 13), 16);  // tmHeight + 2 reaches 15
    EXPECT_EQ(toolbar_label_height_px(1, 1, 96, 15), 18);
    EXPECT_EQ(toolbar_label_height_px(1, 1, 96, 16), 19);
    EXPECT_EQ(toolbar_row_height_px(20, 0, 0, 96), 32);
    // The icon and label heights add up with a margin of 14 in large mode: 24 + 18 + 14. The row
    // above has 12 around its icon.
    EXPECT_EQ(toolbar_row_height_px(24, 18, 1, 96), 56);
    EXPECT_EQ(toolbar_height_for_rows_px(1, 32, 0, 96), 40);
    // Zero rows count as one, so the toolbar never collapses.
    EXPECT_EQ(toolbar_height_for_rows_px(0, 32, 0, 96), 40);
    EXPECT_EQ(toolbar_height_for_rows_px(3, 32, 0, 96), 3 * 32 + 2 * 2 + 8);
    // The single gap between two rows scales with the dpi, from 2 px at 96 to 4 at 192.
    EXPECT_EQ(toolbar_height_for_rows_px(2, 56, 1, 192), 2 * 56 + 4 + 18);
}

TEST(Toolbar, AWideLabelWidensItsButton)
{
    EXPECT_EQ(toolbar_button_width_px(20, -1, 0, 96), 36);
    EXPECT_EQ(toolbar_button_width_px(20, 10, 0, 96), 36);  // narrower than the icon
    // The width is the greater of icon plus 16 and label plus 14: 84 against 36 here. Large mode
    // uses 19 and 16 instead.
    EXPECT_EQ(toolbar_button_width_px(20, 70, 0, 96), 70 + 14);
    EXPECT_EQ(toolbar_button_width_px(24, 70, 1, 96), 70 + 16);
    EXPECT_EQ(toolbar_button_width_px(24, -1, 1, 96), 24 + 19);
}

TEST(Toolbar, CornerCoverageCountsSixteenSamples)
{
    // Radius 4 in a 20 x 12 rectangle.
    EXPECT_EQ(toolbar_highlight_coverage(0, 0, 20, 12, 4), 0);     // the corner pixel lies outside the circle
    // Even the farthest of the sixteen samples, at (3.125, 3.125), is only about 1.24 from the
    // centre (4, 4), so the pixel is fully covered.
    EXPECT_EQ(toolbar_highlight_coverage(3, 3, 20, 12, 4), 255);   // next to the centre
    EXPECT_EQ(toolbar_highlight_coverage(10, 0, 20, 12, 4), 255);  // the straight top
    EXPECT_EQ(toolbar_highlight_coverage(0, 6, 20, 12, 4), 255);   // the straight left side
    // Pixel (1, 0) from the centre (4, 4): only the samples (1.875, 0.875), (1.875, 0.625) and
    // (1.625, 0.875) lie within 4.
    EXPECT_EQ(toolbar_highlight_coverage(1, 0, 20, 12, 4), 3 * 255 / 16);
    // The corners mirror each other.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            // Only the top left corner is compared with the others; 19 and 11 are the last column
            // and row of the 20 x 12 rectangle.
            int c = toolbar_highlight_coverage(x, y, 20, 12, 4);
            EXPECT_EQ(toolbar_highlight_coverage(19 - x, y, 20, 12, 4), c);
            EXPECT_EQ(toolbar_highlight_coverage(x, 11 - y, 20, 12, 4), c);
            EXPECT_EQ(toolbar_highlight_coverage(19 - x, 11 - y, 20, 12, 4), c);
        }
    // Radius 0 means square corners, so the corner pixel is full.
    EXPECT_EQ(toolbar_highlight_coverage(0, 0, 20, 12, 0), 255);
    EXPECT_EQ(toolbar_highlight_radius(40, 30, 0, 96), 4);
    EXPECT_EQ(toolbar_highlight_radius(40, 30, 1, 144), 8);
    // The radius may not pass half the shorter side, or opposite corners would overlap: 6 gives 3,
    // and 5 gives 2 by whole division.
    EXPECT_EQ(toolbar_highlight_radius(6, 30, 0, 96), 3);
    EXPECT_EQ(toolbar_highlight_radius(40, 5, 0, 96), 2);
}

TEST(Toolbar, ColoursAndHighlights)
{
    EXPECT_EQ(toolbar_icon_color_of(0, 1), 0x3DB8F5u);
    EXPECT_EQ(toolbar_icon_color_of(0, 0), 0x0078B9u);
    EXPECT_EQ(toolbar_icon_color_of(15, 1), toolbar_icon_color_of(1, 1));
    // An index past the end takes the colour of 16 and must not read beyond the table.
    EXPECT_EQ(toolbar_icon_color_of(99, 0), toolbar_icon_color_of(16, 0));
    ThemeLook light_modern = look(THEME_MODE_LIGHT, 1), dark_classic = look(THEME_MODE_DARK, 0);
    ThemeLook ruby_modern = look(THEME_MODE_SAPPHIRE + 1, 1);
    EXPECT_EQ(toolbar_highlight_of(light_modern, {1, 1, 1}, 7), 0xE6D6CDu);  // pressed wins
    EXPECT_EQ(toolbar_highlight_of(light_modern, {0, 1, 1}, 7), 0xF1E6E0u);  // then hot
    EXPECT_EQ(toolbar_highlight_of(light_modern, {0, 0, 1}, 7), 0xF2E0D6u);
    // With no flag set the last argument comes back unchanged; 7 is just a value that no highlight
    // uses.
    EXPECT_EQ(toolbar_highlight_of(light_modern, {0, 0, 0}, 7), 7u);
    EXPECT_EQ(toolbar_highlight_of(dark_classic, {0, 1, 0}, 7), 0x444444u);
    // Gem themes tint the dark highlight instead of keeping one of their own, so the expected
    // value is computed with the same look.
    EXPECT_EQ(toolbar_highlight_of(ruby_modern, {0, 0, 1}, 7), theme_look_tint(ruby_modern, 0x4E3A32));
}

}  // namespace
