// RAM Watch's list: up to 512 watched addresses with their sizes, ways of showing, notes
// and the values last read, the .wch watch-list files (console kind, count, then one
// tab-separated line per watch) and the value writes of the watch editor.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int { WATCH_MAX = 512, WATCH_NOTE_SIZE = 96, WATCH_HIGHLIGHT_TICKS = 6, WATCH_VALUE_TEXT = 40 };

struct WatchEntry {
    uint32_t address;
    char size;     // 'b' byte, 'w' word, 'd' long, 'S' separator
    char display;  // 's' signed, 'u' unsigned, 'h' hex; 'S' on a separator made here
    char note[WATCH_NOTE_SIZE];
    uint32_t value;
    uint32_t valid;
    uint32_t highlight;  // ticks left with the value drawn red
};

struct WatchList {
    WatchEntry entries[WATCH_MAX];
    int count;
    char game_path[512];  // the game when the list was last emptied
};
extern WatchList ram_watch_list;

WatchEntry watch_new_entry(void);
inline bool watch_is_separator(const WatchEntry &e) { return e.size == 'S'; }
int watch_size_bytes(char size);  // 4 'd', 2 'w', else 1
// Addresses are cut to 24 bits, but the 256 KB of the 32X SDRAM window at 0x6000000 stay.
uint32_t watch_address_intake(uint32_t address);
bool watch_resolve_address(uint32_t address, int *kind, int64_t *offset);
// Big-endian on the Mega Drive family and 32X games, little-endian on the 8-bit consoles;
// valid 0 and value 0 when a byte cannot be read.
void watch_read_value(const WatchEntry &e, uint32_t *value, uint32_t *valid);
void watch_format_value(const WatchEntry &e, char out[WATCH_VALUE_TEXT]);
// Refused (false) with 512 entries, or when a watch (not a separator) of the same
// address, size and display is listed. Position -1 appends.
bool watch_insert(const WatchEntry &e, int position);
void ram_watch_clear(void);

// The list's own edits, each giving the line to select afterwards (-1 none).
int watch_remove(int selected);
int watch_duplicate(int selected);       // -1 when refused
int watch_add_separator(int selected);   // below the selection, or at the end
int watch_move(int selected, int step);  // the same line when it cannot move
// RAM Search's watches: size in bytes and display 0 signed, 1 unsigned, 2 hex.
WatchEntry watch_entry_for(uint32_t address, int bytes, int display);

// One timer tick with the current game's path: a new game empties the list; values are
// read again, a change turns the value red for six ticks. changed[i] is set for lines
// whose Value text must be set again. Result bits: WATCH_TICK_EMPTIED,
// WATCH_TICK_REPAINT (a red highlight ended).
enum : int { WATCH_TICK_EMPTIED = 1, WATCH_TICK_REPAINT = 2 };
int watch_tick(const char *game_path, uint8_t changed[WATCH_MAX]);

// The console kind of the .wch header: 2 a 32X game, 1 the Mega CD, else 0.
int watch_console_kind(void);
// Reads a .wch text into the list (replacing it or appended); warns about another console.
void watch_parse_wch(const char *text, size_t length, bool replace);
// The list as a .wch text (CR LF lines) in a new heap buffer, or null.
char *watch_build_wch(size_t *length);

// The watch editor's fields. size: 0 Byte, 1 Word, 2 Long; display: 0 Signed,
// 1 Unsigned, 2 Hex, as the drop-down lists order them.
struct WatchEditorFields {
    const char *address;
    int size;
    int display;
    const char *note;
    const char *set_value;
};
// The editor's starting fields for the selected line (a new watch copies the address,
// size and display of a selected watch, with an empty note).
void watch_editor_start(bool editing, int selected, char address[16], int *size, int *display,
                        char note[WATCH_NOTE_SIZE]);
// OK in the editor: WATCH_EDIT_STAY with "Type the address in hex" when the address is
// empty; else the watch is changed (editing) or inserted below the selection, its set
// value written, and WATCH_EDIT_DONE given with the line to select. A new watch that is
// listed already gives "That watch is in the list already" and WATCH_EDIT_REFUSED.
enum : int { WATCH_EDIT_DONE = 0, WATCH_EDIT_STAY = 1, WATCH_EDIT_REFUSED = 2 };
int watch_editor_accept(const WatchEditorFields &f, bool editing, int selected, int *select);

// The editor's set-value text: a leading '-' negates, "0x" means hex, else hex when the
// display is 'h' and decimal otherwise. False when empty.
bool watch_parse_set_value(const char *text, char display, uint32_t *value);
// Writes value to the entry's bytes (most significant first on the Mega Drive family and
// 32X games); messages for netplay and for an address in no memory. True when written.
bool watch_write_value(const WatchEntry &e, uint32_t value);
