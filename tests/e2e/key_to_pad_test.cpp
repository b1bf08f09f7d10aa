// End to end: with the keyboard bound to player 1, keys sent to the program's window
// reach the pad the running game reads, and only while the program is the active window;
// F2 pauses the game until the hotkeys are disabled in the Hotkeys window. The game
// shows pad 1 as its backdrop colour (Start red, A green, Right blue over a dark grey),
// read back from the screen; from its first picture on, the picture area shows it while the
// default renderer is checked. With no pad plugged in the Controls window names the keys.
#include "win32_folder.h"
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_window.h"
#include "win32_program.h"
#include "win32_screenshot.h"

namespace {

void remove_tree(const std::string &folder) { test_folder_remove(folder); }

struct Rgb {
    int r, g, b;
};

// The most common colour of a square at the middle of the picture area.
Rgb picture_colour(HWND hwnd)
{
    RECT a = e2e_picture_area(hwnd);
    const int n = 32;
    int x0 = (a.left + a.right) / 2 - n / 2, y0 = (a.top + a.bottom) / 2 - n / 2;
    std::vector<uint32_t> px = e2e_screen_pixels({x0, y0, x0 + n, y0 + n});
    uint32_t best = 0;
    int best_count = 0;
    for (size_t i = 0; i < px.size(); i++) {
        int count = 0;
        for (size_t j = 0; j < px.size(); j++) count += px[j] == px[i];
        if (count > best_count) best = px[i], best_count = count;
    }
    return {(int)((best >> 16) & 0xFF), (int)((best >> 8) & 0xFF), (int)(best & 0xFF)};
}

// The backdrop's three channels, each either the grey base or raised by a held button.
bool high(int v) { return v >= 128; }
bool base(int v) { return v >= 16 && v < 96; }

struct Expect {
    bool r, g, b;
};

bool matches(Rgb c, Expect e)
{
    return (e.r ? high(c.r) : base(c.r)) && (e.g ? high(c.g) : base(c.g)) && (e.b ? high(c.b) : base(c.b));
}

std::string text(Rgb c)
{
    char s[32];
    std::snprintf(s, sizeof s, "(%d, %d, %d)", c.r, c.g, c.b);
    return s;
}


size_t count_of(const std::string &text, const char *what)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at++) n++;
    return n;
}

bool wait_for_log(const std::string &path, const char *what)
{
    return test_wait_until([&] { return test_read_file(path).find(what) != std::string::npos; });
}

// A visible dialog of the process with that caption.
HWND wait_for_window(DWORD pid, const char *caption)
{
    return test_program_visible_window(pid, "#32770", caption, TEST_HANG_MS / 50);
}

class KeyToPad : public ::testing::Test {
protected:
    std::string dir;
    PROCESS_INFORMATION pi = {};
    HWND hwnd = nullptr;

    // The settings file the program starts with: player 1 on the keyboard alone, with its
    // keys named, and the default renderer, whose check the first test follows.
    virtual const char *settings(void)
    {
        return "[general]\r\nlog=1\r\nconfirm_exit=0\r\n"
               "[player1]\r\ndevice=-1\r\nkey_start=13\r\nkey_a=97\r\nkey_right=39\r\n";
    }

    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        char name[64];
        std::snprintf(name, sizeof name, "vantrel-e2e-%lu-%lu", GetCurrentProcessId(), GetTickCount());
        dir = std::string(temp) + name;
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
        std::string exe = dir + "\\Vantrel.exe";
        ASSERT_TRUE(CopyFileA((test_own_folder() + VANTREL_EXE).c_str(), exe.c_str(), FALSE));
        {
            std::ofstream ini(dir + "\\vantrel.ini", std::ios::binary);
            ini << settings();
        }
        std::string cmd = "\"" + exe + "\" \"" + e2e_windows_path(PAD_COLOUR_ROM) + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
        hwnd = e2e_wait_main_window(pi.dwProcessId, TEST_HANG_MS);
        ASSERT_NE(hwnd, nullptr) << "no main window appeared";
    }

    void TearDown() override
    {
        if (pi.hProcess) {
            if (hwnd) PostMessageA(hwnd, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(pi.hProcess, TEST_HANG_MS) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        if (HasFailure()) std::printf("%s\n", test_read_file(dir + "\\Logs\\vantrel.log").c_str());
        remove_tree(dir);
    }

    // Started fresh with the default renderer and the game on the command line: the classic
    // renderer draws the game while the renderer is checked, so from the game's first
    // picture on the picture area shows nothing else (no white), before the check decides
    // and after it hands over.
    void expect_game_shown_through_the_renderer_check()
    {
        const std::string log = dir + "\\Logs\\vantrel.log";
        const Expect none = {false, false, false};
        bool seen = false, seen_undecided = false, decided = false;
        int after = 0, wrong = 0, looks = 0, first_seen = -1, decided_at = -1;
        Rgb c = {}, first_wrong = {};
        for (int t = 0; t < 90000 && after < 20; t += 50) {
            c = picture_colour(hwnd);
            looks++;
            std::string text = test_read_file(log);  // read after the picture: what was decided by then
            decided = text.find("Renderer check: Direct3D 9 shows its picture") != std::string::npos ||
                      text.find("Direct3D 9: nothing it presents shows on the screen") != std::string::npos;
            if (matches(c, none)) {
                if (!seen) {
                    first_seen = looks;
                    seen_undecided = !decided;
                    save_window_picture(hwnd, test_own_folder() + "renderer_check_classic_picture.bmp");
                }
                seen = true;
            } else if (seen && !wrong++) {
                first_wrong = c;
                save_window_picture(hwnd, test_own_folder() + "renderer_check_wrong_picture.bmp");
            }
            if (decided && decided_at < 0) decided_at = looks;
            if (decided && seen) after++;
            Sleep(50);
        }
        std::printf("the game's picture showed at look %d at the screen, the check had decided by look %d\n",
                    first_seen, decided_at);
        save_window_picture(hwnd, test_own_folder() + "renderer_check_handed_over.bmp");
        std::string text = test_read_file(log);
        ASSERT_TRUE(seen) << "the game's picture never showed: " << ::text(c);
        EXPECT_TRUE(decided) << "the renderer check never decided";
        EXPECT_TRUE(seen_undecided) << "the game showed only once the renderer check had decided";
        EXPECT_NE(text.find("Renderer check: the classic renderer draws until Direct3D 9 shows its picture"),
                  std::string::npos);
        EXPECT_EQ(wrong, 0) << "after the game's picture the picture area showed " << ::text(first_wrong);
    }

    // Waits until the backdrop shows the expected buttons; gives the last colour seen.
    bool wait_for(Expect e, Rgb *seen)
    {
        return test_wait_until([&] { return matches(*seen = picture_colour(hwnd), e); });
    }
};

TEST_F(KeyToPad, HeldKeysShowInTheGamesPadAndReleaseClearsThem)
{
    expect_game_shown_through_the_renderer_check();
    Rgb c;
    const Expect none = {false, false, false};
    ASSERT_TRUE(wait_for(none, &c)) << "the game's picture never showed the idle grey: " << text(c);
    SetForegroundWindow(hwnd);
    Sleep(200);

    struct Case {
        const char *name;
        WORD vk;
        Expect held;
    } cases[] = {
        {"Start (Enter)", VK_RETURN, {true, false, false}},
        {"A (keypad 1)", VK_NUMPAD1, {false, true, false}},
        {"Right (arrow)", VK_RIGHT, {false, false, true}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        test_send_key(k.vk, false);
        EXPECT_TRUE(wait_for(k.held, &c)) << "held: " << text(c);
        test_send_key(k.vk, true);
        EXPECT_TRUE(wait_for(none, &c)) << "released: " << text(c);
    }

    // Two keys at once give both buttons.
    test_send_key(VK_RETURN, false);
    test_send_key(VK_NUMPAD1, false);
    EXPECT_TRUE(wait_for({true, true, false}, &c)) << "Start and A held: " << text(c);
    test_send_key(VK_NUMPAD1, true);
    test_send_key(VK_RETURN, true);
    EXPECT_TRUE(wait_for(none, &c)) << "both released: " << text(c);

    // The same run: F2 pauses through the accelerators; once Disable Hotkeys is ticked
    // in the Hotkeys window and saved with OK, F2 no longer acts.
    std::string log = dir + "\\Logs\\vantrel.log";
    test_send_key(VK_F2, false);
    test_send_key(VK_F2, true);
    EXPECT_TRUE(wait_for_log(log, "  Paused")) << "F2 did not pause";
    PostMessageA(hwnd, WM_COMMAND, 2523, 0);
    HWND box = wait_for_window(pi.dwProcessId, "Hotkeys");
    ASSERT_NE(box, nullptr) << "no Hotkeys window";
    SendMessageA(GetDlgItem(box, 1505), BM_CLICK, 0, 0);
    SendMessageA(box, WM_COMMAND, IDOK, 0);
    test_wait_until([&] { return !IsWindow(box); });
    EXPECT_FALSE(IsWindow(box));
    SetForegroundWindow(hwnd);
    Sleep(200);
    size_t resumed = count_of(test_read_file(log), "  Resumed");
    test_send_key(VK_F2, false);
    test_send_key(VK_F2, true);
    Sleep(800);
    EXPECT_EQ(count_of(test_read_file(log), "  Resumed"), resumed) << "F2 acted with the hotkeys disabled";
}

// A plain window of the test's own that can take the activation from the program.
HWND make_other_window(void)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "E2eOtherWindow";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, wc.lpszClassName, "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                             nullptr, wc.hInstance, nullptr);
    return w;
}

void pump_for(int ms)
{
    for (int t = 0; t < ms; t += 10) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        Sleep(10);
    }
}

TEST_F(KeyToPad, KeysReachThePadOnlyWhileTheProgramIsActive)
{
    Rgb c;
    const Expect none = {false, false, false}, start = {true, false, false};
    ASSERT_TRUE(wait_for(none, &c)) << "the game's picture never showed the idle grey: " << text(c);

    HWND other = make_other_window();
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    pump_for(300);
    ASSERT_EQ(GetForegroundWindow(), other);
    test_send_key(VK_RETURN, false);
    pump_for(600);
    EXPECT_TRUE(matches(picture_colour(hwnd), none))
        << "Start reached the game behind another window: " << text(picture_colour(hwnd));
    test_send_key(VK_RETURN, true);
    pump_for(100);

    SetForegroundWindow(hwnd);
    pump_for(300);
    EXPECT_TRUE(test_wait_until([&] { return GetForegroundWindow() == hwnd; }));
    test_send_key(VK_RETURN, false);
    EXPECT_TRUE(wait_for(start, &c)) << "Start after the program is active again: " << text(c);
    test_send_key(VK_RETURN, true);
    EXPECT_TRUE(wait_for(none, &c)) << "released: " << text(c);
    DestroyWindow(other);
}

// A fresh settings file: player 1 is bound to XInput pad 0 with the default keys, and no
// pad is plugged in. The Controls window shows "Keyboard Only", and its rows name the keys
// that act, not the pad's buttons.
class ControlsWithoutAPad : public KeyToPad {
protected:
    const char *settings(void) override { return "[general]\r\nlog=1\r\nconfirm_exit=0\r\n[video]\r\nrenderer=0\r\n"; }
};

// The name the keyboard gives a scan code, or "Key N" (the virtual-key code) when none.
std::string scan_name(UINT scan, bool extended, UINT vk)
{
    char name[64] = "";
    LONG param = (LONG)(scan << 16) | (extended ? 1 << 24 : 0);
    if (scan && GetKeyNameTextA(param, name, sizeof name) > 0) return name;
    return "Key " + std::to_string(vk);
}

// The key's name as the program writes it: the keyboard's own name for its scan code.
std::string key_name(UINT vk, bool extended) { return scan_name(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC), extended, vk); }

// The chosen item of another process's combo box. Its items are wide text: an ANSI
// CB_GETLBTEXT sent from outside comes back unconverted under Wine.
std::string chosen_item(HWND combo)
{
    wchar_t wide[64] = L"";
    int chosen = (int)SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (chosen < 0 || SendMessageW(combo, CB_GETLBTEXTLEN, chosen, 0) >= (LRESULT)(sizeof wide / sizeof wide[0]))
        return "";
    SendMessageW(combo, CB_GETLBTEXT, chosen, (LPARAM)wide);
    char text[128] = "";
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

TEST_F(ControlsWithoutAPad, TheRowsShowTheBoundKeys)
{
    PostMessageA(hwnd, WM_COMMAND, 500, 0);
    HWND box = wait_for_window(pi.dwProcessId, "Controls");
    ASSERT_NE(box, nullptr) << "no Controls window";
    char up[64] = "", start[64] = "";
    GetDlgItemTextA(box, 1071, up, sizeof up);
    GetDlgItemTextA(box, 1081, start, sizeof start);
    EXPECT_EQ(chosen_item(GetDlgItem(box, 1017)), "Keyboard Only");
    EXPECT_EQ(std::string(up), key_name(VK_UP, true) + " / " + key_name('W', false));
    EXPECT_EQ(std::string(start), key_name(VK_RETURN, false));
    // A, B, C, X, Y, Z sit on the keypad's 1-6, named by the keypad's own scan codes
    // (Windows may map the keypad's digits to none).
    const struct {
        int row;
        UINT vk, scan;
    } pad_keys[] = {{1075, VK_NUMPAD1, 0x4F}, {1076, VK_NUMPAD2, 0x50}, {1077, VK_NUMPAD3, 0x51},
                    {1078, VK_NUMPAD4, 0x4B}, {1079, VK_NUMPAD5, 0x4C}, {1080, VK_NUMPAD6, 0x4D}};
    for (const auto &k : pad_keys) {
        char shown[64] = "";
        GetDlgItemTextA(box, k.row, shown, sizeof shown);
        EXPECT_EQ(std::string(shown), scan_name(k.scan, false, k.vk)) << k.row;
        EXPECT_NE(std::string(shown), "Key " + std::to_string(k.vk)) << k.row;
    }
    SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Sleep(300);
    save_screenshot(test_own_folder() + "controls_without_a_pad.bmp");
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    test_wait_until([&] { return !IsWindow(box); });
    EXPECT_FALSE(IsWindow(box));
}

}  // namespace
