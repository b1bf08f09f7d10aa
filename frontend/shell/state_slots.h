// Save states: ten slots and the resume point (slot 10) in {States}\{console}\{game}\,
// each with a thumbnail and the game's CRC32 beside it, timed backups, one level of undo
// for saving and for loading, and states saved to or loaded from any file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"

enum {
    STATE_BUFFER_BYTES = CORE_STATE_MAX_SIZE,  // main-core state bound, Paprium included
    STATE_SLOT_RESUME = 10,
    STATE_SLOT_FILE = -2,  // a file of the user's choice
    STATE_PICO_BLOCK_BYTES = 140,
    THUMB_WIDTH = 128,
    THUMB_HEIGHT = 96,
    THUMB_FILE_BYTES = 54 + THUMB_WIDTH * THUMB_HEIGHT * 3,  // 36,918
};

// The running game as the states see it, filled in by the game session (tests give fakes).
struct StateMachine {
    int (*game_running)(void);
    int (*is_32x)(void);  // the core library runs the game
    int (*is_megacd)(void);
    int (*is_pico)(void);
    int (*rom_loaded)(void);                                  // the game's CRC32 below is known
    uint32_t (*rom_crc32)(void);                              // a cartridge's, a 32X game's or a disc's data track's
    int (*core_state_save)(uint8_t *buffer);                  // bytes written, 0 failed
    int (*core_state_load)(const uint8_t *buffer, int size);  // bytes read, 0 refused
    int (*pico_pcm_save)(uint8_t *out);                       // the speech chip's block, STATE_PICO_BLOCK_BYTES
    int (*pico_pcm_load)(const uint8_t *state, int size);     // the whole state; the block ends it
    int (*lib32x_state_bound)(void);
    int (*lib32x_save)(uint8_t *buffer, int capacity);    // bytes, 0 failed
    int (*lib32x_load)(const uint8_t *buffer, int size);  // 1 loaded
    int (*runahead_quiet)(void);
    void (*video_reset_field_history)(void);
    int (*thumbnail_write)(const char *path);  // the current picture, 1 written
    int (*ask_yes_no)(const char *text);       // warning box, No default; 1 for Yes
    void (*after_load)(void);                  // Master System border, sound flushed, cheats rebuilt, frame
                                               // cleared, menus refreshed (Cheat Search's search is dropped first)
    unsigned long (*tick_ms)(void);
    void (*cheats_save_for_game)(const char *stem);  // null: no cheat list
    void (*cheats_reload_if_changed)(const char *stem);
    const char *(*core_state_error)(void);                       // why core_state_load refused; null or "": no reason
    int (*core_state_error_kind)(void);                          // CORE_STATE_DAMAGED...; null: not known
    void (*cheat_search_invalidate)(void);                       // null: no Cheat Search
    int (*lib32x_refusal_kind)(const uint8_t *state, int size);  // CORE_STATE_ kind; null: not known
    int (*core_state_length)(const uint8_t *buffer, int size);   // bytes its blocks take, 0 refused; null: not known
};
extern StateMachine state_machine;

// Every state of the running game is made and restored here. The buffer holds
// state_buffer_bound() bytes.
int state_buffer_bound(void);
int state_to_buffer(uint8_t *buffer);
int state_from_buffer(const uint8_t *buffer, int size);

void state_slot_path(int slot, char *out, int max);  // current console folder
void state_thumb_path(int slot, char *out, int max);
// Slot 10 is the resume point (silent). 1 saved.
int state_slot_save(int slot);
// path and slot 0-10, or STATE_SLOT_FILE. 1 loaded.
int state_load_file(const char *path, int slot);
int state_slot_load_path(int slot);
int state_slot_load(int slot);
int state_load_from_file(const char *path);
int state_to_file_notice(const char *path);
int state_save_to_file(const char *path);
// 1 passes: no .crc, an unreadable one, 0, or the running ROM's CRC32 (else the user is
// asked, except for the resume point, which fails).
int state_crc_check(const char *path, int slot);
void state_slot_delete(int slot);
// Run when a game opens, before its battery saves are read: when a state of the same
// name holds another ROM's checksum, the saves of this game go by "<name> [<CRC32>]"
// so that the other game's files are never read or replaced. 1 then, with the
// user's notice. Forgotten when the game closes.
int state_save_name_choose(char *notice, int size);
void state_save_name_forget(void);

int state_undo_save_possible(void);
int state_undo_load_possible(void);
void state_undo_save(void);
void state_undo_save_command(void);
void state_undo_load(void);
// Undo Save is forgotten when the game closes; Undo Load also on reset, region change
// and a netplay start.
void state_undo_save_forget(void);
void state_undo_load_forget(void);

// "%02d:%02d:%02d  %02d/%02d/%04d" of the file's last write, local time; 1 written.
int state_file_time_text(const char *path, char *out, int length);
// "Slot &%d - <time>", "Slot &%d - Empty" or, without a game, "Slot &%d"; the shortcut
// text after a tab when both fit in 61 characters.
void state_slot_label(int slot, const char *shortcut, char *out, int max);
// The open game's cheat list saved, or read again when its file changed.
void cheats_save_current(void);
void cheats_reload_current(void);
// Timed backups {game}.bk1-3 (index 0-2), looked up at most once a second.
bool backup_state_exists(int index);

// A 128 x 96 24-bit BMP of an RGB565 picture, sampled to fit: THUMB_FILE_BYTES bytes.
void state_thumbnail_build(const uint16_t *picture, int pitch_bytes, int width, int height,
                           uint8_t out[THUMB_FILE_BYTES]);
// Builds it and writes it whole to path. 1 written.
int state_thumbnail_write_picture(const char *path, const uint16_t *picture, int pitch_bytes, int width, int height);

// Resets, region re-application and the Master System side border.
struct ResetMachine {
    int (*is_32x)(void);
    int (*is_megacd)(void);
    uint8_t (*console_model)(void);
    int (*bios_setting)(void);
    uint8_t (*region_bits)(void);
    int (*pal_mode)(void);
    int (*active_height)(void);     // 192, 224 or 240 lines
    int (*show_side_border)(void);  // sms_show_side_border
    int (*overscan)(void);          // the overscan option's bits
    void (*reset_32x)(int hard);
    void (*system_init)(void);        // through the sound-register shadow
    void (*system_reset)(void);       // power-on: work RAM cleared
    void (*system_soft_reset)(void);  // the Reset button: work RAM kept
    void (*region_apply_preferred_order)(void);
    void (*region_set_in_place)(uint8_t version, int pal, int lines, int vcounter_jump);
    void (*audio_reinit)(void);           // the core's buffers at the current rate
    void (*set_left_offset)(int offset);  // the picture's left offset, changed flags 3
    void (*cheat_search_invalidate)(void);
    void (*cheats_remove_patches)(void);
    void (*cheats_delay_rom_codes)(void);
    void (*cheats_rebuild)(void);
    void (*audio_flush)(void);
    void (*video_clear_frame)(void);
    void (*rewind_reset)(void);
};
extern ResetMachine reset_machine;

void game_reset(int hard);
// After the region, region order or video mode changed while a main-core game runs.
void game_apply_region(void);
void sms_border_apply(void);
// The I/O version register and the vertical-counter jump line for a region.
uint8_t region_version_register(uint8_t model, uint8_t region_bits, int bios);
int region_vcounter_jump(int active_height, int pal);

// The slot commands of the menus and hotkeys: load and save the selected slot (102,
// 103, 700, 701) or slot 0-9 (2540-2549, 2550-2559), Undo Save (2560), Undo Load (260),
// select slot 0-9 (120-129) and next or previous slot (702, 703). refresh redraws the
// menu states, save_settings stores the chosen slot. 0 when the id is none of them.
int state_slot_command(int id, void (*refresh)(void), void (*save_settings)(void));

// The shortcut text of a slot's item (from the hotkey table); null: none.
extern const char *(*state_slot_shortcut_text)(int first_id, int slot);
// Windows only (state_slots_win32.cpp): labels the ten slot items of a menu from
// first_id on; the Load group (2540) is enabled per existing file, the Save group
// (2550) while a game runs.
void state_slot_menu_update(void *menu, int first_id);
