// RAM Search: every address of one memory starts as a candidate; each search compares
// the candidates' values with their values at the last search, a typed number, the value
// at another address or their change counts, and drops those that fail. One undo level.
#pragma once

#include <cstdint>

enum : uint32_t { RAM_SEARCH_SPAN = 0x40000, RAM_SEARCH_WATCH_MAX = 64 };

enum RamSearchMode : int { RAM_SEARCH_SIGNED = 0, RAM_SEARCH_UNSIGNED = 1, RAM_SEARCH_HEX = 2 };
enum RamSearchCompare : int {
    RAM_SEARCH_PREVIOUS = 0,
    RAM_SEARCH_SPECIFIC_VALUE = 1,
    RAM_SEARCH_SPECIFIC_ADDRESS = 2,
    RAM_SEARCH_CHANGES = 3,
};
enum RamSearchOperator : int {
    RAM_SEARCH_LESS = 0,
    RAM_SEARCH_GREATER = 1,
    RAM_SEARCH_LESS_OR_SAME = 2,
    RAM_SEARCH_GREATER_OR_SAME = 3,
    RAM_SEARCH_EQUAL = 4,
    RAM_SEARCH_NOT_EQUAL = 5,
    RAM_SEARCH_DIFFERENT_BY = 6,
    RAM_SEARCH_MODULO = 7,
};

// What the window's controls say at the moment of a search or reset.
struct RamSearchSettings {
    int size;         // 1, 2 or 4 bytes
    bool misaligned;  // words and longs at odd offsets too
    int mode;         // RamSearchMode
    int compare;      // RamSearchCompare
    int op;           // RamSearchOperator
    const char *value_text;
    const char *address_text;
    const char *changes_text;
    const char *different_text;
    const char *modulo_text;
};
RamSearchSettings ram_search_defaults(void);  // 1 byte, Unsigned, Previous Value, Equal

struct RamSearchState {
    uint8_t candidate[RAM_SEARCH_SPAN];
    uint32_t previous[RAM_SEARCH_SPAN];
    uint16_t changes[RAM_SEARCH_SPAN];
};

struct RamSearchMemory {
    const char *label;
    int kind;       // MemoryKind
    uint32_t base;  // address of offset 0
};

struct RamSearch {
    RamSearchState state;
    RamSearchState undo;
    bool undo_available;
    int32_t results[RAM_SEARCH_SPAN];  // candidates' offsets in ascending order
    int result_count;
    RamSearchMemory memories[2];
    int memory_count;
    int memory;       // the chosen entry
    uint32_t length;  // searched bytes of it
    char game_path[512];
};
extern RamSearch ram_search;

// The searchable memories of the running game, the first chosen.
void ram_search_init_memories(const char *game_path);
void ram_search_choose_memory(int index);
void ram_search_reset(const RamSearchSettings &s);
void ram_search_run(const RamSearchSettings &s);
void ram_search_save_undo(void);
bool ram_search_undo(void);
void ram_search_clear_changes(void);
void ram_search_eliminate(const int *lines, int count);  // lines of the result list
void ram_search_rebuild_results(void);

// The raw n-byte value at an offset of the chosen memory, in the console's byte order; a
// byte that cannot be read counts as 0.
uint32_t ram_search_read_value(int64_t offset, int n);
int64_t ram_search_parse_number(const char *text, int n, int mode);
void ram_search_format_value(uint32_t value, int n, int mode, char out[40]);
void ram_search_count_text(char out[40]);  // "%d result%s", translated
// Column 0 Address, 1 Value, 2 Previous, 3 Changes of a result line.
void ram_search_line_text(int line, int column, int n, int mode, char out[40]);
// Hands at most 64 of the lines to add (address, bytes, display 0 signed, 1 unsigned,
// 2 hex); with no lines "Pick results in the list first". The number sent.
int ram_search_watch_lines(const int *lines, int count, int n, int mode,
                           void (*add)(uint32_t address, int bytes, int display));
// The window's timer: a new game rebuilds the memory list and resets (1); else
// Autosearch searches (2); else nothing but a repaint (0).
int ram_search_tick(const char *game_path, const RamSearchSettings &s, bool autosearch);
