// Opening and closing games: a path becomes a running session (file checks, the
// archive pick, the core loader, the 32X hand-over, the session set-up, the resume
// point and the intro skip) and a running session goes back to the game list.
// Portable: every other module is reached through its hook group (frontend/ops),
// whose absent default answers as a module that is not built would.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/host.h"

constexpr int GAME_PATH_MAX = 512;
constexpr int GAME_STEM_MAX = 128;

// The open game.
extern int game_paused;
extern char current_game_path[GAME_PATH_MAX];
extern char current_game_stem[GAME_STEM_MAX];
extern const char *game_console_folder_name;  // "" while none
extern int game_forced_sample_rate;           // 44100 for a 32X game with CD audio
extern char patched_game_path[GAME_PATH_MAX];
extern char open_notice[GAME_PATH_MAX];
extern char resume_marker_path[GAME_PATH_MAX];
extern int open_as_32x_disc;
extern int open_without_history;
extern int resume_point_discard;
extern int game_open_no_resume;     // -s N on the command line: no resume point, no intro skip
extern int resume_point_skip_once;  // the exit question's "resume next time" was unticked
extern int resume_point_keep;       // the resume point was passed over or refused: left as it is
// The open game's identity for its saves, taken when it loaded (before a 32X game goes to
// the core library): a cartridge's CRC-32 or its disc's data track's; 0 when unknown.
extern uint32_t game_identity_crc;

int game_open(const char *path);
void game_close(void);
void game_stop(void);
int game_load_without_start(const char *path);
// A dropped ".cht" file: its cheats join the running game's list, which is saved; the
// outcome is said. 0 (nothing done) for any other file.
int game_drop_cheat_file(const char *path);
// The path of the game_open call in progress (the opened path, not the unpacked one).
const char *current_open_path(void);

int game_is_running(void);
uint32_t game_identity(void);  // game_identity_crc
int game_identity_known(void);
const char *game_path(void);
const char *game_stem(void);
const char *game_name(void);
const char *game_console_folder(void);
int game_on_drive(void);
const char *game_unpack_folder(void);
void game_unpack_folder_forget(void);
// CRC-32 of the loaded cartridge in its own byte order; 0 with none.
uint32_t rom_crc32(void);

// Helpers with their own rules.
int is_disc_image_name(const char *name);
// The recent files that a missing game is looked for in (the settings' list).
extern char (*game_recent_files)[512];
extern int game_recent_count;
// Removes every entry equal to path (case-insensitive); the rest close up in order and
// the freed places at the end are emptied. Returns the entries removed.
int recent_files_remove(char (*recent)[512], int count, const char *path);
// The 32X disc check of a Mega CD data file.
struct Disc32xScan {
    uint64_t bytes;  // bytes looked at
    long mars, sega32x, address;
};
// Reads at most 16 MiB from f; 1 when both "MARS" and "SEGA 32X" were seen.
int disc32x_scan(FILE *f, Disc32xScan *out);
// Counts the frames after a resume; at 120 the marker file goes (the resume worked).
void game_session_frame_done(void);
// File name without folder and extension, at most 127 bytes cut at a UTF-8 boundary.
void game_stem_from_path(const char *path, char *out);
// Console folder of a machine model (see game_console_folder_update).
const char *game_console_folder_for(uint8_t model, int disc_loaded, int boot_cartridge, int lib32x);
void game_console_folder_update(void);
// Seconds of the intro skip for the Skip Intro setting (0 off).
int game_intro_skip_seconds(int setting);

// The preferred region order applied to a Mega Drive header's region field.
struct RegionChoice {
    uint8_t region_bits;
    uint8_t pal_mode;
    uint32_t clock_hz;
};
// Picks the region from the header's region text (at most 4 bytes are read) for the
// region_order setting; current is the core's own choice. Returns 1 when it changed
// the choice's region (pal and clock follow), 0 when the choice stays the core's.
int region_order_choose(const char *header_region, int order, RegionChoice *choice);
extern int32_t core_frame_count;  // frames the machine ran

// The whole rule: the core's choice again, then the order when it applies, then the
// forced video mode and clock of the core's settings.
void region_apply_preferred_order(void);
