// The browser's windows under Wine, in a main window of the test's own: what browser_create
// makes (classes, ids, parents, styles, the toolbar and the columns), the memory message,
// the filter lists' frame in the dark Classic look, the top button painted without
// layering, and the Game Folders dialog driven through its controls.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "browser_system.h"
#include "browser_test_support.h"
#include "browser_win32.h"
#include "game_list.h"
#include "ui/theme.h"
#include "ui/theme_combos_win32.h"
#include "ui/theme_win32.h"
#include "ui/toolbar_win32.h"
#include "ui/translation_win32.h"

namespace {

using Texts = std::vector<std::string>;

// The hosts get the address of this handle and not its value, so the browser code sees each test's
// new window, and the null that TearDown leaves.
HWND main_window;
// Held at 96, which keeps the pixel sizes and positions checked below, such as the 34 pixel top
// button, from depending on the screen.
int dpi = 96;
std::deque<std::string> pick_answers;  // the folder picker's next answers ("" cancels)
// Paths handed to open_game, and texts of the message boxes answered by answer_boxes, both in
// order of arrival. SetUp empties them.
std::vector<std::string> opened, boxes;

// Takes the place of the folder picker: returns 1 with the front answer copied to path, or 0 for a
// cancel. A queue that has run out counts as a cancel too, so an extra click cannot hang the test.
int pick(HWND, const char *, char *path, int size)
{
    // The test for an empty queue has to come first, because front() on an empty deque is
    // undefined.
    if (pick_answers.empty() || pick_answers.front().empty()) {
        // A "" answer is used up by its cancel, otherwise each later pick would be cancelled by
        // the same entry.
        if (!pick_answers.empty()) pick_answers.pop_front();
        return 0;
    }
    std::snprintf(path, (size_t)size, "%s", pick_answers.front().c_str());
    pick_answers.pop_front();
    return 1;
}
// Records the path in place of starting a game, and reports success.
int open_game(const char *path)
{
    opened.push_back(path);
    return 1;
}
// Gives the browser the client area below the toolbar. It is also the layout callback in
// browser_host, so browser code can call it at times the test does not choose.
void layout_client(void)
{
    RECT r;
    GetClientRect(main_window, &r);
    r.top += toolbar_visible_height();
    browser_layout(r.left, r.top, r.right, r.bottom);
}

// Plays the part of the program's main window: what the child controls send to their parent is
// passed on to the browser, toolbar and theme code. Messages that none of them takes end in
// DefWindowProcA.
LRESULT CALLBACK test_main_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND: browser_handle_command(LOWORD(wp), HIWORD(wp)); return 0;
    case WM_DRAWITEM:
        // The toolbar is asked first and the combo painter only if it declines. Returning 1 tells
        // Windows that the item has been drawn.
        if (toolbar_paint_button((const DRAWITEMSTRUCT *)lp) || theme_draw_combo_item((void *)lp)) return 1;
        break;
    case WM_MEASUREITEM:
        if (theme_measure_combo_item((void *)lp)) return 1;
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        // The brush itself is the message's result. With no brush from the browser the default
        // procedure supplies the system colours.
        if (HBRUSH b = browser_ctlcolor((HWND)lp, (HDC)wp)) return (LRESULT)b;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// A search from the desktop also finds the windows of other processes, so the owner's process id
// decides which ones the tests may touch.
bool ours(HWND w)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid == GetCurrentProcessId();
}

// This program's message boxes are answered with OK and their text kept.
void CALLBACK answer_boxes(HWND, UINT, UINT_PTR, DWORD)
{
    // Passing the last window found as the starting point makes FindWindowExA walk through the
    // dialogs one after another; null starts at the top.
    HWND box = nullptr;
    while ((box = FindWindowExA(nullptr, box, "#32770", nullptr)) != nullptr) {
        if (!ours(box)) continue;
        char text[400] = "";
        // 1750 is a list in the Game Folders dialog, which has the same window class as a message
        // box and must not be answered here. 0xFFFF is the id of a message box's text.
        if (GetDlgItem(box, 1750) || !GetDlgItemTextA(box, 0xFFFF, text, sizeof text)) continue;  // not a box
        boxes.push_back(text);
        // Posted and not sent, so the box's own loop handles it after this callback returns.
        // Posted messages are fetched before timer messages, which keeps the next tick from
        // recording the same box twice.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
}

// Gives an empty string if the call fails, since the buffer starts out empty.
std::string class_of(HWND w)
{
    char name[64] = "";
    GetClassNameA(w, name, sizeof name);
    return name;
}

// Cuts the text at 127 characters, which is enough for the captions compared here.
std::string text_of(HWND w)
{
    char t[128] = "";
    GetWindowTextA(w, t, sizeof t);
    return t;
}

// Wires the browser to the test's window and callbacks but does not create the browser. Each test
// calls browser_create or create_and_show itself, after it has set the settings and knobs that
// creation reads.
class BrowserWindows : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = test_main_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VantrelBrowserTest";
        // The class stays registered for the life of the process, so from the second test on this
        // call fails and the first registration serves. That is why the result is not checked.
        RegisterClassA(&wc);
        AppSettings &s = app_settings;
        // These structures hold pointers into app_settings, so a setting that a test changes later
        // is seen without wiring them again.
        theme_settings = {&s.theme_mode, &s.ui_style, &s.large_ui, &s.accent, &s.color_icons, &s.fullscreen};
        theme_host = {&main_window, &dpi, &s.browser_row_lines};
        toolbar_settings = {&s.toolbar_size, &s.toolbar_labels, nullptr};
        // Filled by position: layout_client, open_game and pick are the fifth, eighth and ninth
        // members. A member added in the middle of BrowserHost would shift them.
        browser_host = {&main_window, &dpi,    nullptr, nullptr, layout_client, nullptr, nullptr, open_game,
                        pick,         nullptr, nullptr, nullptr, nullptr,       nullptr, nullptr};
        // The handles are global and would otherwise still name the destroyed windows of the test
        // before.
        browser_controls = BrowserControls{};
        search_bar_state = {-1, 0};
        pick_answers.clear();
        opened.clear();
        boxes.clear();
        // Created without WS_VISIBLE, so nothing shows until create_and_show. The 900 by 700
        // includes the frame; the client area is smaller.
        main_window = CreateWindowExA(0, "VantrelBrowserTest", "Browser", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                      900, 700, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(main_window);
    }
    // Takes things down in the reverse order: the browser is hidden while its windows exist, and
    // the base fixture goes last.
    void TearDown() override
    {
        browser_show(0);
        // Destroys the child windows as well. Messages sent meanwhile still go through
        // test_main_proc into the browser code, so the controls and the host are cleared only
        // afterwards.
        DestroyWindow(main_window);
        main_window = nullptr;
        browser_controls = BrowserControls{};
        browser_test_knobs = BrowserTestKnobs{};
        browser_host = BrowserHost{};
        browser_list_hooks_reset();
        BrowserTest::TearDown();
    }
    // Brings the browser to the state a user sees. The layout runs again after browser_show
    // because its top edge depends on the toolbar's visible height.
    void create_and_show(void)
    {
        browser_create(main_window);
        // Shows the window without activating it. IsWindowVisible is false for a child of a hidden
        // parent, so the visibility checks need this step.
        ShowWindow(main_window, SW_SHOWNA);
        layout_client();
        toolbar_layout();
        browser_show(1);
        layout_client();
        pump();
    }
    // Handles waiting messages in three rounds with 10 ms between them, so that messages arriving
    // a little late are taken too. PeekMessageA does not wait, so the function returns even when
    // nothing comes.
    static void pump(void)
    {
        MSG m;
        for (int i = 0; i < 3; i++) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            Sleep(10);
        }
    }
};

// One row of the creation table. The handle is a pointer to member, because the row names a field
// of BrowserControls whose value is read only later. The style fields list bits that must be set;
// other bits are not judged.
struct ExpectedWindow {
    HWND BrowserControls::*handle;
    const char *cls;
    int id;
    bool in_bar;
    DWORD styles, ex_styles;
    const char *text;
};

// Checks the windows straight after browser_create, with no layout and no show, so what is seen
// comes from creation alone.
TEST_F(BrowserWindows, CreateMakesEveryWindowHidden)
{
    // No basic column is hidden, and the extra value 1 shows just the first of the extra columns,
    // Genre. The -1 in the saved order leads to the default order checked further down.
    app_settings.browser_col_hidden = 0;
    app_settings.browser_col_extra = 1;
    app_settings.browser_col_order[0] = -1;
    browser_create(main_window);
    const BrowserControls &c = browser_controls;
    // The list's WS_VSCROLL goes to its drop-down part.
    const DWORD combo = WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    const ExpectedWindow table[] = {
        {&BrowserControls::toolbar, "VNBrowserBar", 0, false, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, ""},
        {&BrowserControls::bar, "VNBrowserBar", 1200, false, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, ""},
        {&BrowserControls::search_label, "Static", 1203, true, 0, 0, "Search:"},
        {&BrowserControls::filter_label, "Static", 1213, true, 0, 0, "Filters:"},
        {&BrowserControls::search_edit, "Edit", 1065, true, WS_CLIPSIBLINGS | WS_TABSTOP | ES_AUTOHSCROLL,
         WS_EX_CLIENTEDGE, ""},
        {&BrowserControls::clear_cross, "Static", 1212, true, WS_CLIPSIBLINGS | SS_NOTIFY | SS_CENTER | SS_CENTERIMAGE,
         0, "x"},
        {&BrowserControls::close_button, "Button", 1204, true, WS_TABSTOP, 0, "Close"},
        {&BrowserControls::reset_button, "Button", 1208, true, WS_TABSTOP, 0, "Reset"},
        {&BrowserControls::list, "SysListView32", 1060, false,
         WS_CLIPSIBLINGS | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE,
         WS_EX_CLIENTEDGE, ""},
        {&BrowserControls::letter_strip, "VNLetterStrip", 0, false, WS_CLIPSIBLINGS, 0, ""},
        {&BrowserControls::top_button, "VNTopButton", 0, false, WS_CLIPSIBLINGS, 0, ""},
        {&BrowserControls::folder_button, "Button", 1066, false, WS_TABSTOP, 0, "Choose Game Folder"},
    };
    for (const ExpectedWindow &e : table) {
        HWND w = c.*e.handle;
        ASSERT_TRUE(w) << e.cls << " " << e.id;
        EXPECT_STRCASEEQ(class_of(w).c_str(), e.cls);
        EXPECT_EQ(GetDlgCtrlID(w), e.id) << e.cls;
        // The search and filter controls are children of the bar, the other windows children of
        // the main window.
        EXPECT_EQ(GetParent(w), e.in_bar ? c.bar : main_window) << e.cls << " " << e.id;
        LONG style = GetWindowLongA(w, GWL_STYLE), ex = GetWindowLongA(w, GWL_EXSTYLE);
        EXPECT_EQ(style & e.styles, (LONG)e.styles) << e.cls << " " << e.id;
        EXPECT_TRUE(style & WS_CHILD);
        // Read from the style bit because IsWindowVisible would be false for any child here: the
        // main window itself has not been shown.
        EXPECT_FALSE(style & WS_VISIBLE) << e.cls << " " << e.id << " is hidden";
        EXPECT_EQ(ex & e.ex_styles, (LONG)e.ex_styles) << e.cls << " " << e.id;
        EXPECT_EQ(text_of(w), e.text) << e.cls << " " << e.id;
    }
    static const char *const firsts[3] = {"All Consoles", "All Genres", "All Regions"};
    for (int k = 0; k < 3; k++) {
        HWND list = c.filters[k];
        // The three lists have the consecutive ids 1205, 1206 and 1207, in the order console,
        // genre, region.
        EXPECT_EQ(GetDlgCtrlID(list), 1205 + k);
        EXPECT_EQ(GetParent(list), c.bar);
        EXPECT_EQ(GetWindowLongA(list, GWL_STYLE) & combo, (LONG)combo);
        // Before a list of games is built each filter holds only its "All" line, which is already
        // selected.
        EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 1);
        EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
        char first[32] = "";
        // CB_GETLBTEXT takes no buffer size, so the array must be large enough for the longest
        // first line.
        SendMessageA(list, CB_GETLBTEXT, 0, (LPARAM)first);
        EXPECT_STREQ(first, firsts[k]);
    }
    // The bar's tooltip window, with its three tools.
    ASSERT_TRUE(c.bar_tooltip);
    EXPECT_EQ(GetWindow(c.bar_tooltip, GW_OWNER), main_window) << "owned by the bar's top window";
    EXPECT_TRUE(GetWindowLongA(c.bar_tooltip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(SendMessageA(c.bar_tooltip, TTM_GETTOOLCOUNT, 0, 0), 3);
    // The tooltip finds a tool by its owner window together with its id, and for these tools the
    // id is the control's own handle.
    auto tip = [&](HWND tool) {
        char text[160] = "";
        TOOLINFOA ti = {};
        ti.cbSize = sizeof ti;
        ti.hwnd = c.bar;
        ti.uId = (UINT_PTR)tool;
        ti.lpszText = text;
        SendMessageA(c.bar_tooltip, TTM_GETTEXTA, sizeof text, (LPARAM)&ti);
        return std::string(text);
    };
    EXPECT_EQ(tip(c.clear_cross), "Clear");
    EXPECT_EQ(tip(c.close_button), "Hide the search bar");
    EXPECT_EQ(tip(c.reset_button), "Show all games again: clear the console, genre and region choices");

    // The toolbar: fourteen buttons and two separators in order, each with its label.
    static const int commands[TOOLBAR_ITEMS] = {100, 1201, 1220, 278, 0,   1202, 200, 203,
                                                201, 310,  104,  0,   279, 280,  281, 500};
    // Runs parallel to the command ids above: a null label stands where the command is 0, at the
    // separators 4 and 11.
    static const char *const labels[TOOLBAR_ITEMS] = {
        "Open",  "Refresh",    "Favorites",  "Search", nullptr,    "Play",  "Pause", "Stop",
        "Reset", "Fullscreen", "Screenshot", nullptr,  "Settings", "Video", "Audio", "Controls"};
    HWND items[TOOLBAR_ITEMS];
    toolbar_item_order(items);
    for (int i = 0; i < TOOLBAR_ITEMS; i++) {
        ASSERT_TRUE(items[i]);
        EXPECT_EQ(GetParent(items[i]), c.toolbar);
        EXPECT_EQ(c.toolbar_separator[i] != 0, commands[i] == 0) << i;
        if (!commands[i]) continue;
        EXPECT_EQ(GetDlgCtrlID(items[i]), commands[i]);
        EXPECT_EQ(browser_toolbar_button(commands[i]), items[i]);
        // The label is kept in a window property, so it is read from there and not from the
        // button's text.
        const char *label = (const char *)GetPropA(items[i], "tblabel");
        EXPECT_STREQ(label ? label : "", labels[i]);
    }

    // Seven columns: Favorite, Name, Console, Genre shown; the others 0 wide.
    HWND header = (HWND)SendMessageA(c.list, LVM_GETHEADER, 0, 0);
    ASSERT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 7);
    static const char *const titles[7] = {"Name", "Console", "Favorite", "Genre", "Region", "File Size", "File Type"};
    for (int k = 0; k < 7; k++) {
        char title[32] = "";
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = title;
        col.cchTextMax = sizeof title;
        SendMessageA(c.list, LVM_GETCOLUMNA, (WPARAM)k, (LPARAM)&col);
        EXPECT_STREQ(title, titles[k]);
        // Columns 4 to 6, which are Region, File Size and File Type, are present but 0 wide.
        // Hidden columns keep their index that way.
        EXPECT_EQ(col.cx == 0, k >= 4) << titles[k];
    }
    int order[7];
    SendMessageA(c.list, LVM_GETCOLUMNORDERARRAY, 7, (LPARAM)order);
    // The array lists column indexes from left to right, so a leading 2 puts Favorite first
    // although Name remains column 0.
    EXPECT_EQ(std::vector<int>(order, order + 7), (std::vector<int>{2, 0, 1, 3, 4, 5, 6}));
    DWORD ex = (DWORD)SendMessageA(c.list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    // LVS_EX_GRIDLINES is in the mask but not in the expected value, which checks that it is off.
    EXPECT_EQ(ex & (LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT),
              (DWORD)(LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT));
    HDITEMA name = {};
    name.mask = HDI_FORMAT;
    SendMessageA(header, HDM_GETITEMA, 0, (LPARAM)&name);
    EXPECT_TRUE(name.fmt & HDF_SORTUP) << "the sort arrow on Name";
}

// Saved values must survive creation, and an order changed in the window must find its way back to
// the settings.
TEST_F(BrowserWindows, ASavedColumnOrderAndWidths)
{
    const int saved[7] = {1, 0, 2, 6, 5, 4, 3};
    std::memcpy(app_settings.browser_col_order, saved, sizeof saved);
    app_settings.browser_col_width[1] = 123;
    // The value is a bit for each column: 4 is 1 shifted left by 2, and column 2 is Favorite.
    app_settings.browser_col_hidden = 4;  // Favorite hidden
    app_settings.browser_col_extra = 0xF;
    browser_create(main_window);
    int order[7];
    SendMessageA(browser_controls.list, LVM_GETCOLUMNORDERARRAY, 7, (LPARAM)order);
    EXPECT_EQ(std::vector<int>(order, order + 7), std::vector<int>(saved, saved + 7));
    EXPECT_EQ(SendMessageA(browser_controls.list, LVM_GETCOLUMNWIDTH, 1, 0), 123);
    EXPECT_EQ(SendMessageA(browser_controls.list, LVM_GETCOLUMNWIDTH, 2, 0), 0);
    EXPECT_GT(SendMessageA(browser_controls.list, LVM_GETCOLUMNWIDTH, 6, 0), 0);
    // The order goes back into the settings when they are written.
    const int moved[7] = {0, 1, 2, 3, 4, 5, 6};
    // Changes the order in the control only, as dragging a header would; app_settings still holds
    // the saved order at this point.
    SendMessageA(browser_controls.list, LVM_SETCOLUMNORDERARRAY, 7, (LPARAM)moved);
    // Has to come before the next line, which calls through the hook in settings_host.
    browser_bind();
    settings_host.browser_store_column_order();
    EXPECT_EQ(std::vector<int>(app_settings.browser_col_order, app_settings.browser_col_order + 7),
              std::vector<int>(moved, moved + 7));
    // The fixture does not clear this hook, and a later test that writes its settings would call
    // it with this test's windows gone.
    settings_host.browser_store_column_order = nullptr;
}

// When the memory is refused, one message appears, no window is made, and later calls into the
// browser must cope with the missing windows and arrays.
TEST_F(BrowserWindows, WithoutMemoryNothingIsCreated)
{
    browser_test_knobs.fail_allocation = 1;
    // Started before browser_create because the message box blocks that call. The box's own
    // message loop then runs the timer, which answers it.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, answer_boxes);
    browser_create(main_window);
    KillTimer(nullptr, timer);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Not enough memory for the game browser."}));
    EXPECT_EQ(game_list.entries, nullptr);
    EXPECT_EQ(game_list.previous, nullptr);
    EXPECT_EQ(GetWindow(main_window, GW_CHILD), nullptr) << "no window made";
    EXPECT_EQ(toolbar_visible_height(), 0);
    browser_show(1);  // finds nothing to show
    browser_apply_filters();
    EXPECT_EQ(browser_handle_command(1201, 0), 1);
}

// Uses the window DC, whose origin is the corner of the whole window, so that the frame can be
// read as well as the client area.
COLORREF window_pixel(HWND w, int x, int y)
{
    HDC dc = GetWindowDC(w);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
}

// Repaints one filter list under three looks. Only dark mode with style 0 may show the three grey
// tones of the bevel; changing either the mode or the style must remove it.
TEST_F(BrowserWindows, TheFilterListsFrameOnlyInTheDarkClassicLook)
{
    app_settings.hide_filterbar = 0;
    create_and_show();
    HWND combo = browser_controls.filters[0];
    ASSERT_TRUE(IsWindowVisible(combo));
    struct Look {
        int mode, style;
        bool bevel;
    } looks[] = {{THEME_MODE_DARK, 0, true}, {THEME_MODE_DARK, 1, false}, {THEME_MODE_LIGHT, 0, false}};
    for (const Look &l : looks) {
        app_settings.theme_mode = l.mode;
        app_settings.ui_style = l.style;
        // Changing the settings paints nothing by itself. RDW_FRAME brings the border into the
        // repaint, and RDW_UPDATENOW has it done before the pixels are read.
        RedrawWindow(combo, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        pump();
        // All three pixels have to match, from the edge inwards, so a partly drawn frame counts as
        // no bevel.
        bool bevel = window_pixel(combo, 0, 0) == 0x9B9B9B && window_pixel(combo, 1, 5) == 0x383838 &&
                     window_pixel(combo, 2, 5) == 0x202020;
        EXPECT_EQ(bevel, l.bevel) << "theme " << l.mode << ", style " << l.style << ": " << std::hex
                                  << window_pixel(combo, 0, 0) << " " << window_pixel(combo, 1, 5);
    }
    app_settings.theme_mode = THEME_MODE_LIGHT;
}

// With layering refused the button must fall back to a round window region and ordinary painting.
TEST_F(BrowserWindows, TheTopButtonPaintsItselfWhenLayeringIsRefused)
{
    browser_test_knobs.refuse_layered = 1;
    create_and_show();
    HWND top = browser_controls.top_button;
    ASSERT_TRUE(top);
    EXPECT_EQ(browser_controls.top_button_layered, 0);
    EXPECT_FALSE(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(top_button_render(top), 0);
    // GetWindowRgn copies into a region that exists already, so an empty one is made first, and
    // the test has to delete it.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // A plain rectangle would give SIMPLEREGION and a window without a region ERROR, so this value
    // shows that a shape was set.
    EXPECT_EQ(GetWindowRgn(top, region), COMPLEXREGION) << "its round region";
    RECT box;
    GetRgnBox(region, &box);
    EXPECT_NEAR(box.right - box.left, 34, 1);
    DeleteObject(region);
    KillTimer(top, 1);  // it would hide the button over a list that is not scrolled
    ShowWindow(top, SW_SHOWNA);
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    pump();
    // The button is about 34 pixels wide, so its centre is near 17, 17. This point lies just below
    // the centre; the next, 11 pixels to its left, is still inside the circle.
    EXPECT_EQ(window_pixel(top, 17, 20), 0x383838u) << "the arrow";
    EXPECT_EQ(window_pixel(top, 6, 17), 0xECECECu) << "the fill";
}

// The clock read by the browser in the search bar test. It moves only when the test sets it, which
// makes the 500 ms limit exact.
uint32_t fake_now;
uint32_t fake_tick(void) { return fake_now; }

// Puts the pointer on the middle of a window, since the search bar code takes the pointer's
// position into account.
void cursor_on(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Follows one bar through temporary showing and hiding, which leave the setting alone, and then
// through the commands that do change and save it.
TEST_F(BrowserWindows, TheSearchBarShownForNowAndItsGuard)
{
    put("Columns.md", padded("", 512));
    put("Sonic.md", padded("", 512));
    app_settings.hide_searchbar = 1;
    browser_system.tick_ms = fake_tick;
    fake_now = 1000;
    create_and_show();
    ASSERT_EQ(game_list.count, 2);
    HWND edit = browser_controls.search_edit, search = browser_toolbar_button(278);
    ASSERT_TRUE(IsWindowVisible(search));
    // The main window starts at 0, 0, so this point is on its corner and away from the Search
    // button.
    SetCursorPos(0, 0);
    EXPECT_FALSE(browser_search_bar_visible());
    browser_menu_command(278);
    EXPECT_TRUE(browser_search_bar_visible());
    EXPECT_TRUE(IsWindowVisible(edit));
    // Losing the focus while the pointer is on the Search button: its click is on its way.
    cursor_on(search);
    browser_handle_command(1065, EN_KILLFOCUS);
    EXPECT_TRUE(browser_search_bar_visible());
    SetCursorPos(0, 0);
    browser_handle_command(1065, EN_KILLFOCUS);
    EXPECT_FALSE(browser_search_bar_visible()) << "the empty bar closed itself";
    EXPECT_FALSE(IsWindowVisible(edit));
    EXPECT_EQ(app_settings.hide_searchbar, 1) << "the setting is untouched";
    // Within 500 ms the click that closed it does not open it again.
    cursor_on(search);
    // The bar closed at 1000, so 1499 is 499 ms later and the click is ignored, while 1501 is 501
    // ms later and opens it.
    fake_now = 1499;
    browser_menu_command(278);
    EXPECT_FALSE(browser_search_bar_visible());
    fake_now = 1501;
    browser_menu_command(278);
    EXPECT_TRUE(browser_search_bar_visible());
    SetCursorPos(0, 0);
    browser_handle_command(1065, EN_KILLFOCUS);
    // Only 99 ms after the closing at 1501, so the time alone would still block it. The pointer is
    // not on the button, so the command counts.
    fake_now = 1600;
    browser_menu_command(278);
    EXPECT_TRUE(browser_search_bar_visible()) << "the pointer elsewhere";
    // A bar with text stays when it loses the focus; a hidden bar holds no text.
    set_window_text_tr(edit, "son");
    // Only Sonic.md contains the typed letters; Columns.md is filtered out, whatever the case of
    // the letters.
    EXPECT_EQ(SendMessageA(browser_controls.list, LVM_GETITEMCOUNT, 0, 0), 1);
    browser_handle_command(1065, EN_KILLFOCUS);
    EXPECT_TRUE(browser_search_bar_visible());
    // Enter in the edit plays the first game shown.
    SetFocus(edit);
    EXPECT_EQ(browser_play_on_enter(), 1);
    EXPECT_EQ(opened, (Texts{games_path("Sonic.md")}));
    browser_menu_command(278);  // hidden for now: the edit is emptied
    EXPECT_FALSE(browser_search_bar_visible());
    EXPECT_EQ(GetWindowTextLengthA(edit), 0);
    EXPECT_EQ(SendMessageA(browser_controls.list, LVM_GETITEMCOUNT, 0, 0), 2);
    // Show Search Bar and Close make the visibility the setting, saved.
    int saves = record.settings_saves;
    browser_menu_command(275);
    EXPECT_EQ(app_settings.hide_searchbar, 0);
    EXPECT_TRUE(browser_search_bar_visible());
    browser_handle_command(1204, BN_CLICKED);
    EXPECT_EQ(app_settings.hide_searchbar, 1);
    EXPECT_FALSE(browser_search_bar_visible());
    // One save for each of the two commands. The temporary changes earlier in the test are not
    // part of this count.
    EXPECT_EQ(record.settings_saves, saves + 2);
}

// The Game Folders dialog, driven from a timer inside its own loop.
std::function<void(HWND)> dialog_steps;
// Looks for the dialog at each tick and runs the test's steps once it is there with its controls.
// If it is not found, the timer stays on and the next tick tries again.
void CALLBACK drive_dialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    while ((dialog = FindWindowExA(nullptr, dialog, "#32770", "Game Folders")) != nullptr)
        if (ours(dialog) && GetDlgItem(dialog, 1750)) break;
    if (!dialog) return;
    // Stopped before the steps run, because they open message boxes whose loops would fire this
    // timer again and start the steps a second time.
    KillTimer(nullptr, timer);
    dialog_steps(dialog);
}

// Presses a button as the dialog would see it. SendMessageA returns only when the handler is done,
// so the timer must already be running to answer a message box the click may raise.
void click(HWND dialog, int id)
{
    UINT_PTR timer = SetTimer(nullptr, 0, 40, answer_boxes);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
    KillTimer(nullptr, timer);
}

// Reads the first column of a list view in the dialog, row by row; a text longer than 511
// characters would be cut.
std::vector<std::string> items_of(HWND dialog, int id)
{
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog, id);
    int n = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char text[512] = "";
        LVITEMA item = {};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)i, (LPARAM)&item);
        out.push_back(text);
    }
    return out;
}

// Sets both selection and focus on the row, as a mouse click does, before a button that works on
// the selected row is pressed.
void select_item(HWND dialog, int id, int row)
{
    LVITEMA state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageA(dialog, id, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
}

// Runs the dialog twice: first through its rules for duplicates, exclusions and removal, ended by
// Cancel, then through a small change ended by OK.
TEST_F(BrowserWindows, GameFoldersDialogRules)
{
    app_settings.rom_dir[0] = 0;
    create_and_show();
    EXPECT_TRUE(IsWindowVisible(browser_controls.folder_button)) << "only the folder button without a folder";
    EXPECT_FALSE(IsWindowVisible(browser_controls.list));
    EXPECT_FALSE(IsWindowVisible(browser_controls.bar));
    std::string games_folder = games_path();
    // Filled inside the dialog and compared after it has closed, so a mismatch does not interrupt
    // the steps and leave the dialog open.
    Texts seen[5];
    // The first three answers go to the three clicks on 1751, the next four to the clicks on 1754.
    // The last click on 1751 finds the queue empty and is a cancel.
    pick_answers = {games_folder,
                    games_folder + "\\",
                    "D:\\Extra",
                    games_folder,
                    games_folder + "\\Junk",
                    games_folder + "\\junk",
                    ""};
    dialog_steps = [&](HWND d) {
        seen[0] = items_of(d, 1750);
        click(d, 1751);  // the first folder fills the main one
        click(d, 1751);  // the same again, with a separator
        click(d, 1751);
        seen[1] = items_of(d, 1750);
        click(d, 1754);  // a game folder itself
        click(d, 1754);
        // The answer differs from the folder already excluded only in the case of its letters, and
        // must be recognised as the same one.
        click(d, 1754);  // excluded twice
        click(d, 1754);  // cancelled
        seen[2] = items_of(d, 1753);
        select_item(d, 1750, 0);
        click(d, 1752);  // the first extra folder becomes the main one
        seen[3] = items_of(d, 1750);
        select_item(d, 1750, 0);
        click(d, 1752);
        click(d, 1751);  // nothing left to pick: the list stays
        seen[4] = items_of(d, 1750);
        click(d, IDCANCEL);
    };
    UINT_PTR timer = SetTimer(nullptr, 0, 30, drive_dialog);
    // Does not return until the dialog closes, so the locals that the steps hold by reference are
    // still alive when they run.
    open_game_folders_dialog(main_window);
    // drive_dialog has normally stopped the timer already. This covers a dialog that never opened,
    // where a late tick would run steps whose locals are gone.
    KillTimer(nullptr, timer);
    EXPECT_EQ(seen[0], (Texts{"(not chosen yet)"}));
    EXPECT_EQ(seen[1], (Texts{games_folder, "D:\\Extra"}));
    EXPECT_EQ(seen[2], (Texts{games_folder + "\\Junk"}));
    EXPECT_EQ(seen[3], (Texts{"D:\\Extra"}));
    EXPECT_EQ(seen[4], (Texts{"(not chosen yet)"}));
    // In the order of the clicks that raised them: the second folder added, the first exclusion
    // and the third exclusion. The cancelled picks raise no box.
    EXPECT_EQ(boxes, (Texts{"That folder is already in the list.",
                            "That is one of the game folders itself: excluding it would leave it empty. Remove it "
                            "from the list above instead, or exclude a folder inside it.",
                            "That folder is already excluded."}));
    EXPECT_STREQ(app_settings.rom_dir, "") << "Cancel writes nothing";
    EXPECT_EQ(app_settings.excluded_folder_count, 0);
    EXPECT_EQ(record.settings_saves, 0);

    // OK stores the folders and builds the list again.
    put("Sonic.md", padded("", 512));
    put("Columns.sms", padded("", 64));
    pick_answers = {games_folder};
    dialog_steps = [&](HWND d) {
        click(d, 1751);
        // Box 1762 is what ends up in scan_subfolders. Both games lie directly in the folder, so
        // they are still listed with it off.
        CheckDlgButton(d, 1762, BST_UNCHECKED);
        click(d, IDOK);
    };
    timer = SetTimer(nullptr, 0, 30, drive_dialog);
    open_game_folders_dialog(main_window);
    KillTimer(nullptr, timer);
    EXPECT_EQ(app_settings.rom_dir, games_folder);
    EXPECT_EQ(app_settings.scan_subfolders, 0);
    EXPECT_EQ(record.settings_saves, 1);
    EXPECT_EQ(game_list.count, 2);
    EXPECT_EQ(SendMessageA(browser_controls.list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_TRUE(IsWindowVisible(browser_controls.list));
    EXPECT_FALSE(IsWindowVisible(browser_controls.folder_button));
}

// Opens the same dialog under both interface sizes and compares the client widths.
TEST_F(BrowserWindows, TheLargeInterfaceUsesTheLargeTemplate)
{
    create_and_show();
    int widths[2] = {0, 0};
    for (int large = 0; large < 2; large++) {
        app_settings.large_ui = large;
        dialog_steps = [&](HWND d) {
            RECT r;
            GetClientRect(d, &r);
            widths[large] = r.right;
            click(d, IDCANCEL);
        };
        UINT_PTR timer = SetTimer(nullptr, 0, 30, drive_dialog);
        open_game_folders_dialog(main_window);
        KillTimer(nullptr, timer);
    }
    app_settings.large_ui = 0;
    EXPECT_GT(widths[0], 0);
    // More than a quarter wider is required: if the normal width were 400, the large one would
    // have to exceed 500.
    EXPECT_GT(widths[1], widths[0] * 5 / 4) << "12 point dialog units";
}

}  // namespace
