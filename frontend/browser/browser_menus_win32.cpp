// The game list's two right-click menus: the column menu over the header and the game
// menu over the rows with every command it carries, and what Game Information and the
// Cheats window open for the selected game.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "browser_list_win32.h"
#include "browser_menus.h"
#include "browser_system.h"
#include "cover_files.h"
#include "cover_system.h"
#include "game_list.h"
#include "shell/game_session.h"
#include "base/notify.h"
#include "play_history.h"
#include "ui/dialogs_win32.h"
#include "ui/taskbar_progress_win32.h"
#include "ui/theme_menus.h"
#include "ui/theme_menus_win32.h"
#include "ui/translation_win32.h"

namespace {

BrowserControls &c = browser_controls;

// Column commands are HEADER_MENU_FIRST plus the column number, so 2000 to 2006 for the seven in
// the header menu, and the fit command must stay outside that run.
constexpr int HEADER_MENU_FIRST = 2000, HEADER_MENU_FIT = 2100;

HWND main_window(void) { return browser_host.main_window ? *browser_host.main_window : nullptr; }

void refresh_menus(void)
{
    if (browser_host.menu_refresh_state) browser_host.menu_refresh_state();
}

int open_game(const char *path) { return browser_host.game_open ? browser_host.game_open(path) : 0; }

void run_explorer(const char *arguments)
{
    if (browser_host.run_explorer) browser_host.run_explorer(arguments);
    else ShellExecuteA(main_window(), "open", "explorer.exe", arguments, nullptr, SW_SHOWNORMAL);
}

// A folder is shown only when it is one; a game folder setting can hold any text, which
// "open" would run as a program.
void show_in_explorer(int select, const char *target)
{
    char arguments[600];
    if (browser_explorer_argument(select, target, arguments, sizeof arguments)) run_explorer(arguments);
}

void open_information(void)
{
    if (browser_host.open_game_information) browser_host.open_game_information(main_window());
}

void open_cheats(void)
{
    if (browser_host.open_cheats) browser_host.open_cheats(main_window());
}

// Runs once the menu has returned its command. DestroyMenu also frees the popups attached to the
// menu, and the empty message makes the main window's thread switch tasks once, which Windows
// needs for a later popup to close properly.
void finish_popup(HMENU menu)
{
    DestroyMenu(menu);
    if (HWND main = main_window()) PostMessageA(main, WM_NULL, 0, 0);
}

// AppendMenuA takes the popup's handle where a plain item has its id, so a popup gets its id
// afterwards, found by position. fill_menu needs that id to attach the popup's icon.
void set_popup_id(HMENU menu, int position, int id)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID;
    info.wID = (UINT)id;
    set_menu_item_info_tr(menu, (UINT)position, TRUE, &info);
}

// The model's items from index i into the menu until its popup ends.
int fill_menu(HMENU menu, const BrowserMenu &m, int i, HMENU root)
{
    for (; i < m.count; i++) {
        const BrowserMenuItem &it = m.items[i];
        UINT grey = it.greyed ? MF_GRAYED : 0;
        if (it.kind == MENU_POPUP_END) return i;
        if (it.kind == MENU_SEPARATOR) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else if (it.kind == MENU_POPUP) {
            HMENU sub = CreatePopupMenu();
            // The inner call returns the index of the end marker and the loop steps over it: with
            // a popup at 5, children at 6 and 7 and the marker at 8, filling goes on at 9. The
            // reference to the item was bound before i moved, so the id, text and icon below are
            // still the popup's own.
            i = fill_menu(sub, m, i + 1, root);
            append_menu_tr(menu, MF_POPUP | grey, (UINT_PTR)sub, it.text);
            set_popup_id(menu, GetMenuItemCount(menu) - 1, it.id);
        } else if (it.folder) {
            char shown[64];
            // At most 63 characters are shown; a path that can't be compacted is cut instead. It
            // goes through AppendMenuA, so a path is not looked up as a translatable text.
            if (!PathCompactPathExA(shown, it.text, sizeof shown, 0)) copy_cut(shown, sizeof shown, it.text);
            AppendMenuA(menu, MF_STRING | grey, (UINT_PTR)it.id, shown);
        } else {
            append_menu_tr(menu, MF_STRING | grey, (UINT_PTR)it.id, it.text);
        }
        if (it.icon) theme_set_menu_item_icon(root, it.id, it.icon);
    }
    return i;
}

int run_popup(HMENU menu, int x, int y)
{
    // Without the main window in front, the menu would stay open when the user clicks elsewhere.
    if (HWND main = main_window()) SetForegroundWindow(main);
    int command = show_popup_menu(menu, TPM_RIGHTBUTTON, x, y);
    finish_popup(menu);
    return command;
}

// Forgets where the row's cover was found, so that it is looked up again after an import or a
// removal. A row of -1 or a heading touches no entry, but the grid images are still rebuilt in
// grid view.
void cover_changed(int row)
{
    GameList &g = game_list;
    if (row >= 0 && row < g.row_count && g.rows[row] >= 0 && g.entries)
        g.entries[g.rows[row]].cover_place = COVER_NOT_LOOKED_UP;
    if (app_settings.browser_grid_view) browser_rebuild_grid_images();
}

void choose_cover(const BrowserMenu &m, int row)
{
    char folder[512], picture[512] = "";
    copy_cut(folder, sizeof folder, cover_folder());
    if (!cover_system.exists(folder)) cover_system.make_folder(folder);
    int chosen = browser_host.choose_cover
                     ? browser_host.choose_cover(main_window(), folder, picture, sizeof picture)
                     : run_open_file_dialog(main_window(), 2, "Choose Cover Image",
                                            "Image Files\0*.png;*.jpg;*.jpeg;*.bmp;*.gif\0All Files\0*.*\0", folder,
                                            picture, sizeof picture);
    if (chosen != 1 || !picture[0]) return;
    cover_import(m.path, m.console, picture);
    cover_changed(row);
}

void game_command(const BrowserMenu &m, int row, int command)
{
    char target[512];
    // The ten slot commands run from 810 to 819, so 813 opens the game and then asks for slot 3.
    // The game comes first, because the state is loaded into it.
    if (command >= GAME_MENU_SLOT_FIRST && command < GAME_MENU_SLOT_FIRST + 10) {
        open_game(m.path);
        if (browser_host.state_slot_load) browser_host.state_slot_load(command - GAME_MENU_SLOT_FIRST);
        return;
    }
    if (command >= GAME_MENU_FOLDER_FIRST && command < GAME_MENU_FOLDER_FIRST + GAME_MENU_FOLDERS_MAX) {
        char folders[GAME_MENU_FOLDERS_MAX][512];
        // The folder list is read again rather than kept with the menu, so the index is checked
        // against the present count: 852 needs at least three folders.
        int n = browser_menu_folders(folders);
        if (command - GAME_MENU_FOLDER_FIRST < n) show_in_explorer(0, folders[command - GAME_MENU_FOLDER_FIRST]);
        return;
    }
    switch (command) {
    case GAME_MENU_PLAY: open_game(m.path); break;
    case GAME_MENU_REFRESH:
        if (game_list.entries && game_list.previous) game_list_build(1);
        break;
    case GAME_MENU_CHANGE_FOLDER: browser_choose_game_folder(); break;
    case GAME_MENU_INFO:
        browser_load_for_info(m.path);
        open_information();
        break;
    case GAME_MENU_CHEATS:
        browser_load_for_info(m.path);
        open_cheats();
        break;
    case GAME_MENU_CHANGE_COVER: choose_cover(m, row); break;
    case GAME_MENU_REMOVE_COVER:
        cover_delete(m.path, m.console);
        cover_changed(row);
        break;
    case GAME_MENU_FAVORITE: browser_toggle_favorite(row); break;
    case GAME_MENU_OPEN_FOLDER:
        if (app_settings.rom_dir[0]) show_in_explorer(0, app_settings.rom_dir);
        break;
    case GAME_MENU_CLEAR_RECENT:
        if (show_message_box(main_window(),
                             "Clear the list of recently played games?\n\nThis forgets when each game was last opened.",
                             "Clear Recently Played", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            break;
        // The entries carry copies of the play times made by browser_filter_rows, so the block
        // stays on screen until the filters are applied again.
        history_clear();
        browser_apply_filters();
        status_bar_message("Recently played list cleared");
        break;
    case GAME_MENU_SHORTCUT:
        if (create_game_shortcut(m.path, 0)) status_bar_message("Shortcut created");
        else
            show_message_box(main_window(), "The shortcut could not be created.", "Vantrel",
                             MB_OK | MB_ICONEXCLAMATION);
        break;
    case GAME_MENU_FORGET_RECENT:
        history_remove(m.path);
        browser_apply_filters();
        status_bar_message("Removed from the recently played list");
        break;
    case GAME_MENU_SAVES:
    case GAME_MENU_STATES:
        if (browser_menu_folder_target(m, command, target, sizeof target)) show_in_explorer(0, target);
        break;
    case GAME_MENU_LOCATION:
    case GAME_MENU_CHEAT_FOLDER:
        if (browser_menu_folder_target(m, command, target, sizeof target)) show_in_explorer(1, target);
        break;
    default: break;
    }
}

int point_in_header(int x, int y)
{
    HWND header = (HWND)SendMessageA(c.list, LVM_GETHEADER, 0, 0);
    RECT r;
    POINT p = {x, y};
    return header && IsWindowVisible(header) && GetWindowRect(header, &r) && PtInRect(&r, p);
}

int selected_game_row(void)
{
    int row = c.list ? (int)SendMessageA(c.list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED) : -1;
    const GameList &g = game_list;
    return row >= 0 && row < g.row_count && g.rows[row] >= 0 && g.entries ? row : -1;
}

void open_for_selected(void (*open)(void))
{
    int row = browser_is_shown() ? selected_game_row() : -1;
    if (row < 0) return;
    char path[512];
    copy_cut(path, sizeof path, game_list.entries[game_list.rows[row]].path);
    browser_load_for_info(path);
    open();
}

}  // namespace

// Returns 1 when it took the message and 0 when the message belongs to another window or the list
// is not on show. Coordinates are screen ones; -1, -1 means the keyboard asked, and the menu then
// opens at the selected row instead of the pointer.
int browser_list_context_menu(HWND window, int x, int y)
{
    if (!browser_is_shown() || !c.list) return 0;
    HWND header = (HWND)SendMessageA(c.list, LVM_GETHEADER, 0, 0);
    if (window != c.list && (!header || window != header)) return 0;
    int keyboard = x == -1 && y == -1;
    if (!keyboard && point_in_header(x, y)) {
        browser_header_menu(x, y);
        return 1;
    }
    int row = -1;
    POINT p = {x, y};
    if (keyboard) {
        row = (int)SendMessageA(c.list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
        RECT label = {};
        // LVM_GETITEMRECT reads the wanted part from the left field before it fills the rectangle.
        label.left = LVIR_LABEL;
        // The menu opens 8 pixels into the label at half its height, so a label from 40 to 60
        // gives y 50. With no selected row it opens near the list's top left corner, for no game.
        if (row >= 0 && SendMessageA(c.list, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&label))
            p = POINT{label.left + 8, (label.top + label.bottom) / 2};
        else row = -1, p = POINT{8, 8};
        ClientToScreen(c.list, &p);
    } else {
        LVHITTESTINFO hit = {};
        hit.pt = p;
        ScreenToClient(c.list, &hit.pt);
        int at = (int)SendMessageA(c.list, LVM_HITTEST, 0, (LPARAM)&hit);
        // A click on empty space beside or below the items gives -1, which builds the menu with
        // its game actions greyed.
        row = at >= 0 && (hit.flags & LVHT_ONITEM) ? at : -1;
    }
    browser_game_menu(p.x, p.y, row);
    return 1;
}

void browser_game_menu(int x, int y, int row)
{
    static BrowserMenu m;  // 34 KiB: kept off the stack
    browser_game_menu_build(row, &m);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    fill_menu(menu, m, 0, menu);
    int command = run_popup(menu, x, y);
    if (!command) return;
    // The row is selected only after a command was picked, so a dismissed menu leaves the
    // selection alone.
    if (m.game) {
        LVITEMA state = {};
        state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(c.list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
    }
    // A command can show dialogs that keep dispatching messages, and another right click would
    // refill the static model while game_command still reads the path from it.
    BrowserMenu chosen = m;
    game_command(chosen, row, command);
}

void browser_header_menu(int x, int y)
{
    static const int order[BROWSER_COLUMNS] = {2, 0, 1, 3, 4, 5, 6};
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (int column : order) {
        // Column 0 is greyed and the test below starts above HEADER_MENU_FIRST, so it can't be
        // hidden from here.
        UINT flags =
            MF_STRING | (browser_columns.column_hidden[column] ? 0 : MF_CHECKED) | (column == 0 ? MF_GRAYED : 0);
        append_menu_tr(menu, flags, (UINT_PTR)(HEADER_MENU_FIRST + column), browser_column_title(column));
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    append_menu_tr(menu, MF_STRING, HEADER_MENU_FIT, "Size All Columns to Fit");
    int command = run_popup(menu, x, y);
    if (command == HEADER_MENU_FIT) {
        browser_fit_columns();
    } else if (command > HEADER_MENU_FIRST && command < HEADER_MENU_FIRST + BROWSER_COLUMNS) {
        browser_flip_column_hidden(command - HEADER_MENU_FIRST);
        refresh_menus();
    }
}

// Nonzero means the game is loaded. Where browser_info_load_kind asks for a load without a start,
// a missing hook or a failure falls back to opening the game normally. The callers in this file
// open their window whatever the result.
int browser_load_for_info(const char *path)
{
    switch (browser_info_load_kind(game_is_running(), game_path(), path)) {
    case INFO_LOAD_NOTHING: return 1;
    case INFO_LOAD_OPEN: return open_game(path);
    default: {
        int loaded = browser_host.load_without_start ? browser_host.load_without_start(path) : 0;
        return loaded || open_game(path);
    }
    }
}

void browser_open_selected_info(void) { open_for_selected(open_information); }
void browser_open_selected_cheats(void) { open_for_selected(open_cheats); }
