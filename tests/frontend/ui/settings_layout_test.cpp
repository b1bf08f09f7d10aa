// The layout of the Settings pages.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/ui/settings_layout.h"

namespace {

int no_width(const char *, void *) { return 0; }
int wide(const char *, void *) { return 2000; }
int eight_per_byte(const char *text, void *) { return 8 * (int)std::strlen(text); }

// Chosen widths give columns of (651 - 2 * 12 - 16) / 2 = 305 and (851 - 2 * 14 - 19) / 2 = 402
// pixels. The numbers 305 and 402 in the tests below depend on them.
const int normal_width = 651, large_width = 851;

TEST(SettingsLayout, EveryTabHasTwoColumnsAndItsFrames)
{
    // Expected number of group frames for each tab, in tab order. Adding or removing a group in
    // the settings table means changing this list.
    const int groups[] = {4, 7, 6, 3, 6, 3};
    for (int large = 0; large < 2; large++) {
        for (int t = 0; t < SETTINGS_TAB_COUNT; t++) {
            SCOPED_TRACE(testing::Message() << "tab " << t << " large " << large);
            SettingsPageLayout l;
            settings_layout_page(settings_tabs[t], large ? large_width : normal_width, large, 96, eight_per_byte,
                                 nullptr, &l);
            EXPECT_EQ(l.columns, 2);
            EXPECT_EQ(l.frame_count, groups[t]);
            // Only the second tab, Video, has a shader area.
            EXPECT_EQ(l.has_shader_area, t == 1);
            int line_rows = 0;
            for (int i = 0; i < settings_tabs[t].count; i++)
                line_rows += settings_entry_takes_line(&settings_tabs[t].entries[i]);
            // Group titles, group ends and column breaks get no row of their own, so rows are
            // counted with the same function that marks entries as taking a line.
            EXPECT_EQ(l.row_count, line_rows);
            for (int i = 0; i < l.row_count; i++) {
                const SettingsRowPlace &p = l.rows[i];
                // A control may not stick out of its column on either side, whatever the label
                // width.
                EXPECT_GE(p.control.left, p.x);
                EXPECT_LE(p.control.right, p.x + p.inner_width);
                EXPECT_LT(p.y + 2, l.content_height);
            }
        }
    }
}

// Works the frame rectangles out by hand for both interface sizes. A line row is 30 pixels (35
// when large), and a finished group adds 22 + 12 = 34 (26 + 14 = 40). A frame starts 6 (7) pixels
// below its group's top and ends 2 pixels short of the group's closing space. For View in the
// normal size that gives 12 + 6 = 18 for the top and 12 + 270 + 22 - 2 = 302 for the bottom.
TEST(SettingsLayout, GeneralFramesNormalAndLarge)
{
    struct Case {
        int large, width;
        SettingsRect view, folders;
        int content;
    } cases[] = {
        // View: 9 line rows from the top; Folders: the right column's second group.
        {0,
         651,
         {12, 18, 12 + 305, 12 + 9 * 30 + 22 - 2},
         {12 + 305 + 16, 12 + 6 * 30 + 34 + 6, 12 + 2 * 305 + 16, 12 + 8 * 30 + 34 + 22 - 2},
         12 + 18 * 30 + 68 + 12},
        {1,
         851,
         {14, 21, 14 + 402, 14 + 9 * 35 + 26 - 2},
         {14 + 402 + 19, 14 + 6 * 35 + 40 + 7, 14 + 2 * 402 + 19, 14 + 8 * 35 + 40 + 26 - 2},
         14 + 18 * 35 + 80 + 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.large);
        SettingsPageLayout l;
        settings_layout_page(settings_tabs[0], c.width, c.large, 96, no_width, nullptr, &l);
        // The test stops here if the count differs, since the indexes 0 and 3 below would then
        // name other frames.
        ASSERT_EQ(l.frame_count, 4);
        const SettingsRect &v = l.frames[0].rect, &f = l.frames[3].rect;
        EXPECT_STREQ(l.frames[0].title, "View");
        EXPECT_STREQ(l.frames[3].title, "Folders");
        EXPECT_EQ(v.left, c.view.left);
        EXPECT_EQ(v.top, c.view.top);
        EXPECT_EQ(v.right, c.view.right);
        EXPECT_EQ(v.bottom, c.view.bottom);
        EXPECT_EQ(f.left, c.folders.left);
        EXPECT_EQ(f.top, c.folders.top);
        EXPECT_EQ(f.right, c.folders.right);
        EXPECT_EQ(f.bottom, c.folders.bottom);
        EXPECT_EQ(l.content_height, c.content);  // the left column: 18 rows and two groups
    }
}

// The label column follows the widest label but is held between two and three fifths of the inner
// width, 305 - 24 = 281. That allows 112 to 168 pixels. The measured label needs 8 * 18 + 14 =
// 158, which lies between them and is used as it is.
TEST(SettingsLayout, LabelColumnBetweenTwoAndThreeFifths)
{
    struct Case {
        SettingsTextWidth width;
        int column;
    } cases[] = {
        {no_width, 2 * (305 - 24) / 5},
        {wide, 3 * (305 - 24) / 5},
        {eight_per_byte, 8 * 18 + 14},  // "Toolbar Icon Size:", the widest label of General
    };
    for (const Case &c : cases) {
        SettingsPageLayout l;
        settings_layout_page(settings_tabs[0], normal_width, 0, 96, c.width, nullptr, &l);
        EXPECT_EQ(l.label_column, c.column);
        const SettingsRowPlace &language = l.rows[0];
        // The label ends 6 pixels before the control starts, so the two never touch.
        EXPECT_EQ(language.label.right - language.label.left, c.column - 6);
        EXPECT_EQ(language.control.left, language.x + c.column);
    }
}

TEST(SettingsLayout, ShaderAreaBelowTheFirstColumn)
{
    SettingsPageLayout l;
    settings_layout_page(settings_tabs[1], normal_width, 0, 96, no_width, nullptr, &l);
    // Sixteen rows and three finished groups: 12 + 480 + 102 = 594. The area then runs from 598 to
    // 708.
    int first_column_end = 12 + 16 * 30 + 3 * (22 + 12);
    EXPECT_EQ(l.shader_area.top, first_column_end + 4);
    EXPECT_EQ(l.shader_area.bottom, first_column_end + 4 + 110);
    EXPECT_EQ(l.shader_area.left, 12);
    EXPECT_EQ(l.shader_area.right, 12 + 305);
    // Here the shader area, not the right column, sets the page height: 708 + 12 = 720.
    EXPECT_EQ(l.content_height, l.shader_area.bottom + 12);
}

// Without column breaks the number of rows decides: up to 8 stay in one column, and 9 are split
// with the odd one on the left, 5 and 4. Rows in the second column start again from the top, so
// the height follows the longer column: 12 + 5 * 30 + 12 = 174.
TEST(SettingsLayout, ColumnsByCountWithoutBreaks)
{
    const SettingsEntry check = {SETTINGS_CHECK, 0, "Box", 1, 0, nullptr, "tip"};
    SettingsEntry rows[9];
    for (SettingsEntry &r : rows) r = check;
    struct Case {
        int count, columns, first_in_second;
    } cases[] = {{8, 1, -1}, {9, 2, 5}, {1, 1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        SettingsTab tab = {"T", rows, c.count, 0};
        SettingsPageLayout l;
        settings_layout_page(tab, 400, 0, 96, no_width, nullptr, &l);
        EXPECT_EQ(l.columns, c.columns);
        for (int i = 0; i < l.row_count; i++) {
            bool second = c.first_in_second >= 0 && i >= c.first_in_second;
            EXPECT_EQ(l.rows[i].x, second ? 12 + (400 - 24 - 16) / 2 + 16 : 12) << i;
            EXPECT_EQ(l.rows[i].y, 12 + 30 * (second ? i - c.first_in_second : i)) << i;
        }
        EXPECT_EQ(l.content_height, 12 + 30 * (c.columns == 1 ? c.count : (c.count + 1) / 2) + 12);
    }
}

TEST(SettingsLayout, LongLabelsWidenTheWindow)
{
    // "Preferred Region Order:" (23 bytes) needs more than the longest check box label,
    // "Enhanced Per-Tile Vertical Scroll" (33 bytes).
    EXPECT_EQ(settings_widest_row_need(eight_per_byte, nullptr, 0, 96), (8 * 23 + 14) * 5 / 3);
    EXPECT_GT((8 * 23 + 14) * 5 / 3, 8 * 33 + 44);
    // The window need is two columns with their margins and the gap, plus 6 percent. In the normal
    // size (352 * 2 + 16) * 106 / 100 = 763. The division is in whole numbers and rounds down.
    struct Case {
        int widest, large, screen, need;
    } cases[] = {
        {292, 0, 1920, ((292 + 60) * 2 + 16) * 106 / 100},
        {292, 1, 1920, ((292 + 70) * 2 + 19) * 106 / 100},
        {2000, 0, 1920, 1920 * 92 / 100},  // never past 92 % of the screen
    };
    for (const Case &c : cases) EXPECT_EQ(settings_window_width_need(c.widest, c.large, 96, c.screen), c.need);
    // Long translated labels: drop-downs keep room for their lists.
    EXPECT_EQ(settings_widest_row_need(wide, nullptr, 0, 96), (2000 + 14) * 5 / 3);
}

TEST(SettingsLayout, SizesFollowTheDpi)
{
    EXPECT_EQ(settings_px(12, 14, 0, 96), 12);
    EXPECT_EQ(settings_px(12, 14, 1, 96), 14);
    EXPECT_EQ(settings_px(12, 14, 0, 144), 18);
    EXPECT_EQ(settings_px(30, 35, 1, 120), 44);  // 43.75 rounds up
    // A DPI of 0 counts as 96.
    EXPECT_EQ(settings_px(12, 14, 0, 0), 12);
}

}  // namespace
