// The Settings window, the Data Folders dialog and the User Guide in the running program,
// driven by control messages from outside: what they leave in the settings file, the six
// tabs in the Light and the Dark look with the Normal and the Large interface (pictures
// kept beside the test), and a game that keeps running while the window is open. Each
// suite shares one run of the program.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_support.h"
#include "win32_controls.h"
#include "win32_screenshot.h"

namespace {

using namespace program_support;
using namespace win32_controls;

const char *const tab_names[6] = {"general", "video", "audio", "input", "emulation", "osd"};

std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    return all.str();
}

// The value of key in [section] of the program's settings file, or "" when absent.
std::string settings_value(const ProgramRun &run, const std::string &section, const std::string &key)
{
    return ini_value(read_text(run.dir + "\\vantrel.ini"), section, key);
}

// The settings file is written by a thread of its own soon after a change (a change of
// theme first re-themes every open window, which takes seconds under Wine).
bool ini_becomes(const ProgramRun &run, const char *section, const char *key, const std::string &value)
{
    return wait_for([&] { return settings_value(run, section, key) == value; });
}

std::string utf8_of(const wchar_t *wide)
{
    char out[2048] = "";
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

HWND wait_window(const ProgramRun &run, const char *caption, DWORD ms = TEST_HANG_MS)
{
    HWND w = nullptr;
    wait_for([&] { return (w = find_window_of(run.pi.dwProcessId, "#32770", caption)) && IsWindowVisible(w); }, ms);
    return w;
}

bool wait_closed(HWND w)
{
    return wait_for([&] { return !IsWindow(w); });
}

// Keeps a window's picture beside the test; the brightness of one of its points (window
// coordinates).
int keep_picture(HWND window, const std::string &name, int x, int y)
{
    save_window_picture(window, own_folder() + name);
    RECT r;
    GetWindowRect(window, &r);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, r.left + x, r.top + y);
    ReleaseDC(nullptr, screen);
    return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
}

// One run of the program for a suite.
struct SharedRun {
    ProgramRun *run = nullptr;
    bool started = false;

    void start(const std::string &ini, const std::string &args = "")
    {
        run = new ProgramRun;
        run->count_frames = true;
        started = run->start(ini, args);
    }
    void finish(void)
    {
        delete run;
        run = nullptr;
    }
    HWND open(int command, const char *caption)
    {
        PostMessageA(run->main, WM_COMMAND, (WPARAM)command, 0);
        return wait_window(*run, caption);
    }
    bool close(HWND w, int button)
    {
        PostMessageA(w, WM_COMMAND, (WPARAM)button, 0);
        return wait_closed(w);
    }
};

// Shows each tab in turn (Right on the tab strip) and keeps its picture; the page's margin
// below the strip is bright in the light look and dark in the dark one.
void six_tabs(HWND settings, const char *look, const char *size)
{
    HWND strip = FindWindowExA(settings, nullptr, "VNSettingsTabs", nullptr);
    ASSERT_NE(strip, nullptr);
    RECT s, w;
    GetWindowRect(strip, &s);
    GetWindowRect(settings, &w);
    for (int tab = 0; tab < 6; tab++) {
        if (tab > 0) SendMessageA(strip, WM_KEYDOWN, VK_RIGHT, 0);
        EXPECT_EQ((int)GetWindowLongPtrA(strip, GWLP_USERDATA), tab);
        RedrawWindow(settings, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(300);
        char name[96];
        std::snprintf(name, sizeof name, "settings_program_%s_%s_%s.bmp", look, size, tab_names[tab]);
        int margin = keep_picture(settings, name, s.left - w.left + 6, s.bottom - w.top + 6);
        if (!std::strcmp(look, "light")) EXPECT_GT(margin, 180) << name;
        else EXPECT_LT(margin, 80) << name;
    }
}

// The View > Theme commands of the two looks.
const struct Look {
    int command;
    const char *name;
} looks[] = {{4041, "light"}, {4042, "dark"}};

// The six tabs in the Light and then the Dark look; the window's client at least min_width
// wide. The program is left in the Light look.
void six_tabs_in_both_looks(SharedRun &shared, const char *size, int min_width)
{
    for (const Look &l : looks) {
        SendMessageA(shared.run->main, WM_COMMAND, (WPARAM)l.command, 0);
        HWND s = shared.open(279, "Settings");
        ASSERT_NE(s, nullptr);
        RECT c;
        GetClientRect(s, &c);
        EXPECT_GE(c.right, min_width);
        six_tabs(s, l.name, size);
        ASSERT_TRUE(shared.close(s, IDOK));
    }
    SendMessageA(shared.run->main, WM_COMMAND, 4041, 0);
}

// ---- The Normal interface, with a game running -------------------------------------------

class SettingsProgram : public ::testing::Test {
protected:
    static SharedRun shared;
    static void SetUpTestSuite()
    {
        shared.start("[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\npause_on_focus_loss=0\r\ncolor_icons=0\r\n"
                     "accent=0\r\n[video]\r\nrenderer=0\r\ntheme_mode=1\r\n",
                     "\"" + testdata_path("md/sega-logo.bin") + "\"");
        if (shared.started) wait_for([] { return text_of(shared.run->main) == "SAMPLE PROGRAM - Vantrel"; });
    }
    static void TearDownTestSuite() { shared.finish(); }
    void SetUp() override
    {
        if (!shared.started) GTEST_SKIP() << "the program did not start";
    }
    ProgramRun &run(void) { return *shared.run; }
};
SharedRun SettingsProgram::shared;

// The frames of the last game session the log counts, or -1.
long last_played(const std::string &log)
{
    size_t at = log.rfind("Played ");
    unsigned long minutes = 0, seconds = 0, frames = 0;
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at, "Played %lu:%lu: %lu frames", &minutes, &seconds, &frames) != 3)
        return -1;
    return (long)frames;
}

// The demo game runs on while the Settings window is open: with the window open it runs
// frames, and stopped with the window still open its session counts them; started again
// from Recent Files it runs on the same way for longer.
TEST_F(SettingsProgram, TheGameRunsOnWhileTheWindowIsOpen)
{
    auto session = [&](size_t frames) -> long {
        HWND s = shared.open(279, "Settings");
        if (!s) return -1;
        size_t from = run().frames_run();
        EXPECT_TRUE(run().run_frames(from + frames))
            << "frames run with the window open: " << run().frames_run() - from;
        EXPECT_TRUE(IsWindow(s));
        size_t logged = run().log_text().size();
        PostMessageA(run().main, WM_COMMAND, 203, 0);  // Stop
        wait_for([&] { return run().log_text().find("Played ", logged) != std::string::npos; });
        shared.close(s, IDOK);
        return last_played(run().log_text());
    };
    long shorter = session(30);
    ASSERT_GE(shorter, 30) << run().log_text();
    PostMessageA(run().main, WM_COMMAND, 110, 0);  // the first recent file: the same game
    ASSERT_TRUE(wait_for([&] { return text_of(run().main) == "SAMPLE PROGRAM - Vantrel"; }));
    long longer = session(270);
    EXPECT_GE(longer, 270) << "the first session " << shorter << " frames, the second " << longer;
    EXPECT_NE(run().log_text().find("Settings: window made in "), std::string::npos);
}

TEST_F(SettingsProgram, ThemeAndColorfulIconsActAtOnceAndCancelPutsThemBack)
{
    HWND s = shared.open(279, "Settings");
    ASSERT_NE(s, nullptr);
    choose(combo_after(s, "Theme:"), 2);  // Dark
    EXPECT_TRUE(ini_becomes(run(), "video", "theme_mode", "2"));
    SendMessageA(control_named(s, "Colorful Icons"), BM_CLICK, 0, 0);
    EXPECT_TRUE(ini_becomes(run(), "general", "color_icons", "1"));
    ASSERT_TRUE(shared.close(s, IDCANCEL));
    EXPECT_TRUE(ini_becomes(run(), "video", "theme_mode", "1"));
    EXPECT_TRUE(ini_becomes(run(), "general", "color_icons", "0"));
}

TEST_F(SettingsProgram, AnAccentChosenWithOkStays)
{
    HWND s = shared.open(279, "Settings");
    ASSERT_NE(s, nullptr);
    choose(combo_after(s, "Accent Color:"), 4);
    ASSERT_TRUE(shared.close(s, IDOK));
    EXPECT_TRUE(ini_becomes(run(), "general", "accent", "4"));
    Sleep(300);
    EXPECT_EQ(settings_value(run(), "general", "accent"), "4");
}

// Data Folders from the General tab's button: a typed folder is kept without its trailing
// backslash; Restore Defaults then Cancel changes nothing; the browse button opens the
// folder picker.
TEST_F(SettingsProgram, DataFoldersFromTheGeneralTab)
{
    HWND s = shared.open(279, "Settings");
    ASSERT_NE(s, nullptr);
    HWND button = control_named(s, "Data Folders...");
    ASSERT_NE(button, nullptr);
    auto open_folders = [&] {
        PostMessageA(button, BM_CLICK, 0, 0);  // the dialog runs inside the click
        return wait_window(run(), "Data Folders");
    };
    const int saves_box = 1770 + 6, saves_browse = 1790 + 6, restore = 1761;
    HWND d = open_folders();
    ASSERT_NE(d, nullptr);
    SendMessageA(GetDlgItem(d, saves_box), WM_SETTEXT, 0, (LPARAM) "C:\\Games\\Saves\\");
    PostMessageA(d, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(wait_closed(d));
    EXPECT_TRUE(ini_becomes(run(), "directories", "Saves", "C:\\Games\\Saves"));

    d = open_folders();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text_of(GetDlgItem(d, saves_box)), "C:\\Games\\Saves");
    SendMessageA(GetDlgItem(d, restore), BM_CLICK, 0, 0);
    EXPECT_EQ(text_of(GetDlgItem(d, saves_box)), ".\\Saves");
    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(wait_closed(d));
    Sleep(500);
    EXPECT_EQ(settings_value(run(), "directories", "Saves"), "C:\\Games\\Saves");

    d = open_folders();
    ASSERT_NE(d, nullptr);
    PostMessageA(GetDlgItem(d, saves_browse), BM_CLICK, 0, 0);
    // Wine's folder picker keeps its own title, "Select Folder", whatever title it is given.
    HWND picker = nullptr;
    wait_for([&] {
        return (picker = wait_window(run(), "Choose a folder", 50)) ||
               (picker = wait_window(run(), "Select Folder", 50));
    });
    EXPECT_NE(picker, nullptr) << "no folder picker";
    if (picker) {
        keep_picture(picker, "data_folders_picker.bmp", 0, 0);
        PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(wait_closed(picker));
    }
    EXPECT_EQ(text_of(GetDlgItem(d, saves_box)), "C:\\Games\\Saves");
    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(wait_closed(d));
    ASSERT_TRUE(shared.close(s, IDOK));
}

TEST_F(SettingsProgram, SixTabsInTheLightAndTheDarkLook) { six_tabs_in_both_looks(shared, "normal", 0); }

// The text of the guide's topic with that title, as the window shows it ("" when the list
// has no such topic).
std::string guide_topic_text(HWND guide, const wchar_t *title)
{
    const int topics = 1091, text = 1068;
    HWND list = GetDlgItem(guide, topics), edit = GetDlgItem(guide, text);
    int at = (int)SendMessageW(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)title);
    if (at < 0) return "";
    SendMessageA(list, LB_SETCURSEL, at, 0);
    SendMessageA(guide, WM_COMMAND, MAKEWPARAM(topics, LBN_SELCHANGE), (LPARAM)list);
    std::vector<wchar_t> shown(100000);
    SendMessageW(edit, WM_GETTEXT, shown.size(), (LPARAM)shown.data());
    std::string chapter;
    for (wchar_t c : shown) {
        if (!c) break;
        chapter += c < 0x80 ? (char)c : '?';
    }
    return chapter;
}

// Help > User Guide: the topics start with the Introduction, one per menu and window; a
// menu's topic shows its items whole, to the last one; the Settings topic shows the
// chapter made from the Settings window's table; the window keeps at least the size it
// opened with; pictures in the light and the dark look.
TEST_F(SettingsProgram, UserGuide)
{
    const int topics = 1091, text = 1068;
    for (const Look &l : looks) {
        SendMessageA(run().main, WM_COMMAND, (WPARAM)l.command, 0);
        HWND g = shared.open(602, "User Guide");
        ASSERT_NE(g, nullptr);
        HWND list = GetDlgItem(g, topics), edit = GetDlgItem(g, text);
        wchar_t first[128] = L"";
        SendMessageW(list, LB_GETTEXT, 0, (LPARAM)first);
        EXPECT_EQ(utf8_of(first), "Introduction");
        EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 16);
        std::string video = guide_topic_text(g, L"Video");
        EXPECT_NE(video.find("Fullscreen (Alt+Enter)\r"), std::string::npos) << video.substr(0, 300);
        const char *last = "Every game opens in fullscreen (Settings window: Video tab, Start Game in Fullscreen).";
        EXPECT_NE(video.find(last), std::string::npos) << video.substr(video.size() > 300 ? video.size() - 300 : 0);
        EXPECT_NE(guide_topic_text(g, L"Game List and Storyware").find("Storyware window"), std::string::npos);
        std::string chapter = guide_topic_text(g, L"Settings Window");
        ASSERT_FALSE(chapter.empty());
        EXPECT_NE(chapter.find("Colorful Icons"), std::string::npos) << chapter.substr(0, 300);
        EXPECT_NE(chapter.find("Show the toolbar and menu icons in colour instead of one plain colour."),
                  std::string::npos);
        RECT e, w;
        GetWindowRect(edit, &e);
        GetWindowRect(g, &w);
        Sleep(300);
        // The text's background, just inside its top right corner.
        int back =
            keep_picture(g, std::string("user_guide_") + l.name + ".bmp", e.right - w.left - 30, e.top - w.top + 4);
        if (!std::strcmp(l.name, "light")) EXPECT_GT(back, 180);
        else EXPECT_LT(back, 80);
        SetWindowPos(g, nullptr, 0, 0, (w.right - w.left) / 2, (w.bottom - w.top) / 2, SWP_NOMOVE | SWP_NOZORDER);
        RECT after;
        GetWindowRect(g, &after);
        EXPECT_EQ(after.right - after.left, w.right - w.left);
        EXPECT_EQ(after.bottom - after.top, w.bottom - w.top);
        ASSERT_TRUE(shared.close(g, IDOK));
    }
    SendMessageA(run().main, WM_COMMAND, 4041, 0);
}

// ---- The Large interface -------------------------------------------------------------------

class LargeSettingsProgram : public SettingsProgram {
protected:
    static SharedRun large;
    static void SetUpTestSuite()
    {
        large.start("[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\naccent=5\r\ncolor_icons=1\r\n"
                    "language=English\r\n[video]\r\nrenderer=0\r\ntheme_mode=1\r\nlarge_ui=1\r\nscaling_filter=1\r\n");
    }
    static void TearDownTestSuite() { large.finish(); }
    void SetUp() override
    {
        if (!large.started) GTEST_SKIP() << "the program did not start";
    }
    ProgramRun &run(void) { return *large.run; }
};
SharedRun LargeSettingsProgram::large;

TEST_F(LargeSettingsProgram, SixTabsInTheLightAndTheDarkLookAtLeast871Wide)
{
    six_tabs_in_both_looks(large, "large", 871);
}

// Restore Defaults > This Tab on General, through its menu and the question: General's
// rows go back to their defaults; the other tabs, Interface Size and Language stay. (Of
// General's rows the theme, the accent and Colorful Icons are those whose commands the
// program carries out so far.)
TEST_F(LargeSettingsProgram, RestoreDefaultsOfTheGeneralTab)
{
    HWND s = large.open(279, "Settings");
    ASSERT_NE(s, nullptr);
    PostMessageA(GetDlgItem(s, 1401), BM_CLICK, 0, 0);
    HWND menu = nullptr;
    ASSERT_TRUE(wait_for(
        [&] { return (menu = find_window_of(run().pi.dwProcessId, "#32768", nullptr)) && IsWindowVisible(menu); }));
    PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);  // This Tab
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    HWND question = wait_window(run(), "Restore Tab Defaults");
    ASSERT_NE(question, nullptr);
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    EXPECT_TRUE(ini_becomes(run(), "video", "theme_mode", "0"));
    EXPECT_TRUE(ini_becomes(run(), "general", "accent", "0"));
    EXPECT_TRUE(ini_becomes(run(), "general", "color_icons", "0"));
    ASSERT_TRUE(large.close(s, IDOK));
    Sleep(500);
    EXPECT_EQ(settings_value(run(), "video", "scaling_filter"), "1");  // a Video row
    EXPECT_EQ(settings_value(run(), "video", "large_ui"), "1");
    EXPECT_EQ(settings_value(run(), "general", "language"), "English");
}

}  // namespace
