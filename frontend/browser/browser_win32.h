// The game browser in the main window: its windows, bars and commands (browser_win32.cpp),
// the layout, toolbar and top button (browser_layout_win32.cpp), the letter strip
// (letter_strip_win32.cpp), the Game Folders dialog and the folder choice
// (game_folders_win32.cpp) and the program's logo (browser_logo_win32.cpp). The decisions
// are browser_rows.h and browser_geometry.h.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "browser_geometry.h"
#include "browser_rows.h"

// The browser's own control ids; every other WM_COMMAND id is a main-menu command.
enum BrowserControlId {
    BROWSER_ID_LIST = 1060,
    BROWSER_ID_SEARCH_EDIT = 1065,
    BROWSER_ID_CHOOSE_FOLDER = 1066,
    BROWSER_ID_BAR = 1200,
    BROWSER_ID_REFRESH = 1201,
    BROWSER_ID_PLAY = 1202,
    BROWSER_ID_SEARCH_LABEL = 1203,
    BROWSER_ID_CLOSE = 1204,
    BROWSER_ID_CONSOLES = 1205,  // the genre list 1206, the region list 1207
    BROWSER_ID_RESET = 1208,
    BROWSER_ID_CLEAR = 1212,
    BROWSER_ID_FILTER_LABEL = 1213,
    BROWSER_ID_FAVORITES = 1220,
};
constexpr int BROWSER_COLUMNS = 7;  // Name, Console, Favorite, Genre, Region, File Size, File Type

// What the program lends the browser; a null entry is skipped.
struct BrowserHost {
    HWND *main_window;
    int *dpi;
    HFONT (*ui_font)(void);
    void (*menu_refresh_state)(void);
    void (*layout_client)(void);  // lays the browser out in the client area left for it
    int (*bars_hidden_while_playing)(void);
    void (*video_invalidate)(void);
    int (*game_open)(const char *path);
    // The folder picker: 1 chosen, 0 cancelled, -1 unavailable (pick_folder_dialog when null).
    int (*pick_folder)(HWND owner, const char *title, char *path, int size);
    // The game menu's neighbours; a null entry does nothing.
    void (*open_game_information)(HWND owner);
    void (*open_cheats)(HWND owner);
    int (*load_without_start)(const char *path);  // 1 loaded for the windows to read
    int (*state_slot_load)(int slot);
    // Runs explorer.exe with the arguments (ShellExecute when null).
    void (*run_explorer)(const char *arguments);
    // The cover picture's file dialog (run_open_file_dialog when null): 1 chosen.
    int (*choose_cover)(HWND owner, const char *folder, char *path, int size);
};
extern BrowserHost browser_host;

// The list's drawing, pictures, column widths, menus and notifications, filled by the
// modules that draw the list; the defaults leave the list view to draw its report view.
struct BrowserListHost {
    int (*custom_draw)(NMHDR *notify, LRESULT *result);  // 1 when answered
    int (*list_notify)(NMHDR *notify, LRESULT *result);  // 1 when answered
    int (*context_menu)(HWND window, int x, int y);      // 1 when a menu was shown
    void (*subclass_list)(HWND list);
    void (*list_row_height)(void);
    void (*apply_view_mode)(void);
    void (*keep_top_band_hidden)(void);
    void (*schedule_overlay_redraw)(void);
    void (*regroup_soon)(void);       // the grid groups again when its columns change
    int (*grid_items_per_row)(void);  // 0 when not known
    int (*grid_empty_band)(void);     // the scroll offset of the grid's first row
    int (*column_width)(int column);  // a shown column's width
    void (*apply_column_widths)(int width_basis);
    void (*redraw_items)(void);
    void (*erase_list)(void);
    void (*invalidate_list)(void);
    void (*rebuild_grid_images)(void);
    void (*stop_cover_threads)(void);
};
extern BrowserListHost browser_list_host;
void browser_list_hooks_reset(void);

// The browser's windows, made once by browser_create and held for the program's life.
struct BrowserControls {
    HWND toolbar, bar, search_label, filter_label, search_edit, clear_cross, close_button;
    HWND filters[3];  // console, genre and region lists
    HWND reset_button, list, letter_strip, top_button, folder_button, bar_tooltip;
    HWND toolbar_items[TOOLBAR_ITEMS];  // fourteen buttons and two separators, in order
    uint8_t toolbar_separator[TOOLBAR_ITEMS];
    int top_button_layered;
};
extern BrowserControls browser_controls;

// The search bar's visibility over the setting: -1 the setting, 0 hidden, 1 shown for now.
struct SearchBarState {
    int override_visibility;
    uint32_t closed_tick;  // the last self-close of a bar shown for now, 0 none
};
extern SearchBarState search_bar_state;

// What the tests change: a failing list allocation, a top button refused the layered style.
struct BrowserTestKnobs {
    int fail_allocation;
    int refuse_layered;
};
extern BrowserTestKnobs browser_test_knobs;

// Creation and the bars.
void browser_create(HWND main_window);
LRESULT CALLBACK browser_bar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK browser_combo_subclass(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
HBRUSH browser_ctlcolor(HWND control, HDC dc);
void browser_update_sort_arrows(void);
// The built-in logo scaled to a height: a new premultiplied 32-bit top-down DIB, or null.
HBITMAP load_logo_bitmap(int height, int *width);
void browser_bind(void);

// Filtering into the list view.
void browser_apply_filters(void);
void browser_refilter(void);
void browser_refilter_if_open(void);
void browser_toggle_recently_played(void);
void browser_toggle_favorites_only(void);
void browser_toggle_favorite(int row);
void browser_fill_filter_combos(void);
void browser_update_count_text(void);
int browser_has_selection(void);

// Commands, bars and showing.
int browser_handle_command(int id, int code);
// The View and Game List commands of the main menu; 1 when the id is one of them.
int browser_menu_command(int id);
void browser_relayout(void);
void browser_show_search_bar(void);
void browser_hide_search_bar(void);
void browser_toggle_search_bar(void);
int browser_search_bar_visible(void);
void browser_update_bar_visibility(void);
void browser_clear_filters(void);
void browser_play_selected(void);
int browser_play_on_enter(void);
int browser_focus_on_letter_key(MSG *message);
void browser_update_bar_states(void);
void browser_update_bar_tooltips(void);
void browser_set_button_tooltip(HWND button, const char *text, int command);
void browser_show(int show);
int browser_is_shown(void);
void browser_layout_client(void);
int browser_favorites_only(void);
HWND browser_toolbar_button(int command);

// The columns and the selected game (browser_notify_win32.cpp, browser_menus_win32.cpp).
const char *browser_column_title(int column);
void browser_toggle_column(int column);  // 1-6
int browser_column_hidden(int column);   // 1-6, 0 for others
void browser_open_selected_info(void);
void browser_open_selected_cheats(void);
// Fills browser_list_host with the list's drawing, pictures, menus and notifications.
void browser_list_bind(void);

// What the main window hands on to the list's own modules.
int browser_custom_draw(NMHDR *notify, LRESULT *result);
int browser_on_list_notify(NMHDR *notify, LRESULT *result);
int browser_context_menu(HWND window, int x, int y);
void browser_redraw_items(void);
void browser_stop_cover_threads(void);
// After a cover option or the cover size changed: every thumbnail is made again.
void browser_apply_cover_options(void);
void browser_rebuild_grid_images(void);

// Layout, toolbar and top button.
void browser_layout(int left, int top, int right, int bottom);
int toolbar_layout(void);
int toolbar_visible_height(void);
int toolbar_height_for_width(int client_width);
int toolbar_total_width(void);
int toolbar_fullscreen_height(void);
void toolbar_fullscreen_show(int show);
void toolbar_fullscreen_keep(void);
void toolbar_item_order(HWND out[TOOLBAR_ITEMS]);
int toolbar_arrange(int client_width, int *x, int *row);
int toolbar_rows_for_width(int width);
int toolbar_current_height(void);
LRESULT CALLBACK top_button_proc(HWND, UINT, WPARAM, LPARAM);
int top_button_render(HWND button);

// The letter strip.
LRESULT CALLBACK letter_strip_proc(HWND, UINT, WPARAM, LPARAM);
void letter_strip_jump(int cell);

// The game folders.
void open_game_folders_dialog(HWND owner);
void browser_choose_game_folder(void);
int browser_pick_scan_folder(HWND owner, const char *title, char *path, int size);
int browse_for_folder_classic(HWND owner, char *path, int size);
INT_PTR CALLBACK game_folders_dialog_proc(HWND, UINT, WPARAM, LPARAM);
void game_folders_fill_lists(HWND dialog);
