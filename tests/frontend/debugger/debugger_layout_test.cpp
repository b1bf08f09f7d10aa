// The Debugger window's layout with and without the CPU Debugger pane.
#include <gtest/gtest.h>

#include "debugger/debugger_layout.h"
#include "debugger/debugger_shared.h"

namespace {

// Checks the rectangles of debugger_layout_compute, which stacks a bar, the CPU pane, a splitter,
// the tabs and the lower pane, and then the mapping from View menu numbers to panes. The lengths
// depend on a font unit that is global, so the fixture sets it to 13 before and after each test.
class DebuggerLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { debugger_set_font_unit(13); }
    void TearDown() override { debugger_set_font_unit(13); }
};

TEST_F(DebuggerLayoutTest, FirstSplitAndItsLimits)
{
    // A split of 0 asks for the default. From the top come the bar of 30, the CPU pane of 313, a
    // splitter of 6 and tabs of 28, which puts the lower pane at 377.
    DebuggerLayout l = debugger_layout_compute(1000, 600, true, 0, 28);
    EXPECT_EQ(313, l.split_height);  // (600 - 30) * 55 / 100
    EXPECT_EQ(30, l.cpu_pane.y);
    EXPECT_EQ(313, l.cpu_pane.h);
    EXPECT_EQ(343, l.splitter.y);
    EXPECT_EQ(349, l.tabs.y);
    EXPECT_EQ(377, l.pane.y);
    EXPECT_EQ(600 - 377, l.pane.h);
    // Dragged to the very bottom: 180 stay under the pane, splitter included.
    l = debugger_layout_compute(1000, 600, true, debugger_split_for_pointer(599), 28);
    EXPECT_EQ(600 - 30 - 180, l.split_height);
    // Dragged to the top, even above the pane: it keeps 180.
    for (int y : {0, 100, 213}) {
        l = debugger_layout_compute(1000, 600, true, debugger_split_for_pointer(y), 28);
        EXPECT_EQ(180, l.split_height) << y;
    }
    // A window too small for both: the CPU pane's 180 win.
    l = debugger_layout_compute(1000, 200, true, 0, 28);
    EXPECT_EQ(180, l.split_height);
    // Bar, CPU pane, splitter and tabs need 30 + 180 + 6 + 28 = 244 of the 200 there are, and the
    // height stops at 1 instead of going negative.
    EXPECT_EQ(1, l.pane.h);
}

TEST_F(DebuggerLayoutTest, WithoutACpuPaneTheTabsSitUnderTheBar)
{
    // The split of 313 passed in has no effect without a CPU pane.
    DebuggerLayout l = debugger_layout_compute(800, 600, false, 313, 28);
    EXPECT_EQ(0, l.split_height);
    EXPECT_EQ(0, l.cpu_pane.h);
    EXPECT_EQ(30, l.tabs.y);
    EXPECT_EQ(58, l.pane.y);
    EXPECT_EQ(542, l.pane.h);
    EXPECT_EQ(800, l.pane.w);
}

TEST_F(DebuggerLayoutTest, LengthsFollowTheFontUnit)
{
    debugger_set_font_unit(26);
    DebuggerLayout l = debugger_layout_compute(1000, 1200, false, 0, 40);
    EXPECT_EQ(60, l.tabs.y);
    l = debugger_layout_compute(1000, 1200, true, 0, 40);
    EXPECT_EQ((1200 - 60) * 55 / 100, l.split_height);
    EXPECT_EQ(60 + l.split_height + 12, l.tabs.y);
}

TEST_F(DebuggerLayoutTest, ViewMenuItemsNameAPaneAndPage)
{
    // From 200 on the hundreds choose the pane and the rest is the page: 207 is VDP page 7, 499 is
    // CPU view page 99. A refused item gives page -1, written over the 0 it starts with.
    struct Row {
        int item;
        bool taken;
        int pane, page;
    };
    const Row rows[] = {{101, true, PANE_MEMORY, -1},
                        {102, true, PANE_RAM_SEARCH, -1},
                        {103, true, PANE_RAM_WATCH, -1},
                        {200, true, PANE_VDP, 0},
                        {207, true, PANE_VDP, 7},
                        {300, true, PANE_SOUND, 0},
                        {499, true, PANE_CPU_VIEW, 99},
                        {500, false, 0, -1},
                        {104, false, 0, -1},
                        {0, false, 0, -1}};
    for (const Row &r : rows) {
        int pane = 0, page = 0;
        EXPECT_EQ(r.taken, debugger_view_choice(r.item, &pane, &page)) << r.item;
        EXPECT_EQ(r.pane, pane) << r.item;
        EXPECT_EQ(r.page, page) << r.item;
    }
    EXPECT_EQ(305, debugger_view_page_item(1, 5));
}

}  // namespace
