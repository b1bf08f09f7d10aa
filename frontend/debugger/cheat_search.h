// Cheat Search: snapshots of one memory area compared scan by scan until a few offsets
// are left; an offset found can be changed once, frozen (written every frame by the
// cheat engine) or added to the cheat list as byte-wide RAM codes. The search outlives
// its window until the game changes, is reset or a state is loaded.
#pragma once

#include <cstdint>

#include "cheat_engine.h"

enum : int32_t {
    CHEAT_SEARCH_SPAN = 0x80000,  // the largest area's offsets
    CHEAT_SEARCH_ROWS = 300,      // the list shows at most this many candidates
    CHEAT_FREEZE_MAX = 64,
    CHEAT_SEARCH_KINDS = 4,
    CHEAT_SEARCH_PATH = 512,
    CHEAT_SEARCH_MESSAGE = 192,
};

enum CheatSearchFind : int32_t {
    CHEAT_FIND_EQUAL = 0,
    CHEAT_FIND_CHANGED = 1,
    CHEAT_FIND_UNCHANGED = 2,
    CHEAT_FIND_INCREASED = 3,
    CHEAT_FIND_DECREASED = 4,
};

struct CheatSearchScan {
    uint8_t candidate[CHEAT_SEARCH_SPAN];
    uint16_t last_value[CHEAT_SEARCH_SPAN];
    uint16_t before_value[CHEAT_SEARCH_SPAN];
    int32_t candidate_count;
};

struct CheatSearch {
    int32_t kind;  // CheatMemoryKind
    int32_t two_bytes;
    int32_t length;
    int32_t started;
    CheatSearchScan scan;
    CheatSearchScan undo;
    int32_t undo_available;
    char search_game[CHEAT_SEARCH_PATH];
    // What the window showed when it last closed, and the kind chosen for which game.
    int32_t find;
    char value_text[16];
    int32_t chosen_kind;
    char chosen_game[CHEAT_SEARCH_PATH];
    CheatFreeze frozen[CHEAT_FREEZE_MAX];
    int32_t frozen_count;
};
extern CheatSearch cheat_search;

// What the open window does when the game closes or the search is dropped under it
// (defaults: nothing; the window sets them while it exists).
struct CheatSearchView {
    void (*destroy)(void);
    void (*search_dropped)(const char *message);
};
extern CheatSearchView cheat_search_view;

// The cheat engine's frozen-value hooks, filled with this list.
void cheat_search_bind(void);

const char *cheat_search_kind_name(int kind);
bool cheat_search_kind_available(int kind);
int cheat_search_kind_or_work_ram(int kind);
int32_t cheat_search_kind_length(int kind);
// "FF%04X", "%04X" of C000 + offset, "%06X" or "%08X" as the area's addresses are written.
void cheat_search_address_text(int kind, int32_t offset, char out[16]);

int cheat_search_read_byte(int32_t offset);   // of the current kind; 0 when missing
int cheat_search_read_value(int32_t offset);  // 1 or 2 bytes by two_bytes, the console's order
void cheat_search_write_byte(int kind, int32_t offset, int value);
void cheat_search_write_value(int kind, int32_t offset, int value);

void cheat_search_first_scan(const char *game_path);
// Keeps the candidates that match. ask_two_bytes is asked (1 for Yes) when a 1-byte Equal
// search gets a value from 256 to 65535. The message (empty when none) goes to the
// status line. 1 when a scan ran.
int cheat_search_next_scan(int find, const char *value_text, const char *game_path, int (*ask_two_bytes)(void),
                           char message[CHEAT_SEARCH_MESSAGE]);
int cheat_search_undo(char message[CHEAT_SEARCH_MESSAGE]);

// The candidate offsets in increasing order when the search holds at most 300; else 0.
int cheat_search_rows(int32_t *offsets, int max);
void cheat_search_status_text(char out[CHEAT_SEARCH_MESSAGE]);
// The frozen entry of the offset in the current kind, or -1.
int cheat_search_frozen_index(int32_t offset);

int cheat_search_add_cheat(int32_t offset, const char *name, const char *set_to, char message[CHEAT_SEARCH_MESSAGE]);
int cheat_search_toggle_freeze(int32_t offset, const char *set_to, char message[CHEAT_SEARCH_MESSAGE]);
void cheat_search_unfreeze_all(char message[CHEAT_SEARCH_MESSAGE]);
// Refused while a netplay session exists (hosting, connecting or running): 1 and the text.
int cheat_search_netplay_refuses(char message[CHEAT_SEARCH_MESSAGE]);
// Change Value's check of its entry for the current size: null with the value, or the text.
const char *cheat_search_change_value_check(const char *text, int *value);
void cheat_search_change_value(int32_t offset, int value, char message[CHEAT_SEARCH_MESSAGE]);

// The window's selections: a new Memory or Size drops the search.
void cheat_search_choose_kind(int kind, const char *game_path);
void cheat_search_choose_size(int two_bytes);
// Opening the window: a search made for another game is dropped; the kind to show.
int cheat_search_opening(const char *game_path);
void cheat_search_remember(int find, const char *value_text);

void cheat_search_close(void);       // the game closed
void cheat_search_invalidate(void);  // a reset or a state load

struct CheatRect {
    int left, top, right, bottom;
};
// Beside the main window: to its right, else to its left, inside the work area.
void cheat_search_place(const CheatRect &main, const CheatRect &work, int width, int height, int *x, int *y);
