// The browser in the running program under Wine, over a game folder of copies of the demo
// ROMs (one of them in the play history), driven with real keys and mouse clicks and read
// back from the program's windows: the toolbar with its states and a tooltip, the letter
// strip's jumps and drag, the top button, typing in the search bar, the clear cross, Close
// and the temporary bar, the filter lists, Reset and Show Filter Bar, the letter keys,
// games started from the search edit and from the list with Enter, the game and column
// menus, the logo over the User Guide, and the grid's first showing scrolled by the wheel,
// the letter strip and End. Screenshots are kept beside the test program.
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

namespace {

// The games, in the list's order; the last one was played.
const char *const game_names[] = {"Aladdin.md",       "Alex Kidd in Miracle World.sms",
                                  "Bubble Bobble.md", "Columns.md",
                                  "Comix Zone.md",    "Decap Attack.md",
                                  "Desert Strike.md", "Sonic Spinball.md",
                                  "Zany Played.gg"};
constexpr int GAMES = 9;
constexpr int CONSOLES = 1205, GENRES = 1206, RESET = 1208, CLEAR = 1212, CLOSE = 1204, EDIT = 1065;

template <class F> bool wait_for(F done, DWORD ms = TEST_HANG_MS) { return test_wait_until(done, ms, 25); }

// What value() gives once it gives want, or when a hang's time has passed: keys and clicks
// reach the program through the X server, later on a loaded machine.
template <class F, class T> T becomes(F value, const T &want)
{
    T now = value();
    wait_for([&] { return (now = value()) == want; });
    return now;
}

std::string testdata(const char *name)
{
    std::string p = "Z:" + std::string(VANTREL_TESTDATA) + "/" + name;
    for (char &c : p)
        if (c == '/') c = '\\';
    return p;
}

// Text the other process writes into a buffer of its own memory.
struct Remote {
    HANDLE process;
    char *memory;
    explicit Remote(DWORD pid)
    {
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        memory = process ? (char *)VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE) : nullptr;
    }
    ~Remote()
    {
        if (memory) VirtualFreeEx(process, memory, 0, MEM_RELEASE);
        if (process) CloseHandle(process);
    }
    void put(size_t at, const void *data, size_t n) { WriteProcessMemory(process, memory + at, data, n, nullptr); }
    std::string text(size_t at)
    {
        char local[1024] = "";
        ReadProcessMemory(process, memory + at, local, sizeof local - 1, nullptr);
        return local;
    }
};

struct Browser {
    DWORD pid = 0, thread = 0;
    HWND main = nullptr, list = nullptr, bar = nullptr, toolbar = nullptr, strip = nullptr, top = nullptr;
    HWND status = nullptr;

    HWND child(const char *cls, int id)
    {
        for (HWND w = nullptr; (w = FindWindowExA(main, w, cls, nullptr)) != nullptr;)
            if (GetDlgCtrlID(w) == id) return w;
        return nullptr;
    }
    void find(void)
    {
        list = FindWindowExA(main, nullptr, "SysListView32", nullptr);
        bar = child("VNBrowserBar", 1200);
        toolbar = child("VNBrowserBar", 0);
        strip = FindWindowExA(main, nullptr, "VNLetterStrip", nullptr);
        top = FindWindowExA(main, nullptr, "VNTopButton", nullptr);
        status = FindWindowExA(main, nullptr, "msctls_statusbar32", nullptr);
    }
    HWND in_bar(int id) { return GetDlgItem(bar, id); }
    HWND button(int command) { return GetDlgItem(toolbar, command); }
    void settle(int ms = 150)
    {
        Sleep(ms);
        DWORD_PTR r;
        SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
    }
    int rows(void) { return (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); }
    int selected(void) { return (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }
    std::string row_text(int row)
    {
        Remote r(pid);
        LVITEMA item = {};
        item.pszText = r.memory + 512;
        item.cchTextMax = 256;
        r.put(0, &item, sizeof item);
        SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)r.memory);
        return r.text(512);
    }
    RECT item_rect(int row)
    {
        Remote r(pid);
        RECT rect = {LVIR_BOUNDS, 0, 0, 0};
        r.put(0, &rect, sizeof rect);
        if (!SendMessageA(list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)r.memory)) return RECT{};
        ReadProcessMemory(r.process, r.memory, &rect, sizeof rect, nullptr);
        return rect;
    }
    // Whether the row lies wholly inside the list's window.
    bool row_shown(int row)
    {
        RECT item = item_rect(row), client;
        GetClientRect(list, &client);
        return item.bottom > item.top && item.top >= 0 && item.bottom <= client.bottom;
    }
    std::string status_text(int part)
    {
        Remote r(pid);
        SendMessageA(status, SB_GETTEXTA, (WPARAM)part, (LPARAM)r.memory);
        return r.text(0);
    }
    std::string tooltip_of(HWND tool)
    {
        for (HWND tip = nullptr; (tip = FindWindowExA(nullptr, tip, TOOLTIPS_CLASSA, nullptr)) != nullptr;) {
            DWORD owner = 0;
            GetWindowThreadProcessId(tip, &owner);
            if (owner != pid) continue;
            Remote r(pid);
            TOOLINFOA ti = {};
            ti.cbSize = sizeof ti;
            ti.hwnd = GetParent(tool);
            ti.uId = (UINT_PTR)tool;
            ti.lpszText = r.memory + 512;
            r.put(0, &ti, sizeof ti);
            r.put(512, "", 1);
            SendMessageA(tip, TTM_GETTEXTA, 256, (LPARAM)r.memory);
            std::string text = r.text(512);
            if (!text.empty()) return text;
        }
        return "";
    }
    HWND focus(void)
    {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(thread, &info);
        return info.hwndFocus;
    }
    bool visible(HWND w) { return w && IsWindowVisible(w); }
    std::string count(void) { return status_text(1); }
    void choose(int id, int item)
    {
        HWND combo = in_bar(id);
        SendMessageA(combo, CB_SETCURSEL, (WPARAM)item, 0);
        SendMessageA(bar, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)combo);
        settle(50);
    }
    void command(int id)
    {
        SendMessageA(main, WM_COMMAND, (WPARAM)id, 0);
        settle();
    }
};

void send(std::vector<INPUT> in) { SendInput((UINT)in.size(), in.data(), sizeof(INPUT)); }

INPUT key_input(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = (WORD)MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}
void key(WORD vk) { send({key_input(vk, false), key_input(vk, true)}); }
void ctrl_key(WORD vk)
{
    send({key_input(VK_CONTROL, false), key_input(vk, false), key_input(vk, true), key_input(VK_CONTROL, true)});
}

void mouse_to(POINT p)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = (LONG)((p.x * 65535LL) / (GetSystemMetrics(SM_CXSCREEN) - 1));
    in.mi.dy = (LONG)((p.y * 65535LL) / (GetSystemMetrics(SM_CYSCREEN) - 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    send({in});
}
INPUT mouse_input(DWORD flags)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    return in;
}
void mouse_button(bool down)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    send({in});
}
POINT screen_point(HWND w, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(w, &p);
    return p;
}
POINT centre_of(HWND w)
{
    RECT r;
    GetClientRect(w, &r);
    return screen_point(w, r.right / 2, r.bottom / 2);
}
void click(POINT p)
{
    mouse_to(p);
    Sleep(30);
    mouse_button(true);
    Sleep(30);
    mouse_button(false);
}

// The middle of a letter strip cell in screen coordinates.
POINT cell(const Browser &b, int i)
{
    RECT r;
    GetClientRect(b.strip, &r);
    int top = r.bottom * i / 27, bottom = r.bottom * (i + 1) / 27;
    return screen_point(b.strip, r.right / 2, (top + bottom) / 2);
}

void keep_screenshot(HWND main, const char *name)
{
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(300);
    save_screenshot(test_own_folder() + name);
    SetWindowPos(main, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

class BrowserProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test_program_copy_folder("vantrel-browser", VANTREL_EXE);
        ASSERT_FALSE(dir.empty());
        std::string games = dir + "\\Games";
        CreateDirectoryA(games.c_str(), nullptr);
        for (const char *name : game_names)
            ASSERT_TRUE(CopyFileA(testdata("md/sega-logo.bin").c_str(), (games + "\\" + name).c_str(), FALSE));
        std::ofstream ini(dir + "\\vantrel.ini", std::ios::binary);
        ini << "[general]\r\nconfirm_exit=0\r\nautosave=0\r\nrom_dir=" << games
            << "\r\nhide_searchbar=0\r\nsearchbar_rev=1\r\nhide_filterbar=0\r\nrecent_mode=1\r\naz_strip=1\r\n"
               "toolbar_labels=1\r\n[video]\r\nrenderer=0\r\nscale=2\r\n[history]\r\ncount=1\r\ngame0=1700000000|"
            << games << "\\Zany Played.gg\r\n";
    }
    void TearDown() override
    {
        if (pi.hProcess) {
            PostMessageA(b.main, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(pi.hProcess, TEST_HANG_MS) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        test_folder_remove(dir);
    }
    bool start(void)
    {
        std::string exe = dir + "\\Vantrel.exe", cmd = "\"" + exe + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
            return false;
        b.pid = pi.dwProcessId;
        bool up = wait_for([&] {
            for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "VantrelWindow", nullptr)) != nullptr;) {
                DWORD owner = 0;
                b.thread = GetWindowThreadProcessId(w, &owner);
                if (owner == b.pid && IsWindowVisible(w)) b.main = w;
            }
            if (!b.main) return false;
            b.find();
            return b.list && b.rows() == GAMES + 3;
        });
        SetForegroundWindow(b.main);
        b.settle(300);
        return up;
    }
    std::string ini_text(void) { return test_read_file(dir + "\\vantrel.ini"); }
    bool ini_has(const char *line)
    {
        return wait_for([&] { return ini_text().find(line) != std::string::npos; });
    }
    std::string dir;
    PROCESS_INFORMATION pi = {};
    Browser b;
};

TEST_F(BrowserProgram, TheBrowserDrivenByKeysAndMouse)
{
    ASSERT_TRUE(start()) << "the list of " << GAMES << " games with the Recently Played block";
    // The block on top, the games below it.
    EXPECT_EQ(b.row_text(0), "Recently Played");
    EXPECT_EQ(b.row_text(1), "Zany Played");
    EXPECT_EQ(b.row_text(2), "All Games");
    EXPECT_EQ(b.row_text(3), "Aladdin");
    EXPECT_EQ(b.count(), "9 games found");
    keep_screenshot(b.main, "browser_list.bmp");

    // The toolbar with no game running and nothing selected.
    for (int command : {100, 1201, 1220, 278, 279, 280, 281, 500})
        EXPECT_TRUE(IsWindowEnabled(b.button(command))) << command;
    for (int command : {1202, 200, 203, 201, 310, 104}) EXPECT_FALSE(IsWindowEnabled(b.button(command))) << command;
    EXPECT_EQ(b.tooltip_of(b.button(100)), "Open Game (Ctrl+O)");
    EXPECT_EQ(b.tooltip_of(b.button(1201)), "Refresh the Game List");

    // The letter strip: B twice gives the one B run, C its first title, E (no title)
    // nothing, Z the game below the block, never the block.
    ASSERT_TRUE(b.visible(b.strip));
    struct Jump {
        int cell;
        const char *title;
    } jumps[] = {{2, "Bubble Bobble"}, {2, "Bubble Bobble"}, {3, "Columns"}, {5, "Columns"}, {26, "Zany Played"}};
    for (const Jump &j : jumps) {
        click(cell(b, j.cell));
        b.settle(100);
        EXPECT_EQ(becomes([&] { return b.row_text(b.selected()); }, std::string(j.title)), j.title)
            << "cell " << j.cell;
    }
    EXPECT_EQ(b.selected(), 11) << "the Z title below the block";
    // A drag from A down to D jumps at B, C and D in turn.
    mouse_to(cell(b, 1));
    b.settle(50);
    mouse_button(true);
    b.settle(50);
    EXPECT_EQ(becomes([&] { return b.row_text(b.selected()); }, std::string("Aladdin")), "Aladdin");
    for (const Jump &j : {Jump{2, "Bubble Bobble"}, Jump{3, "Columns"}, Jump{4, "Decap Attack"}}) {
        mouse_to(cell(b, j.cell));
        b.settle(80);
        EXPECT_EQ(becomes([&] { return b.row_text(b.selected()); }, std::string(j.title)), j.title)
            << "dragged to cell " << j.cell;
    }
    mouse_button(false);
    keep_screenshot(b.main, "browser_letter_strip.bmp");
    EXPECT_TRUE(IsWindowEnabled(b.button(1202))) << "Play with a selection";

    // The top button: the list scrolled by one row shows it within a few ticks; a click
    // scrolls back, selects the first game and hides it.
    RECT outer;
    GetWindowRect(b.main, &outer);
    SetWindowPos(b.main, nullptr, 0, 0, outer.right - outer.left, 420, SWP_NOMOVE | SWP_NOZORDER);
    b.settle(200);
    SendMessageA(b.list, WM_VSCROLL, SB_TOP, 0);
    SendMessageA(b.list, WM_VSCROLL, SB_LINEDOWN, 0);
    ASSERT_EQ(SendMessageA(b.list, LVM_GETTOPINDEX, 0, 0), 1) << "a list taller than its window";
    EXPECT_TRUE(wait_for([&] { return b.visible(b.top); }));
    keep_screenshot(b.main, "browser_top_button.bmp");
    click(centre_of(b.top));
    b.settle();
    EXPECT_EQ(becomes([&] { return SendMessageA(b.list, LVM_GETTOPINDEX, 0, 0); }, (LRESULT)0), 0);
    EXPECT_EQ(b.selected(), 1) << "the first game, not a header";
    EXPECT_FALSE(b.visible(b.top));
    SetWindowPos(b.main, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
    b.settle(200);

    // Typing in the search bar filters at each key; letters stay in the edit.
    HWND edit = b.in_bar(EDIT), cross = b.in_bar(CLEAR);
    ASSERT_TRUE(b.visible(edit));
    click(centre_of(edit));
    b.settle();
    EXPECT_EQ(becomes([&] { return b.focus(); }, edit), edit);
    struct Typed {
        WORD key;
        const char *count;
        int rows;
    } typed[] = {{'C', "5 of 9 games", 5}, {'O', "2 of 9 games", 2}, {'L', "1 of 9 games", 1}};
    for (const Typed &t : typed) {
        key(t.key);
        b.settle(80);
        EXPECT_EQ(becomes([&] { return b.count(); }, std::string(t.count)), t.count);
        EXPECT_EQ(b.rows(), t.rows);
    }
    EXPECT_EQ(b.focus(), edit) << "the letters were the edit's";
    EXPECT_EQ(b.row_text(0), "Columns");
    EXPECT_TRUE(b.visible(cross));
    click(centre_of(cross));
    b.settle();
    EXPECT_EQ(becomes([&] { return b.count(); }, std::string("9 games found")), "9 games found");
    EXPECT_EQ(b.rows(), GAMES + 3);
    EXPECT_FALSE(b.visible(cross));

    // Close makes the hidden bar the setting; Search then shows it for now only, and it
    // closes itself once the empty edit loses the focus.
    click(centre_of(b.in_bar(CLOSE)));
    b.settle();
    EXPECT_FALSE(becomes([&] { return b.visible(edit); }, false));
    EXPECT_TRUE(ini_has("hide_searchbar=1"));
    ctrl_key('F');
    b.settle();
    ASSERT_TRUE(becomes([&] { return b.visible(edit); }, true));
    EXPECT_EQ(becomes([&] { return b.focus(); }, edit), edit);
    click(screen_point(b.list, 60, 60));
    b.settle();
    EXPECT_FALSE(becomes([&] { return b.visible(edit); }, false)) << "the empty bar closed itself";
    EXPECT_TRUE(b.visible(b.in_bar(CONSOLES))) << "the filter bar stays";

    // The filter lists: consoles All, Game Gear, Master System, Mega Drive; genres All,
    // (Unknown), Action, Pinball, Puzzle, Shooter (five of the games are Action).
    b.choose(CONSOLES, 1);
    EXPECT_EQ(b.count(), "1 of 9 games");
    b.choose(CONSOLES, 0);
    b.choose(GENRES, 2);
    EXPECT_EQ(b.count(), "5 of 9 games");
    EXPECT_EQ(b.row_text(1), "Zany Played") << "a played game the choice hides stays in the block";
    b.choose(GENRES, 0);
    EXPECT_EQ(b.count(), "9 games found") << "All Genres";
    b.choose(CONSOLES, 2);
    b.choose(GENRES, 2);
    EXPECT_EQ(b.count(), "1 of 9 games");
    click(centre_of(b.in_bar(RESET)));
    b.settle();
    EXPECT_EQ(becomes([&] { return b.count(); }, std::string("9 games found")), "9 games found");
    EXPECT_EQ(SendMessageA(b.in_bar(CONSOLES), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageA(b.in_bar(GENRES), CB_GETCURSEL, 0, 0), 0);
    b.choose(CONSOLES, 3);
    EXPECT_EQ(b.count(), "7 of 9 games");
    b.command(276);  // Show Filter Bar off
    EXPECT_FALSE(b.visible(b.bar));
    EXPECT_EQ(b.count(), "9 games found");
    EXPECT_TRUE(ini_has("hide_filterbar=1"));
    EXPECT_EQ(ini_text().find("filter_console=Mega"), std::string::npos) << "the choice is cleared";
    b.command(276);
    EXPECT_TRUE(b.visible(b.in_bar(CONSOLES)));
    EXPECT_EQ(SendMessageA(b.in_bar(CONSOLES), CB_GETCURSEL, 0, 0), 0);

    // An open filter list keeps its letters: M chooses Master System there. (Wine rolls the
    // list up after a letter, and its closing hands the focus to the game list.)
    click(centre_of(b.in_bar(CONSOLES)));
    b.settle();
    ASSERT_TRUE(becomes([&] { return SendMessageA(b.in_bar(CONSOLES), CB_GETDROPPEDSTATE, 0, 0) != 0; }, true));
    key('M');
    b.settle();
    EXPECT_EQ(becomes([&] { return SendMessageA(b.in_bar(CONSOLES), CB_GETCURSEL, 0, 0); }, (LRESULT)2), 2);
    EXPECT_EQ(becomes([&] { return b.count(); }, std::string("1 of 9 games")), "1 of 9 games");
    SendMessageA(b.in_bar(CONSOLES), CB_SHOWDROPDOWN, FALSE, 0);
    b.choose(CONSOLES, 0);

    // A letter with the focus on a toolbar button moves it to the list, whose own search
    // takes the letter; not with Ctrl. Enter then starts the game.
    HWND favorites = b.button(1220);
    click(centre_of(favorites));
    b.settle();
    click(centre_of(favorites));  // on and off again
    b.settle();
    ASSERT_EQ(becomes([&] { return b.focus(); }, favorites), favorites);
    ctrl_key('G');
    b.settle();
    EXPECT_EQ(b.focus(), favorites) << "Ctrl+G is no letter for the list";
    key('D');
    b.settle();
    EXPECT_EQ(becomes([&] { return b.focus(); }, b.list), b.list);
    EXPECT_EQ(becomes([&] { return b.row_text(b.selected()); }, std::string("Decap Attack")), "Decap Attack");
    key(VK_RETURN);
    ASSERT_TRUE(wait_for([&] { return b.status_text(0) == "Running Decap Attack"; })) << b.status_text(0);
    b.settle(500);
    EXPECT_FALSE(b.visible(b.list));
    for (int command : {200, 203, 201, 310, 104}) EXPECT_TRUE(IsWindowEnabled(b.button(command))) << command;
    for (int command : {1202, 1201, 1220, 278}) EXPECT_FALSE(IsWindowEnabled(b.button(command))) << command;
    EXPECT_EQ(b.tooltip_of(b.button(203)), "Stop the Game and Go Back to the List (F3)");
    keep_screenshot(b.main, "browser_game_running.bmp");
    click(centre_of(b.button(203)));
    ASSERT_TRUE(wait_for([&] { return b.visible(b.list) && b.rows() == GAMES + 4; }));
    b.settle();
    EXPECT_EQ(b.row_text(1), "Decap Attack") << "played now";
    for (int command : {200, 203, 201, 310, 104}) EXPECT_FALSE(IsWindowEnabled(b.button(command))) << command;
    EXPECT_TRUE(IsWindowEnabled(b.button(278)));

    // Enter in the search edit plays the first game found.
    SetForegroundWindow(b.main);
    ctrl_key('F');
    b.settle();
    ASSERT_EQ(becomes([&] { return b.focus(); }, edit), edit);
    for (WORD k : {'S', 'P', 'I', 'N'}) key(k);
    b.settle();
    EXPECT_EQ(becomes([&] { return b.count(); }, std::string("1 of 9 games")), "1 of 9 games");
    key(VK_RETURN);
    EXPECT_TRUE(wait_for([&] { return b.status_text(0) == "Running Sonic Spinball"; })) << b.status_text(0);
    b.settle(300);
    key(VK_F3);
    EXPECT_TRUE(wait_for([&] { return b.visible(b.list); }));

    // The game list's menus: the keyboard's context menu (-1, -1, as the list sends it for
    // the key) opens the game menu; a right click on the header the column menu, where File
    // Size, its sixth item, is switched on.
    SetForegroundWindow(b.main);
    click(screen_point(b.list, 120, 60));
    b.settle();
    auto popup = [&] {
        HWND found = nullptr;
        wait_for([&] {
            for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "#32768", nullptr)) != nullptr;) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == b.pid && IsWindowVisible(w)) found = w;
            }
            return found != nullptr;
        });
        return found;
    };
    PostMessageA(b.list, WM_CONTEXTMENU, (WPARAM)b.list, MAKELPARAM(-1, -1));
    HWND game_menu = popup();
    ASSERT_TRUE(game_menu) << "the game menu of the keyboard";
    keep_screenshot(b.main, "browser_game_menu.bmp");
    PostMessageA(game_menu, WM_KEYDOWN, VK_ESCAPE, 1);
    b.settle();
    HWND header = FindWindowExA(b.list, nullptr, "SysHeader32", nullptr);
    ASSERT_TRUE(header);
    mouse_to(screen_point(header, 20, 8));
    Sleep(30);
    send({mouse_input(MOUSEEVENTF_RIGHTDOWN), mouse_input(MOUSEEVENTF_RIGHTUP)});
    HWND column_menu = popup();
    ASSERT_TRUE(column_menu) << "the column menu on the header";
    for (WPARAM k : {VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) {
        PostMessageA(column_menu, WM_KEYDOWN, k, 1);
        Sleep(30);
    }
    b.settle();
    EXPECT_GT(SendMessageA(b.list, LVM_GETCOLUMNWIDTH, 5, 0), 0) << "File Size shown";
    EXPECT_TRUE(ini_has("browser_col_extra=5"));

    // The program's own logo over the User Guide's Introduction.
    PostMessageA(b.main, WM_COMMAND, 602, 0);
    HWND guide = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "#32770", "User Guide")) != nullptr;) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == b.pid && IsWindowVisible(w)) guide = w;
        }
        return guide != nullptr;
    }));
    HWND text = GetDlgItem(guide, 1068), logo = FindWindowExA(text, nullptr, "Static", nullptr);
    ASSERT_TRUE(logo) << "the logo's window over the text";
    EXPECT_TRUE(GetWindowLongA(logo, GWL_STYLE) & SS_BITMAP);
    EXPECT_TRUE(SendMessageA(logo, STM_GETIMAGE, IMAGE_BITMAP, 0)) << "a picture from the logo resource";
    keep_screenshot(guide, "browser_user_guide_logo.bmp");
    PostMessageA(guide, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(wait_for([&] { return !IsWindow(guide); }));

    // The grid's first showing over more games than the window holds, with nothing to
    // filter again on the switch (Recently Played off): a vertical scroll bar and no
    // horizontal one, and the wheel, the letter strip and End reach the last game.
    if (b.visible(cross)) click(centre_of(cross));  // the search for SPIN
    b.settle();
    b.command(2514);  // Show Recently Played off
    ASSERT_EQ(b.rows(), GAMES);
    b.command(251);  // Grid View
    b.settle(600);
    keep_screenshot(b.main, "browser_grid.bmp");
    const int last = GAMES - 1;
    LONG style = GetWindowLongA(b.list, GWL_STYLE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL);
    ASSERT_TRUE(b.row_shown(0));
    EXPECT_FALSE(b.row_shown(last)) << "the last game lies below the window";
    SetForegroundWindow(b.main);
    mouse_to(centre_of(b.list));
    b.settle(50);
    INPUT wheel = mouse_input(MOUSEEVENTF_WHEEL);
    wheel.mi.mouseData = (DWORD)-WHEEL_DELTA;
    send({wheel});
    b.settle();
    EXPECT_TRUE(wait_for([&] { return b.item_rect(0).top < 0; })) << "the wheel scrolled the grid";
    click(cell(b, 26));
    b.settle(100);
    EXPECT_EQ(becomes([&] { return b.row_text(b.selected()); }, std::string("Zany Played")), "Zany Played");
    EXPECT_TRUE(becomes([&] { return b.row_shown(last); }, true)) << "the letter strip's Z";
    RECT area;
    GetClientRect(b.list, &area);
    click(screen_point(b.list, area.right - 8, area.bottom / 2));  // the keys to the grid, past its last column
    b.settle();
    ASSERT_EQ(becomes([&] { return b.focus(); }, b.list), b.list);
    key(VK_HOME);
    b.settle();
    EXPECT_TRUE(becomes([&] { return b.row_shown(0); }, true));
    key(VK_END);
    b.settle();
    EXPECT_EQ(becomes([&] { return b.selected(); }, last), last);
    EXPECT_TRUE(b.row_shown(last)) << "End";
    keep_screenshot(b.main, "browser_grid_end.bmp");
    b.command(250);  // List View
}


}  // namespace
