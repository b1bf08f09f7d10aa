// The running game's cheat list and how its codes take effect: cartridge ROM codes as
// patches of the ROM (put back exactly before the list changes), RAM codes written into
// console memory before every frame, and Cheat Search's frozen values.
#pragma once

#include <cstdint>

#include "cheat_codes.h"

enum : int {
    CHEATS_MAX = 1000,
    CHEAT_DESCRIPTION_SIZE = 128,
    CHEATS_ROM_WAIT = 1200,  // frames before ROM codes go in
    CHEATS_ROM_EARLY = 120,  // from this frame on a button ends the wait
};

struct CheatEntry {
    char code[CHEAT_CODE_SIZE];
    char description[CHEAT_DESCRIPTION_SIZE];
    int32_t enabled;
    int32_t valid;
    int32_t number;
    uint32_t address;
    uint16_t value;
    uint16_t compare;       // 8-bit compare byte; the replaced ROM word while a 16-bit patch is in
    int32_t applied;        // a Mega Drive family ROM patch is in the ROM
    uint8_t saved_byte;     // the byte an 8-bit ROM patch replaced
    uint8_t *patched_byte;  // where that patch wrote; null when it is not in
};

struct CheatList {
    CheatEntry entries[CHEATS_MAX];
    int32_t count;
    // RAM codes from the front, 8-bit ROM patches from the back.
    uint16_t active_index[CHEATS_MAX];
    int32_t ram_count, rom_count;
    int32_t rom_delay;
    int32_t patches_applied;
    int32_t batch;
    // The game's own cheat file as last read or written.
    int32_t file_known;
    int64_t file_time;
    uint32_t file_size;
};
extern CheatList cheat_list;

int cheats_add(const char *code, const char *description);  // the new index, or -1
void cheats_remove_at(int index);
void cheats_set_enabled(int index, int on);
void cheats_clear(void);
int cheats_count(void);
void cheats_rebuild(void);
void cheats_remove_patches(void);
void cheats_delay_rom_codes(void);
void cheats_apply_frame(void);
void cheats_reapply_rom_patches(void);
uint32_t cheats_fingerprint(void);

// Cheat Search's memory areas and the addresses it holds at a value.
enum CheatMemoryKind : int32_t {
    CHEAT_MEMORY_WORK_RAM = 0,
    CHEAT_MEMORY_PRG_RAM = 1,
    CHEAT_MEMORY_WORD_RAM = 2,
    CHEAT_MEMORY_SDRAM = 3,
};
struct CheatFreeze {
    int32_t kind;
    int32_t two_bytes;
    int32_t offset;
    int32_t value;
};
// How the engine reaches Cheat Search's frozen list (defaults: none).
struct CheatFreezeHost {
    int (*count)(void);
    const CheatFreeze *(*entry)(int index);
    void (*write_byte)(int kind, int offset, uint8_t value);
    void (*write_value)(int kind, int offset, int value);
};
extern CheatFreezeHost cheat_freeze_host;
