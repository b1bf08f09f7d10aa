// The cheat windows in the running program, driven through window messages, over the
// program that paints the word at $FF0000 as its backdrop and counts its frames at
// $FF0002: Cheat Search opens beside the main window; Cheats..., a modal tool dialog that
// disables Cheat Search, adds a RAM code that turns the backdrop red and is written to the
// game's file when the window closes; Cheat Search's scans find the frame counter, a
// double click changes its value, Freeze holds it and Add Cheat adds its two codes; in
// the Cheats window the header's tick, the sort arrows, the column-fit menu, the Code
// Converter, a similar cheat file, Export and Load Cheat. A screenshot of each window is
// kept.
#include "win32_controls.h"
#include "win32_folder.h"
#include "win32_program.h"
#include "win32_screenshot.h"
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace cheats_program_test {

constexpr int kCheatsCommand = 243, kSearchCommand = 249, kStopCommand = 203;

// Lets the program handle what was posted.
void cheats_settle(HWND any)
{
    DWORD_PTR r = 0;
    for (int i = 0; i < 2; i++) {
        Sleep(250);
        SendMessageTimeoutA(any, WM_NULL, 0, 0, SMTO_NORMAL, TEST_HANG_MS, &r);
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

// A message to a control of the other process whose lParam points to a record: the record
// goes through a buffer in that process's memory and comes back; point sets the record's
// own pointers to the buffer's. False when the buffer could not be had.
template <class Record, class Point>
bool cheats_remote_send(DWORD pid, HWND w, UINT msg, WPARAM wparam, Record *record, Point point)
{
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return false;
    Record *remote = (Record *)VirtualAllocEx(process, nullptr, sizeof(Record), MEM_COMMIT, PAGE_READWRITE);
    if (remote) {
        point(record, remote);
        WriteProcessMemory(process, remote, record, sizeof(Record), nullptr);
        SendMessageA(w, msg, wparam, (LPARAM)remote);
        ReadProcessMemory(process, remote, record, sizeof(Record), nullptr);
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return remote != nullptr;
}
template <class Record> bool cheats_remote_send(DWORD pid, HWND w, UINT msg, WPARAM wparam, Record *record)
{
    return cheats_remote_send(pid, w, msg, wparam, record, [](Record *, Record *) {});
}

// A list view cell of the other process.
std::string cheats_cell(DWORD pid, HWND list, int row, int column)
{
    struct Cell {
        LVITEMA item;
        char text[128];
    } cell{};
    cell.item.iSubItem = column;
    cell.item.cchTextMax = sizeof cell.text;
    if (!cheats_remote_send(pid, list, LVM_GETITEMTEXTA, (WPARAM)row, &cell,
                            [](Cell *local, Cell *remote) { local->item.pszText = remote->text; }))
        return "";
    cell.text[sizeof cell.text - 1] = 0;
    return cell.text;
}

// One column of every row.
std::vector<std::string> cheats_column(DWORD pid, HWND list, int column)
{
    std::vector<std::string> out;
    int rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int row = 0; row < rows; row++) out.push_back(cheats_cell(pid, list, row, column));
    return out;
}

// A header item's format (sort arrows) and image (the check column's tick).
HDITEMA cheats_header_item(DWORD pid, HWND header, int column)
{
    HDITEMA item{};
    item.mask = HDI_FORMAT | HDI_IMAGE;
    cheats_remote_send(pid, header, HDM_GETITEMA, (WPARAM)column, &item);
    return item;
}

// A left click on a header item's middle, as the mouse gives it; handled when this returns.
void cheats_header_click(DWORD pid, HWND header, int column)
{
    RECT r{};
    cheats_remote_send(pid, header, HDM_GETITEMRECT, (WPARAM)column, &r);
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(header, WM_LBUTTONUP, 0, at);
}

// The window is gone (before a hang's time).
bool cheats_gone(HWND w)
{
    test_wait_until([&] { return !IsWindow(w); });
    return !IsWindow(w);
}

// A button that opens nothing, pressed and handled when this returns.
void cheats_press(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

// The first popup menu the process shows: its item (from 0) chosen with the arrow keys.
void cheats_menu_choose(DWORD pid, int item)
{
    HWND menu = test_program_visible_window(pid, "#32768", nullptr);
    EXPECT_NE(menu, nullptr);
    if (!menu) return;
    for (int i = 0; i <= item; i++) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 1);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 1);
}

// A file dialog of the program: the path typed in its file name box and Open or Save pressed.
void cheats_file_dialog(DWORD pid, const char *title, const std::string &path)
{
    HWND dialog = test_program_visible_window(pid, "#32770", title);
    ASSERT_NE(dialog, nullptr) << title;
    HWND edit = nullptr;
    test_wait_until([&] { return (edit = win32_controls::file_name_box(dialog)) != nullptr; });
    ASSERT_NE(edit, nullptr) << title;
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)path.c_str());
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
    EXPECT_TRUE(cheats_gone(dialog)) << title;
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
    ASSERT_TRUE(test_program_start_game(&run, "vantrel-cheats", VANTREL_EXE,
                                        std::string(VANTREL_PROGRAMS) + "/md_backdrop_count.bin"));
    const PROCESS_INFORMATION &pi = run.pi;
    HWND main = run.main;
    if (main) {
        // Cheat Search once the game runs (the command only brings an open one forward),
        // beside the main window.
        HWND search = nullptr;
        test_wait_until(
            [&] {
                PostMessageA(main, WM_COMMAND, t::kSearchCommand, 0);
                return (search = test_program_visible_window(pi.dwProcessId, "#32770", "Cheat Search", 10)) != nullptr;
            },
            TEST_HANG_MS, 0);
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
        // A double click on the row asks Change Value, with the value there now; 5000 is
        // written once.
        RECT row_rect{};
        row_rect.left = LVIR_BOUNDS;
        t::cheats_remote_send(pi.dwProcessId, rows, LVM_GETITEMRECT, 0, &row_rect);
        PostMessageA(rows, WM_LBUTTONDBLCLK, MK_LBUTTON,
                     MAKELPARAM(row_rect.left + 8, (row_rect.top + row_rect.bottom) / 2));
        HWND change = test_program_visible_window(pi.dwProcessId, "#32770", "Change Value");
        ASSERT_NE(change, nullptr);
        EXPECT_FALSE(t::cheats_text(GetDlgItem(change, 1663)).empty());
        t::cheats_screenshot(change, "cheat_change_value.bmp");
        SendMessageA(GetDlgItem(change, 1663), WM_SETTEXT, 0, (LPARAM) "5000");
        PostMessageA(change, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(t::cheats_gone(change));
        t::cheats_settle(search);
        EXPECT_EQ("Changed to 5000. The game can change it again (Freeze holds it).",
                  t::cheats_text(GetDlgItem(search, 1605)));
        EXPECT_EQ("5000", t::cheats_cell(pi.dwProcessId, rows, 0, 1));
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

        // The Cheats window lists the search's two codes, and a similar cheat file of the
        // game's folder.
        std::string folder = run.dir + "\\Cheats\\MegaDrive\\";
        {
            std::ofstream similar(folder + "md_backdrop_count (hack).cht", std::ios::binary | std::ios::trunc);
            similar << "# Vantrel cheats\r\n1 FF0104:01 From the hack\r\n";
        }
        PostMessageA(main, WM_COMMAND, t::kCheatsCommand, 0);
        cheats = test_program_visible_window(pi.dwProcessId, "#32770", "Cheats");
        ASSERT_NE(cheats, nullptr);
        list = GetDlgItem(cheats, 1050);
        EXPECT_EQ(3, (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ("frames (2/2)", t::cheats_cell(pi.dwProcessId, list, 2, 3));
        // The check column's header: every cheat is on, so a click switches all off, and
        // the next all on again.
        HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
        const std::vector<std::string> all_off(3, "Off"), all_on(3, "Active");
        EXPECT_EQ(1, t::cheats_header_item(pi.dwProcessId, header, 1).iImage);
        t::cheats_header_click(pi.dwProcessId, header, 1);
        EXPECT_EQ(all_off, t::cheats_column(pi.dwProcessId, list, 4));
        EXPECT_EQ(0, t::cheats_header_item(pi.dwProcessId, header, 1).iImage);
        t::cheats_header_click(pi.dwProcessId, header, 1);
        EXPECT_EQ(all_on, t::cheats_column(pi.dwProcessId, list, 4));
        EXPECT_EQ(1, t::cheats_header_item(pi.dwProcessId, header, 1).iImage);
        // Sorting: Description up, then down, each with its arrow; then "#" up, the arrow
        // moving over.
        t::cheats_header_click(pi.dwProcessId, header, 3);
        EXPECT_EQ((std::vector<std::string>{"frames (1/2)", "frames (2/2)", "red"}),
                  t::cheats_column(pi.dwProcessId, list, 3));
        EXPECT_TRUE(t::cheats_header_item(pi.dwProcessId, header, 3).fmt & HDF_SORTUP);
        t::cheats_header_click(pi.dwProcessId, header, 3);
        EXPECT_EQ((std::vector<std::string>{"red", "frames (2/2)", "frames (1/2)"}),
                  t::cheats_column(pi.dwProcessId, list, 3));
        EXPECT_TRUE(t::cheats_header_item(pi.dwProcessId, header, 3).fmt & HDF_SORTDOWN);
        t::cheats_header_click(pi.dwProcessId, header, 0);
        EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), t::cheats_column(pi.dwProcessId, list, 0));
        EXPECT_TRUE(t::cheats_header_item(pi.dwProcessId, header, 0).fmt & HDF_SORTUP);
        EXPECT_EQ(0, t::cheats_header_item(pi.dwProcessId, header, 3).fmt & (HDF_SORTUP | HDF_SORTDOWN));
        // The header's right-click menu, Size All Columns to Fit: Code takes its content's
        // width and Status the rest.
        int code_width = (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0);
        PostMessageA(header, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
        t::cheats_menu_choose(pi.dwProcessId, 0);
        t::cheats_settle(cheats);
        EXPECT_NE(code_width, (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0));
        RECT client{};
        GetClientRect(list, &client);
        int widths = 0;
        for (int c = 0; c < 5; c++) widths += (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, (WPARAM)c, 0);
        EXPECT_EQ(client.right, widths);

        // Convert...: a 10-character code is shown in its repaired form; Add to Cheats adds
        // it as typed.
        PostMessageA(cheats, WM_COMMAND, MAKEWPARAM(1743, BN_CLICKED), (LPARAM)GetDlgItem(cheats, 1743));
        HWND converter = test_program_visible_window(pi.dwProcessId, "#32770", "Cheat Code Converter");
        ASSERT_NE(converter, nullptr);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(converter, 1723)));
        SendMessageA(GetDlgItem(converter, 1720), WM_SETTEXT, 0, (LPARAM) "FF01000004");
        t::cheats_press(converter, 1722);
        HWND forms = GetDlgItem(converter, 1725);
        std::vector<std::string> converted = t::cheats_column(pi.dwProcessId, forms, 1);
        EXPECT_EQ(2u, converted.size());
        EXPECT_NE(converted.end(), std::find(converted.begin(), converted.end(), "FF0100:0004"));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(converter, 1723)));
        t::cheats_screenshot(converter, "cheat_converter.bmp");
        t::cheats_press(converter, 1723);
        EXPECT_EQ("Added to the cheats list.", t::cheats_text(GetDlgItem(converter, 1721)));
        PostMessageA(converter, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(t::cheats_gone(converter));
        t::cheats_settle(cheats);
        ASSERT_EQ(4, (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ("FF01000004", t::cheats_cell(pi.dwProcessId, list, 3, 2));
        EXPECT_EQ("Converted code", t::cheats_cell(pi.dwProcessId, list, 3, 3));

        // The similar file, inserted through the list's menu.
        HWND similar = GetDlgItem(cheats, 1790);
        EXPECT_TRUE(IsWindowEnabled(similar));
        EXPECT_EQ(2, (int)SendMessageA(similar, CB_GETCOUNT, 0, 0));
        SendMessageA(similar, CB_SETCURSEL, 1, 0);
        PostMessageA(cheats, WM_COMMAND, MAKEWPARAM(1790, CBN_SELCHANGE), (LPARAM)similar);
        t::cheats_menu_choose(pi.dwProcessId, 1);
        t::cheats_settle(cheats);
        EXPECT_EQ("Loaded 1 code from md_backdrop_count (hack).cht.", t::cheats_text(GetDlgItem(cheats, 1056)));
        EXPECT_EQ(0, (int)SendMessageA(similar, CB_GETCURSEL, 0, 0));
        ASSERT_EQ(5, (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ("From the hack", t::cheats_cell(pi.dwProcessId, list, 4, 3));

        // Export... writes the list as a RetroArch file, which Load Cheat... reads back.
        std::string exported = run.dir + "\\exported.cht";
        PostMessageA(cheats, WM_COMMAND, MAKEWPARAM(1793, BN_CLICKED), (LPARAM)GetDlgItem(cheats, 1793));
        t::cheats_file_dialog(pi.dwProcessId, "Save Cheats As (RetroArch .cht format)", exported);
        t::cheats_settle(cheats);
        EXPECT_EQ("Saved 5 codes.", t::cheats_text(GetDlgItem(cheats, 1056)));
        std::string text = test_read_file(exported);
        EXPECT_EQ(0u, text.find("cheats = 5\r\n")) << text;
        EXPECT_NE(std::string::npos, text.find("cheat4_code = \"FF0104:01\"")) << text;
        PostMessageA(cheats, WM_COMMAND, MAKEWPARAM(1057, BN_CLICKED), (LPARAM)GetDlgItem(cheats, 1057));
        t::cheats_file_dialog(pi.dwProcessId, "Load Cheat File (RetroArch .cht format)", exported);
        t::cheats_settle(cheats);
        EXPECT_EQ("Loaded 5 codes from file.", t::cheats_text(GetDlgItem(cheats, 1056)));
        EXPECT_EQ(10, (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        t::cheats_click(cheats, IDOK);
        EXPECT_EQ(nullptr, test_program_visible_window(pi.dwProcessId, "#32770", "Cheats", 20));
        t::cheats_settle(main);
        // The code as typed (and its copy) is not one the engine takes: 8 of the 10.
        EXPECT_EQ("8 cheats active", t::cheats_text(status));

        // Stopping the game closes Cheat Search.
        PostMessageA(main, WM_COMMAND, t::kStopCommand, 0);
        test_wait_until([&] { return !test_program_visible_window(pi.dwProcessId, "#32770", "Cheat Search", 1); });
        EXPECT_EQ(nullptr, test_program_visible_window(pi.dwProcessId, "#32770", "Cheat Search", 1));
        PostMessageA(main, WM_CLOSE, 0, 0);
    }
    DWORD code = test_program_finish(&run);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(0u, code);
}
