// The Debugger window in the running program, driven through window messages: Tools >
// Debugger... opens one window on the Memory tab, typing hex digits changes the RAM word
// that the test program copies to its backdrop colour, Copy fills the clipboard, RAM
// Search's Add Watch makes the RAM Watch pane behind its tab, the View menu shows RAM
// Watch, a modal dialog disables the window, Esc in a pane and closing the game close it;
// a Master System game has no CPU Debugger pane. Then the CPU Debugger on a program made
// for it: breakpoints, the stop that holds the game, its keys, wheel and mouse. Each built
// tab is kept as a screenshot.
#include "win32_folder.h"
#include "win32_program.h"
#include "win32_screenshot.h"
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace debugger_program_test {

constexpr int kDebuggerCommand = 2802, kStopCommand = 203, kHotkeysCommand = 2523;

struct Windows {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM lp)
{
    auto *w = (Windows *)lp;
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (owner == w->pid && std::strcmp(cls, "VTRLDebugger") == 0) w->found.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> debugger_windows(DWORD pid)
{
    Windows w{pid, {}};
    EnumWindows(collect, (LPARAM)&w);
    return w.found;
}

// The process's Debugger window within about tries x 50 ms, by default for as long as only
// a hang outlasts (null once it is gone, with open false).
HWND wait_debugger(DWORD pid, bool open, int tries = (int)(TEST_HANG_MS / 50))
{
    for (int i = 0; i < tries; i++) {
        std::vector<HWND> found = debugger_windows(pid);
        if (open && !found.empty()) return found[0];
        if (!open && found.empty()) return nullptr;
        Sleep(50);
    }
    std::vector<HWND> found = debugger_windows(pid);
    return found.empty() ? nullptr : found[0];
}

// Lets the program handle what was posted: a sent message overtakes posted ones, so the
// program is given time around it.
void settle(HWND any)
{
    DWORD_PTR r = 0;
    for (int i = 0; i < 2; i++) {
        Sleep(250);
        SendMessageTimeoutA(any, WM_NULL, 0, 0, SMTO_NORMAL, TEST_HANG_MS, &r);
    }
}

// The process's top-level window of the class once it is shown (or gone, with open false).
HWND wait_top_window(DWORD pid, const char *cls, bool open)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < TEST_HANG_MS;) {
        HWND found = nullptr, hwnd = nullptr;
        while (!found && (hwnd = FindWindowExA(nullptr, hwnd, cls, nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == pid && (!open || IsWindowVisible(hwnd))) found = hwnd;
        }
        if (found && open) return found;
        if (!found && !open) return nullptr;
        Sleep(50);
    }
    return open ? nullptr : (HWND)1;
}

std::string text_of(HWND w)
{
    char t[128] = {};
    GetWindowTextA(w, t, sizeof t);
    return t;
}

// An edit control's text in another process (GetWindowText does not ask the control).
std::string control_text(HWND w)
{
    char t[128] = {};
    SendMessageA(w, WM_GETTEXT, sizeof t, (LPARAM)t);
    return t;
}

void post_text(HWND w, const char *text)
{
    for (const char *p = text; *p; p++) PostMessageA(w, WM_CHAR, (WPARAM)(unsigned char)*p, 1);
}

// Types an address into the Memory Viewer's field and presses Enter.
void jump(HWND viewer, const char *address)
{
    HWND edit = GetDlgItem(viewer, 102);
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)address);
    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    settle(viewer);
}

// One arrow key at a time, each waited for: the tab strip keeps its index as user data.
void select_tab(HWND tabs, int from, int to)
{
    for (int at = from; at != to;) {
        int next = at < to ? at + 1 : at - 1;
        PostMessageA(tabs, WM_KEYDOWN, at < to ? VK_RIGHT : VK_LEFT, 1);
        test_wait_until([&] { return (int)GetWindowLongPtrA(tabs, GWLP_USERDATA) == next; });
        at = next;
    }
    settle(tabs);
}

// The screen with the window on top, kept beside the test program.
void keep_screenshot(HWND on_top, const char *name)
{
    SetWindowPos(on_top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(400);
    save_screenshot(test_own_folder() + name);
    SetWindowPos(on_top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void press_ctrl_c(void)
{
    INPUT in[4] = {};
    for (INPUT &i : in) i.type = INPUT_KEYBOARD;
    in[0].ki.wVk = VK_CONTROL;
    in[1].ki.wVk = 'C';
    in[2].ki.wVk = 'C';
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].ki.wVk = VK_CONTROL;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, in, sizeof(INPUT));
}

std::string clipboard_text(void)
{
    std::string out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        if (const char *p = (const char *)GlobalLock(h)) {
            out = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return out;
}

// The ROM's path as the program takes it.
std::string program_rom(const char *rom_name)
{
    std::string win_rom = "Z:" + std::string(VANTREL_PROGRAMS) + "/" + rom_name;
    for (char &c : win_rom)
        if (c == '/') c = '\\';
    return win_rom;
}

// The program on a test program of tests/programs; single_instance: a second copy started
// from the folder hands its game to this one.
bool start_program(TestProgramRun *run, const char *rom_name, const char *folder, bool single_instance = false)
{
    return test_program_start_game(run, folder, VANTREL_EXE, std::string(VANTREL_PROGRAMS) + "/" + rom_name,
                                   single_instance ? "single_instance=1\r\n" : "");
}

// A second copy started from the run's folder on a test program hands that game to the
// first copy and ends: true when it ended (it is ended after a hang's time).
bool hand_over(const TestProgramRun &run, const char *rom_name)
{
    std::string exe = run.dir + "\\" + VANTREL_EXE;
    std::string cmd = "\"" + exe + "\" \"" + program_rom(rom_name) + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION second = {};
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, run.dir.c_str(), &si, &second))
        return false;
    bool ended = WaitForSingleObject(second.hProcess, TEST_HANG_MS) == WAIT_OBJECT_0;
    TerminateProcess(second.hProcess, 99);
    CloseHandle(second.hThread);
    CloseHandle(second.hProcess);
    return ended;
}

// A hash of the pixels of a window's client rectangle part on the screen.
uint64_t screen_hash(HWND w, RECT part)
{
    POINT at = {part.left, part.top};
    ClientToScreen(w, &at);
    int cw = part.right - part.left, ch = part.bottom - part.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, cw, ch);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, cw, ch, screen, at.x, at.y, SRCCOPY);
    SelectObject(dc, old);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cw;
    bi.bmiHeader.biHeight = -ch;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> px((size_t)cw * (size_t)ch);
    GetDIBits(dc, bitmap, 0, (UINT)ch, px.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : px) h = (h ^ (p & 0xFFFFFF)) * 1099511628211ull;
    return h;
}

// The main window's centre pixel, with the window on top.
COLORREF main_centre_pixel(HWND main)
{
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(800);
    RECT c;
    GetClientRect(main, &c);
    POINT centre = {c.right / 2, c.bottom / 2};
    ClientToScreen(main, &centre);
    HDC screen = GetDC(nullptr);
    COLORREF pixel = GetPixel(screen, centre.x, centre.y);
    ReleaseDC(nullptr, screen);
    SetWindowPos(main, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return pixel;
}

int view_paints(HWND view) { return (int)(INT_PTR)GetPropA(view, "vn_paints"); }

// A chip view's page picked in its page box, as the user would.
void pick_page(HWND view, int page)
{
    HWND box = GetDlgItem(view, 101);
    SendMessageA(box, CB_SETCURSEL, (WPARAM)page, 0);
    PostMessageA(view, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), (LPARAM)box);
    settle(view);
}

// The View menu opened on its VDP submenu (the third item), kept as a screenshot; the
// menu is closed again.
void keep_view_menu(DWORD pid, HWND debugger, const char *name)
{
    PostMessageA(debugger, WM_SYSCOMMAND, SC_KEYMENU, 'v');
    HWND menu = test_program_visible_window(pid, "#32768", nullptr);
    if (menu) {
        for (int key : {VK_DOWN, VK_DOWN, VK_RIGHT}) {
            PostMessageA(menu, WM_KEYDOWN, (WPARAM)key, 1);
            Sleep(150);
        }
        Sleep(400);
        save_screenshot(test_own_folder() + name);
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 1);
    }
    settle(debugger);
}

}  // namespace debugger_program_test

TEST(ProgramDebugger, TheDebuggerWindowAndItsPanesInTheRunningProgram)
{
    namespace t = debugger_program_test;
    TestProgramRun run;
    ASSERT_TRUE(t::start_program(&run, "md_backdrop.bin", "vantrel-debugger", true));
    PROCESS_INFORMATION &pi = run.pi;
    HWND main = run.main;
    if (main) {
        // One window, titled "Debugger", on the Memory tab (once the game runs); the command
        // again only brings it forward.
        HWND debugger = nullptr;
        test_wait_until(
            [&] {
                PostMessageA(main, WM_COMMAND, t::kDebuggerCommand, 0);
                return (debugger = t::wait_debugger(pi.dwProcessId, true, 10)) != nullptr;
            },
            TEST_HANG_MS, 0);
        ASSERT_NE(debugger, nullptr);
        EXPECT_EQ("Debugger", t::text_of(debugger));
        PostMessageA(main, WM_COMMAND, t::kDebuggerCommand, 0);
        t::settle(main);
        EXPECT_EQ(1u, t::debugger_windows(pi.dwProcessId).size());
        HWND viewer = FindWindowExA(debugger, nullptr, "VTRLMemoryViewer", nullptr);
        HWND tabs = FindWindowExA(debugger, nullptr, "VNSettingsTabs", nullptr);
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(tabs, nullptr);
        EXPECT_TRUE(IsWindowVisible(viewer));

        // 00 then 0E over the word at FF0000: the program paints its backdrop red.
        t::jump(viewer, "FF0000");
        t::post_text(viewer, "000E");
        t::settle(viewer);
        t::jump(viewer, "FF0001");
        EXPECT_EQ(0u, t::text_of(GetDlgItem(viewer, 104)).find("0FF0001: 0E (14)"))
            << t::text_of(GetDlgItem(viewer, 104));
        SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Sleep(800);
        save_screenshot(test_own_folder() + "debugger_backdrop.bmp");
        RECT c;
        GetClientRect(main, &c);
        POINT centre = {c.right / 2, c.bottom / 2};
        ClientToScreen(main, &centre);
        HDC screen = GetDC(nullptr);
        COLORREF pixel = GetPixel(screen, centre.x, centre.y);
        ReleaseDC(nullptr, screen);
        SetWindowPos(main, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        EXPECT_GT(GetRValue(pixel), 200) << std::hex << pixel;
        EXPECT_LT(GetGValue(pixel), 60) << std::hex << pixel;
        EXPECT_LT(GetBValue(pixel), 60) << std::hex << pixel;

        // Copy: the selected byte as two hex digits.
        SetForegroundWindow(debugger);
        t::jump(viewer, "FF0001");
        t::press_ctrl_c();
        t::settle(viewer);
        EXPECT_EQ("0E", t::clipboard_text());
        t::keep_screenshot(debugger, "debugger_tab_memory.bmp");

        // The chip views: the VDP tab opens on its Registers page, which an idle program
        // does not repaint.
        t::select_tab(tabs, 0, 1);
        HWND vdp = FindWindowExA(debugger, nullptr, "VTRLDebugView", "VDP Viewer");
        ASSERT_NE(vdp, nullptr);
        EXPECT_TRUE(IsWindowVisible(vdp));
        EXPECT_EQ(0, (int)SendMessageA(GetDlgItem(vdp, 101), CB_GETCURSEL, 0, 0));
        t::settle(vdp);
        int paints = t::view_paints(vdp);
        EXPECT_GT(paints, 0);
        Sleep(2000);
        EXPECT_EQ(paints, t::view_paints(vdp));
        t::keep_screenshot(debugger, "debugger_tab_vdp.bmp");
        // Edit Register... on register 7: the backdrop becomes colour 7 of line 0, which
        // Gray && Rainbow made light gray (EEE).
        t::pick_page(vdp, 1);
        PostMessageA(GetDlgItem(vdp, 113), BM_CLICK, 0, 0);
        t::settle(vdp);
        t::keep_screenshot(debugger, "debugger_vdp_palette.bmp");
        t::pick_page(vdp, 0);
        PostMessageA(GetDlgItem(vdp, 110), BM_CLICK, 0, 0);
        HWND edit = t::wait_top_window(pi.dwProcessId, "VTRLVdpRegEdit", true);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ("Edit Video Register", t::text_of(edit));
        EXPECT_FALSE(IsWindowEnabled(debugger));
        HWND regs = GetDlgItem(edit, 301);
        SendMessageA(regs, CB_SETCURSEL, 7, 0);
        SendMessageA(edit, WM_COMMAND, MAKEWPARAM(301, CBN_SELCHANGE), (LPARAM)regs);
        EXPECT_EQ("00", t::control_text(GetDlgItem(edit, 302)));
        SendMessageA(GetDlgItem(edit, 302), WM_SETTEXT, 0, (LPARAM) "07");
        EXPECT_EQ(BST_CHECKED, (int)SendMessageA(GetDlgItem(edit, 317), BM_GETCHECK, 0, 0));
        PostMessageA(GetDlgItem(edit, 302), WM_KEYDOWN, VK_RETURN, 1);
        EXPECT_EQ(nullptr, t::wait_top_window(pi.dwProcessId, "VTRLVdpRegEdit", false));
        t::settle(main);
        EXPECT_TRUE(IsWindowEnabled(debugger));
        COLORREF backdrop = t::main_centre_pixel(main);
        EXPECT_GT(GetRValue(backdrop), 200) << std::hex << backdrop;
        EXPECT_GT(GetGValue(backdrop), 200) << std::hex << backdrop;
        EXPECT_GT(GetBValue(backdrop), 200) << std::hex << backdrop;
        // The View menu's VDP > Plane A picks that page and is radio-checked the next time.
        PostMessageA(debugger, WM_SYSCOMMAND, SC_KEYMENU, 'v');
        HWND view_menu = test_program_visible_window(pi.dwProcessId, "#32768", nullptr);
        EXPECT_NE(view_menu, nullptr);
        if (view_menu) {
            for (int key : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) {
                PostMessageA(view_menu, WM_KEYDOWN, (WPARAM)key, 1);
                Sleep(100);
            }
        }
        t::settle(debugger);
        EXPECT_EQ(4, (int)SendMessageA(GetDlgItem(vdp, 101), CB_GETCURSEL, 0, 0));
        t::keep_view_menu(pi.dwProcessId, debugger, "debugger_view_menu_vdp.bmp");
        EXPECT_EQ(4, (int)SendMessageA(GetDlgItem(vdp, 101), CB_GETCURSEL, 0, 0));
        // Pointing at a tile changes the status text (from the caption to the tile's).
        SetWindowPos(debugger, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RECT vc;
        GetClientRect(vdp, &vc);
        RECT band = {vc.right / 2, 0, vc.right, 30};
        POINT away = {vc.right - 4, vc.bottom - 4};
        ClientToScreen(vdp, &away);
        SetCursorPos(away.x, away.y);
        t::settle(vdp);
        uint64_t before = t::screen_hash(vdp, band);
        POINT tile = {20, 120};
        ClientToScreen(vdp, &tile);
        SetCursorPos(tile.x, tile.y);
        SetCursorPos(tile.x + 1, tile.y);
        t::settle(vdp);
        EXPECT_NE(before, t::screen_hash(vdp, band));
        SetWindowPos(debugger, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        t::keep_screenshot(debugger, "debugger_vdp_plane_a.bmp");
        // The Sound and CPU tabs show their first pages.
        t::select_tab(tabs, 1, 2);
        HWND sound = FindWindowExA(debugger, nullptr, "VTRLDebugView", "Sound Viewer");
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(IsWindowVisible(sound));
        EXPECT_FALSE(IsWindowVisible(vdp));
        t::keep_screenshot(debugger, "debugger_tab_sound.bmp");
        t::select_tab(tabs, 2, 3);
        HWND cpu_view = FindWindowExA(debugger, nullptr, "VTRLDebugView", "CPU Viewer");
        ASSERT_NE(cpu_view, nullptr);
        EXPECT_TRUE(IsWindowVisible(cpu_view));
        t::keep_screenshot(debugger, "debugger_tab_cpu.bmp");
        t::select_tab(tabs, 3, 0);

        // RAM Search's Add Watch makes the RAM Watch pane and stays on its own tab.
        t::select_tab(tabs, 0, 4);
        HWND search = FindWindowExA(debugger, nullptr, "VTRLRamSearch", nullptr);
        ASSERT_NE(search, nullptr);
        EXPECT_TRUE(IsWindowVisible(search));
        EXPECT_FALSE(IsWindowVisible(viewer));
        PostMessageA(GetDlgItem(search, 300), WM_KEYDOWN, VK_HOME, 1);
        t::settle(search);
        SendMessageA(GetDlgItem(search, 365), BM_CLICK, 0, 0);
        t::settle(search);
        HWND watch = FindWindowExA(debugger, nullptr, "VTRLRamWatch", nullptr);
        ASSERT_NE(watch, nullptr);
        EXPECT_FALSE(IsWindowVisible(watch));
        EXPECT_TRUE(IsWindowVisible(search));
        t::keep_screenshot(debugger, "debugger_tab_ram_search.bmp");
        // The View menu (Alt+V) with its last item, "RAM Watch", shows that tab.
        PostMessageA(debugger, WM_SYSCOMMAND, SC_KEYMENU, 'v');
        HWND menu = test_program_visible_window(pi.dwProcessId, "#32768", nullptr);
        EXPECT_NE(menu, nullptr);
        if (menu) {
            PostMessageA(menu, WM_KEYDOWN, VK_UP, 1);
            PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 1);
        }
        t::settle(debugger);
        EXPECT_TRUE(IsWindowVisible(watch));
        EXPECT_FALSE(IsWindowVisible(search));
        HWND watch_list = FindWindowExA(watch, nullptr, "SysListView32", nullptr);
        EXPECT_EQ(1, (int)SendMessageA(watch_list, LVM_GETITEMCOUNT, 0, 0));
        // New...: the editor holds the Debugger disabled; Enter in its address field adds
        // the watch and writes its value (a blue backdrop).
        PostMessageA(GetDlgItem(watch, 114), BM_CLICK, 0, 0);
        HWND editor = t::wait_top_window(pi.dwProcessId, "VTRLWatchEdit", true);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ("New Watch", t::text_of(editor));
        EXPECT_FALSE(IsWindowEnabled(debugger));
        SendMessageA(GetDlgItem(editor, 201), WM_SETTEXT, 0, (LPARAM) "FF0000");
        SendMessageA(GetDlgItem(editor, 202), CB_SETCURSEL, 1, 0);
        SendMessageA(GetDlgItem(editor, 205), WM_SETTEXT, 0, (LPARAM) "0x0E00");
        PostMessageA(GetDlgItem(editor, 201), WM_KEYDOWN, VK_RETURN, 1);
        EXPECT_EQ(nullptr, t::wait_top_window(pi.dwProcessId, "VTRLWatchEdit", false));
        t::settle(watch);
        EXPECT_TRUE(IsWindowEnabled(debugger));
        EXPECT_EQ(2, (int)SendMessageA(watch_list, LVM_GETITEMCOUNT, 0, 0));
        t::jump(viewer, "FF0000");
        EXPECT_EQ(0u, t::text_of(GetDlgItem(viewer, 104)).find("0FF0000: 0E (14)   Word 0E00"))
            << t::text_of(GetDlgItem(viewer, 104));
        t::keep_screenshot(debugger, "debugger_tab_ram_watch.bmp");

        // A modal tool dialog disables the window until it closes.
        PostMessageA(main, WM_COMMAND, t::kHotkeysCommand, 0);
        HWND dialog = nullptr;
        dialog = test_program_visible_window(pi.dwProcessId, "#32770", nullptr);
        EXPECT_NE(dialog, nullptr);
        EXPECT_FALSE(IsWindowEnabled(debugger));
        if (dialog) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        test_wait_until([&] { return !test_program_visible_window(pi.dwProcessId, "#32770", nullptr, 1); });
        t::settle(main);
        EXPECT_TRUE(IsWindowEnabled(debugger));

        // In the Memory Viewer, 1 then Esc only drops the digit; Esc again closes the whole window.
        t::select_tab(tabs, 5, 0);
        EXPECT_TRUE(IsWindowVisible(viewer));
        PostMessageA(viewer, WM_CHAR, '1', 1);
        PostMessageA(viewer, WM_KEYDOWN, VK_ESCAPE, 1);
        t::settle(viewer);
        EXPECT_EQ(1u, t::debugger_windows(pi.dwProcessId).size());
        EXPECT_EQ(0u, t::text_of(GetDlgItem(viewer, 104)).find("0FF0000: 0E (14)"))
            << t::text_of(GetDlgItem(viewer, 104));
        PostMessageA(viewer, WM_KEYDOWN, VK_ESCAPE, 1);
        EXPECT_EQ(nullptr, t::wait_debugger(pi.dwProcessId, false));

        // Closing the game closes it.
        PostMessageA(main, WM_COMMAND, t::kDebuggerCommand, 0);
        ASSERT_NE(t::wait_debugger(pi.dwProcessId, true), nullptr);
        PostMessageA(main, WM_COMMAND, t::kStopCommand, 0);
        EXPECT_EQ(nullptr, t::wait_debugger(pi.dwProcessId, false));

        // A Master System game (handed over by a second copy): no CPU Debugger pane, the
        // tabs right under the View button's bar.
        EXPECT_TRUE(t::hand_over(run, "sms_region.sms"));
        debugger = nullptr;
        test_wait_until(
            [&] {
                PostMessageA(main, WM_COMMAND, t::kDebuggerCommand, 0);
                return (debugger = t::wait_debugger(pi.dwProcessId, true, 10)) != nullptr;
            },
            TEST_HANG_MS, 0);
        ASSERT_NE(debugger, nullptr);
        t::settle(debugger);
        EXPECT_EQ(nullptr, FindWindowExA(debugger, nullptr, "VTRLCpuDebugger", nullptr));
        tabs = FindWindowExA(debugger, nullptr, "VNSettingsTabs", nullptr);
        ASSERT_NE(tabs, nullptr);
        RECT view_button, strip;
        GetWindowRect(GetDlgItem(debugger, 2), &view_button);
        GetWindowRect(tabs, &strip);
        EXPECT_GE(strip.top, view_button.bottom);
        EXPECT_LE(strip.top - view_button.bottom, (view_button.bottom - view_button.top) / 4);
        t::keep_screenshot(debugger, "debugger_master_system.bmp");
        PostMessageA(main, WM_COMMAND, t::kStopCommand, 0);
        EXPECT_EQ(nullptr, t::wait_debugger(pi.dwProcessId, false));
        PostMessageA(main, WM_CLOSE, 0, 0);
    }
    DWORD code = test_program_finish(&run);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(0u, code);
}

namespace cpu_debugger_program_test {

// The window's text once it is text, before a hang's time.
bool wait_text(HWND w, const char *text)
{
    return test_wait_until([&] { return debugger_program_test::text_of(w) == text; });
}

// The runs of rows filled at the code pane's left edge (the stopped pc line in the accent
// colour, the picked line in a paler one): top and height in client pixels, and colour.
struct Band {
    int top, height;
    COLORREF color;
};
std::vector<Band> code_bands(HWND cpu)
{
    RECT c;
    GetClientRect(cpu, &c);
    POINT at = {3, 0};
    ClientToScreen(cpu, &at);
    HDC screen = GetDC(nullptr);
    int bottom = c.bottom * 3 / 4, y = c.bottom / 10;
    COLORREF back = GetPixel(screen, at.x, at.y + bottom);
    // Down past the toolbar band to the pane's own colour.
    while (y < bottom && GetPixel(screen, at.x, at.y + y) != back) y++;
    std::vector<Band> bands;
    for (; y < bottom; y++) {
        COLORREF p = GetPixel(screen, at.x, at.y + y);
        if (p == back) continue;
        if (!bands.empty() && bands.back().top + bands.back().height == y && bands.back().color == p)
            bands.back().height++;
        else bands.push_back(Band{y, 1, p});
    }
    ReleaseDC(nullptr, screen);
    return bands;
}

// The 68000's PC (its low word, at 42 of the registers) from the status line of the
// Memory Viewer showing "68000 Registers" (its seventh kind).
constexpr int kRegistersKind = 6;
std::string pc_word(HWND viewer)
{
    debugger_program_test::jump(viewer, "42");
    std::string status = debugger_program_test::text_of(GetDlgItem(viewer, 104));
    size_t word = status.find("Word ");
    return word == std::string::npos ? status : status.substr(word + 5, 4);
}

// Types an address into the CPU Debugger's box and presses Enter (Go).
void go_to(HWND cpu, const char *address)
{
    HWND box = GetDlgItem(cpu, 107);
    SendMessageA(box, WM_SETTEXT, 0, (LPARAM)address);
    PostMessageA(box, WM_KEYDOWN, VK_RETURN, 1);
    debugger_program_test::settle(cpu);
}

void key(HWND cpu, WPARAM vk) { PostMessageA(cpu, WM_KEYDOWN, vk, 1); }

}  // namespace cpu_debugger_program_test

TEST(ProgramDebugger, TheCpuDebuggerStopsAndHoldsTheGame)
{
    namespace t = debugger_program_test;
    namespace c = cpu_debugger_program_test;
    // md_debug calls its routine at $400 from a loop and counts frames in the word at $FF0002.
    TestProgramRun run;
    ASSERT_TRUE(t::start_program(&run, "md_debug.bin", "vantrel-cpu-debugger", true));
    DWORD pid = run.pi.dwProcessId;
    HWND main = run.main;
    // In a function of its own, so that a failed assertion still ends the program below.
    if (main)
        [&] {
            HWND debugger = nullptr;
            test_wait_until(
                [&] {
                    PostMessageA(main, WM_COMMAND, t::kDebuggerCommand, 0);
                    return (debugger = t::wait_debugger(pid, true, 10)) != nullptr;
                },
                TEST_HANG_MS, 0);
            ASSERT_NE(debugger, nullptr);
            HWND cpu = nullptr, viewer = nullptr;
            test_wait_until([&] {
                cpu = FindWindowExA(debugger, nullptr, "VTRLCpuDebugger", nullptr);
                viewer = FindWindowExA(debugger, nullptr, "VTRLMemoryViewer", nullptr);
                return cpu && viewer;
            });
            t::settle(debugger);
            ASSERT_NE(cpu, nullptr);
            ASSERT_NE(viewer, nullptr);
            EXPECT_TRUE(IsWindowVisible(cpu));
            EXPECT_EQ("CPU Debugger", t::text_of(cpu));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(cpu, 102)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(cpu, 101)));

            // Add...: the dialog holds the Debugger disabled; Enter in its address box makes
            // an execute breakpoint, which stops the game at the routine.
            PostMessageA(GetDlgItem(cpu, 109), BM_CLICK, 0, 0);
            HWND dialog = t::wait_top_window(pid, "VTRLBreakpointEdit", true);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ("New Breakpoint", t::text_of(dialog));
            EXPECT_FALSE(IsWindowEnabled(debugger));
            SendMessageA(GetDlgItem(dialog, 201), WM_SETTEXT, 0, (LPARAM) "400");
            PostMessageA(GetDlgItem(dialog, 201), WM_KEYDOWN, VK_RETURN, 1);
            EXPECT_EQ(nullptr, t::wait_top_window(pid, "VTRLBreakpointEdit", false));
            ASSERT_TRUE(c::wait_text(cpu, "CPU Debugger: Breakpoint at $400")) << t::text_of(cpu);
            EXPECT_TRUE(IsWindowEnabled(debugger));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(cpu, 101)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(cpu, 102)));
            EXPECT_FALSE(IsWindowEnabled(main));
            SetWindowPos(debugger, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            Sleep(400);
            std::vector<c::Band> stopped = c::code_bands(cpu);
            ASSERT_EQ(1u, stopped.size());
            EXPECT_GT(stopped[0].height, 8);
            EXPECT_LT(stopped[0].height, 40);
            save_screenshot(test_own_folder() + "cpu_debugger_stopped.bmp");
            SetWindowPos(debugger, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

            // While held: the main window's ticks run no frame, the 68000's PC stays, and the
            // main window's close is dropped.
            t::jump(viewer, "FF0003");
            std::string frames = t::text_of(GetDlgItem(viewer, 104));
            t::pick_page(viewer, c::kRegistersKind);
            EXPECT_EQ("0400", c::pc_word(viewer));
            for (int i = 0; i < 5; i++) PostMessageA(main, WM_APP + 41, 0, 0);
            PostMessageA(main, WM_CLOSE, 0, 0);
            PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            t::settle(viewer);
            EXPECT_EQ("0400", c::pc_word(viewer));
            t::pick_page(viewer, 0);
            t::jump(viewer, "FF0003");
            EXPECT_EQ(frames, t::text_of(GetDlgItem(viewer, 104)));
            EXPECT_EQ("CPU Debugger: Breakpoint at $400", t::text_of(cpu));
            EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(run.pi.hProcess, 0));
            // A second copy hands its game over and ends; the held game refuses it.
            {
                EXPECT_TRUE(t::hand_over(run, "md_backdrop.bin"));
                t::settle(viewer);
                t::jump(viewer, "FF0003");
                EXPECT_EQ(frames, t::text_of(GetDlgItem(viewer, 104)));
                EXPECT_EQ("CPU Debugger: Breakpoint at $400", t::text_of(cpu));
                EXPECT_NE(nullptr, t::wait_debugger(pid, true, 1));
            }

            // F7 steps one instruction; F5 goes on until the next call of the routine.
            PostMessageA(cpu, WM_KEYDOWN, VK_F7, 1);
            EXPECT_TRUE(c::wait_text(cpu, "CPU Debugger: Step")) << t::text_of(cpu);
            PostMessageA(cpu, WM_KEYDOWN, VK_F5, 1);
            EXPECT_TRUE(c::wait_text(cpu, "CPU Debugger: Breakpoint at $400")) << t::text_of(cpu);

            // Delete removes the picked breakpoint (the run to $300 passes $400); Go picks the
            // line of $300 and F4 runs to it; F8 runs the call there as a whole, to $304.
            c::key(cpu, VK_DELETE);
            c::go_to(cpu, "300");
            c::key(cpu, VK_F4);
            EXPECT_TRUE(c::wait_text(cpu, "CPU Debugger: Run to cursor")) << t::text_of(cpu);
            t::pick_page(viewer, c::kRegistersKind);
            EXPECT_EQ("0300", c::pc_word(viewer));
            c::key(cpu, VK_F8);
            t::settle(cpu);
            EXPECT_EQ("CPU Debugger: Run to cursor", t::text_of(cpu));
            EXPECT_EQ("0304", c::pc_word(viewer));
            t::pick_page(viewer, 0);
            // F9 on the line Go picked sets a breakpoint there, which F5 runs to.
            c::go_to(cpu, "400");
            c::key(cpu, VK_F9);
            c::key(cpu, VK_F5);
            EXPECT_TRUE(c::wait_text(cpu, "CPU Debugger: Breakpoint at $400")) << t::text_of(cpu);

            // The wheel: with $400 on the first line (Go), two notches away from the user show
            // the three instructions before it, one notch back brings it to the top again.
            SetWindowPos(debugger, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            c::go_to(cpu, "400");
            Sleep(300);
            std::vector<c::Band> first = c::code_bands(cpu);
            ASSERT_EQ(1u, first.size());
            int line = first[0].height;
            PostMessageA(cpu, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
            t::settle(cpu);
            std::vector<c::Band> back = c::code_bands(cpu);
            ASSERT_EQ(1u, back.size());
            EXPECT_EQ(first[0].top + 3 * line, back[0].top);
            PostMessageA(cpu, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), 0);
            t::settle(cpu);
            std::vector<c::Band> on = c::code_bands(cpu);
            ASSERT_EQ(1u, on.size());
            EXPECT_EQ(first[0].top, on[0].top);
            // A double click on the stopped line takes its breakpoint away, so F5 lets the game
            // run; one on the picked line while it runs sets it again and stops the game there.
            int y = first[0].top + line / 2;
            PostMessageA(cpu, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, y));
            t::settle(cpu);
            c::key(cpu, VK_F5);
            EXPECT_TRUE(c::wait_text(cpu, "CPU Debugger")) << t::text_of(cpu);
            Sleep(500);
            EXPECT_EQ("CPU Debugger", t::text_of(cpu));
            std::vector<c::Band> picked = c::code_bands(cpu);
            ASSERT_EQ(1u, picked.size());
            EXPECT_EQ(first[0].top, picked[0].top);
            EXPECT_NE(first[0].color, picked[0].color);
            PostMessageA(cpu, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(40, y));
            EXPECT_TRUE(c::wait_text(cpu, "CPU Debugger: Breakpoint at $400")) << t::text_of(cpu);
            SetWindowPos(debugger, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

            // Closing the Debugger lets the game go on; the breakpoint stays with the game and
            // stops it again once the Debugger is back.
            PostMessageA(debugger, WM_CLOSE, 0, 0);
            EXPECT_EQ(nullptr, t::wait_debugger(pid, false));
            t::settle(main);
            EXPECT_TRUE(IsWindowEnabled(main));
            PostMessageA(main, WM_COMMAND, t::kDebuggerCommand, 0);
            debugger = t::wait_debugger(pid, true);
            ASSERT_NE(debugger, nullptr);
            cpu = FindWindowExA(debugger, nullptr, "VTRLCpuDebugger", nullptr);
            ASSERT_NE(cpu, nullptr);
            EXPECT_TRUE(c::wait_text(cpu, "CPU Debugger: Breakpoint at $400")) << t::text_of(cpu);

            // A quit while stopped ends the program normally.
            PostThreadMessageA(run.pi.dwThreadId, WM_QUIT, 0, 0);
        }();
    DWORD code = test_program_finish(&run);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(0u, code);
}
