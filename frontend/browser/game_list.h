// The game list: every game file found in the game folders, built from the saved list,
// the folder scan and the play history.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>

constexpr int GAME_LIST_MAX = 10000;

// Copies a text cut to the field, always terminated.
inline void copy_cut(char *out, size_t size, const char *text)
{
    size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}
constexpr uint8_t COVER_NOT_LOOKED_UP = 254;

struct GameListEntry {
    char path[512];
    char file_name[128];
    char console[40];
    char region[24];
    char genre[28];
    uint8_t from_history;  // added only because the play history names it
    uint8_t favorite;
    uint64_t last_played;  // time64, 0 = never
    uint64_t size;
    uint64_t write_time;      // FILETIME
    uint8_t console_settled;  // 0 while a Mega Drive file may still be a Sega Pico game
    uint8_t cover_place;
    int32_t image_index;
    int32_t image_generation;
};

// Row ids of the list view besides entry indexes (browser_rows.h).
constexpr int ROW_RECENT_HEADER = -1;  // "Recently Played"
constexpr int ROW_ALL_HEADER = -2;     // "Favorites" or "All Games"
constexpr int ROW_FILLER = -3;         // an empty cell of the grid
constexpr int ROW_GROUP_FIRST = -100;  // -100 - g: the header of console group g
constexpr int GAME_LIST_GROUPS = 24;
constexpr int FILTER_VALUES_MAX = 64;
constexpr int LETTER_CELLS = 27;  // "#", then A to Z

// The different consoles, genres or regions of the entries (pointers into them).
struct FilterValues {
    const char *values[FILTER_VALUES_MAX];
    int count;
};

struct GameList {
    GameListEntry *entries;   // the current list
    GameListEntry *previous;  // the previous build, read only by the scan
    int count, previous_count;
    int cursor;  // into previous: after the last known file
    int known_count, looked_at_count, history_added;
    std::atomic<uint32_t> generation;

    // What the list view shows: one id per item, an entry index or a row id above.
    int32_t rows[GAME_LIST_MAX];
    int row_count;
    int recent_count;       // games of the Recently Played block
    int recent_repeated;    // the block's games appear again below it
    int header_rows;        // header and filler rows
    int history_in_recent;  // games of the play history kept in the block
    int group_count, grid_sectioned, grid_columns, grid_columns_used;
    char group_names[GAME_LIST_GROUPS][40];
    uint8_t letter_available[LETTER_CELLS];
    FilterValues filter_values[3];  // 0 consoles, 1 genres, 2 regions
};
extern GameList game_list;

// Both arrays, once; 0 (nothing held) when either allocation fails.
int game_list_allocate(void);
void game_list_free(void);

void game_list_build(int forget);
void game_list_rescan(void);

// The folder is the outer one or lies below it (ignoring case).
int path_is_within(const char *inner, const char *outer);

// What the list view of the browser does after a build; nothing until it exists.
struct GameListViewHost {
    void (*rebuild_grid_images)(void);
    int (*filter_combos_exist)(void);
    void (*fill_filter_combos)(void);  // empties the filter value sets first
    void (*apply_filters)(void);
    int (*list_window_exists)(void);
    void (*wait_cursor)(int on);
    void (*repaint_status_bar)(void);  // at once, after the scan's progress text
};
extern GameListViewHost game_list_view_host;
void game_list_view_hooks_reset(void);
