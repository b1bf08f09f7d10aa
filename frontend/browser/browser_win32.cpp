// The browser's windows: creation, the bar class, the filter lists' dark Classic frame,
// the label colours and sort arrows; the list view filled from the rows; the search and
// filter bars, the browser's own commands and the View and Game List menu commands; the
// toolbar's states and tooltips; showing and hiding the browser.
#include "browser_win32.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/app_settings.h"
#include "browser_columns.h"
#include "browser_system.h"
#include "devices/hotkeys.h"
#include "base/command_ids.h"
#include "game_list.h"
#include "game_list_cache.h"
#include "game_naming.h"
#include "shell/game_session.h"
#include "base/notify.h"
#include "ops/history_ops.h"
#include "settings/settings_file.h"
#include "base/text_nocase.h"
#include "thumbs_cache.h"
#include "ui/dialogs_win32.h"
#include "ui/theme_win32.h"
#include "ui/toolbar_win32.h"
#include "ui/translation_win32.h"

// The main window, DPI, font, menu refresh, layout and game opening reach this code through
// pointers in the host. Each one is tested before use here, so an unset pointer skips its step or
// falls back to a default.
BrowserHost browser_host;
BrowserControls browser_controls;
// An override of -1 follows the saved hide_searchbar setting, 0 hides the bar and 1 shows it
// whatever the setting says. A closed_tick of 0 means no closing has been recorded yet.
SearchBarState search_bar_state = {-1, 0};
// fail_allocation sends browser_create down its out-of-memory path, and refuse_layered makes
// create_top_button go straight to the plain window.
BrowserTestKnobs browser_test_knobs;

namespace {

BrowserControls &c = browser_controls;
// Set in browser_show alone. While it is 0 the side text is left alone, Enter plays nothing, the
// selection counts as absent and the search bar cannot be opened.
int shown;
// Nonzero during the second pass of browser_apply_filters, so that the pass cannot start a third.
int filter_pass_repeated;

// SetWindowSubclass and RemoveWindowSubclass must be given the same id with the same procedure, or
// the removal finds nothing.
constexpr UINT_PTR COMBO_SUBCLASS = 3;
constexpr UINT_PTR TOP_BUTTON_TIMER = 1;

struct ToolbarRow {
    int command, icon;  // command 0: a separator
    const char *tip, *label;
};
// A row's position here is also its index in c.toolbar_items, so buttons are found by looking up
// the command in this table. The tip text is reused when tooltips are rebuilt with their hotkeys.
const ToolbarRow toolbar_rows[TOOLBAR_ITEMS] = {
    {CMD_OPEN_GAME, 0, "Open Game", "Open"},
    {BROWSER_ID_REFRESH, 1, "Refresh the Game List", "Refresh"},
    {BROWSER_ID_FAVORITES, 12, "Show Favorites Only", "Favorites"},
    {CMD_SEARCH_BAR_TOGGLE, 14, "Search the Game List", "Search"},
    {0, 0, nullptr, nullptr},
    {BROWSER_ID_PLAY, 2, "Play the Selected Game", "Play"},
    {CMD_PAUSE, 5, "Pause or Resume the Game", "Pause"},
    {CMD_STOP, 3, "Stop the Game and Go Back to the List", "Stop"},
    {CMD_RESET, 4, "Reset the Game", "Reset"},
    {CMD_FULLSCREEN, 6, "Fullscreen On or Off", "Fullscreen"},
    {CMD_SCREENSHOT, 7, "Save a Screenshot", "Screenshot"},
    {0, 0, nullptr, nullptr},
    {CMD_SETTINGS, 8, "All Settings", "Settings"},
    {CMD_VIDEO_SETTINGS, 9, "Video Settings", "Video"},
    {CMD_AUDIO_SETTINGS, 10, "Audio Settings", "Audio"},
    {CMD_CONTROLS, 11, "Controls (Keyboard and Gamepad Buttons)", "Controls"},
};

const char *const column_titles[BROWSER_COLUMNS] = {"Name",   "Console",   "Favorite", "Genre",
                                                    "Region", "File Size", "File Type"};
// Widths are for 96 DPI; saved_column_width scales them, while a width saved in the settings is
// used as it stands.
const int default_column_widths[BROWSER_COLUMNS] = {300, 150, 60, 110, 90, 80, 80};
// Column numbers from left to right: 2 comes first, so Favorite stands left of Name (0) and
// Console (1).
const int default_column_order[BROWSER_COLUMNS] = {2, 0, 1, 3, 4, 5, 6};
// These are item 0 of each filter list, so selecting item 0 means no restriction, and real values
// start at item 1.
const char *const filter_first_items[3] = {"All Consoles", "All Genres", "All Regions"};

// The list's modules are not built: the list view draws its report view itself, and a
// change of its selection only sets the toolbar's states.
int not_answered(NMHDR *, LRESULT *) { return 0; }
// Play is enabled only with a row selected, so each item change recomputes the button states. The
// 0 returned leaves the notification to its normal handling.
int selection_changes(NMHDR *notify, LRESULT *)
{
    if (notify && notify->hwndFrom == browser_controls.list && notify->code == LVN_ITEMCHANGED)
        browser_update_bar_states();
    return 0;
}
int no_menu(HWND, int, int) { return 0; }
void nothing(void) {}
void nothing_window(HWND) {}
void nothing_int(int) {}
int none(void) { return 0; }
int saved_column_width(int column)
{
    // A saved width of 0 or less counts as none. For column 2 at 96 DPI with nothing saved, the
    // result is theme_px(60, 96).
    int saved = column >= 0 && column < 12 ? app_settings.browser_col_width[column] : 0;
    if (saved > 0) return saved;
    return theme_px(default_column_widths[column], browser_host.dpi ? *browser_host.dpi : 96);
}
void filter_again(void) { browser_apply_filters(); }

// Gives each hook called in this code a function that does little or nothing, because the calls
// through browser_list_host have no null test. A new hook needs an entry here too.
static constexpr BrowserListHost absent_list_host(void)
{
    BrowserListHost h = {};
    h.custom_draw = not_answered;
    h.list_notify = selection_changes;
    h.context_menu = no_menu;
    h.subclass_list = nothing_window;
    h.list_row_height = nothing;
    h.apply_view_mode = filter_again;  // the rows follow the view's setting
    h.keep_top_band_hidden = nothing;
    h.schedule_overlay_redraw = nothing;
    h.regroup_soon = nothing;
    // Reporting 0 items per row means the actual count is unknown, which keeps
    // browser_apply_filters from running its correcting second pass.
    h.grid_items_per_row = none;
    h.grid_empty_band = none;
    h.column_width = saved_column_width;
    h.apply_column_widths = nothing_int;
    h.redraw_items = nothing;
    h.erase_list = nothing;
    h.invalidate_list = nothing;
    h.rebuild_grid_images = nothing;
    h.stop_cover_threads = nothing;
    return h;
}

constexpr BrowserListHost absent_list = absent_list_host();

HWND main_window(void) { return browser_host.main_window ? *browser_host.main_window : nullptr; }
HFONT ui_font(void)
{
    // The stock font is the fallback when the host has no font function or that function returns
    // null. Stock objects do not need to be deleted.
    HFONT f = browser_host.ui_font ? browser_host.ui_font() : nullptr;
    return f ? f : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}
void refresh_menus(void)
{
    if (browser_host.menu_refresh_state) browser_host.menu_refresh_state();
}
void save_settings(void) { browser_system.settings_save(); }
// The whole browser depends on this: with an empty rom_dir, browser_show offers the folder button
// instead of the list, and both bars stay hidden.
int folder_chosen(void) { return app_settings.rom_dir[0] != 0; }

HWND make(DWORD ex_style, const char *cls, const char *text, DWORD style, HWND parent, int id)
{
    // The window starts with zero size and without WS_VISIBLE, so nothing appears until a layout
    // places it and a later call shows it. For a child window the menu argument carries the
    // control id.
    return create_window_tr(ex_style, cls, text, WS_CHILD | style, 0, 0, 0, 0, parent, (HMENU)(INT_PTR)id,
                            GetModuleHandleA(nullptr), nullptr);
}

void register_class(const char *name, WNDPROC procedure, LPCSTR cursor)
{
    // No background brush is set, so the class procedure has to paint its own background, as
    // browser_bar_proc does for WM_ERASEBKGND.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, cursor);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
    register_own_class_name(name);
}

void set_font(HWND window, HFONT font)
{
    if (window) SendMessageA(window, WM_SETFONT, (WPARAM)font, TRUE);
}

void add_bar_tool(HWND control, const char *tip)
{
    if (!c.bar_tooltip || !control) return;
    TOOLINFOA ti = {};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId a window handle rather than a number, and TTF_SUBCLASS lets the
    // tooltip watch that control's mouse messages itself, so no message has to be relayed.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = c.bar;
    ti.uId = (UINT_PTR)control;
    ti.lpszText = (LPSTR)tip;
    send_message_tr(c.bar_tooltip, TTM_ADDTOOLA, 0, (LPARAM)&ti);
}

void insert_columns(void)
{
    for (int k = 0; k < BROWSER_COLUMNS; k++) {
        LVCOLUMNA col = {};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        // A hidden column is inserted with width 0 instead of being left out. Column numbers
        // therefore stay equal to subitem numbers, which the fill loop, the sort arrows and the
        // order array rely on. browser_columns must already be loaded.
        col.cx = browser_columns.column_hidden[k] ? 0 : browser_list_host.column_width(k);
        col.pszText = (LPSTR)column_titles[k];
        col.iSubItem = k;
        send_message_tr(c.list, LVM_INSERTCOLUMNA, (WPARAM)k, (LPARAM)&col);
    }
    int order[BROWSER_COLUMNS];
    // A negative first element marks that no order has been saved, and the default order is used
    // instead.
    const int *from = app_settings.browser_col_order[0] >= 0 ? app_settings.browser_col_order : default_column_order;
    std::memcpy(order, from, sizeof order);
    SendMessageA(c.list, LVM_SETCOLUMNORDERARRAY, BROWSER_COLUMNS, (LPARAM)order);
}

void store_column_order(void)
{
    int order[BROWSER_COLUMNS];
    // The settings are overwritten only when the list view delivers its order, so a missing list
    // leaves the saved order alone.
    if (c.list && SendMessageA(c.list, LVM_GETCOLUMNORDERARRAY, BROWSER_COLUMNS, (LPARAM)order))
        std::memcpy(app_settings.browser_col_order, order, sizeof order);
}

void create_top_button(HWND main)
{
    register_class("VNTopButton", top_button_proc, IDC_HAND);
    // Some systems refuse a layered child window. The creation then returns null and a plain
    // button takes its place.
    if (!browser_test_knobs.refuse_layered)
        c.top_button = make(WS_EX_LAYERED, "VNTopButton", "", WS_CLIPSIBLINGS, main, 0);
    // Recorded before the fallback runs; afterwards a valid handle would no longer tell which kind
    // of window was made.
    c.top_button_layered = c.top_button != nullptr;
    if (!c.top_button) c.top_button = make(0, "VNTopButton", "", WS_CLIPSIBLINGS, main, 0);
    // The timer belongs to the button, so top_button_proc gets a WM_TIMER about every 150 ms.
    if (c.top_button) SetTimer(c.top_button, TOP_BUTTON_TIMER, 150, nullptr);
}

// The search edit's text (at most 127 bytes).
void search_text(char out[SEARCH_TEXT_MAX + 1])
{
    // Without an edit control the caller still gets an empty string.
    out[0] = 0;
    if (c.search_edit) GetWindowTextA(c.search_edit, out, SEARCH_TEXT_MAX + 1);
}

// A count already stored in grid_columns wins over the estimate. Otherwise the client width is
// divided by the horizontal icon spacing: 1000 pixels at a spacing of 180 gives 5, and a window
// narrower than one item still gives 1.
int grid_columns_wanted(void)
{
    if (game_list.grid_columns > 0) return game_list.grid_columns;
    RECT r = {};
    GetClientRect(c.list, &r);
    // The low word of the answer is the horizontal spacing, and FALSE asks for the icon view's
    // value rather than the small icon view's.
    int spacing = LOWORD(SendMessageA(c.list, LVM_GETITEMSPACING, FALSE, 0));
    if (spacing <= 0) return 1;
    int n = (r.right - r.left) / spacing;
    return n < 1 ? 1 : n;
}

// Inserts one list item for each element of game_list.rows, in the same order. The item index then
// equals the row index, and selected_row, browser_play_selected and browser_toggle_favorite depend
// on that. Any selection is lost with the old items.
void fill_list_view(void)
{
    const GameList &g = game_list;
    send_message_tr(c.list, LVM_DELETEALLITEMS, 0, 0);
    // Announcing the count lets the control reserve its memory once instead of growing during the
    // insertions.
    SendMessageA(c.list, LVM_SETITEMCOUNT, (WPARAM)g.row_count, 0);
    for (int r = 0; r < g.row_count; r++) {
        // A value of 0 or more is an index into entries. A negative one is no game, and its text
        // comes from browser_header_text.
        int id = g.rows[r];
        char title[160];
        if (id >= 0) browser_clean_title(g.entries[id].file_name, title, sizeof title);
        else copy_cut(title, sizeof title, browser_header_text(id));
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = r;
        item.pszText = title;
        // I_IMAGECALLBACK makes the control ask for the image only when it needs one, so filling a
        // long list loads no pictures.
        item.iImage = id >= 0 ? I_IMAGECALLBACK : I_IMAGENONE;
        item.lParam = id;
        int at = (int)send_message_tr(c.list, LVM_INSERTITEMA, 0, (LPARAM)&item);
        // A row that is no game has no further columns, and a failed insertion leaves no item to
        // attach them to.
        if (at < 0 || id < 0) continue;
        const GameListEntry &e = g.entries[id];
        char size[32], type[16];
        browser_size_text(e.size, size, sizeof size);
        browser_type_text(e.path, e.console, type, sizeof type);
        // Entry 0 is null because the name is already the item's own text, and entry 2 because the
        // Favorite column gets no text here.
        const char *texts[BROWSER_COLUMNS] = {nullptr, e.console, nullptr, e.genre, e.region, size, type};
        for (int k = 1; k < BROWSER_COLUMNS; k++) {
            if (!texts[k] || !texts[k][0]) continue;
            LVITEMA sub = {};
            sub.iSubItem = k;
            sub.pszText = (LPSTR)texts[k];
            // The control copies the text, so the local size and type buffers may be reused for
            // the next row.
            send_message_tr(c.list, LVM_SETITEMTEXTA, (WPARAM)at, (LPARAM)&sub);
        }
    }
}

void select_row(int row)
{
    // The list has LVS_SINGLESEL, so selecting this row also takes the selection from the previous
    // one.
    LVITEMA state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(c.list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
}

// Searching after item -1 starts at the first item. The result is -1 when nothing is selected or
// there is no list.
int selected_row(void) { return c.list ? (int)SendMessageA(c.list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED) : -1; }

void show(HWND window, int visible)
{
    // SW_SHOWNA makes the window visible without activating it, so showing a control does not
    // disturb the active window.
    if (window) ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

// Both the cursor position and the window rectangle are in screen coordinates, so no conversion is
// needed. A null window or a failed query gives 0.
int cursor_over(HWND window)
{
    POINT p;
    RECT r;
    return window && GetCursorPos(&p) && GetWindowRect(window, &r) && PtInRect(&r, p);
}

// The set is 0 for consoles, 1 for genres and 2 for regions. The choice must be stored before
// browser_apply_filters runs, because the combo itself is not read again there.
void filter_list_chosen(int set)
{
    HWND list = c.filters[set];
    int item = (int)SendMessageA(list, CB_GETCURSEL, 0, 0);
    browser_filter_choose(set, item);
    browser_filter_choice_to_settings();
    browser_apply_filters();
}

// The dark Classic frame of a filter list over the themed one.
void paint_combo_frame(HWND combo)
{
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    RECT client;
    if (!GetComboBoxInfo(combo, &info) || !GetClientRect(combo, &client)) return;
    HDC dc = GetWindowDC(combo);
    if (!dc) return;
    // Painting stops at the left edge of the drop button. Without a button position the full
    // client width is used.
    int right = info.rcButton.left > 0 ? info.rcButton.left : client.right;
    const RECT &item = info.rcItem;
    auto fill = [&](RECT r, COLORREF color) {
        // A band can have no width or height when the item rectangle touches the client edge, and
        // such a rectangle is skipped.
        if (r.right <= r.left || r.bottom <= r.top) return;
        HBRUSH b = CreateSolidBrush(color);
        FillRect(dc, &r, b);
        DeleteObject(b);
    };
    COLORREF band = theme_tint_color(0x2D2D2D);
    // Four bands above, below, left and right of the item rectangle cover the themed border while
    // leaving the chosen item's text untouched.
    fill(RECT{client.left, client.top, right, item.top}, band);
    fill(RECT{client.left, item.bottom, right, client.bottom}, band);
    fill(RECT{client.left, item.top, item.left, item.bottom}, band);
    fill(RECT{item.right, item.top, right, item.bottom}, band);
    const COLORREF rings[3] = {0x9B9B9B, theme_tint_color(0x383838), theme_tint_color(0x202020)};
    // Each pass draws a one-pixel ring one pixel further in: pass 0 lies on the outer edge, and
    // pass 2 draws its top line at client.top + 2. Only top, bottom and left are drawn; the side
    // next to the button gets the single line below.
    for (int i = 0; i < 3; i++) {
        fill(RECT{client.left + i, client.top + i, right, client.top + i + 1}, rings[i]);
        fill(RECT{client.left + i, client.bottom - 1 - i, right, client.bottom - i}, rings[i]);
        fill(RECT{client.left + i, client.top + i, client.left + i + 1, client.bottom - i}, rings[i]);
    }
    fill(RECT{right - 1, client.top + 1, right, client.bottom - 1}, theme_tint_color(0x202020));
    // A DC from GetWindowDC has to be released; the early returns above happen before one is held.
    ReleaseDC(combo, dc);
}

}  // namespace

// Starts with the do-nothing hooks, so the browser can be created and filled before any other list
// code is bound.
BrowserListHost browser_list_host = absent_list;
const char *browser_column_title(int column)
{
    return column >= 0 && column < BROWSER_COLUMNS ? column_titles[column] : "";
}
void browser_list_hooks_reset(void) { browser_list_host = absent_list; }

// Builds all windows once, hidden and without a size. If the list's memory cannot be had, it
// returns before any window exists and every handle in c keeps its earlier value, which is why
// many functions test c.bar, c.list or c.toolbar first.
void browser_create(HWND main)
{
    HFONT font = ui_font();
    if (browser_test_knobs.fail_allocation || !game_list_allocate()) {
        // Frees whatever part of the allocation succeeded before the message box is shown.
        game_list_free();
        show_message_box(main, "Not enough memory for the game browser.", "Vantrel", MB_OK | MB_ICONERROR);
        return;
    }
    register_class("VNBrowserBar", browser_bar_proc, IDC_ARROW);
    // The filter and search bar and the toolbar share one class; browser_bar_proc tells them apart
    // by handle. WS_EX_CONTROLPARENT lets Tab navigation reach the controls inside them.
    c.bar = make(WS_EX_CONTROLPARENT, "VNBrowserBar", "", WS_CLIPCHILDREN, main, BROWSER_ID_BAR);
    c.toolbar = make(WS_EX_CONTROLPARENT, "VNBrowserBar", "", WS_CLIPCHILDREN, main, 0);
    for (int i = 0; i < TOOLBAR_ITEMS && c.toolbar; i++) {
        const ToolbarRow &row = toolbar_rows[i];
        c.toolbar_items[i] = row.command ? toolbar_create_button(c.toolbar, row.command, row.icon, row.tip)
                                         : toolbar_create_separator(c.toolbar);
        c.toolbar_separator[i] = row.command == 0;
    }
    for (int i = 0; i < TOOLBAR_ITEMS; i++)
        if (toolbar_rows[i].command && c.toolbar_items[i]) toolbar_set_label(c.toolbar_items[i], toolbar_rows[i].label);

    c.search_label = make(0, "STATIC", "Search:", 0, c.bar, BROWSER_ID_SEARCH_LABEL);
    c.filter_label = make(0, "STATIC", "Filters:", 0, c.bar, BROWSER_ID_FILTER_LABEL);
    c.search_edit = make(WS_EX_CLIENTEDGE, "EDIT", "", WS_CLIPSIBLINGS | WS_TABSTOP | ES_AUTOHSCROLL, c.bar,
                         BROWSER_ID_SEARCH_EDIT);
    // A static control reports clicks only with SS_NOTIFY. Without it the cross would neither
    // clear the text nor show its tooltip.
    c.clear_cross =
        make(0, "STATIC", "x", WS_CLIPSIBLINGS | SS_NOTIFY | SS_CENTER | SS_CENTERIMAGE, c.bar, BROWSER_ID_CLEAR);
    c.close_button = make(0, "BUTTON", "Close", WS_TABSTOP, c.bar, BROWSER_ID_CLOSE);
    // Reads the saved choices now, but the lists hold only their "All" items until
    // browser_fill_filter_combos adds the values and selects the saved ones.
    browser_filter_choice_from_settings();
    for (int k = 0; k < 3; k++) {
        // Owner drawing makes the combo ask its parent to paint the items, and CBS_HASSTRINGS
        // keeps the texts inside the control. The three ids must follow each other, since
        // browser_handle_command gets the set number by subtraction.
        c.filters[k] =
            make(0, "COMBOBOX", "", WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                 c.bar, BROWSER_ID_CONSOLES + k);
        if (c.filters[k]) SetWindowSubclass(c.filters[k], browser_combo_subclass, COMBO_SUBCLASS, 0);
    }
    c.reset_button = make(0, "BUTTON", "Reset", WS_TABSTOP, c.bar, BROWSER_ID_RESET);

    c.list = make(WS_EX_CLIENTEDGE, "SysListView32", "",
                  WS_CLIPSIBLINGS | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE, main,
                  BROWSER_ID_LIST);
    if (c.list) browser_list_host.subclass_list(c.list);
    register_class("VNLetterStrip", letter_strip_proc, IDC_HAND);
    c.letter_strip = make(0, "VNLetterStrip", "", WS_CLIPSIBLINGS, main, 0);
    create_top_button(main);
    c.folder_button = make(0, "BUTTON", "Choose Game Folder", WS_TABSTOP, main, BROWSER_ID_CHOOSE_FOLDER);

    for (HWND w : {c.search_edit, c.search_label, c.filter_label, c.close_button, c.clear_cross}) set_font(w, font);
    if (!c.bar_tooltip && c.bar) {
        c.bar_tooltip = create_window_tr(
            WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, c.bar, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (c.bar_tooltip) toolbar_tooltip_setup(c.bar_tooltip);
    }
    add_bar_tool(c.clear_cross, "Clear");
    add_bar_tool(c.close_button, "Hide the search bar");
    add_bar_tool(c.reset_button, "Show all games again: clear the console, genre and region choices");
    set_font(c.reset_button, font);
    for (int k = 0; k < 3; k++) {
        if (!c.filters[k]) continue;
        set_font(c.filters[k], font);
        send_message_tr(c.filters[k], CB_ADDSTRING, 0, (LPARAM)filter_first_items[k]);
        SendMessageA(c.filters[k], CB_SETCURSEL, 0, 0);
    }
    set_font(c.list, font);
    browser_list_host.list_row_height();
    set_font(c.folder_button, font);
    const DWORD ex_mask = LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    // The first argument is the mask of styles to change, the second their new values. Grid lines
    // are in the mask but not in the values, so they are switched off.
    if (c.list)
        SendMessageA(c.list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex_mask,
                     LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    // This order matters: insert_columns reads the hidden flags loaded here, and the sort arrows
    // need header items that exist only after the insertion.
    browser_columns_load();
    if (c.list) insert_columns();
    browser_update_sort_arrows();
    browser_update_bar_states();
    browser_update_bar_tooltips();
}

// Controls send their notifications to their direct parent, which is one of the bars. The
// procedure passes them up to the main window and hands the answer back, so the handling can stay
// in one place.
LRESULT CALLBACK browser_bar_proc(HWND bar, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(bar, &r);
        HBRUSH b = CreateSolidBrush(toolbar_background_color());
        FillRect((HDC)wp, &r, b);
        DeleteObject(b);
        // Nonzero tells Windows that the background is already painted.
        return 1;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    // The result must be returned unchanged: for the WM_CTLCOLOR messages it is the brush the
    // control paints with.
    case WM_CTLCOLORSTATIC: return send_message_tr(GetParent(bar), msg, wp, lp);
    case WM_COMMAND: {
        HWND parent = GetParent(bar);
        LRESULT r = send_message_tr(parent, msg, wp, lp);
        // A clicked button keeps the keyboard focus, so during a game it goes back to the main
        // window. The test comes after the command, so a command that starts or stops the game is
        // already taken into account.
        if (bar == c.toolbar && game_is_running()) SetFocus(parent);
        return r;
    }
    default: return DefWindowProcA(bar, msg, wp, lp);
    }
}

LRESULT CALLBACK browser_combo_subclass(HWND combo, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    // The subclass removes itself while the window is being destroyed, then passes the message on
    // so the rest of the chain can clean up.
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(combo, browser_combo_subclass, COMBO_SUBCLASS);
        return DefSubclassProc(combo, msg, wp, lp);
    }
    // The control paints first; the frame has to come afterwards or the themed border would cover
    // it.
    LRESULT r = DefSubclassProc(combo, msg, wp, lp);
    if ((msg == WM_PAINT || msg == WM_ERASEBKGND || msg == WM_NCPAINT || msg == WM_PRINTCLIENT) && theme_is_dark() &&
        app_settings.ui_style == 0)
        paint_combo_frame(combo);
    return r;
}

// Answers only for the browser's own labels, the search edit and the clear cross. Null means the
// control is not one of these, and the caller chooses its colours.
HBRUSH browser_ctlcolor(HWND control, HDC dc)
{
    if (!control) return nullptr;
    if (control == c.search_label || control == c.filter_label) {
        if (theme_is_dark()) return theme_ctl_brush(dc);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        // A system colour brush belongs to Windows and must not be deleted by the caller.
        return GetSysColorBrush(COLOR_BTNFACE);
    }
    if (control == c.search_edit || control == c.clear_cross) {
        if (theme_is_dark()) return theme_ctl_brush_color(dc, 0x272727, 0);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return (HBRUSH)(INT_PTR)(COLOR_WINDOW + 1);
    }
    return nullptr;
}

// Marks the header of up to three sort columns. Only the format is read, changed and written back,
// so the title, width and alignment of each column survive.
void browser_update_sort_arrows(void)
{
    HWND header = c.list ? (HWND)SendMessageA(c.list, LVM_GETHEADER, 0, 0) : nullptr;
    if (!header) return;
    const AppSettings &s = app_settings;
    const int columns[3] = {s.browser_sort_column, s.browser_sort2_column, s.browser_sort3_column};
    const int ascending[3] = {s.browser_sort_ascending, s.browser_sort2_ascending, s.browser_sort3_ascending};
    for (int k = 0; k < BROWSER_COLUMNS; k++) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        if (!SendMessageA(header, HDM_GETITEMA, (WPARAM)k, (LPARAM)&item)) continue;
        // Both flags are cleared first, so a column that is no longer a sort key loses its old
        // arrow.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        for (int key = 0; key < 3; key++)
            if (columns[key] == k) {
                // The first matching key decides. With columns {1, 1, 0} and ascending {1, 0, 1},
                // column 1 gets an up arrow from the first key and the second is ignored.
                item.fmt |= ascending[key] ? HDF_SORTUP : HDF_SORTDOWN;
                break;
            }
        SendMessageA(header, HDM_SETITEMA, (WPARAM)k, (LPARAM)&item);
    }
}

// The one path by which settings, filter choices and search text reach the screen: it recomputes
// the rows, refills the list view, then updates the letter strip, count and toolbar. Callers
// change their state first and call this afterwards.
void browser_apply_filters(void)
{
    if (!c.list) return;
    char text[SEARCH_TEXT_MAX + 1];
    search_text(text);
    // A hidden search bar passes null, so text still in the edit does not limit the list. Outside
    // the grid view the row is one column wide.
    browser_filter_rows(browser_search_bar_visible() ? text : nullptr,
                        app_settings.browser_grid_view ? grid_columns_wanted() : 1);
    // Drawing is off during the refill to avoid flicker. Switching it on again does not repaint
    // what was missed, so the list is invalidated below.
    SendMessageA(c.list, WM_SETREDRAW, FALSE, 0);
    fill_list_view();
    SendMessageA(c.list, WM_SETREDRAW, TRUE, 0);
    browser_list_host.keep_top_band_hidden();
    InvalidateRect(c.list, nullptr, TRUE);
    browser_list_host.schedule_overlay_redraw();
    // Sections are laid out for an assumed number of items per row. If 5 was used and the list
    // reports 6, then 6 is stored and the pass runs once more with it. The flag stops a further
    // repeat even if the numbers still differ.
    if (game_list.grid_sectioned && !filter_pass_repeated) {
        int per_row = browser_list_host.grid_items_per_row();
        if (per_row > 0 && per_row != game_list.grid_columns_used) {
            game_list.grid_columns = per_row;
            filter_pass_repeated = 1;
            browser_apply_filters();
            filter_pass_repeated = 0;
            // The inner pass has already refreshed the strip, count and buttons.
            return;
        }
    }
    if (c.letter_strip) InvalidateRect(c.letter_strip, nullptr, TRUE);
    browser_update_count_text();
    browser_update_bar_states();
}

void browser_refilter(void) { browser_apply_filters(); }
void browser_refilter_if_open(void)
{
    if (c.list) browser_apply_filters();
}

void browser_toggle_recently_played(void)
{
    app_settings.recent_mode = !app_settings.recent_mode;
    browser_apply_filters();
    save_settings();
}

void browser_toggle_favorites_only(void)
{
    app_settings.favorites_only = !app_settings.favorites_only;
    browser_apply_filters();
    save_settings();
    if (!app_settings.favorites_only) return;
    // The hint appears only when the switch went on and no loaded game is a favorite; a list
    // without entries counts as having none.
    for (int i = 0; game_list.entries && i < game_list.count; i++)
        if (game_list.entries[i].favorite) return;
    notify("No favorites yet. Right-click a game and choose Add to Favorites");
}

// Ignores rows outside the list and rows that are no game, so a row number from a click can be
// passed directly.
void browser_toggle_favorite(int row)
{
    GameList &g = game_list;
    if (row < 0 || row >= g.row_count || g.rows[row] < 0 || !g.entries) return;
    GameListEntry &e = g.entries[g.rows[row]];
    // The new state comes from the stored favorites, not from the entry's flag. If the store
    // refuses the change, neither the entry nor the settings are touched.
    int on = !favorites_contains(e.path);
    if (!favorites_set(e.path, on)) {
        status_bar_message("The favorites list is full: remove one first");
        return;
    }
    e.favorite = (uint8_t)on;
    save_settings();
    notify(on ? "Added to favorites: %s" : "Removed from favorites: %s", e.file_name);
    // When favorites decide which games are listed or are the first sort key (column 2), the row
    // may move or vanish, so the rows are rebuilt. Otherwise a redraw is enough: all rows with
    // recent_repeated set, else this one.
    if (app_settings.favorites_only || app_settings.browser_sort_column == 2) browser_apply_filters();
    else if (g.recent_repeated) SendMessageA(c.list, LVM_REDRAWITEMS, 0, g.row_count - 1);
    else SendMessageA(c.list, LVM_REDRAWITEMS, (WPARAM)row, row);
}

void browser_fill_filter_combos(void)
{
    // The values are collected anew from the game list before the combos are emptied and refilled
    // from them.
    browser_collect_filter_values();
    for (int k = 0; k < 3; k++) {
        HWND combo = c.filters[k];
        if (!combo) continue;
        SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM)filter_first_items[k]);
        const FilterValues &v = game_list.filter_values[k];
        for (int i = 0; i < v.count; i++) {
            // An empty genre gets a readable label. The label is not the stored value, so choices
            // are handled by item number and not by their text.
            const char *text = k == 1 && !v.values[i][0] ? "(Unknown)" : v.values[i];
            send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM)text);
        }
        // Emptying the combo dropped its selection, so the item of the current choice is selected
        // again.
        SendMessageA(combo, CB_SETCURSEL, (WPARAM)browser_filter_value_item(k), 0);
        SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(combo, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    // A nonzero result means the choices are to be written back, so the settings agree with what
    // the lists now show.
    if (browser_filter_choices_settle()) browser_filter_choice_to_settings();
}

// The side text is written only while the browser is shown, so a refill in the background leaves
// the status bar alone.
void browser_update_count_text(void)
{
    if (!shown) return;
    char text[96];
    browser_count_text(text, sizeof text);
    status_bar_set_side_text(text);
}

// The hidden list may still hold a selected row; it does not count until the browser is shown.
int browser_has_selection(void) { return shown && selected_row() >= 0; }

// Returns 1 for every id it knows, even if the notification code needs no action, and 0 for others
// so the caller can try elsewhere.
int browser_handle_command(int id, int code)
{
    switch (id) {
    case BROWSER_ID_SEARCH_EDIT:
        if (code == EN_CHANGE) {
            // Filters on every change of the text; the cross follows, visible only while there is
            // something to clear.
            browser_apply_filters();
            show(c.clear_cross, browser_search_bar_visible() && GetWindowTextLengthA(c.search_edit) > 0);
            if (c.clear_cross) {
                SetWindowPos(c.clear_cross, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS |
                                 SWP_FRAMECHANGED);
                InvalidateRect(c.clear_cross, nullptr, TRUE);
            }
        } else if (code == EN_KILLFOCUS && search_bar_state.override_visibility == 1 &&
                   GetWindowTextLengthA(c.search_edit) == 0) {
            if (cursor_over(browser_toolbar_button(CMD_SEARCH_BAR_TOGGLE))) return 1;  // its click is on its way
            // A bar opened for the moment and left empty goes back to what the setting says. The
            // closing time lets browser_show_search_bar ignore the click that took the focus away.
            search_bar_state.override_visibility = -1;
            search_bar_state.closed_tick = browser_system.tick_ms();
            browser_relayout();
        }
        return 1;
    case BROWSER_ID_CHOOSE_FOLDER: browser_choose_game_folder(); return 1;
    case BROWSER_ID_REFRESH:
        // Both buffers exist only after a successful game_list_allocate; without them there is
        // nothing to build into.
        if (game_list.entries && game_list.previous) game_list_build(1);
        return 1;
    case BROWSER_ID_PLAY: browser_play_selected(); return 1;
    case BROWSER_ID_CLOSE:
        // Visibility depends on the override, so it must be read before the override is reset.
        // With override 1 and the setting at hidden, the bar is visible, the setting stays 1, and
        // the reset to -1 then hides it.
        app_settings.hide_searchbar = browser_search_bar_visible() ? 1 : 0;
        search_bar_state.override_visibility = -1;
        browser_relayout();
        save_settings();
        refresh_menus();
        return 1;
    case BROWSER_ID_CONSOLES:
    case BROWSER_ID_CONSOLES + 1:
    case BROWSER_ID_CONSOLES + 2:
        // Closing a list hands the keyboard back to the games, whether or not a new item was
        // picked.
        if (code == CBN_SELCHANGE) filter_list_chosen(id - BROWSER_ID_CONSOLES);
        else if (code == CBN_CLOSEUP && c.list) SetFocus(c.list);
        return 1;
    case BROWSER_ID_RESET:
        browser_clear_filters();
        browser_apply_filters();
        if (c.list) SetFocus(c.list);
        return 1;
    case BROWSER_ID_CLEAR:
        // Emptying the edit raises EN_CHANGE, and that branch refilters the list and hides the
        // cross, so neither is repeated here.
        set_window_text_tr(c.search_edit, "");
        SetFocus(c.search_edit);
        return 1;
    case BROWSER_ID_FAVORITES:
        browser_toggle_favorites_only();
        refresh_menus();
        return 1;
    default: return 0;
    }
}

namespace {

// The table below holds fixed function addresses, while the hooks can be replaced at run time.
// These wrappers look the hook up at the moment of the call.
void erase_list(void) { browser_list_host.erase_list(); }
void invalidate_list(void) { browser_list_host.invalidate_list(); }

// The menu's switches of a browser setting: flipped, then the part that shows it redone.
struct MenuToggle {
    int command;
    int32_t AppSettings::*setting;
    void (*then)(void);
};
// Some fields say what to hide while their menu item says what to show; flipping works the same
// for both. A switch added here is saved and its menu mark refreshed by browser_menu_command.
const MenuToggle menu_toggles[] = {
    {CMD_SHOW_TOOLBAR, &AppSettings::hide_toolbar, browser_relayout},       // Show Toolbar
    {CMD_SHOW_FILTER_BAR, &AppSettings::hide_filterbar, browser_relayout},  // Show Filter Bar
    {CMD_TOOLBAR_LABELS, &AppSettings::toolbar_labels, browser_relayout},   // Show Toolbar Labels
    {CMD_CLEAN_NAMES, &AppSettings::clean_names, browser_apply_filters},    // Clean Game Names
    {CMD_GROUP_BY_CONSOLE, &AppSettings::group_by_console, browser_apply_filters},
    {CMD_GRID_LINES, &AppSettings::browser_row_lines, erase_list},      // Show Grid Lines
    {CMD_LETTER_STRIP, &AppSettings::az_strip, browser_layout_client},  // Show Letter Strip
    {CMD_CONSOLE_BADGE, &AppSettings::console_badge, invalidate_list},
    {CMD_REGION_FLAGS, &AppSettings::region_flags, invalidate_list},
    {CMD_COVER_ROUND, &AppSettings::cover_round, browser_apply_cover_options},      // Rounded Cover Corners
    {CMD_COVER_CAPTION, &AppSettings::cover_caption, browser_apply_cover_options},  // Show Name Under Covers
    {CMD_COVER_CARD, &AppSettings::cover_card, browser_apply_cover_options},        // Frame Around Cover and Name
    {CMD_COVER_CACHE, &AppSettings::cover_cache, browser_apply_cover_options},      // Keep a Cover Cache
};

// List Columns: the command of each column, Name first.
const int column_commands[BROWSER_COLUMNS] = {CMD_COLUMN_NAME,     CMD_COLUMN_CONSOLE, CMD_COLUMN_FAVORITE,
                                              CMD_COLUMN_GENRE,    CMD_COLUMN_REGION,  CMD_COLUMN_FILE_SIZE,
                                              CMD_COLUMN_FILE_TYPE};

void clear_cover_cache(void)
{
    int n = cover_cache_clear();
    game_list_cache_delete();
    // The ending depends on the count: 1 gives "1 saved cover." and 0 or 5 give "covers".
    status_bar_message("Removed %d saved cover%s.", n, n == 1 ? "" : "s");
}

// The other commands: 0 not one of them, 1 done (saving for itself, if at all), 2 done with
// a setting changed that is to be saved.
int other_command(int id)
{
    AppSettings &s = app_settings;
    switch (id) {
    case CMD_GAME_FOLDER: browser_choose_game_folder(); return 1;
    // This command changes the saved setting, while the toolbar's search command below only sets
    // the temporary override.
    case CMD_SHOW_SEARCH_BAR: browser_toggle_search_bar(); return 1;
    case CMD_SEARCH_BAR_TOGGLE:
        if (shown) {
            if (browser_search_bar_visible()) browser_hide_search_bar();
            else browser_show_search_bar();
        }
        return 1;
    case CMD_FAVORITES_ONLY: browser_toggle_favorites_only(); return 1;
    case CMD_RECENTLY_PLAYED: browser_toggle_recently_played(); return 1;
    case CMD_GAME_FOLDERS: open_game_folders_dialog(main_window()); return 1;
    case CMD_LIST_VIEW:
    case CMD_GRID_VIEW:
        // The setting changes before the hook runs, because the rows are built according to the
        // view it names.
        s.browser_grid_view = id == CMD_GRID_VIEW;
        browser_list_host.apply_view_mode();
        return 2;
    case CMD_SPACING_COMPACT:
    case CMD_SPACING_NORMAL:
    case CMD_SPACING_EXPANDED:
        // Relies on the three spacing ids following each other in this order, which gives
        // densities 0, 1 and 2.
        s.row_density = id - CMD_SPACING_COMPACT;
        browser_list_host.redraw_items();
        return 2;
    case CMD_CLEAR_COVER_CACHE: clear_cover_cache(); return 1;
    default:
        for (int k = 0; k < BROWSER_COLUMNS; k++)
            if (column_commands[k] == id) {
                browser_toggle_column(k);
                return 1;
            }
        return 0;
    }
}

}  // namespace

// Looks for a switch first and for another command second. The menu marks are refreshed after
// every command it carries out, but settings are saved here only for result 2, since the others
// save for themselves if needed. Returns 0 for an id that is not its own.
int browser_menu_command(int id)
{
    int done = 0;
    for (const MenuToggle &t : menu_toggles)
        if (t.command == id) {
            int32_t &value = app_settings.*t.setting;
            // Turns any nonzero value into 0 and 0 into 1, so the stored setting stays a plain
            // switch.
            value = !value;
            t.then();
            done = 2;
        }
    if (!done) done = other_command(id);
    if (!done) return 0;
    refresh_menus();
    if (done == 2) save_settings();
    return 1;
}

// Brings everything into line after a bar setting has changed: contents of hidden bars,
// visibility, positions, rows, then painting. Visibility comes before layout, and the rows come
// last because the grid's column count depends on the list's new width.
void browser_relayout(void)
{
    if (!c.bar) return;
    // Nothing the user cannot see may limit the list, so a hidden search bar loses its text and a
    // hidden filter bar its choices.
    if (!browser_search_bar_visible() && GetWindowTextLengthA(c.search_edit) > 0) set_window_text_tr(c.search_edit, "");
    if (app_settings.hide_filterbar) browser_clear_filters();
    browser_update_bar_visibility();
    toolbar_layout();
    browser_layout_client();
    if (shown) browser_apply_filters();
    if (HWND main = main_window())
        RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void browser_show_search_bar(void)
{
    if (!shown || !folder_chosen()) return;
    if (!browser_search_bar_visible()) {
        uint32_t closed = search_bar_state.closed_tick;
        // Within 499 ms of the closing, and with the cursor on the search button, the request is
        // ignored. Closed at 1000, a click at 1499 does nothing and one at 1500 opens the bar.
        if (closed && browser_system.tick_ms() - closed <= 499 &&
            cursor_over(browser_toolbar_button(CMD_SEARCH_BAR_TOGGLE)))
            return;  // the click that closed the bar must not open it again
        search_bar_state.override_visibility = 1;
        browser_relayout();
    }
    SetFocus(c.search_edit);
    // Selects the whole text, so typing replaces an earlier search.
    SendMessageA(c.search_edit, EM_SETSEL, 0, -1);
}

void browser_hide_search_bar(void)
{
    // Only the override changes, so the saved setting is kept. It stays at 0 until another action
    // sets it anew.
    search_bar_state.override_visibility = 0;
    browser_relayout();
}

void browser_toggle_search_bar(void)
{
    // The current visibility is turned into the setting before the override is dropped; in the
    // other order an opened bar would be judged by the old setting.
    app_settings.hide_searchbar = browser_search_bar_visible() ? 1 : 0;
    search_bar_state.override_visibility = -1;
    browser_relayout();
    save_settings();
}

int browser_search_bar_visible(void)
{
    int o = search_bar_state.override_visibility;
    // With override -1 and hide_searchbar 0 the result is 1; with override 0 it is 0 for either
    // setting.
    return o == 1 || (o == -1 && !app_settings.hide_searchbar);
}

// Decides for the bar and each control on it. The bar window is visible if the search part or the
// filter part is, and it disappears with all its controls while the browser is hidden or no folder
// is chosen.
void browser_update_bar_visibility(void)
{
    HWND search[] = {c.search_label, c.search_edit, c.close_button, c.clear_cross};
    HWND filters[] = {c.filter_label, c.filters[0], c.filters[1], c.filters[2], c.reset_button};
    int filter_bar = !app_settings.hide_filterbar;
    if (!shown || !folder_chosen()) {
        show(c.bar, 0);
        for (HWND w : search) show(w, 0);
        for (HWND w : filters) show(w, 0);
        return;
    }
    if (browser_search_bar_visible()) {
        show(c.bar, 1);
        // The first three entries of the array are always shown with the bar; the cross is the
        // fourth and must stay last, because it depends on the text.
        for (int i = 0; i < 3; i++) show(search[i], 1);
        show(c.clear_cross, c.search_edit && GetWindowTextLengthA(c.search_edit) > 0);
        for (HWND w : filters) show(w, filter_bar);
        if (c.bar) RedrawWindow(c.bar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return;
    }
    for (HWND w : search) show(w, 0);
    show(c.bar, filter_bar);
    for (HWND w : filters) show(w, filter_bar);
    if (filter_bar && c.bar) RedrawWindow(c.bar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Resets the choices, the combos and the settings together. CB_SETCURSEL sends no selection
// notification, so the list is not refiltered here and callers do that themselves.
void browser_clear_filters(void)
{
    browser_filter_choice_clear();
    for (HWND combo : c.filters)
        if (combo) SendMessageA(combo, CB_SETCURSEL, 0, 0);
    browser_filter_choice_to_settings();
}

void browser_play_selected(void)
{
    int row = selected_row();
    const GameList &g = game_list;
    if (row < 0 || row >= g.row_count || g.rows[row] < 0 || !g.entries) return;
    // The path is copied first, so it stays valid even if opening the game changes the list it
    // came from.
    char path[sizeof g.entries[0].path];
    copy_cut(path, sizeof path, g.entries[g.rows[row]].path);
    if (browser_host.game_open) browser_host.game_open(path);
}

// Returns 0 to leave the Enter key to a focused control such as a button or filter list. Focus on
// the list, its children, the search edit, the main window or nothing at all counts as the
// browser's.
int browser_play_on_enter(void)
{
    if (!shown) return 0;
    HWND focus = GetFocus();
    if (focus && focus != c.list && focus != c.search_edit && !(c.list && IsChild(c.list, focus)) &&
        focus != main_window())
        return 0;
    // With nothing selected, the first game is chosen, so Enter after a search starts the top
    // match. If no game row is found, the last row is selected.
    if (selected_row() < 0 && game_list.row_count > 0) {
        int row = browser_first_game_row();
        select_row(row < 0 ? game_list.row_count - 1 : row);
    }
    browser_play_selected();
    // The key counts as used even if the selected row is no game and nothing was started.
    return 1;
}

// Lets typing a letter anywhere in the window jump within the game list. The message is redirected
// to the list as well, so the same key press that moves the focus is also the first letter
// searched.
int browser_focus_on_letter_key(MSG *m)
{
    if (!m || m->message != WM_KEYDOWN || m->wParam < 'A' || m->wParam > 'Z') return 0;
    // A negative key state means the key is held down; combinations with Ctrl or Alt are left for
    // shortcuts.
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return 0;
    if (!c.list || !IsWindowVisible(c.list)) return 0;
    HWND focus = GetFocus();
    if (focus == c.list) return 0;
    if (focus) {
        char cls[24] = "";
        GetClassNameA(focus, cls, sizeof cls);
        // These controls use letters themselves, so the focus stays with them.
        for (const char *kind : {"Edit", "ComboBox", "ComboLBox", "ListBox"})
            if (same_nocase(cls, kind)) return 0;
    }
    SetFocus(c.list);
    m->hwnd = c.list;
    return 1;
}

// Recomputes all states from scratch, so it can be called after any change without knowing what
// changed. Game buttons work only while a game runs, and list buttons only while none does.
void browser_update_bar_states(void)
{
    if (!c.toolbar) return;
    int running = game_is_running(), folder = folder_chosen();
    auto state = [](int command, int enabled) {
        if (HWND b = browser_toolbar_button(command)) EnableWindow(b, enabled);
    };
    auto check = [](int command, int checked) {
        if (HWND b = browser_toolbar_button(command)) toolbar_set_checked(b, checked);
    };
    check(CMD_FULLSCREEN, app_settings.fullscreen);
    state(CMD_FULLSCREEN, running);
    check(BROWSER_ID_FAVORITES, app_settings.favorites_only);
    state(BROWSER_ID_FAVORITES, !running && folder);
    check(CMD_SEARCH_BAR_TOGGLE, browser_search_bar_visible());
    state(CMD_SEARCH_BAR_TOGGLE, !running);
    // Play needs a visible browser and a selected row, hence the call on each selection change.
    state(BROWSER_ID_PLAY, !running && browser_has_selection());
    state(BROWSER_ID_REFRESH, !running && folder);
    for (int command : {CMD_STOP, CMD_RESET, CMD_PAUSE, CMD_SCREENSHOT}) state(command, running);
    check(CMD_PAUSE, running && game_paused);
}

void browser_update_bar_tooltips(void)
{
    if (!c.toolbar) return;
    for (int i = 0; i < TOOLBAR_ITEMS; i++) {
        int command = toolbar_rows[i].command;
        // Only these commands get their hotkey added; the other buttons keep the tip they were
        // created with.
        if (command == CMD_OPEN_GAME || command == CMD_SEARCH_BAR_TOGGLE || command == CMD_PAUSE ||
            command == CMD_STOP || command == CMD_RESET || command == CMD_FULLSCREEN || command == CMD_SCREENSHOT)
            browser_set_button_tooltip(c.toolbar_items[i], toolbar_rows[i].tip, command);
    }
}

void browser_set_button_tooltip(HWND button, const char *text, int command)
{
    if (!button) return;
    char keys[96] = "";
    hotkey_text_for_command(command, keys, sizeof keys);
    const char *translated = tr(text);
    char tip[160];
    // The keys follow the translated text in brackets, so a tip "Reset the Game" with keys "R"
    // becomes "Reset the Game (R)". Text beyond the buffer is cut off.
    if (keys[0]) std::snprintf(tip, sizeof tip, "%s (%s)", translated, keys);
    else copy_cut(tip, sizeof tip, translated);
    toolbar_set_tooltip(button, tip);
}

// Has three outcomes: the list with its bars, the folder button alone when no folder is chosen, or
// nothing at all. The flag is set first because the functions called below read it.
void browser_show(int on)
{
    shown = on != 0;
    if (shown && folder_chosen()) {
        ShowWindow(c.list, SW_SHOW);
        ShowWindow(c.folder_button, SW_HIDE);
        show(c.letter_strip, app_settings.az_strip);
        browser_update_bar_visibility();
        browser_list_host.apply_view_mode();
        // The rows are shown from the data at hand first, then the list is built, provided its
        // buffers exist.
        if (game_list.entries && game_list.previous) game_list_build(0);
    } else {
        ShowWindow(c.list, SW_HIDE);
        ShowWindow(c.folder_button, shown ? SW_SHOW : SW_HIDE);
        show(c.letter_strip, 0);
        // Hiding ends here without the repaint below, which is needed only for windows that stay
        // visible.
        if (!shown) {
            show(c.top_button, 0);
            browser_update_bar_visibility();
            return;
        }
        browser_update_bar_visibility();
        browser_list_host.apply_view_mode();
    }
    // A frame refresh (SWP_FRAMECHANGED) here stalls the start under Direct3D 9 on some
    // systems: the redraw below repaints the frames as well.
    if (HWND main = main_window()) InvalidateRect(main, nullptr, TRUE);
    // RDW_UPDATENOW paints at once instead of waiting for the message loop, so the windows appear
    // complete.
    for (HWND w : {c.list, c.bar, c.toolbar})
        if (w)
            RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

int browser_is_shown(void) { return shown; }

void browser_layout_client(void)
{
    if (browser_host.layout_client) browser_host.layout_client();
}

int browser_favorites_only(void) { return app_settings.favorites_only; }

// Returns null for a command without a button and before the toolbar exists, so callers test the
// result.
HWND browser_toolbar_button(int command)
{
    for (int i = 0; i < TOOLBAR_ITEMS; i++)
        if (toolbar_rows[i].command == command) return c.toolbar_items[i];
    return nullptr;
}

int browser_custom_draw(NMHDR *notify, LRESULT *result) { return browser_list_host.custom_draw(notify, result); }
int browser_on_list_notify(NMHDR *notify, LRESULT *result) { return browser_list_host.list_notify(notify, result); }
int browser_context_menu(HWND window, int x, int y) { return browser_list_host.context_menu(window, x, y); }
void browser_redraw_items(void) { browser_list_host.redraw_items(); }
void browser_stop_cover_threads(void) { browser_list_host.stop_cover_threads(); }

namespace {

void show_in_window(int on)
{
    // Positions are computed before the windows appear, so they are not seen at their old places.
    if (on) browser_layout_client();
    browser_show(on);
}
int combos_exist(void) { return c.filters[0] != nullptr; }
int list_exists(void) { return c.list != nullptr; }
void wait_cursor(int on) { SetCursor(LoadCursorA(nullptr, on ? IDC_WAIT : IDC_ARROW)); }
void rebuild_grid_images(void) { browser_list_host.rebuild_grid_images(); }

}  // namespace

// Connects the history, game list and settings code to the browser. The refilter and existence
// functions test their windows themselves, so these hooks may be called before browser_create has
// run.
void browser_bind(void)
{
    history_ops.show = show_in_window;
    history_ops.refilter_list = browser_refilter_if_open;
    game_list_view_host.rebuild_grid_images = rebuild_grid_images;
    game_list_view_host.filter_combos_exist = combos_exist;
    game_list_view_host.fill_filter_combos = browser_fill_filter_combos;
    game_list_view_host.apply_filters = browser_refilter_if_open;
    game_list_view_host.list_window_exists = list_exists;
    game_list_view_host.wait_cursor = wait_cursor;
    settings_host.browser_store_column_order = store_column_order;
    browser_list_bind();
}
