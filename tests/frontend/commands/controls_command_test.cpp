// The Controls window in the running program: command 500 opens it on Player 1's tab,
// 2680 on the Extras tab, where a click on Player 1's tab shows Player 1's page.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

namespace {

using namespace program_support;

HWND controls_window(ProgramRun &run)
{
    HWND found = nullptr;
    wait_for(
        [&] {
            found = find_window_of(run.pi.dwProcessId, "#32770", "Controls");
            return found && IsWindowVisible(found);
        },
        15000);
    return found;
}

LONG_PTR shown_tab(HWND dialog) { return GetWindowLongPtrA(GetDlgItem(dialog, 1099), GWLP_USERDATA); }

bool closed(ProgramRun &run, HWND dialog)
{
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return wait_for([&] { return !IsWindow(dialog); }, 10000) && run.main;
}

TEST(ControlsCommand, Command500OpensPlayer1And2680OpensExtras)
{
    ProgramRun run;
    ASSERT_TRUE(run.start("[general]\r\nconfirm_exit=0\r\nautosave=0\r\n"));
    PostMessageA(run.main, WM_COMMAND, 500, 0);
    HWND d = controls_window(run);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shown_tab(d), 0);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1071)));
    ASSERT_TRUE(closed(run, d));

    PostMessageA(run.main, WM_COMMAND, 2680, 0);
    d = controls_window(run);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shown_tab(d), 2);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1611)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1071)));
    // Player 1's tab, chosen as the strip reports it.
    HWND strip = GetDlgItem(d, 1099);
    SetWindowLongPtrA(strip, GWLP_USERDATA, 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(1099, 0x1000), (LPARAM)strip);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1071)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 1611)));
    ASSERT_TRUE(closed(run, d));
    EXPECT_TRUE(run.close());
}

}  // namespace
