// The Controls window in the running program: command 500 opens it on Player 1's tab,
// 2680 on the Extras tab, where a click on Player 1's tab shows Player 1's page. A key
// sent with SendInput during a capture is bound, and OK saves it: the settings file holds
// it, the status bar says so and the running game's pad follows the new key. The game
// shows pad 1 as its backdrop colour (A adds green to a dark grey).
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e_window.h"
#include "program_support.h"
#include "win32_program.h"

namespace {

using namespace program_support;

HWND controls_window(ProgramRun &run)
{
    HWND found = nullptr;
    wait_for([&] {
        found = find_window_of(run.pi.dwProcessId, "#32770", "Controls");
        return found && IsWindowVisible(found);
    });
    return found;
}

LONG_PTR shown_tab(HWND dialog) { return GetWindowLongPtrA(GetDlgItem(dialog, 1099), GWLP_USERDATA); }

bool closed(ProgramRun &run, HWND dialog)
{
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return wait_for([&] { return !IsWindow(dialog); }) && run.main;
}

std::string text(HWND window)
{
    char t[256] = "";
    GetWindowTextA(window, t, sizeof t);
    return t;
}

// The text a window of the program gives when asked (a status bar's first part).
std::string sent_text(HWND window)
{
    char t[256] = "";
    SendMessageA(window, WM_GETTEXT, sizeof t, (LPARAM)t);
    return t;
}

// The [player1] section of the program's settings file.
std::string player1_section(const std::string &dir)
{
    std::ifstream f(dir + "\\vantrel.ini", std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    std::string text = all.str();
    size_t at = text.find("[player1]");
    if (at == std::string::npos) return "";
    size_t end = text.find("\n[", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// The backdrop at the middle of the picture: a dark grey, to which A held adds green.
COLORREF backdrop(HWND main)
{
    RECT a = e2e_picture_area(main);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, (a.left + a.right) / 2, (a.top + a.bottom) / 2);
    ReleaseDC(nullptr, screen);
    return c;
}
bool grey_part(int v) { return v >= 16 && v < 96; }
bool pad_idle(HWND main)
{
    COLORREF c = backdrop(main);
    return grey_part(GetRValue(c)) && grey_part(GetGValue(c)) && grey_part(GetBValue(c));
}
bool pad_a_held(HWND main)
{
    COLORREF c = backdrop(main);
    return grey_part(GetRValue(c)) && GetGValue(c) >= 128 && grey_part(GetBValue(c));
}

TEST(ControlsCommand, Command500OpensPlayer1And2680OpensExtrasAndOkSavesACapturedKey)
{
    ProgramRun run;
    // The GDI renderer: Wine draws Direct3D with the processor, which a loaded machine starves.
    ASSERT_TRUE(run.start("[general]\r\nconfirm_exit=0\r\nautosave=0\r\n[video]\r\nrenderer=0\r\n"
                          "[player1]\r\ndevice=-1\r\nkey_a=97\r\n",
                          "\"" + e2e_windows_path(PAD_COLOUR_ROM) + "\""));
    ASSERT_TRUE(wait_for([&] { return pad_idle(run.main); })) << "the game's picture never showed its grey";
    PostMessageA(run.main, WM_COMMAND, 500, 0);
    HWND d = controls_window(run);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shown_tab(d), 0);
    HWND a = GetDlgItem(d, 1071 + 4);  // row A
    EXPECT_TRUE(IsWindowVisible(a));

    // K, pressed while A's capture waits, is bound to A.
    SetForegroundWindow(d);
    PostMessageA(d, WM_COMMAND, MAKEWPARAM(1071 + 4, BN_CLICKED), (LPARAM)a);
    ASSERT_TRUE(wait_for([&] { return text(a).rfind("[Waiting", 0) == 0; })) << text(a);
    // The capture first waits until nothing is held, which the window does not show:
    // a press that came too early is let go and made again.
    bool bound = test_wait_until([&] {
        test_send_key('K', false);
        bool now = wait_for([&] { return text(a) == "K"; }, 1000);
        test_send_key('K', true);
        Sleep(100);
        return now;
    });
    EXPECT_TRUE(bound) << text(a);
    Sleep(100);
    PostMessageA(d, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(wait_for([&] { return !IsWindow(d); }));
    HWND bar = FindWindowExA(run.main, nullptr, "msctls_statusbar32", nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(wait_for([&] { return sent_text(bar) == "Controls saved"; })) << sent_text(bar);
    EXPECT_TRUE(wait_for([&] { return player1_section(run.dir).find("\nkey_a=75\r") != std::string::npos; }))
        << player1_section(run.dir);

    // The game sees A on K now, and no longer on Numpad 1.
    SetForegroundWindow(run.main);
    Sleep(200);
    test_send_key('K', false);
    EXPECT_TRUE(wait_for([&] { return pad_a_held(run.main); })) << "K does not press A";
    test_send_key('K', true);
    EXPECT_TRUE(wait_for([&] { return pad_idle(run.main); }));
    test_send_key(VK_NUMPAD1, false);
    Sleep(300);
    EXPECT_TRUE(pad_idle(run.main)) << "Numpad 1 still presses A";
    test_send_key(VK_NUMPAD1, true);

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
    EXPECT_EQ(text(GetDlgItem(d, 1071 + 4)), "K");
    ASSERT_TRUE(closed(run, d));
    EXPECT_TRUE(run.close());
}

}  // namespace
