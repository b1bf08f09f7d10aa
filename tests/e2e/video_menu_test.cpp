// End to end: the Video menu of the running program driven from the keyboard. Every
// render filter family chosen from Video > Render Filter acts with the menu still open,
// and the program lives on with the filter applied. The Dark theme draws the bars, menus and
// buttons the system would leave light.
#include "win32_folder.h"
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e_window.h"
#include "win32_controls.h"
#include "win32_program.h"
#include "win32_screenshot.h"

namespace {

void tap(WORD vk)
{
    test_send_key(vk, false);
    test_send_key(vk, true);
    Sleep(120);
}

// Alt alone selects the menu bar; the arrows walk it to its fourth menu, Video, and open it.
void open_video_menu(void)
{
    tap(VK_MENU);
    for (int i = 0; i < 3; i++) tap(VK_RIGHT);
    tap(VK_DOWN);
}

bool alive(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// The [video] render_filter line of the settings file, once the writer has it.
bool wait_for_setting(const std::string &ini, const std::string &line)
{
    return test_wait_until([&] { return test_read_file(ini).find(line) != std::string::npos; });
}

// Pixels of the picture area brighter than black, out of every 16th.
int lit_share(HWND hwnd, int *total)
{
    RECT a = e2e_picture_area(hwnd);
    HDC screen = GetDC(nullptr);
    int lit = 0, n = 0;
    for (int y = a.top + 2; y < a.bottom - 2; y += 16)
        for (int x = a.left + 2; x < a.right - 2; x += 16) {
            COLORREF c = GetPixel(screen, x, y);
            n++;
            if (c != CLR_INVALID && (GetRValue(c) > 40 || GetGValue(c) > 40 || GetBValue(c) > 40)) lit++;
        }
    ReleaseDC(nullptr, screen);
    *total = n;
    return lit;
}

class VideoMenu : public ::testing::Test {
protected:
    TestProgramRun run{};

    void start(const char *general)
    {
        ASSERT_TRUE(test_program_start_game(&run, "vantrel-e2e-menu", VANTREL_EXE, LOGO_ROM, general));
        ASSERT_NE(run.main, nullptr) << "no main window appeared";
        test_wait_until([&] { return IsWindowVisible(run.main) != 0; });
        SetForegroundWindow(run.main);
        Sleep(1500);
    }

    void TearDown() override
    {
        if (!run.pi.hProcess) return;
        std::string log = test_read_file(run.dir + "\\Logs\\vantrel.log");
        if (IsWindow(run.main)) PostMessageA(run.main, WM_CLOSE, 0, 0);
        DWORD code = test_program_finish(&run);
        if (HasFailure()) std::printf("exit code 0x%lX\n%s\n", code, log.c_str());
    }
};

TEST_F(VideoMenu, EveryRenderFilterFamilyActsInTheOpenMenuAndTheProgramLivesOn)
{
    start("confirm_exit=0\r\nlog=1\r\n");
    // The families in the menu's order (sorted by name) with the first filter of each.
    const char *const first_filter[] = {
        "CRT 3x (RGB Mask)",     "2xSaI",  "HQ2x",   "LCD Grid 2x", "MMPX 2x", "Scale2x", "Glow Scanlines 3x",
        "Smooth 2x (xBR-Style)", "xBR 2x", "xBRZ 2x"};
    const std::string ini = run.dir + "\\vantrel.ini";
    int family = 0;
    for (const char *filter : first_filter) {
        SCOPED_TRACE(filter);
        SetForegroundWindow(run.main);
        Sleep(150);
        // Video, Render Filter, then down past None to the family and into it; Enter
        // chooses its first filter and the menu stays open.
        open_video_menu();
        tap('L');
        for (int i = 0; i <= family; i++) tap(VK_DOWN);
        tap(VK_RIGHT);
        tap(VK_RETURN);
        // The menu loop goes on meanwhile, with the submenu the command changed.
        EXPECT_TRUE(wait_for_setting(ini, std::string("render_filter=") + filter + "\r\n"))
            << "the filter was not chosen";
        ASSERT_TRUE(alive(run.pi.hProcess)) << "the program died after choosing " << filter;
        for (int i = 0; i < 4; i++) tap(VK_ESCAPE);
        family++;
    }
    Sleep(5000);
    ASSERT_TRUE(alive(run.pi.hProcess)) << "the program died after the last filter";
    int total = 0, lit = 0;
    test_wait_until([&] { return (lit = lit_share(run.main, &total)) * 50 > total; });
    save_window_picture(run.main, test_own_folder() + "video_menu_last_filter.bmp");
    EXPECT_GT(lit * 50, total) << "the picture under the last filter is blank: " << lit << " of " << total;
}

// Whether no window of the dialog waits to be painted.
BOOL CALLBACK child_unpainted(HWND child, LPARAM param)
{
    RECT r;
    if (IsWindowVisible(child) && GetUpdateRect(child, &r, FALSE)) *(bool *)param = true;
    return TRUE;
}

bool painted(HWND dialog)
{
    RECT r;
    bool waiting = GetUpdateRect(dialog, &r, FALSE) != 0;
    EnumChildWindows(dialog, child_unpainted, (LPARAM)&waiting);
    return !waiting;
}

// The share of the dialog's client area in its most common colour, from every 8th pixel: a
// drawn window shows its face colour under its controls.
int face_share_percent(HWND dialog)
{
    RECT c;
    GetClientRect(dialog, &c);
    POINT o = {0, 0};
    ClientToScreen(dialog, &o);
    HDC screen = GetDC(nullptr);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    int same = 0, n = 0;
    for (int y = 4; y < c.bottom - 4; y += 8)
        for (int x = 4; x < c.right - 4; x += 8) {
            n++;
            same += GetPixel(screen, o.x + x, o.y + y) == face;
        }
    ReleaseDC(nullptr, screen);
    return n ? same * 100 / n : 0;
}

// The frame rates the log gave in the first seconds of the game.
int slowest_logged_fps(const std::string &log)
{
    int slowest = 1000;
    const char *mark = "after a controller change: ";
    for (size_t at = 0; (at = log.find(mark, at)) != std::string::npos; at++) {
        int fps = atoi(log.c_str() + at + strlen(mark));
        if (fps < slowest) slowest = fps;
    }
    return slowest;
}

// Timing-sensitive by nature: it holds the window to two seconds of the clock.
TEST_F(VideoMenu, TimingSensitiveSettingsPaintsAndClosesBehindAFilterSlowerThanRealTime)
{
    start("confirm_exit=0\r\nlog=1\r\n[video]\r\nrenderer=0\r\nrender_filter=CRT Geom 3x\r\n");
    const std::string log = run.dir + "\\Logs\\vantrel.log";
    test_wait_until([&] { return slowest_logged_fps(test_read_file(log)) != 1000; }, TEST_HANG_MS, 100);
    int fps = slowest_logged_fps(test_read_file(log));
    if (fps >= 55) GTEST_SKIP() << "CRT Geom 3x keeps up with real time here (" << fps << " fps)";

    PostMessageA(run.main, WM_COMMAND, 279, 0);
    HWND settings = test_program_visible_window(run.pi.dwProcessId, "#32770", "Settings");
    ASSERT_NE(settings, nullptr) << "no Settings window";
    DWORD shown = GetTickCount();
    bool drawn = false;
    while (!drawn && GetTickCount() - shown < 2000) {
        drawn = painted(settings) && face_share_percent(settings) >= 30;
        if (!drawn) Sleep(50);
    }
    save_window_picture(settings, test_own_folder() + "video_menu_settings_slow_filter.bmp");
    EXPECT_TRUE(drawn) << "the Settings window was not painted within 2 s (game at " << fps << " fps, face colour on "
                       << face_share_percent(settings) << " % of it)";

    ASSERT_FALSE(IsWindowEnabled(run.main)) << "the main window takes input under its Settings window";
    SetForegroundWindow(settings);
    DWORD esc = GetTickCount();
    test_send_key(VK_ESCAPE, false);
    test_send_key(VK_ESCAPE, true);
    // The dialog has ended once its owner takes input again; Wine then hides it, waiting up
    // to 2 s for a window manager that a bare X server does not run.
    while (!IsWindowEnabled(run.main) && GetTickCount() - esc < 2000) Sleep(20);
    EXPECT_TRUE(IsWindowEnabled(run.main)) << "Esc did not end the Settings window within 2 s";
    while (IsWindow(settings) && GetTickCount() - esc < 6000) Sleep(20);
    EXPECT_FALSE(IsWindow(settings)) << "the Settings window stayed";
    EXPECT_TRUE(alive(run.pi.hProcess));
}

// The share, in percent, of every 4th pixel of a screen rectangle that is dark.
int dark_share_percent(RECT r)
{
    HDC screen = GetDC(nullptr);
    int dark = 0, n = 0;
    for (int y = r.top; y < r.bottom; y += 4)
        for (int x = r.left; x < r.right; x += 4) {
            COLORREF c = GetPixel(screen, x, y);
            if (c == CLR_INVALID) continue;
            n++;
            dark += GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80;
        }
    ReleaseDC(nullptr, screen);
    return n ? dark * 100 / n : 0;
}

// The Dark theme in Classic on a system without a dark mode of its own (Wine): the menu bar,
// the menus it opens and Settings' push buttons are drawn dark by the program.
TEST_F(VideoMenu, DarkThemeDrawsTheMenuBarItsMenusAndSettingsButtonsDark)
{
    start("confirm_exit=0\r\n[video]\r\ntheme_mode=2\r\nui_style=0\r\n");
    RECT client;
    GetClientRect(run.main, &client);
    POINT top = {0, 0};
    ClientToScreen(run.main, &top);
    // The bar: the rows right above the client area.
    RECT bar = {top.x, top.y - GetSystemMetrics(SM_CYMENU) + 2, top.x + client.right, top.y - 2};
    test_wait_until([&] { return dark_share_percent(bar) > 80; });  // drawn
    EXPECT_GT(dark_share_percent(bar), 80) << "the menu bar is light";

    open_video_menu();
    HWND popup = test_program_visible_window(run.pi.dwProcessId, "#32768", nullptr);
    ASSERT_NE(popup, nullptr) << "the Video menu did not open";
    RECT menu;
    GetWindowRect(popup, &menu);
    InflateRect(&menu, -3, -3);
    test_wait_until([&] { return dark_share_percent(menu) > 70; });  // drawn
    save_screenshot(test_own_folder() + "video_menu_dark_theme.bmp");
    EXPECT_GT(dark_share_percent(menu), 70) << "the Video menu is light";
    for (int i = 0; i < 3; i++) tap(VK_ESCAPE);

    // The push buttons of Settings' General tab, a point of the face left of each label.
    PostMessageA(run.main, WM_COMMAND, 279, 0);
    HWND settings = test_program_visible_window(run.pi.dwProcessId, "#32770", "Settings");
    ASSERT_NE(settings, nullptr) << "no Settings window";
    const char *const labels[] = {"Clear Cover Cache", "Data Folders...", "Game Folders...", "Restore Defaults"};
    auto face_dark = [&](const char *label) {
        HWND button = win32_controls::control_named(settings, label);
        if (!button) return -1;
        RECT r;
        GetWindowRect(button, &r);
        RECT face = {r.left + 3, r.top + 4, r.left + 9, r.bottom - 4};
        return dark_share_percent(face);
    };
    test_wait_until([&] {  // drawn
        for (const char *label : labels)
            if (face_dark(label) <= 80) return false;
        return true;
    });
    save_window_picture(settings, test_own_folder() + "video_menu_dark_settings.bmp");
    for (const char *label : labels) {
        int dark = face_dark(label);
        ASSERT_GE(dark, 0) << label;
        EXPECT_GT(dark, 80) << label << " is light";
    }
    PostMessageA(settings, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace
