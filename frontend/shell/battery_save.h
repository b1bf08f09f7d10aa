// Battery saves: the cartridge's battery RAM, the Mega CD backup RAM and RAM cartridge,
// a 32X game's save RAM, kept in {Saves}\{console}\{game}\ between runs, and the
// folders every save of the shell goes to.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    BATTERY_CART_BYTES = 0x10000,  // cartridge battery-RAM buffer, kept whole in .srm
    BRM_INTERNAL_BYTES = 8192,     // Mega CD internal backup RAM
    BRM_FOOTER_BYTES = 64,
    SAVE_CONSOLE_FOLDERS = 8,
};

// Console folders in search order, and the game list's console names mapped to them.
extern const char *const save_console_folders[SAVE_CONSOLE_FOLDERS];
const char *console_folder_from_name(const char *name);
// The running game's console folder, "Other" without one.
const char *save_console_folder(void);

// The name the open game's saves go by instead of its own (null or "": its own name),
// and the name in use.
void save_name_set(const char *name);
const char *save_name(void);

// {Folder}\{console}\{game}\{game}{ext} of the running game; with search set and no file
// there, the first existing one under the other console folders (else the first path).
void save_path(const char *folder, const char *ext, int search, char *out, int max);
// The same for a game of the game list (console folder from its console name).
void save_path_for_game(const char *game_path, const char *console_name, const char *folder, const char *ext,
                        int search, char *out, int max);
void asset_path_for_game(const char *game_path, const char *console_name, const char *folder, const char *ext,
                         char *out, int max);
void asset_dir_for_game(const char *game_path, const char *console_name, const char *folder, char *out, int max);
// {Folder}\{console}\{game}{ext} of the running game, {Folder}\{console} created first.
void asset_path(const char *folder, const char *ext, char *out, int max);
// Creates {Folder}\{console} and, with a game, {Folder}\{console}\{game}.
void save_dirs_create(const char *folder);

// Mega CD backup RAM format: the 64-byte footer at the end of a blank memory.
void brm_footer_build(uint32_t size, uint8_t footer[BRM_FOOTER_BYTES]);
// Clears the first clear_bytes (all when larger than the size) and writes the footer.
void brm_format(uint8_t *ram, uint32_t size, uint32_t clear_bytes);
int brm_is_formatted(const uint8_t *ram, uint32_t size);

// The battery memories of the running game, filled in by the game session (tests give
// fakes). A null pointer means the game has no such memory.
struct BatteryMachine {
    int (*game_running)(void);
    int (*is_32x)(void);  // the core library runs the game
    int (*is_megacd)(void);
    uint8_t *(*cart_ram)(void);                // BATTERY_CART_BYTES while BackupRam is on
    uint8_t *(*megacd_backup_ram)(void);       // BRM_INTERNAL_BYTES
    uint8_t *(*ram_cart)(uint32_t *size);      // the RAM cartridge when one is in
    uint8_t *(*save_ram_32x)(uint32_t *size);  // the 32X library's save RAM
};
extern BatteryMachine battery_machine;

uint32_t battery_ram_checksum(void);
void battery_ram_load(void);
// Notice mode: 1 message box, 0 notice at most once a minute, 2 silent. 1 all written.
int battery_ram_save(int notice_mode);
// The checksum differs from the one last loaded or saved (the run loop's 5-second check).
int battery_ram_changed(void);
// Held back while a netplay session runs; released by a hard reset and a new game.
void battery_saving_suspend(int on);
int battery_saving_suspended(void);
