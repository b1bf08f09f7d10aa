/*
 * Owns the game list and builds it. A build turns the current list, or the saved one when none is
 * held, into the previous list, scans the folders into the other array, adds recently played games
 * from elsewhere, saves the result and has the view refresh itself. The previous list lets the
 * scan take over unchanged files without opening them. The view is reached through a table of
 * hooks that starts out filled with functions that do nothing, so a build also works without a
 * window. game_list_allocate has to succeed before a build can find games.
 */
#include "game_list.h"

#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "browser_system.h"
#include "console_naming.h"
#include "folder_scan.h"
#include "game_list_cache.h"
#include "game_naming.h"
#include "base/log.h"
#include "pico_check.h"
#include "play_history.h"
#include "base/text_nocase.h"

GameList game_list;

namespace {

constexpr int HISTORY_ROUNDS = 7;
constexpr int FOLDER_LIST_MAX = 1 + SETTINGS_GAME_FOLDERS;

void nothing(void) {}
void nothing_int(int) {}
int none(void) { return 0; }

// Gives the hooks a harmless function each, as the build calls them without a null test. A hook
// added to GameListViewHost needs its line here too.
static constexpr GameListViewHost absent_view_host(void)
{
    GameListViewHost h = {};
    h.rebuild_grid_images = nothing;
    h.filter_combos_exist = none;
    h.fill_filter_combos = nothing;
    h.apply_filters = nothing;
    h.list_window_exists = none;
    h.wait_cursor = nothing_int;
    h.repaint_status_bar = nothing;
    return h;
}

constexpr GameListViewHost absent_view = absent_view_host();

bool in_list(const char *path)
{
    for (int i = 0; i < game_list.count; i++)
        if (same_nocase(game_list.entries[i].path, path)) return true;
    return false;
}

// Adds a played game that the scan did not reach. Every test comes before the count is raised, so
// a game that is turned down leaves no blank entry.
void add_history_game(const char *path)
{
    if (in_list(path) || game_list.count >= GAME_LIST_MAX) return;
    const char *console = console_name_by_extension(extension_after_dot(path));
    if (!console) return;
    BrowserFind f;
    // Searching for the exact path tells whether the file still exists and at the same time yields
    // its name, size and write time.
    void *search = browser_system.find_first(path, &f);
    if (!search) return;
    browser_system.find_close(search);
    console = console == CONSOLE_ARCHIVE ? archive_console_name(path, 1) : pico_check_file(console, path);
    if (console == CONSOLE_ARCHIVE) return;
    GameListEntry &e = game_list.entries[game_list.count++];
    std::memset(&e, 0, sizeof e);
    copy_cut(e.path, sizeof e.path, path);
    copy_cut(e.file_name, sizeof e.file_name, f.name);
    copy_cut(e.console, sizeof e.console, console);
    e.size = f.size;
    e.write_time = f.write_time;
    // Settled at once, because the archive or the file was already examined above.
    e.console_settled = 1;
    e.cover_place = COVER_NOT_LOOKED_UP;
    region_from_name(f.name, e.region);
    genre_lookup(f.name, e.genre, sizeof e.genre);
    e.image_index = -1;
    e.from_history = 1;
    game_list.history_added++;
}

// The most recently played games, at most seven of them, those already listed included.
void add_history_games(void)
{
    int n = history_count();
    if (n <= 0 || !game_list.entries) return;
    uint8_t *picked = (uint8_t *)std::calloc((size_t)n, 1);
    if (!picked) return;
    // Each round picks the latest game not yet picked, and on equal times the earlier in the
    // history. Games with time 0 are left out, and a game already listed still uses up its round.
    for (int round = 0; round < HISTORY_ROUNDS; round++) {
        int best = -1;
        for (int i = 0; i < n; i++)
            if (!picked[i] && history_time(i) && (best < 0 || history_time(i) > history_time(best))) best = i;
        if (best < 0) break;
        picked[best] = 1;
        add_history_game(history_path(best));
    }
    std::free(picked);
}

// Expects a main folder that is not blank, which game_list_build checks before the call.
void scan_game_folders(void)
{
    const char *folders[FOLDER_LIST_MAX];
    int n = 0;
    folders[n++] = app_settings.rom_dir;
    for (int i = 0; i < app_settings.game_folder_count && i < SETTINGS_GAME_FOLDERS; i++)
        if (app_settings.game_folders[i][0]) folders[n++] = app_settings.game_folders[i];
    for (int i = 0; i < n; i++) {
        bool covered = false;
        // With subfolders on, C:\Games\MD is left out when C:\Games is in the list too, for
        // scanning both would list its games twice. With subfolders off nothing is covered and
        // each folder is scanned by itself.
        for (int j = 0; j < n && app_settings.scan_subfolders && !covered; j++)
            covered = j != i && path_is_within(folders[i], folders[j]) &&
                      (std::strlen(folders[j]) < std::strlen(folders[i]) || j < i);
        if (!covered) game_list_scan_folder(folders[i], 0);
    }
}

}  // namespace

GameListViewHost game_list_view_host = absent_view;
void game_list_view_hooks_reset(void) { game_list_view_host = absent_view; }

// Gives both arrays or neither. When both already exist they are kept with their contents.
int game_list_allocate(void)
{
    if (game_list.entries && game_list.previous) return 1;
    game_list.entries = (GameListEntry *)std::calloc(GAME_LIST_MAX, sizeof(GameListEntry));
    game_list.previous = (GameListEntry *)std::calloc(GAME_LIST_MAX, sizeof(GameListEntry));
    if (game_list.entries && game_list.previous) return 1;
    game_list_free();
    return 0;
}

void game_list_free(void)
{
    std::free(game_list.entries);
    std::free(game_list.previous);
    game_list.entries = game_list.previous = nullptr;
    // The counts go to zero with the arrays, so that no loop runs over a null pointer.
    game_list.count = game_list.previous_count = game_list.cursor = 0;
    game_list.known_count = game_list.looked_at_count = game_list.history_added = 0;
    game_list.row_count = game_list.recent_count = game_list.recent_repeated = game_list.header_rows = 0;
    game_list.history_in_recent = game_list.group_count = game_list.grid_sectioned = 0;
    for (FilterValues &v : game_list.filter_values) v.count = 0;
}

// A blank outer path contains nothing, so an unset folder does not match every path. The byte
// after the shared part decides: for "C:\Games" that is inner[8], a backslash in "C:\Games\MD" but
// a 2 in "C:\Games2". The length test comes first to keep that read inside the string.
int path_is_within(const char *inner, const char *outer)
{
    size_t n = std::strlen(outer);
    while (n && outer[n - 1] == '\\') n--;
    if (!n) return 0;
    return std::strlen(inner) >= n && same_nocase_n(inner, outer, n) && (inner[n] == 0 || inner[n] == '\\');
}

void game_list_build(int forget)
{
    uint32_t t0 = browser_system.tick_ms();
    if (forget) game_list_cache_delete();
    bool arrays = game_list.entries && game_list.previous;
    // Only when no list is held, as in the first build. It has to happen before the swap, which
    // turns the entries just read into the previous list.
    if (app_settings.cover_cache && arrays && game_list.count == 0) game_list_cache_read();
    uint32_t t1 = browser_system.tick_ms();
    int held_before = game_list.count;
    GameListEntry *swap = game_list.entries;
    game_list.entries = game_list.previous;
    game_list.previous = swap;
    // A count of 0 makes every file unknown to the scan, so after forget each one is judged anew.
    game_list.previous_count = forget ? 0 : game_list.count;
    game_list.count = game_list.cursor = 0;
    game_list.known_count = game_list.looked_at_count = game_list.history_added = 0;
    if (arrays && app_settings.rom_dir[0]) {
        game_list_view_host.wait_cursor(1);
        scan_game_folders();
        game_list_view_host.wait_cursor(0);
    }
    uint32_t t2 = browser_system.tick_ms();
    // Follows the scan so that in_list can see what the folders gave, and runs even if no main
    // folder is set.
    if (arrays) add_history_games();
    game_list_cache_save();
    uint32_t t3 = browser_system.tick_ms();
    if (app_settings.browser_grid_view) game_list_view_host.rebuild_grid_images();
    if (game_list_view_host.filter_combos_exist()) game_list_view_host.fill_filter_combos();
    game_list_view_host.apply_filters();
    game_list.generation.fetch_add(1);
    pico_check_start();
    uint32_t t4 = browser_system.tick_ms();
    // The time given for saving includes adding the history games. The unsigned differences stay
    // right even if the tick counter wraps.
    log_printf("Game list: %d games; saved list %d entries read in %lu ms; folders scanned in %lu ms (%d files known "
               "from before, %d looked at); saved in %lu ms; filters and grid %lu ms",
               game_list.count, held_before, (unsigned long)(t1 - t0), (unsigned long)(t2 - t1), game_list.known_count,
               game_list.looked_at_count, (unsigned long)(t3 - t2), (unsigned long)(t4 - t3));
}

// Does nothing until the arrays exist, so it may be called before the list was ever opened.
void game_list_rescan(void)
{
    if (game_list.entries && game_list.previous) game_list_build(0);
}
