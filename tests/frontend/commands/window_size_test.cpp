// Window Size in the running program: the client area holds the picture at the
// chosen scale whole below the toolbar, even when a narrow window wraps the menu bar onto
// more lines; without a game the window is at least as wide as the toolbar needs.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

namespace {

using namespace program_support;

struct ClientSize {
    int w, h;  // the picture's part: the client less the toolbar and the status bar
    int menu_lines;
};

int shown_height(HWND window)
{
    RECT r = {};
    if (!window || !IsWindowVisible(window) || !GetWindowRect(window, &r)) return 0;
    return r.bottom - r.top;
}

ClientSize picture_part(HWND main)
{
    RECT c = {};
    GetClientRect(main, &c);
    int bars = shown_height(FindWindowExA(main, nullptr, "msctls_statusbar32", nullptr));
    // The toolbar is the browser's bar without a control id.
    for (HWND bar = nullptr; (bar = FindWindowExA(main, bar, "VNBrowserBar", nullptr)) != nullptr;)
        if (GetDlgCtrlID(bar) == 0) bars += shown_height(bar);
    MENUBARINFO mb = {};
    mb.cbSize = sizeof mb;
    int lines = 0;
    if (GetMenuBarInfo(main, OBJID_MENU, 0, &mb)) {
        int line = GetSystemMetrics(SM_CYMENU);
        lines = line > 0 ? (mb.rcBar.bottom - mb.rcBar.top + line / 2) / line : 0;
    }
    return {c.right, c.bottom - bars, lines};
}

ClientSize size_after(ProgramRun &run, int command)
{
    SendMessageA(run.main, WM_COMMAND, (WPARAM)command, 0);
    Sleep(300);
    return picture_part(run.main);
}

void check_scales(ProgramRun &run, bool game)
{
    ClientSize one = size_after(run, 300);
    ClientSize two = size_after(run, 301);
    ClientSize three = size_after(run, 302);
    ClientSize again = size_after(run, 300);
    ASSERT_GT(one.h, 0);
    EXPECT_NEAR(two.h, 2 * one.h, 1) << "1x height " << one.h << ", menu lines " << one.menu_lines;
    EXPECT_NEAR(three.h, 3 * one.h, 2);
    EXPECT_EQ(again.h, one.h);
    EXPECT_EQ(again.w, one.w);
    if (!game) {
        EXPECT_GE(one.w, 480) << "the toolbar's width at 96 dpi";
    } else {
        EXPECT_LT(one.w, 480) << "a game keeps the picture's width";
        EXPECT_NEAR(two.w, 2 * one.w, 1);
    }
}

TEST(WindowSize, WithoutAGameTheClientIsAtLeastTheToolbarWide)
{
    ProgramRun run;
    ASSERT_TRUE(run.start("[general]\r\nconfirm_exit=0\r\nautosave=0\r\nhide_toolbar=0\r\n"));
    check_scales(run, false);
    EXPECT_TRUE(run.close());
}

TEST(WindowSize, WithAGameThePictureSetsTheWidth)
{
    std::string rom = testdata_path("md/sega-logo.bin");
    ProgramRun run;
    run.count_frames = true;
    ASSERT_TRUE(run.start("[general]\r\nconfirm_exit=0\r\nautosave=0\r\nhide_toolbar=0\r\n", "\"" + rom + "\""));
    ASSERT_TRUE(run.game_titled());
    ASSERT_TRUE(run.run_frames(30));  // the first frames set the picture's size
    check_scales(run, true);
    EXPECT_TRUE(run.close());
}

}  // namespace
