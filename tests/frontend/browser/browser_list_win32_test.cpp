// The game list under Wine, in a main window of the test's own with the list's modules
// bound: captures of the list (region cells, stars, headings, cell lines) and of the grid
// (badges, flags, the card, the selected cell, a heading across the first row, generated
// covers from the loader threads), the hand over stars, Ctrl + wheel sizes, a cover read
// on a pipe cancelled by the watchdog, the column and game menus driven by keys, and
// real mouse clicks on rows, stars and the header. Captures are kept beside the test.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "base/app_settings.h"
#include "shell/battery_save.h"
#include "browser_grid.h"
#include "browser_list_win32.h"
#include "browser_system.h"
#include "browser_test_support.h"
#include "cover_files.h"
#include "cover_queues.h"
#include "game_list.h"
#include "shell/game_session.h"
#include "ops/history_ops.h"
#include "play_history.h"
#include "settings/settings_file.h"
#include "ui/theme_win32.h"
#include "ui/toolbar_win32.h"
#include "win32_folder.h"
#include "win32_program.h"
#include "win32_screenshot.h"

namespace {

// The main window of the running test, null between tests. The modules are bound to the address of
// this variable, not to its value, so they see the window that SetUp creates after binding them.
HWND list_main;
// 96 is the normal scale of Windows, at which the pixel distances used in the tests below hold.
int list_dpi_value = 96;
std::vector<std::string> games_opened, explorer_calls, loaded_only, info_opened;
std::vector<int> slots_loaded;
// The path that the cover chooser hands back; an empty one makes it act as if the user had
// cancelled.
std::string cover_answer;

int record_open(const char *path)
{
    games_opened.push_back(path);
    return 1;
}
void record_explorer(const char *arguments) { explorer_calls.push_back(arguments); }
int record_load(const char *path)
{
    loaded_only.push_back(path);
    return 1;
}
int record_slot(int slot)
{
    slots_loaded.push_back(slot);
    return 1;
}
void record_info(HWND) { info_opened.push_back("info"); }
// Answers 0, as a folder dialog that was cancelled.
int cancel_pick(HWND, const char *, char *, int) { return 0; }
int answer_cover(HWND, const char *, char *path, int size)
{
    if (cover_answer.empty()) return 0;
    std::snprintf(path, (size_t)size, "%s", cover_answer.c_str());
    return 1;
}
// Gives the browser the client area below the toolbar, whatever height the toolbar has at the
// moment.
void lay_out(void)
{
    RECT r;
    GetClientRect(list_main, &r);
    browser_layout(r.left, r.top + toolbar_visible_height(), r.right, r.bottom);
}

// Passes the list's messages on as a main window has to. The order in WM_NOTIFY matters: the
// header's drawing is tried first, then the list's drawing, then its other notices, and what
// nobody takes goes to the default procedure.
LRESULT CALLBACK list_test_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_NOTIFY: {
        int r = theme_header_custom_draw((void *)lp, nullptr);
        // -1 means that the notice was not the header's; other values, 0 included, are the answer
        // to return.
        if (r != -1) return r;
        LRESULT result = 0;
        if (browser_custom_draw((NMHDR *)lp, &result) || browser_on_list_notify((NMHDR *)lp, &result)) return result;
        break;
    }
    case WM_CONTEXTMENU:
        // The coordinates are signed: the context-menu key sends -1, -1, and without the cast to
        // short those would arrive as 65535.
        if (browser_context_menu((HWND)wp, (short)LOWORD(lp), (short)HIWORD(lp))) return 0;
        break;
    case WM_COMMAND: browser_handle_command(LOWORD(wp), HIWORD(wp)); return 0;
    case WM_DRAWITEM:
        if (toolbar_paint_button((const DRAWITEMSTRUCT *)lp)) return 1;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Handles waiting messages and then sleeps 10 ms, in rounds counted from 0 to ms inclusive, so
// pump(30) makes four rounds. Timers, painting and posted notices of this thread get through only
// while something like this runs.
void pump(int ms = 30)
{
    MSG m;
    for (int t = 0; t <= ms; t += 10) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(10);
    }
}

// Pumps until done says so or ms pass (TEST_HANG_MS: what only a hang outlasts).
template <class F> bool pump_until(F done, DWORD ms)
{
    DWORD start = GetTickCount();
    // Unsigned subtraction stays right even when the tick count wraps around between the two
    // readings.
    while (GetTickCount() - start < ms) {
        if (done()) return true;
        pump(20);
    }
    // Asked once more after the time is up, so a condition met during the last pump still counts.
    return done();
}

// The list's client area as it is on the screen.
struct Capture {
    int w = 0, h = 0;
    // Rows from top to bottom without padding: the pixel at x, y is at y * w + x.
    std::vector<uint32_t> pixels;
    explicit Capture(HWND window)
    {
        // Invalidates the window with its children and paints at once, so the copy does not show
        // an older state; the pump after it lets queued work settle.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pump(60);
        RECT r;
        GetClientRect(window, &r);
        w = r.right, h = r.bottom;
        HDC dc = GetDC(window), mem = CreateCompatibleDC(dc);
        BITMAPINFO bi = {};
        // The negative height makes the bitmap run from the top down, which the indexing in at()
        // relies on.
        bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void *bits = nullptr;
        HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, bm);
        // Copies from the window's own device context, so what lies over the window on the screen
        // could end up in the picture.
        BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
        // GDI may hold drawing calls back; they have to be finished before the bitmap's memory is
        // read directly.
        GdiFlush();
        pixels.assign((uint32_t *)bits, (uint32_t *)bits + (size_t)w * h);
        // A bitmap must not be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
        ReleaseDC(window, dc);
    }
    // As a COLORREF.
    COLORREF at(int x, int y) const
    {
        // Points outside the picture give a value that is no colour, which count() then leaves
        // out.
        if (x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
        uint32_t p = pixels[(size_t)y * w + x];
        // The bitmap holds red in bits 16 to 23 and a COLORREF holds it in the lowest byte, so red
        // and blue change places: the pixel 0xDC2828 becomes RGB(220, 40, 40).
        return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
    }
    // Counts the pixels whose red, green and blue differences add up to at most the tolerance. For
    // RGB(190, 20, 50) with 90, the pixel RGB(200, 60, 60) counts, as 10 + 40 + 10 is 60. The
    // right and bottom edges of the rectangle are not included.
    int count(const RECT &r, COLORREF color, int tolerance = 0) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++) {
                COLORREF c = at(x, y);
                if (c == CLR_INVALID) continue;
                int d = abs(GetRValue(c) - GetRValue(color)) + abs(GetGValue(c) - GetGValue(color)) +
                        abs(GetBValue(c) - GetBValue(color));
                n += d <= tolerance;
            }
        return n;
    }
};

// Writes a solid picture as a PNG.
void solid_png(const std::string &path, int w, int h, COLORREF color)
{
    // Four bytes a pixel, hence the row length of w * 4 given to the writer below.
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = GetRValue(color), rgba[i + 1] = GetGValue(color), rgba[i + 2] = GetBValue(color), rgba[i + 3] = 255;
    }
    stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
}

// Menus and message boxes of other programs have the same window classes, so the process tells
// ours apart.
bool own_window(HWND w)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid == GetCurrentProcessId();
}

// What the next popup menu shows, and the keys that then choose in it.
struct MenuSeen {
    // Texts, states, ids and the two submenu lists run in step: one index means the same menu
    // position in each of them.
    std::vector<std::string> texts;
    std::vector<UINT> states;
    // An item that opens a submenu has no command id; Windows reports it as (UINT)-1.
    std::vector<UINT> ids;
    // Of each item's submenu (empty for a plain item): the texts and states of its items.
    std::vector<std::vector<std::string>> sub_texts;
    std::vector<std::vector<UINT>> sub_states;
};
MenuSeen menu_seen;
// Keys for the next menu, set by with_menu before it opens; empty means look and close.
std::vector<WPARAM> menu_keys;
std::string menu_text(HMENU menu, int position);
// Counts the menus that watch_menu caught, so with_menu can tell whether its own one appeared.
int menu_shown;

// A timer procedure, because the call that opens a popup menu does not return until the menu
// closes. The menu's own message loop still delivers timers, so this runs while the menu is open,
// notes what it holds and queues the keys that end it.
void CALLBACK watch_menu(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND popup = nullptr;
    // "#32768" is the system's window class for popup menus. The search goes on from the last
    // window found until one is visible and belongs to this process.
    while ((popup = FindWindowExA(nullptr, popup, "#32768", nullptr)) != nullptr)
        if (own_window(popup) && IsWindowVisible(popup)) break;
    // No menu yet: the timer keeps running and looks again at its next turn.
    if (!popup) return;
    // Stopped before the keys are queued, so that one menu is read once and not answered twice.
    KillTimer(nullptr, timer);
    menu_shown++;
    HMENU menu = (HMENU)SendMessageA(popup, MN_GETHMENU, 0, 0);
    menu_seen = MenuSeen{};
    for (int i = 0; menu && i < GetMenuItemCount(menu); i++) {
        menu_seen.texts.push_back(menu_text(menu, i));
        menu_seen.states.push_back(GetMenuState(menu, (UINT)i, MF_BYPOSITION));
        menu_seen.ids.push_back(GetMenuItemID(menu, i));
        std::vector<std::string> texts;
        std::vector<UINT> states;
        HMENU sub = GetSubMenu(menu, i);
        // For a plain item sub is null and the loop makes no turn, which leaves the two lists
        // empty.
        for (int k = 0; sub && k < GetMenuItemCount(sub); k++) {
            texts.push_back(menu_text(sub, k));
            states.push_back(GetMenuState(sub, (UINT)k, MF_BYPOSITION));
        }
        menu_seen.sub_texts.push_back(texts);
        menu_seen.sub_states.push_back(states);
    }
    for (WPARAM k : menu_keys) {
        // Posted and not sent: the menu's loop has to take the keys from the queue itself, after
        // this procedure has returned.
        PostMessageA(popup, WM_KEYDOWN, k, 1);
    }
    // Without this the menu would stay open and the call that opened it would not come back.
    if (menu_keys.empty()) PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 1);
}

// Keys that choose the item at a position of the top menu, then, for a submenu, its
// item at a position: separators are passed over.
// A popup's state holds its item count in the high byte.
bool separator(UINT state) { return (state & MF_SEPARATOR) && !(state & MF_POPUP); }

// Home goes to the first item, then there is one Down for each item up to the wanted one, not
// counting separators, which the keys skip. Greyed items do count. Position 1 with sub_position 3,
// and no separators on the way, gives Home, Down, Right, Home, Down, Down, Down, Return.
std::vector<WPARAM> keys_to(const MenuSeen &m, int position, int sub_position = -1)
{
    std::vector<WPARAM> keys = {VK_HOME};
    for (int i = 1; i <= position; i++)
        if (!separator(m.states[(size_t)i])) keys.push_back(VK_DOWN);
    if (sub_position >= 0) {
        // Right opens the submenu of the chosen item; the Home after it makes the count start at
        // its first item, whatever was selected on opening.
        keys.push_back(VK_RIGHT);
        keys.push_back(VK_HOME);
        for (int i = 1; i <= sub_position; i++)
            if (!separator(m.sub_states[(size_t)position][(size_t)i])) keys.push_back(VK_DOWN);
    }
    keys.push_back(VK_RETURN);
    return keys;
}

// An item's text, also of an owner-drawn item, which keeps it as its data.
std::string menu_text(HMENU menu, int position)
{
    char text[256] = "";
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = sizeof text;
    if (!GetMenuItemInfoA(menu, (UINT)position, TRUE, &info)) return "";
    if ((info.fType & MFT_OWNERDRAW) && info.dwItemData) return (const char *)info.dwItemData;
    return text;
}

// Finds commands by id, so items added to a menu do not shift the tests that use it. Popup items
// have no id of their own and must be addressed by position.
int position_of(const MenuSeen &m, UINT id)
{
    for (size_t i = 0; i < m.ids.size(); i++)
        if (m.ids[i] == id) return (int)i;
    return -1;
}

std::vector<std::string> boxes_answered;
// Runs from a timer while a message box waits in its own loop, like watch_menu for menus. It notes
// the text of the box, then presses Yes, or OK where there is no Yes button. It does not stop its
// timer; the test that started it does.
void CALLBACK answer_yes(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    while ((box = FindWindowExA(nullptr, box, "#32770", nullptr)) != nullptr) {
        if (!own_window(box)) continue;
        char text[400] = "";
        // Message boxes keep their text in a static control with the id 0xFFFF. Another dialog of
        // the same class "#32770", without such a text, is left alone.
        if (!GetDlgItemTextA(box, 0xFFFF, text, sizeof text)) continue;
        boxes_answered.push_back(text);
        PostMessageA(box, WM_COMMAND, GetDlgItem(box, IDYES) ? IDYES : IDOK, 0);
    }
}

// One call puts the whole row of events into the input queue together, so input from elsewhere
// cannot fall between them.
void send(std::vector<INPUT> in) { SendInput((UINT)in.size(), in.data(), sizeof(INPUT)); }
INPUT key_input(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}
// The data is used by wheel events, as the distance turned; clicks leave it at 0.
INPUT mouse_input(DWORD flags, int data = 0)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.mouseData = (DWORD)data;
    return in;
}
// Takes client coordinates of the window; ClientToScreen changes the point in place to what
// SetCursorPos needs.
void mouse_at(HWND w, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(w, &p);
    SetCursorPos(p.x, p.y);
    pump(20);
}
// With times = 2 the clicks are about 20 ms of pumping apart, close enough to count as a double
// click. A right click that opens a menu does not get past the pump until that menu is closed, so
// watch_menu has to be running by then.
void click_at(HWND w, int x, int y, int times = 1, bool right = false)
{
    mouse_at(w, x, y);
    for (int i = 0; i < times; i++) {
        send({mouse_input(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN),
              mouse_input(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP)});
        pump(20);
    }
    pump(60);
}

class BrowserList : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = list_test_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "VantrelListTest";
        // The class outlives a test, so from the second test on this call fails and the class
        // registered first goes on serving.
        RegisterClassA(&wc);
        AppSettings &s = app_settings;
        // The theme gets pointers into app_settings, not copies: a test that changes a setting
        // there needs no new binding.
        theme_settings = {&s.theme_mode, &s.ui_style, &s.large_ui, &s.accent, &s.color_icons, &s.fullscreen};
        theme_host = {&main_window_handle(), &list_dpi_value, &s.browser_row_lines};
        toolbar_settings = {&s.toolbar_size, &s.toolbar_labels, nullptr};
        browser_host = BrowserHost{};
        browser_host.main_window = &main_window_handle();
        browser_host.dpi = &list_dpi_value;
        browser_host.layout_client = lay_out;
        // From here the host's actions are recorders: a command of the browser leaves an entry in
        // a list above and neither starts a game nor opens a window of another program.
        browser_host.game_open = record_open;
        browser_host.pick_folder = cancel_pick;
        browser_host.open_game_information = record_info;
        browser_host.open_cheats = record_info;
        browser_host.load_without_start = record_load;
        browser_host.state_slot_load = record_slot;
        browser_host.run_explorer = record_explorer;
        browser_host.choose_cover = answer_cover;
        browser_controls = BrowserControls{};
        browser_bind();
        cover_threads_reset();
        cover_threads.post_notice = browser_post_covers_ready;
        games_opened.clear();
        explorer_calls.clear();
        loaded_only.clear();
        info_opened.clear();
        slots_loaded.clear();
        boxes_answered.clear();
        cover_answer.clear();
        while (favorites_count()) favorites_set(favorites_item(0), 0);
        // Fixed look and layout, so that colours and positions in the captures do not depend on
        // defaults or on the test before. Tests change single settings after this and before
        // show().
        s.theme_mode = 1;  // Light
        s.ui_style = 0;
        s.accent = 0;
        s.color_icons = 0;
        // With the three bars hidden, the list has the client area to itself.
        s.hide_toolbar = 1;
        s.hide_searchbar = 1;
        s.hide_filterbar = 1;
        s.az_strip = 0;
        s.recent_mode = 0;
        s.group_by_console = 0;
        s.region_flags = 1;
        s.console_badge = 1;
        s.cover_card = 0;
        s.cover_caption = 1;
        s.cover_shape = 0;
        s.cover_round = 0;
        s.browser_row_lines = 1;
        s.browser_grid_size = 96;
        s.browser_col_hidden = 0;
        s.browser_col_extra = 3;  // Genre and Region
        s.browser_col_order[0] = -1;
        s.row_density = 1;
        // Topmost, because captures are taken from the screen and real mouse clicks go to whatever
        // window lies uppermost.
        list_main = CreateWindowExA(WS_EX_TOPMOST, "VantrelListTest", "List", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                                    0, 820, 600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(list_main);
    }
    // Undoes SetUp from the users to the used: the browser is hidden and the loader threads are
    // stopped before the queues and images they work with go away, and the window is destroyed
    // after that. The bindings are cleared last, so that no module keeps a handle of a dead
    // window.
    void TearDown() override
    {
        browser_show(0);
        cover_threads_stop();
        cover_queues_forget();
        browser_destroy_grid_images();
        DestroyWindow(list_main);
        list_main = nullptr;
        browser_controls = BrowserControls{};
        browser_list_hooks_reset();
        history_ops_reset();
        settings_host.browser_store_column_order = nullptr;
        cover_threads_reset();
        browser_images = BrowserImages{};
        browser_host = BrowserHost{};
        game_running = 0;
        while (favorites_count()) favorites_set(favorites_item(0), 0);
        BrowserTest::TearDown();
    }
    // Returns a reference so that SetUp can take the address of list_main, which is still null at
    // that moment.
    static HWND &main_window_handle(void) { return list_main; }
    // Creates the controls and fills the list. Game files, covers and settings have to be in place
    // before this call, as the tests arrange it.
    void show(void)
    {
        browser_create(list_main);
        ShowWindow(list_main, SW_SHOWNORMAL);
        SetForegroundWindow(list_main);
        // Laid out before showing and again after it, since showing the browser can change what
        // shares the client area.
        lay_out();
        browser_show(1);
        lay_out();
        pump(80);
        // Key and wheel input goes to the window with the focus.
        SetFocus(browser_controls.list);
    }
    HWND list(void) const { return browser_controls.list; }
    // Gives the first row whose file name contains the text, or -1. Rows with negative values are
    // headings and fillers and have no entry to look at. A game in the Recently Played block as
    // well as in the list is found where it comes first.
    int row_of(const char *name) const
    {
        for (int r = 0; r < game_list.row_count; r++)
            if (game_list.rows[r] >= 0 && std::strstr(game_list.entries[game_list.rows[r]].file_name, name)) return r;
        return -1;
    }
    RECT cell(int row, int column) const
    {
        RECT r = {};
        browser_subitem_rect(list(), row, column, &r);
        return r;
    }
    RECT item_rect(int row, int part = LVIR_BOUNDS) const
    {
        RECT r = {};
        // LVM_GETITEMRECT reads the wanted part from left before it overwrites the rectangle with
        // the answer.
        r.left = part;
        SendMessageA(list(), LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&r);
        return r;
    }
    void select(int row)
    {
        LVITEMA state = {};
        state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list(), LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
    }
    // Opens the menu with the given keys chosen (none: closed again).
    void with_menu(std::vector<WPARAM> keys, const std::function<void()> &open)
    {
        // The keys must be set before the timer starts, because watch_menu uses whatever is here
        // when it finds the menu.
        menu_keys = keys;
        int before = menu_shown;
        UINT_PTR timer = SetTimer(nullptr, 0, 40, watch_menu);
        // Comes back once the menu is closed and its command has been handled or queued; the pump
        // below lets a queued one through.
        open();
        // Normally watch_menu has stopped the timer itself; this is for the case that no menu came
        // up, where it would go on and catch the menu of a later call.
        KillTimer(nullptr, timer);
        pump(40);
        EXPECT_EQ(menu_shown, before + 1) << "a menu was shown";
    }
    void keep(const char *name) { save_screenshot(test_own_folder() + name); }
    // Learns the game menu of a grid item, then opens it again and chooses the command.
    void open_menu_and_choose(int row, UINT id, const std::string &answer)
    {
        cover_answer = answer;
        RECT r = item_rect(row, LVIR_ICON);
        auto open = [&] { click_at(list(), (r.left + r.right) / 2, (r.top + r.bottom) / 2, 1, true); };
        with_menu({}, open);
        // Copied, because opening the menu again replaces menu_seen.
        MenuSeen m = menu_seen;
        // The first opening showed where the command stands; the second one walks there with the
        // keys and chooses it.
        with_menu(keys_to(m, position_of(m, id)), open);
    }
};

// Red, green and blue are equal, so the value reads the same as a COLORREF and as a web colour.
const COLORREF light_line = 0xDDDDDD;

TEST_F(BrowserList, ListCellsFlagsStarsAndHeadings)
{
    put("Sonic (USA, Europe).md", padded("", 512));
    put("Columns (Germany).md", padded("", 512));
    put("Puyo (Asia, World).md", padded("", 512));
    put("Alex Kidd.sms", padded("", 64));
    app_settings.group_by_console = 1;
    show();
    ASSERT_EQ(game_list.count, 4);
    favorites_set(games_path("Sonic (USA, Europe).md").c_str(), 1);
    // Rebuilds the rows after the change of favourites; the row numbers are looked up after this,
    // as they may have moved.
    browser_apply_filters();
    EXPECT_EQ(game_list.rows[0], ROW_GROUP_FIRST) << "a console heading first";
    int sonic = row_of("Sonic"), columns = row_of("Columns"), puyo = row_of("Puyo"), alex = row_of("Alex");
    Capture cap(list());
    keep("browser_list_look.bmp");

    // Region cells: USA's red and Europe's blue; Germany's flag with its text beside it;
    // one globe for Asia and World; the question mark for no region.
    RECT region = cell(sonic, COLUMN_REGION);
    EXPECT_GT(cap.count(region, RGB(190, 20, 50), 90), 3) << "the USA flag";
    EXPECT_GT(cap.count(region, RGB(0, 50, 150), 40), 3) << "the Europe flag";
    RECT after_flag = cell(columns, COLUMN_REGION);
    // Skips a margin of 6, one flag of 26 and a gap of 6: from 38 pixels on there can only be
    // text.
    after_flag.left += 6 + 26 + 6;
    // A tolerance of 240 around black takes in dark greys up to about RGB(80, 80, 80), and so the
    // soft edges of the letters.
    EXPECT_GT(cap.count(after_flag, RGB(0, 0, 0), 240), 5) << "the region text right of the flag";
    RECT sonic_text = cell(sonic, COLUMN_REGION);
    // With two flags the text would begin later: 6 + 26 + 3 + 26 + 6 makes 67 pixels.
    sonic_text.left += 6 + 26 + 3 + 26 + 6;
    EXPECT_EQ(cap.count(sonic_text, RGB(0, 0, 0), 240), 0) << "exact flags: no text";
    EXPECT_GT(cap.count(cell(puyo, COLUMN_REGION), RGB(60, 160, 70), 50), 2) << "the globe";
    EXPECT_GT(cap.count(cell(alex, COLUMN_REGION), RGB(120, 120, 130), 30), 20) << "the question mark";

    // Stars: the favourite black, the others grey.
    RECT fav = cell(sonic, COLUMN_FAVORITE), plain = cell(columns, COLUMN_FAVORITE);
    EXPECT_GT(cap.count(fav, RGB(0, 0, 0), 30), 10);
    EXPECT_EQ(cap.count(plain, RGB(0, 0, 0), 30), 0);
    EXPECT_GT(cap.count(plain, RGB(0x96, 0x96, 0x96), 30), 10);

    // The heading: its text and underline in one colour, 8 pixels in from both ends.
    RECT head = item_rect(0);
    RECT client;
    GetClientRect(list(), &client);
    // The bottom of a rectangle is exclusive, so bottom - 1 is the heading's last row of pixels.
    COLORREF underline = cap.at(head.left + 20, head.bottom - 1);
    EXPECT_NE(underline, cap.at(head.left + 20, head.bottom - 3)) << "a line on the heading's last row";
    EXPECT_EQ(cap.at(head.left + 8, head.bottom - 1), underline);
    // One pixel further left must differ, which pins the start of the line to exactly 8 pixels in.
    EXPECT_NE(cap.at(head.left + 7, head.bottom - 1), underline);
    RECT text = {head.left + 8, head.top, head.left + 200, head.bottom - 2};
    EXPECT_GT(cap.count(text, underline, 30), 3) << "the heading text in the line's colour";

    // Cell lines: between columns, under rows, none right of the last column.
    RECT genre = cell(sonic, COLUMN_GENRE);
    int mid = (genre.top + genre.bottom) / 2;
    EXPECT_EQ(cap.at(genre.right - 1, mid), light_line) << "a line right of Genre";
    EXPECT_EQ(cap.at((genre.left + genre.right) / 2, genre.bottom - 1), light_line) << "a row line";
    RECT last = cell(sonic, COLUMN_REGION);
    EXPECT_NE(cap.at(last.right - 1, last.top + 2), light_line) << "none right of the last visible column";
    app_settings.browser_row_lines = 0;
    browser_erase_list();
    Capture plain_rows(list());
    // The same point as before with the setting off, so the difference comes from the row lines
    // alone.
    EXPECT_NE(plain_rows.at((genre.left + genre.right) / 2, genre.bottom - 1), light_line) << "row lines off";
    EXPECT_EQ(plain_rows.at(genre.right - 1, mid), light_line) << "the column lines stay";

    // The hand shows only over the stars of games.
    struct {
        const char *where;
        int row, column;
        bool hand;
    } spots[] = {{"a star", columns, COLUMN_FAVORITE, true},
                 {"a name", columns, COLUMN_NAME, false},
                 {"a heading's star column", 0, COLUMN_FAVORITE, false}};
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    for (const auto &s : spots) {
        RECT r = cell(s.row, s.column);
        mouse_at(list(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // Set to the arrow first, so that a hand left from the spot before cannot pass for an
        // answer.
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        // Asks for the cursor directly as Windows does on a mouse move. The message carries no
        // position, which is why the real pointer was moved to the spot first.
        SendMessageA(list(), WM_SETCURSOR, (WPARAM)list(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor() == hand, s.hand) << s.where;
    }
    // A spot at the bottom left, below the few rows of this list.
    RECT empty = {0, client.bottom - 20, 10, client.bottom};
    mouse_at(list(), empty.left + 5, empty.top + 5);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    SendMessageA(list(), WM_SETCURSOR, (WPARAM)list(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), hand) << "empty space";
}

TEST_F(BrowserList, GridBadgesFlagsCardSelectionAndHeading)
{
    put("Sonic (USA, Europe).md", padded("", 512));
    put("Columns (Japan).md", padded("", 512));
    put("Alex Kidd (Brazil).sms", padded("", 64));
    app_settings.browser_grid_view = 1;
    app_settings.group_by_console = 1;
    app_settings.cover_card = 1;
    app_settings.accent = 3;
    show();
    ASSERT_TRUE(
        pump_until([] { return cover_queues.result_count == 0 && cover_queues.request_count == 0; }, TEST_HANG_MS));
    // Empty queues do not mean that the pictures are on the screen yet; this gives notices and
    // painting time to finish.
    pump(300);
    ASSERT_TRUE(game_list.grid_sectioned);
    EXPECT_EQ(game_list.rows[0], ROW_GROUP_FIRST);
    int sonic = row_of("Sonic"), alex = row_of("Alex");
    EXPECT_GT(browser_grid_empty_band(), 0) << "an empty band above the first heading";
    select(alex);
    Capture cap(list());
    keep("browser_grid_look.bmp");

    int cell_size = 96;
    RECT icon = item_rect(sonic, LVIR_ICON);
    // The cover is a square of 96 centred in its item, so it reaches from centre - 48 to centre +
    // 48, and the rectangles below are measured from there.
    int centre = (item_rect(sonic).left + item_rect(sonic).right) / 2;
    RECT top_right = {centre + cell_size / 2 - 40, icon.top, centre + cell_size / 2, icon.top + 24};
    // As a COLORREF, 0xAF5A1E is red 0x1E, green 0x5A and blue 0xAF, that is a blue.
    EXPECT_GT(cap.count(top_right, 0xAF5A1E, 20), 20) << "the MD badge's colour at the cover's top right";
    RECT bottom_left = {centre - cell_size / 2, icon.top + cell_size - 20, centre - cell_size / 2 + 40,
                        icon.top + cell_size};
    EXPECT_GT(cap.count(bottom_left, RGB(0, 50, 150), 90), 4) << "the Europe flag at the bottom left";
    EXPECT_EQ(cap.count(top_right, RGB(0, 50, 150), 60), 0) << "no flag at the top";
    RECT sms = item_rect(alex, LVIR_ICON);
    EXPECT_EQ(cap.count(RECT{sms.right - 40, sms.top, sms.right, sms.top + 24}, 0xAF5A1E, 20), 0)
        << "not on another console";
    // A strip two pixels wide around 12 pixels left of the cover. More than 48 of its 192 pixels
    // must have the edge's colour, so a few stray matches are not enough.
    RECT card_left = {centre - cell_size / 2 - 13, icon.top, centre - cell_size / 2 - 11, icon.top + cell_size};
    EXPECT_GT(cap.count(card_left, 0xB8B8B8, 6), cell_size / 2) << "the card's left edge";

    // The selected cell: a rounded accent rectangle inside the item.
    RECT sel = item_rect(alex);
    COLORREF accent = theme_accent_color();
    EXPECT_EQ(cap.at((sel.left + sel.right) / 2, sel.bottom - 6), accent) << "under the name";
    // The item's corner keeps another colour because the rectangle is rounded; the check below
    // shows that it does not touch the item's left edge either.
    EXPECT_NE(cap.at(sel.left + 2, sel.top + 2), accent) << "a rounded corner";
    EXPECT_NE(cap.at(sel.left, (sel.top + sel.bottom) / 2), accent) << "2 pixels in";

    // The heading of the first row across the whole width; its fillers paint nothing.
    RECT head = item_rect(0), client;
    GetClientRect(list(), &client);
    COLORREF underline = cap.at(head.left + 20, head.bottom - 1);
    // Three quarters across the window lies beyond the heading's own cell, over the filler cells
    // of the same row.
    EXPECT_EQ(cap.at(client.right * 3 / 4, head.bottom - 1), underline) << "the band reaches across the fillers";
    RECT filler_icon = item_rect(1, LVIR_ICON);
    COLORREF back = (COLORREF)SendMessageA(list(), LVM_GETBKCOLOR, 0, 0);
    EXPECT_EQ(game_list.rows[1], ROW_FILLER);
    // Sampled a little above the centre of the icon area, where a cover or placeholder would show.
    EXPECT_EQ(cap.at((filler_icon.left + filler_icon.right) / 2, (filler_icon.top + filler_icon.bottom) / 2 - 10), back)
        << "no picture of a filler's own";
}

TEST_F(BrowserList, GeneratedCoversWheelSizesAndTheListAgain)
{
    const COLORREF colours[] = {RGB(220, 40, 40), RGB(40, 200, 60), RGB(40, 60, 220), RGB(230, 200, 20)};
    const char *names[] = {"Alpha", "Bravo", "Charlie", "Delta"};
    std::string covers = scratch + "/Images/Covers/MegaDrive";
    platform_make_folder(win_path(covers).c_str());
    for (int i = 0; i < 4; i++) {
        put(std::string(names[i]) + ".md", padded("", 512));
        // A cover belongs to a game by its base name: Alpha.png to Alpha.md, in the folder for
        // covers of its console.
        solid_png(win_path(covers + "/" + names[i] + ".png"), 64, 64, colours[i]);
    }
    put("Echo.md", padded("", 512));  // no cover
    app_settings.browser_grid_view = 1;
    // Flags and badges would cover part of the plain colours that are counted below.
    app_settings.region_flags = app_settings.console_badge = 0;
    app_settings.recent_mode = 1;
    // One game in Recently Played gives the block a single cover, so the rest of that grid row has
    // to be made up of fillers.
    history_add_loaded(games_path("Echo.md").c_str(), 1700000000);
    // The folder was written just now, so whatever is remembered about its contents has to be
    // dropped before the list is shown.
    cover_folder_forget();
    show();
    // An entry is ready when it has a picture and that picture is from the current image list; one
    // from an earlier generation has an index that means nothing now.
    auto all_ready = [] {
        for (int i = 0; i < game_list.count; i++)
            if (game_list.entries[i].image_index < 0 ||
                (uint32_t)game_list.entries[i].image_generation != browser_images.generation)
                return false;
        return true;
    };
    ASSERT_TRUE(pump_until(all_ready, TEST_HANG_MS)) << "every cover came back from the loader";
    Capture cap(list());
    keep("browser_grid_covers.bmp");
    for (int i = 0; i < 4; i++) {
        RECT icon = item_rect(row_of(names[i]), LVIR_ICON);
        // More than 3840 of the cover's 9216 pixels, which leaves room for borders and scaled
        // edges but not for a wrong picture.
        EXPECT_GT(cap.count(icon, colours[i], 12), 96 * 40) << names[i];
    }
    RECT echo = item_rect(row_of("Echo"), LVIR_ICON);
    EXPECT_GT(cap.count(echo, RGB(190, 190, 190), 4), 96 * 40) << "the placeholder of a game without a cover";
    EXPECT_NE(std::find(game_list.rows, game_list.rows + game_list.row_count, ROW_FILLER),
              game_list.rows + game_list.row_count);

    // Six quick Ctrl + wheel steps up from 96: 256, and one rebuild, 150 ms after the last
    // step (the steps come queued together, so none of the timer's ends falls among them).
    uint32_t generation = browser_images.generation;
    int saves = record.settings_saves;
    RECT r;
    GetClientRect(list(), &r);
    mouse_at(list(), r.right / 2, r.bottom / 2);
    SetFocus(list());
    // Ctrl goes down before the first step and up after the last within one batch, so none of the
    // six steps counts as plain scrolling.
    std::vector<INPUT> wheel = {key_input(VK_CONTROL, false)};
    for (int i = 0; i < 6; i++) wheel.push_back(mouse_input(MOUSEEVENTF_WHEEL, WHEEL_DELTA));
    wheel.push_back(key_input(VK_CONTROL, true));
    send(wheel);
    EXPECT_TRUE(pump_until([&] { return browser_images.generation != generation; }, TEST_HANG_MS));
    // Longer than the 150 ms delay, so a second rebuild still waiting on the timer would come to
    // light in the checks.
    pump(250);
    EXPECT_EQ(app_settings.browser_grid_size, 256);
    EXPECT_EQ(browser_images.generation, generation + 1) << "one rebuild, not one a step";
    // The new size is saved once for the whole turn of the wheel, like the rebuild.
    EXPECT_EQ(record.settings_saves, saves + 1);
    EXPECT_EQ(browser_images.side, 256);

    // List view with Recently Played: no fillers left.
    browser_menu_command(250);
    // Fillers exist to complete rows of the grid; in the list they would be blank lines.
    EXPECT_EQ(std::find(game_list.rows, game_list.rows + game_list.row_count, ROW_FILLER),
              game_list.rows + game_list.row_count);
    EXPECT_FALSE(browser_images.grid_list);
    EXPECT_EQ(game_list.rows[0], ROW_RECENT_HEADER);
}

// A cover read blocked on a pipe, under the real threads with the clock running 8 times
// faster, is cancelled by the watchdog.
HANDLE pipe_read, pipe_write;
// Written by the loader thread and read by the test after that loader's result has arrived.
DWORD pipe_error;
uint32_t fast_tick(void) { return GetTickCount() * 8; }
void fast_sleep(uint32_t ms) { Sleep(ms / 8); }
// Takes the place of the function that reads a cover. Nothing is written to the pipe, so ReadFile
// waits until the read is cancelled and then fails with the error kept here. It returns null,
// which stands for no cover.
void *blocked_read(const char *, const char *, int, uint8_t *)
{
    char byte;
    DWORD got = 0;
    if (!ReadFile(pipe_read, &byte, 1, &got, nullptr)) pipe_error = GetLastError();
    return nullptr;
}

TEST_F(BrowserList, TheWatchdogCancelsACoverReadBlockedOnAPipe)
{
    ASSERT_TRUE(CreatePipe(&pipe_read, &pipe_write, nullptr, 0));
    pipe_error = 0;
    // The replacements have to be in place before cover_threads_start, since the threads use them
    // from their first moment.
    cover_threads.tick_ms = fast_tick;
    cover_threads.sleep_ms = fast_sleep;
    cover_threads.thumbnail = blocked_read;
    // No window is needed for this test, so the notice is just reported as delivered; the result
    // is awaited in the queue instead.
    cover_threads.post_notice = [] { return 1; };
    ASSERT_TRUE(cover_threads_start());
    CoverRequest r = {};
    std::snprintf(r.path, sizeof r.path, "C:\\Games\\Slow.md");
    // Marks the request as belonging to the current round, so that it does not look like one left
    // from an older list.
    r.generation = cover_queues.loader_generation.load();
    ASSERT_TRUE(cover_queue_push(r));
    // Measured with the real clock, not with the one running 8 times faster.
    DWORD started = GetTickCount();
    bool done = false;
    while (!done && GetTickCount() - started < 5000) {
        Sleep(20);
        done = cover_queues.result_count == 1;
    }
    DWORD took = GetTickCount() - started;
    WriteFile(pipe_write, "x", 1, nullptr, nullptr);  // frees the loader if the cancel did not
    if (!done) {
        // Wine without cancelling: the native test of the watchdog stands.
        std::printf("note: CancelSynchronousIo did not end the pipe read here\n");
    } else {
        EXPECT_EQ(pipe_error, (DWORD)ERROR_OPERATION_ABORTED);
        // Five seconds on the fast clock are 625 ms of real time, so 3000 leaves ample room for a
        // slow machine.
        EXPECT_LT(took, 3000u) << "5 s of the fast clock and a watchdog second";
        EXPECT_EQ(cover_queues.results[0].thumbnail, nullptr) << "the game counts as having no cover";
    }
    // The threads end before the pipe is closed, as one of them may still be reading from it.
    cover_threads_stop();
    CloseHandle(pipe_read);
    CloseHandle(pipe_write);
}

TEST_F(BrowserList, TheColumnMenuOnTheHeaderAndTheGameMenuOnTheKey)
{
    put("Sonic (USA).md", padded("", 512));
    show();
    HWND header = (HWND)SendMessageA(list(), LVM_GETHEADER, 0, 0);
    RECT h;
    GetClientRect(header, &h);
    // The header's menu: Favorite, Name, Console, Genre, Region, File Size, File Type.
    with_menu({}, [&] { click_at(header, 30, h.bottom / 2, 1, true); });
    // Seven columns at positions 0 to 6, then position 7, then the fitting command at 8.
    ASSERT_EQ(menu_seen.texts.size(), 9u);
    EXPECT_EQ(menu_seen.texts[1], "Name");
    EXPECT_TRUE(menu_seen.states[1] & MF_CHECKED);
    // Checked and greyed together: the Name column is shown and cannot be turned off.
    EXPECT_TRUE(menu_seen.states[1] & MF_GRAYED);
    EXPECT_FALSE(menu_seen.states[5] & MF_CHECKED) << "File Size hidden";
    EXPECT_EQ(menu_seen.texts[8], "Size All Columns to Fit");
    EXPECT_EQ(menu_seen.ids[4], 2004u);
    // Choosing File Size shows it, as View > Game List > List Columns reads it.
    with_menu(keys_to(menu_seen, 5), [&] { click_at(header, 30, h.bottom / 2, 1, true); });
    EXPECT_FALSE(browser_column_hidden(COLUMN_SIZE));
    EXPECT_GT(SendMessageA(list(), LVM_GETCOLUMNWIDTH, COLUMN_SIZE, 0), 0);
    // It was 3 for Genre and Region; File Size adds the bit of value 4.
    EXPECT_EQ(app_settings.browser_col_extra, 7);
    // The context-menu key opens the game menu, never the header's.
    select(row_of("Sonic"));
    SetFocus(list());
    // A position of -1, -1 is how Windows marks a context menu asked for by key. There is no mouse
    // position to tell header and rows apart, and the selected game has to decide.
    with_menu({}, [&] { SendMessageA(list_main, WM_CONTEXTMENU, (WPARAM)list(), MAKELPARAM(-1, -1)); });
    ASSERT_FALSE(menu_seen.texts.empty());
    EXPECT_EQ(menu_seen.texts[0], "Play Game");
    EXPECT_EQ(menu_seen.ids[0], 800u);
}

TEST_F(BrowserList, TheGameMenuCommands)
{
    std::string game = put("Sonic (USA).md", padded("", 512));
    put("Columns (Japan).md", padded("", 512));
    app_settings.recent_mode = 1;
    history_add_loaded(game.c_str(), 1700000000);
    char slot3[512];
    // Asks the program itself for the path of slot 3, so the file made here lies where the menu
    // will look.
    save_path_for_game(game.c_str(), "Mega Drive / Genesis", "States", ".vn3", 1, slot3, sizeof slot3);
    // The folder is the part before the last backslash; it does not exist yet in the test's own
    // folder and is made with its parents.
    std::string states = std::string(slot3).substr(0, std::string(slot3).rfind('\\'));
    SHCreateDirectoryExA(nullptr, states.c_str(), nullptr);
    FILE *f = std::fopen(slot3, "wb");
    ASSERT_TRUE(f);
    std::fputs("state", f);
    std::fclose(f);
    show();
    // Looks the row up anew at each call, because commands such as removing a game from the
    // history move the rows between calls.
    auto open_on = [&](const char *name, std::vector<WPARAM> keys) {
        RECT name_cell = cell(row_of(name), COLUMN_NAME);
        with_menu(keys,
                  [&] { click_at(list(), name_cell.left + 10, (name_cell.top + name_cell.bottom) / 2, 1, true); });
    };

    // The slots: 3 shows its time, the others are empty and greyed; Slot 3 plays and loads it.
    open_on("Sonic", {});
    ASSERT_GE(menu_seen.sub_texts.size(), 2u);
    ASSERT_EQ(menu_seen.sub_texts[1].size(), 10u) << "ten slots";
    std::string text = menu_seen.sub_texts[1][3];
    // Found at position 0 means that the text starts with it; the time after it varies and is not
    // compared.
    EXPECT_EQ(text.rfind("Slot 3 - ", 0), 0u) << text << " for " << slot3;
    EXPECT_EQ(text.find("Empty"), std::string::npos) << text;
    EXPECT_FALSE(menu_seen.sub_states[1][3] & MF_GRAYED);
    EXPECT_EQ(menu_seen.sub_texts[1][4], "Slot 4 - Empty");
    EXPECT_TRUE(menu_seen.sub_states[1][4] & MF_GRAYED);
    // Kept as the map for the keys further down. It is valid while the menu has the same items,
    // that is with a single game folder.
    MenuSeen main_menu = menu_seen;
    open_on("Sonic", keys_to(main_menu, 1, 3));
    EXPECT_EQ(games_opened, (std::vector<std::string>{game}));
    // The slot comes on top of opening the game, so both records have one entry from the one
    // command.
    EXPECT_EQ(slots_loaded, (std::vector<int>{3}));
    EXPECT_EQ(browser_controls.list ? (int)SendMessageA(list(), LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED) : -1,
              row_of("Sonic"))
        << "the row of the menu is selected";

    // One game folder: a plain Open Game Folder, which reaches explorer with the folder.
    int open_folder = position_of(main_menu, 840);
    ASSERT_GE(open_folder, 0);
    EXPECT_TRUE(main_menu.sub_texts[(size_t)open_folder].empty()) << "a plain item";
    open_on("Sonic", keys_to(main_menu, open_folder));
    // The folder is passed in quotes, without which a path with spaces would fall apart.
    EXPECT_EQ(explorer_calls, (std::vector<std::string>{"\"" + games_path() + "\""}));
    // The game folders popup: Game Location selects the file; Saves Folder is greyed and
    // reaches nothing; States Folder opens.
    int folders = 4;  // "Open Game Folders", whose popup has no id of its own to find
    ASSERT_EQ(main_menu.texts[(size_t)folders], "Open Game Folders");
    ASSERT_EQ(main_menu.sub_texts[(size_t)folders],
              (std::vector<std::string>{"Game Location", "Saves Folder", "States Folder", "Cheats Folder"}));
    EXPECT_TRUE(main_menu.sub_states[(size_t)folders][1] & MF_GRAYED) << "no Saves folder";
    explorer_calls.clear();
    open_on("Sonic", keys_to(main_menu, folders, 0));
    open_on("Sonic", keys_to(main_menu, folders, 1));
    open_on("Sonic", keys_to(main_menu, folders, 2));
    // Three choices but two calls: the greyed Saves Folder adds nothing. Game Location uses
    // /select, so explorer marks the file in its folder.
    EXPECT_EQ(explorer_calls, (std::vector<std::string>{"/select,\"" + game + "\"", "\"" + states + "\""}));
    // Two folders: a submenu whose items are the folders; a folder that is not one is not opened.
    app_settings.game_folder_count = 1;
    // A file's path stands as the second game folder, so the entry is listed but does not name a
    // folder that could be opened.
    std::snprintf(app_settings.game_folders[0], 512, "%s", game.c_str());
    open_on("Sonic", {});
    int two = 11;  // the popup "Open Game Folder" in place of the plain item
    ASSERT_EQ(menu_seen.texts[(size_t)two], "Open Game Folder");
    EXPECT_EQ(menu_seen.sub_texts[(size_t)two].size(), 2u);
    explorer_calls.clear();
    MenuSeen with_two = menu_seen;
    open_on("Sonic", keys_to(with_two, two, 1));
    EXPECT_TRUE(explorer_calls.empty()) << "a game folder setting naming a file";
    // Back to one folder, so that the positions in main_menu hold again for the calls below.
    app_settings.game_folder_count = 0;

    // Game Information on the running game loads nothing; on another game opens that one.
    std::snprintf(current_game_path, sizeof current_game_path, "%s", game.c_str());
    // Together with current_game_path this makes Sonic the running game, though nothing really
    // runs.
    game_running = 1;
    games_opened.clear();
    open_on("Sonic", keys_to(main_menu, position_of(main_menu, 832)));
    // The information of the running game is at hand, so opening it again would only throw away
    // the session.
    EXPECT_TRUE(games_opened.empty());
    open_on("Columns", keys_to(main_menu, position_of(main_menu, 832)));
    EXPECT_EQ(games_opened, (std::vector<std::string>{games_path("Columns (Japan).md")}));
    game_running = 0;
    // With no game running, the same command takes the other way: the game is loaded but not
    // started.
    open_on("Columns", keys_to(main_menu, position_of(main_menu, 832)));
    EXPECT_EQ(loaded_only, (std::vector<std::string>{games_path("Columns (Japan).md")})) << "loaded without a start";
    // One for each of the three choices above, whichever way the game was reached.
    EXPECT_EQ(info_opened.size(), 3u);

    // Remove from Recently Played, then Clear Recently Played with its question answered.
    EXPECT_EQ(game_list.rows[0], ROW_RECENT_HEADER);
    open_on("Sonic", keys_to(main_menu, position_of(main_menu, 848)));
    // 0 stands for a game without a record of being played.
    EXPECT_EQ(history_last_played(game.c_str()), 0u);
    EXPECT_NE(game_list.rows[0], ROW_RECENT_HEADER) << "the block is gone";
    // Put back so that there is something to clear, and the rows rebuilt so that the block is
    // there again.
    history_add_loaded(game.c_str(), 1700000000);
    browser_apply_filters();
    // Started before the menu opens, because the question may hold up the call below until it is
    // answered.
    UINT_PTR yes = SetTimer(nullptr, 0, 60, answer_yes);
    open_on("Sonic", keys_to(main_menu, position_of(main_menu, 841)));
    pump_until([] { return !boxes_answered.empty(); }, TEST_HANG_MS);
    KillTimer(nullptr, yes);
    EXPECT_EQ(boxes_answered,
              (std::vector<std::string>{
                  "Clear the list of recently played games?\n\nThis forgets when each game was last opened."}));
    EXPECT_EQ(history_count(), 0);

    // Create Desktop Shortcut makes the .lnk.
    char desktop[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    std::string link = std::string(desktop) + "\\Sonic (USA).lnk";
    // A shortcut left by an earlier run would make the check below pass without the command having
    // done anything.
    DeleteFileA(link.c_str());
    open_on("Sonic", keys_to(main_menu, position_of(main_menu, 842)));
    EXPECT_NE(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES) << link;
    DeleteFileA(link.c_str());
}

TEST_F(BrowserList, ChangeAndRemoveCoverImageChangeTheGridPicture)
{
    std::string game = put("Sonic.md", padded("", 512));
    std::string picture = win_path(scratch + "/red.png");
    solid_png(picture, 48, 48, RGB(230, 30, 30));
    app_settings.browser_grid_view = 1;
    app_settings.region_flags = app_settings.console_badge = 0;
    cover_folder_forget();
    show();
    auto ready = [] {
        const GameListEntry &e = game_list.entries[0];
        return e.image_index >= 0 && (uint32_t)e.image_generation == browser_images.generation;
    };
    ASSERT_TRUE(pump_until(ready, TEST_HANG_MS));
    int row = row_of("Sonic");
    // No cover exists yet, so the entry shows the shared placeholder, which is also what it must
    // return to at the end.
    EXPECT_EQ(game_list.entries[0].image_index, browser_images.placeholder);
    // answer_cover hands over the red picture in place of a file dialog.
    open_menu_and_choose(row, 834, picture);
    ASSERT_TRUE(pump_until(ready, TEST_HANG_MS));
    EXPECT_NE(game_list.entries[0].image_index, browser_images.placeholder) << "the new cover";
    LVITEMA none = {};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Row -1 addresses all items at once, and a mask without a state clears the two flags.
    SendMessageA(list(), LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);  // a selected picture is tinted
    Capture cap(list());
    keep("browser_grid_cover_changed.bmp");
    EXPECT_GT(cap.count(item_rect(row, LVIR_ICON), RGB(230, 30, 30), 12), 96 * 40);
    // Removal needs no file; the empty answer makes sure that a chooser opened by mistake would
    // count as cancelled.
    open_menu_and_choose(row, 835, "");
    ASSERT_TRUE(pump_until(ready, TEST_HANG_MS));
    EXPECT_EQ(game_list.entries[0].image_index, browser_images.placeholder) << "the cover removed";
}

TEST_F(BrowserList, MouseOnRowsStarsAndTheHeader)
{
    std::string sonic_path = put("Sonic (USA).md", padded("", 512));
    put("Columns (Japan).md", padded("", 512));
    // A known order to start from: first column ascending and no further keys, so the changes by
    // the clicks below can be told.
    app_settings.browser_sort_column = 0;
    app_settings.browser_sort_ascending = 1;
    app_settings.browser_sort2_column = app_settings.browser_sort3_column = -1;
    show();
    auto middle = [](const RECT &r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    POINT name = middle(cell(row_of("Sonic"), COLUMN_NAME));
    click_at(list(), name.x, name.y, 2);
    EXPECT_EQ(games_opened, (std::vector<std::string>{sonic_path})) << "a double click on the row starts the game";
    games_opened.clear();
    // Waits out the double-click time; otherwise the next click could be joined to the ones
    // before.
    Sleep(GetDoubleClickTime() + 50);
    POINT star = middle(cell(row_of("Columns"), COLUMN_FAVORITE));
    click_at(list(), star.x, star.y, 2);
    EXPECT_TRUE(games_opened.empty()) << "a double click on the star does not";
    Sleep(GetDoubleClickTime() + 50);
    // Counted after the double click, which may itself have changed the favourites.
    int favourites = favorites_count();
    // Found again, because a change of favourites can move the row.
    star = middle(cell(row_of("Columns"), COLUMN_FAVORITE));
    click_at(list(), star.x, star.y);
    EXPECT_EQ(favorites_count(), favourites + 1) << "one click on the star makes a favourite";

    // Header clicks: Console sorts; Shift on Genre adds the second key; Console again turns.
    HWND header = (HWND)SendMessageA(list(), LVM_GETHEADER, 0, 0);
    auto header_click = [&](int column, bool shift) {
        RECT r;
        SendMessageA(header, HDM_GETITEMRECT, (WPARAM)column, (LPARAM)&r);
        // Two clicks on the header within the double-click time would be taken as a double click
        // and not as two sorts.
        Sleep(GetDoubleClickTime() + 50);
        mouse_at(header, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        std::vector<INPUT> in;
        // Shift is pressed and released in the same batch as the click, so it is certainly down
        // during it and not left down for later input.
        if (shift) in.push_back(key_input(VK_SHIFT, false));
        in.push_back(mouse_input(MOUSEEVENTF_LEFTDOWN));
        in.push_back(mouse_input(MOUSEEVENTF_LEFTUP));
        if (shift) in.push_back(key_input(VK_SHIFT, true));
        send(in);
        pump(200);
    };
    header_click(COLUMN_CONSOLE, false);
    EXPECT_EQ(app_settings.browser_sort_column, COLUMN_CONSOLE);
    EXPECT_EQ(app_settings.browser_sort_ascending, 1);
    header_click(COLUMN_GENRE, true);
    EXPECT_EQ(app_settings.browser_sort2_column, COLUMN_GENRE);
    header_click(COLUMN_CONSOLE, false);
    // The second click on the first key's column turns its direction: 1 becomes 0.
    EXPECT_EQ(app_settings.browser_sort_ascending, 0);
    EXPECT_EQ(app_settings.browser_sort2_column, COLUMN_GENRE) << "the first key's own column keeps the others";
    HDITEMA item = {};
    item.mask = HDI_FORMAT;
    // The header keeps the arrow as a format flag of the column, so the direction can be read
    // without looking at pixels.
    SendMessageA(header, HDM_GETITEMA, COLUMN_CONSOLE, (LPARAM)&item);
    EXPECT_TRUE(item.fmt & HDF_SORTDOWN) << "its arrow";
}

}  // namespace
