/*
 * Builds the context menu of the game list as plain data and answers what its commands need.
 * browser_game_menu_build copies the row's path and console into the BrowserMenu, and the slot,
 * cheat and folder paths are then derived from those copies, so a later command does not look at
 * the list again. Submenus lie in the same flat array, opened by a popup entry and closed by an
 * end entry. Checks for files and folders go through kind_of, and what is missing on disk is
 * greyed.
 */
#include "browser_menus.h"

#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "shell/battery_save.h"
#include "browser_system.h"
#include "cover_files.h"
#include "game_list.h"
#include "play_history.h"
#include "settings/settings_file.h"
#include "shell/state_slots.h"
#include "base/text_nocase.h"
#include "base/translation.h"

namespace {

// An empty or null path counts as missing without asking the system.
enum PathKind { PATH_MISSING = 0, PATH_FILE = 1, PATH_FOLDER = 2 };

int kind_of(const char *path)
{
    uint64_t size = 0;
    return path && path[0] ? browser_system.path_kind(path, &size) : PATH_MISSING;
}

struct Builder {
    BrowserMenu *m;
    // Returns null once the array is full, and the entry is dropped. A slot is cleared before it
    // is filled, since the menu may hold entries from an earlier build.
    BrowserMenuItem *add(int kind, int id, const char *text, int greyed, uint16_t icon)
    {
        if (m->count >= BROWSER_MENU_ITEMS) return nullptr;
        BrowserMenuItem &it = m->items[m->count++];
        it = BrowserMenuItem{};
        it.kind = kind;
        it.id = id;
        copy_cut(it.text, sizeof it.text, text ? text : "");
        it.greyed = greyed;
        it.icon = icon;
        return &it;
    }
    void item(int id, const char *text, int greyed, uint16_t icon = 0) { add(MENU_ITEM, id, text, greyed, icon); }
    void separator(void) { add(MENU_SEPARATOR, 0, "", 0, 0); }
    void popup(int id, const char *text, int greyed, uint16_t icon) { add(MENU_POPUP, id, text, greyed, icon); }
    void end(void) { add(MENU_POPUP_END, 0, "", 0, 0); }
};

void slot_path(const BrowserMenu &m, int slot, char *out, int size)
{
    char ext[8];
    // Slot 3 gives the extension ".vn3".
    std::snprintf(ext, sizeof ext, ".vn%d", slot);
    save_path_for_game(m.path, m.console, "States", ext, 1, out, size);
}

void cheat_file(const BrowserMenu &m, char *out, int size)
{
    asset_path_for_game(m.path, m.console, "Cheats", ".cht", out, size);
}

// "C:\g\a.cht" becomes "C:\g"; a path with no backslash becomes empty, which kind_of takes as
// missing.
void cut_at_last_backslash(char *path)
{
    char *slash = std::strrchr(path, '\\');
    if (slash) *slash = 0;
    else path[0] = 0;
}

}  // namespace

// The main folder comes first, then up to six extra ones, so out needs room for seven. Empty
// entries are skipped, and the position in out becomes the command number offset in the menu.
int browser_menu_folders(char out[GAME_MENU_FOLDERS_MAX][512])
{
    const AppSettings &s = app_settings;
    int n = 0;
    if (s.rom_dir[0]) copy_cut(out[n++], 512, s.rom_dir);
    int extra = s.game_folder_count < 6 ? s.game_folder_count : 6;
    for (int i = 0; i < extra; i++)
        if (s.game_folders[i][0]) copy_cut(out[n++], 512, s.game_folders[i]);
    return n;
}

void browser_game_menu_build(int row, BrowserMenu *out)
{
    BrowserMenu &m = *out;
    m.count = 0;
    const GameList &g = game_list;
    // A row out of range or with a negative entry gives a menu without a game: the entries that
    // need one are greyed, the folder entries still work.
    m.game = row >= 0 && row < g.row_count && g.rows[row] >= 0 && g.entries;
    m.path[0] = m.console[0] = 0;
    if (m.game) {
        copy_cut(m.path, sizeof m.path, g.entries[g.rows[row]].path);
        copy_cut(m.console, sizeof m.console, g.entries[g.rows[row]].console);
    }
    int off = !m.game;
    Builder b{&m};
    char text[512], path[512];

    b.item(GAME_MENU_PLAY, "Play Game", off, 0xE768);
    b.popup(GAME_MENU_STATE_POPUP, "Play Game with State", off, 0xE81C);
    // Without a game the submenu stays empty. Empty slots are listed too, but greyed, so a slot
    // keeps its place.
    for (int slot = 0; m.game && slot < 10; slot++) {
        char when[32] = "";
        slot_path(m, slot, path, sizeof path);
        int saved = state_file_time_text(path, when, sizeof when);
        if (saved) format_string(text, sizeof text, "Slot %d - %s", slot, when);
        else format_string(text, sizeof text, "Slot %d - Empty", slot);
        b.item(GAME_MENU_SLOT_FIRST + slot, text, !saved);
    }
    b.end();
    int favorite = m.game && favorites_contains(m.path);
    b.item(GAME_MENU_FAVORITE, favorite ? "Remove from Favorites" : "Add to Favorites", off, 0xE734);
    b.item(GAME_MENU_SHORTCUT, "Create Desktop Shortcut", off, 0xE71B);
    b.popup(GAME_MENU_FOLDERS_POPUP, "Open Game Folders", off, 0xE8B7);
    b.item(GAME_MENU_LOCATION, "Game Location", off || kind_of(m.path) == PATH_MISSING);
    for (int k = 0; k < 2; k++) {
        int exists = 0;
        if (m.game) {
            asset_dir_for_game(m.path, m.console, k ? "States" : "Saves", path, sizeof path);
            exists = kind_of(path) == PATH_FOLDER;
        }
        b.item(k ? GAME_MENU_STATES : GAME_MENU_SAVES, k ? "States Folder" : "Saves Folder", !exists);
    }
    int cheats = 0;
    if (m.game) {
        // The file is checked first because the path is then shortened in place to its folder.
        // Either one is enough to enable the entry.
        cheat_file(m, path, sizeof path);
        cheats = kind_of(path) != PATH_MISSING;
        cut_at_last_backslash(path);
        cheats |= kind_of(path) == PATH_FOLDER;
    }
    b.item(GAME_MENU_CHEAT_FOLDER, "Cheats Folder", !cheats);
    b.end();
    b.separator();
    b.item(GAME_MENU_CHEATS, "Edit Cheats", off, 0xE8EC);
    b.separator();
    b.item(GAME_MENU_CHANGE_COVER, "Change Cover Image", off, 0xE8B9);
    int cover = m.game && cover_find_file_anew(m.path, m.console, path, sizeof path);
    b.item(GAME_MENU_REMOVE_COVER, "Remove Cover Image", !cover, 0xE738);
    b.separator();

    char folders[GAME_MENU_FOLDERS_MAX][512];
    int n = browser_menu_folders(folders);
    // With fewer than two folders the command is a plain entry; with more, the same number names a
    // submenu and each folder gets its own, the second being GAME_MENU_FOLDER_FIRST + 1.
    if (n < 2) {
        b.item(GAME_MENU_OPEN_FOLDER, "Open Game Folder", 0, 0xE838);
    } else {
        b.popup(GAME_MENU_OPEN_FOLDER, "Open Game Folder", 0, 0xE838);
        for (int i = 0; i < n; i++)
            if (BrowserMenuItem *it = b.add(MENU_ITEM, GAME_MENU_FOLDER_FIRST + i, folders[i], 0, 0)) it->folder = 1;
        b.end();
    }
    b.item(GAME_MENU_REFRESH, "Refresh Game Folder", 0, 0xFFF1);
    b.item(GAME_MENU_CHANGE_FOLDER, "Change Game Folder", 0, 0xE8B7);
    if (app_settings.recent_mode) {
        b.separator();
        b.item(GAME_MENU_FORGET_RECENT, "Remove from Recently Played", !m.game || !history_last_played(m.path), 0xE75C);
        b.item(GAME_MENU_CLEAR_RECENT, "Clear Recently Played", history_count() <= 0, 0xE74D);
    }
    b.separator();
    b.item(GAME_MENU_INFO, "Game Information", off, 0xE946);
}

// Gives a folder for saves and states but a file for the game and its cheats. Other commands, or a
// menu without a game, leave out empty and return 0.
int browser_menu_folder_target(const BrowserMenu &m, int command, char *out, int size)
{
    out[0] = 0;
    if (!m.game) return 0;
    if (command == GAME_MENU_SAVES || command == GAME_MENU_STATES)
        asset_dir_for_game(m.path, m.console, command == GAME_MENU_STATES ? "States" : "Saves", out, size);
    else if (command == GAME_MENU_LOCATION) copy_cut(out, (size_t)size, m.path);
    else if (command == GAME_MENU_CHEAT_FOLDER) cheat_file(m, out, size);
    return out[0] != 0;
}

// Writes a quoted path for Explorer, with "/select," before it when a file is to be marked in its
// folder. Returns 0 with out empty when there is nothing to open.
int browser_explorer_argument(int select, const char *target, char *out, int size)
{
    out[0] = 0;
    // A quote inside the path would end the quoted argument early.
    if (!target || !target[0] || std::strchr(target, '"')) return 0;
    char path[512];
    copy_cut(path, sizeof path, target);
    // When the file is gone its folder is opened instead: a missing "C:\g\a.cht" leads to "C:\g".
    if (select && kind_of(path) == PATH_MISSING) {
        cut_at_last_backslash(path);
        select = 0;
    }
    if (!select && kind_of(path) != PATH_FOLDER) return 0;
    // A backslash before the closing quote would escape it.
    size_t n = std::strlen(path);
    while (n > 1 && path[n - 1] == '\\') path[--n] = 0;
    // The loop above cuts "D:\" down to "D:", which would mean the current folder of that drive;
    // "D:\." names its root and does not end in a backslash.
    const char *tail = n && path[n - 1] == ':' ? "\\." : "";
    int w = std::snprintf(out, (size_t)size, "%s\"%s%s\"", select ? "/select," : "", path, tail);
    // A cut argument would lack its closing quote, so it is thrown away whole.
    if (w < 0 || w >= size) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// With nothing running the game is loaded without a start. With a game running, the same path,
// ignoring case, needs no load and a different one has to be opened.
int browser_info_load_kind(int running, const char *running_path, const char *path)
{
    if (!running) return INFO_LOAD_WITHOUT_START;
    return running_path && same_nocase(running_path, path) ? INFO_LOAD_NOTHING : INFO_LOAD_OPEN;
}
