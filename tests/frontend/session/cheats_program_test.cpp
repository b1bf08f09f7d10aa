// The cheat windows in the running program, driven through window messages, over the
// program that paints the word at $FF0000 as its backdrop and counts its frames at
// $FF0002: Cheat Search opens beside the main window; Cheats..., a modal tool dialog that
// disables Cheat Search, adds a RAM code that turns the backdrop red and is written to the
// game's file when the window closes; Cheat Search's scans find the frame counter, Freeze
// holds it and Add Cheat adds its two codes. A screenshot of each window is kept.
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

namespace cheats_program_test {

constexpr int kCheatsCommand = 243, kSearchCommand = 249, kStopCommand = 203;

// Lets the program handle what was posted.
void cheats_settle(HWND any)
{
    DWORD_PTR r = 0;
    for (int i = 0; i < 2; i++) {
        Sleep(250);
        SendMessageTimeoutA(any, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
    }
}

std::string cheats_text(HWND w)
{
    char t[256] = {};
    SendMessageTimeoutA(w, WM_GETTEXT, sizeof t, (LPARAM)t, SMTO_NORMAL, 5000, nullptr);
    return t;
}

void cheats_click(HWND dialog, int id)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
    cheats_settle(dialog);
}

void cheats_choose(HWND dialog, int id, int index)
{
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)index, 0);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)combo);
    cheats_settle(dialog);
}

// A list view cell of the other process, read through a buffer in its memory.
std::string cheats_cell(DWORD pid, HWND list, int row, int column)
{
    std::string out;
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return out;
    struct Remote {
        LVITEMA item;
        char text[128];
    };
    Remote *remote = (Remote *)VirtualAllocEx(process, nullptr, sizeof(Remote), MEM_COMMIT, PAGE_READWRITE);
    if (remote) {
        Remote local{};
        local.item.iSubItem = column;
        local.item.pszText = remote->text;
        local.item.cchTextMax = sizeof local.text;
        WriteProcessMemory(process, remote, &local, sizeof local, nullptr);
        SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&remote->item);
        ReadProcessMemory(process, remote, &local, sizeof local, nullptr);
        local.text[sizeof local.text - 1] = 0;
        out = local.text;
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return out;
}

// The screen with the window on top, kept beside the test program.
void cheats_screenshot(HWND on_top, const char *name)
{
    SetWindowPos(on_top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(400);
    save_screenshot(test_own_folder() + name);
    SetWindowPos(on_top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

COLORREF cheats_centre_pixel(HWND main)
{
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(600);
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

}  // namespace cheats_program_test

TEST(ProgramCheats, TheCheatsWindowAndCheatSearchInTheRunningProgram)
{
    namespace t = cheats_program_test;
    TestProgramRun run;
    ASSERT_TRUE(test_program_start_game(&run, "vantrel-cheats", VANTREL_EXE, std::string(VANTREL_PROGRAMS) + "/md_backdrop_count.bin"));
    const PROCESS_INFORMATION &pi = run.pi;
    HWND main = run.main;
    if (main) {
        // Cheat Search once the game runs (the command only brings an open one forward),
        // beside the main window.
        HWND search = nullptr;
        for (int i = 0; i < 30 && !search; i++) {
            PostMessageA(main, WM_COMMAND, t::kSearchCommand, 0);
            search = test_program_visible_window(pi.dwProcessId, "#32770", "Cheat Search", 10);
        }
        ASSERT_NE(search, nullptr);
        t::cheats_settle(main);
        RECT m{}, s{};
        GetWindowRect(main, &m);
        GetWindowRect(search, &s);
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        GetMonitorInfoA(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &mi);
        if (m.right + 4 + (s.right - s.left) <= mi.rcWork.right) EXPECT_EQ(m.right + 4, s.left);
        else EXPECT_TRUE(s.right <= m.left || s.right == mi.rcWork.right || s.left == mi.rcWork.left) << s.left;
        EXPECT_GE(s.top, mi.rcWork.top);
        EXPECT_LE(s.bottom, mi.rcWork.bottom);
        EXPECT_EQ("Click First Scan to begin.", t::cheats_text(GetDlgItem(search, 1605)));

        // Cheats...: a modal tool dialog, so Cheat Search takes no input while it runs. With
        // cheats switched on, a RAM code typed and added is active and paints the backdrop red.
        PostMessageA(main, WM_COMMAND, t::kCheatsCommand, 0);
        HWND cheats = test_program_visible_window(pi.dwProcessId, "#32770", "Cheats");
        ASSERT_NE(cheats, nullptr);
        EXPECT_FALSE(IsWindowEnabled(search));
        SendMessageA(GetDlgItem(cheats, 1059), BM_SETCHECK, BST_CHECKED, 0);
        t::cheats_click(cheats, 1059);
        HWND list = GetDlgItem(cheats, 1050);
        SendMessageA(GetDlgItem(cheats, 1051), WM_SETTEXT, 0, (LPARAM) "FF0001:000E");
        SendMessageA(GetDlgItem(cheats, 1052), WM_SETTEXT, 0, (LPARAM) "red");
        t::cheats_click(cheats, 1053);
        ASSERT_EQ(1, (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ("FF0001:000E", t::cheats_cell(pi.dwProcessId, list, 0, 2));
        EXPECT_EQ("Active", t::cheats_cell(pi.dwProcessId, list, 0, 4));
        t::cheats_screenshot(cheats, "cheats_window.bmp");
        // Closing saves the game's file and says so on the status bar.
        t::cheats_click(cheats, IDOK);
        EXPECT_EQ(nullptr, test_program_visible_window(pi.dwProcessId, "#32770", "Cheats", 20));
        std::string saved = test_read_file(run.dir + "\\Cheats\\MegaDrive\\md_backdrop_count.cht");
        EXPECT_NE(std::string::npos, saved.find("1 FF0001:000E red")) << saved;
        HWND status = FindWindowExA(main, nullptr, "msctls_statusbar32", nullptr);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ("1 cheat active", t::cheats_text(status));
        t::cheats_settle(main);
        EXPECT_TRUE(IsWindowEnabled(search));
        // The window is gone from over the picture: the backdrop is red.
        COLORREF pixel = t::cheats_centre_pixel(main);
        EXPECT_GT(GetRValue(pixel), 200) << std::hex << pixel;
        EXPECT_LT(GetGValue(pixel), 60) << std::hex << pixel;
        EXPECT_LT(GetBValue(pixel), 60) << std::hex << pixel;

        // 2-byte values; First Scan, then Increased: only the frame counter is left.
        t::cheats_choose(search, 1611, 1);
        t::cheats_click(search, 1603);
        EXPECT_EQ("32768 addresses: click Next Scan to narrow it down.", t::cheats_text(GetDlgItem(search, 1605)));
        Sleep(300);
        t::cheats_choose(search, 1601, 3);
        t::cheats_click(search, 1604);
        EXPECT_EQ("1 address left.", t::cheats_text(GetDlgItem(search, 1605)));
        HWND rows = GetDlgItem(search, 1606);
        ASSERT_EQ(1, (int)SendMessageA(rows, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ("FF0002", t::cheats_cell(pi.dwProcessId, rows, 0, 0));
        // Freeze at 100: between frames the counter reads 101 (written, then counted once).
        PostMessageA(rows, WM_KEYDOWN, VK_HOME, 1);
        t::cheats_settle(search);
        SendMessageA(GetDlgItem(search, 1608), WM_SETTEXT, 0, (LPARAM) "100");
        t::cheats_click(search, 1661);
        EXPECT_EQ("Frozen at 100: the game cannot change it until you click Unfreeze.",
                  t::cheats_text(GetDlgItem(search, 1605)));
        EXPECT_EQ("Unfreeze", t::cheats_text(GetDlgItem(search, 1661)));
        Sleep(300);
        t::cheats_choose(search, 1601, 0);
        SendMessageA(GetDlgItem(search, 1602), WM_SETTEXT, 0, (LPARAM) "101");
        t::cheats_click(search, 1604);
        EXPECT_EQ("1 address left.", t::cheats_text(GetDlgItem(search, 1605)));
        EXPECT_EQ("101", t::cheats_cell(pi.dwProcessId, rows, 0, 1));
        // Add Cheat on the row: two byte-wide codes.
        PostMessageA(rows, WM_KEYDOWN, VK_HOME, 1);
        t::cheats_settle(search);
        SendMessageA(GetDlgItem(search, 1607), WM_SETTEXT, 0, (LPARAM) "frames");
        SendMessageA(GetDlgItem(search, 1608), WM_SETTEXT, 0, (LPARAM) "500");
        t::cheats_click(search, 1609);
        EXPECT_EQ("Added FF0002:0001 and FF0003:00F4. Switch them on or off under Cheats.",
                  t::cheats_text(GetDlgItem(search, 1605)));
        t::cheats_screenshot(search, "cheat_search_window.bmp");

        // The Cheats window lists the search's two codes.
        PostMessageA(main, WM_COMMAND, t::kCheatsCommand, 0);
        cheats = test_program_visible_window(pi.dwProcessId, "#32770", "Cheats");
        ASSERT_NE(cheats, nullptr);
        list = GetDlgItem(cheats, 1050);
        EXPECT_EQ(3, (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ("frames (2/2)", t::cheats_cell(pi.dwProcessId, list, 2, 3));
        t::cheats_click(cheats, IDOK);
        EXPECT_EQ(nullptr, test_program_visible_window(pi.dwProcessId, "#32770", "Cheats", 20));
        t::cheats_settle(main);
        EXPECT_EQ("3 cheats active", t::cheats_text(status));

        // Stopping the game closes Cheat Search.
        PostMessageA(main, WM_COMMAND, t::kStopCommand, 0);
        for (int i = 0; i < 100 && test_program_visible_window(pi.dwProcessId, "#32770", "Cheat Search", 1); i++) Sleep(50);
        EXPECT_EQ(nullptr, test_program_visible_window(pi.dwProcessId, "#32770", "Cheat Search", 1));
        PostMessageA(main, WM_CLOSE, 0, 0);
    }
    DWORD code = test_program_finish(&run);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(0u, code);
}
