// The machine core as opening and closing a game use it: the loader, the machine's
// initialisation and reset, its sound buffers, the controller ports, the region and
// the BIOS files. Absent: nothing loads. The core binding (game_session_core.cpp)
// fills this group and core_frame_ops (core_binding_bind).
#pragma once

#include <cstdint>

struct CoreBindingOps {
    int (*load_game)(const char *path);         // the core loader; 1 loaded
    const char *(*load_error)(void);            // why the last load failed, "" when unknown
    const char *(*load_warning)(void);          // what to tell about the last loaded game, or ""
    void (*set_source_path)(const char *path);  // the Paprium soundtrack's source
    int (*disc_loaded)(void);
    const char *(*disc_refusal)(void);  // why the last game's file gave no disc, "" when it did or is none
    void (*disc_image_close)(void);
    int (*is_32x_header)(void);   // the loaded header says "SEGA 32X"
    int (*audio_init)(int rate);  // the core's buffers; 0 is the chosen rate
    void (*system_init)(void);
    void (*system_reset)(void);
    void (*audio_free)(void);
    void (*release_cartridge)(void);
    void (*ports_reset)(void);  // port kinds back to the configured ones
    void (*ports_fix_for_mega_drive)(void);
    int (*region_applies)(void);  // Mega Drive game, Region Auto, order not 1
    void (*region_apply)(void);
    void (*log_open_lines)(void);
    int (*boot_cartridge)(void);
    int (*bios_exists)(const char *name);  // "BIOS\..." in the program's folders
    const char *(*bios_folder)(void);
    // What tells the loaded game from another of the same file name, for its saves: the
    // CRC-32 of a cartridge in its file order, or of the first sectors of a disc's data
    // track; 0 when there is nothing to tell it by.
    uint32_t (*game_identity)(void);
};
extern CoreBindingOps core_binding_ops;
void core_binding_ops_reset(void);
// Both groups of the machine core, core_binding_ops and core_frame_ops, and the machine
// resets of reset_machine (state_slots.h).
void core_binding_bind(void);
