// Opening and closing games: a path becomes a running session (file checks, the
// archive pick, the core loader, the 32X hand-over, the session set-up, the resume
// point and the intro skip) and a running session goes back to the game list.
// Portable: every service of another module is reached through game_session_hooks,
// whose defaults answer as an absent module would.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int GAME_PATH_MAX = 512;
constexpr int GAME_STEM_MAX = 128;

// The open game.
extern int game_paused;
extern char current_game_path[GAME_PATH_MAX];
extern char current_game_stem[GAME_STEM_MAX];
extern const char *game_console_folder_name;  // "" while none
extern int game_forced_sample_rate;           // 44100 for a 32X game with CD audio
extern char unpack_temp_folder[260];
extern char patched_game_path[GAME_PATH_MAX];
extern char archive_pick_path[GAME_PATH_MAX];
extern char archive_pick_name[GAME_PATH_MAX];
extern char open_notice[GAME_PATH_MAX];
extern char resume_marker_path[GAME_PATH_MAX];
extern int open_as_32x_disc;
extern int open_without_history;
extern int resume_point_discard;
extern int game_open_no_resume;     // -s N on the command line: no resume point, no intro skip
extern int resume_point_skip_once;  // the exit question's "resume next time" was unticked

// Message boxes of the session: all titled "Vantrel".
enum GameBoxKind { GAME_BOX_WARNING = 0, GAME_BOX_YES_NO = 1 };

// Unpack kinds of an opened path.
enum GameUnpackKind { UNPACK_FAILED = 0, UNPACK_TEMP_FILE = 1, UNPACK_AS_IS = 2, UNPACK_FOLDER = 3 };

// One cartridge member of an archive listing.
constexpr int ARCHIVE_LIST_MAX = 512;
struct ArchiveListing {
    int games;           // cartridge members recorded, at most ARCHIVE_LIST_MAX
    int has_disc;        // a member is named like a disc image
    char first_name[260];
};

// What opening and closing reach in other modules.
struct GameSessionHooks {
    // Platform and files.
    int (*path_kind)(const char *path);            // 0 missing, 1 file, 2 folder
    int (*message_box)(const char *text, int kind);  // 1 when Yes was chosen
    void (*status_text)(const char *text);
    void (*delete_file)(const char *path);
    int (*write_file)(const char *path, const void *data, int size);  // 1 written
    void (*delete_tree)(const char *folder);
    int (*shift_held)(void);
    int (*ctrl_held)(void);
    // Game list and history.
    const char *(*system_name_of_file)(const char *path);  // null: no console
    int (*is_cartridge_file)(const char *name);
    uint32_t (*history_last_played)(const char *path);
    void (*history_remove)(const char *path);
    void (*history_touch)(const char *path);
    void (*history_on_game_closed)(void);
    void (*refilter_game_list)(void);
    void (*browser_show)(int show);
    // Archives and discs.
    int (*archive_list)(const char *path, ArchiveListing *out);  // 0 cannot be opened
    int (*pick_game_in_archive)(const char *path, char *name, int size);  // 0 cancelled
    int (*archive_unpack_all)(const char *path, char *out, int size);     // 1 unpacked to a folder
    int (*archive_unpack_game)(const char *path, char *out, int size);    // GameUnpackKind
    int (*drive_path_available)(const char *path);
    int (*drive_audio_readable)(void);
    void (*disc_image_close)(void);
    // Core.
    int (*load_game)(const char *path);            // the core loader; 1 loaded
    void (*set_source_path)(const char *path);     // the Paprium soundtrack's source
    int (*disc_loaded)(void);
    int (*is_32x_header)(void);
    int (*lib32x_load_game)(const char *path, char *error, int size);  // 1 started
    int (*lib32x_active)(void);
    int (*lib32x_sample_rate)(void);
    void (*lib32x_close)(void);
    int (*audio_init)(int rate);                   // the core's buffers at the output rate
    void (*system_init)(void);
    void (*system_reset)(void);
    void (*core_audio_free)(void);
    void (*release_cartridge)(void);
    // Shell modules.
    void (*battery_load)(void);
    void (*battery_save)(int notice);
    void (*rewind_reset)(void);
    void (*audio_output_reconfigure)(void);
    void (*audio_flush)(void);
    void (*video_clear_frame)(void);
    void (*cheats_load)(const char *stem);
    void (*cheats_save)(const char *stem);
    int (*cheats_count)(void);
    void (*recent_files_push)(const char *path);
    void (*recent_files_changed)(void);           // rebuild the menu, save the settings
    void (*settings_save)(void);
    void (*menus_refresh)(void);                  // title, menus, window size
    void (*notify)(const char *text);
    void (*log_line)(const char *text);
    int (*netplay_active)(void);
    void (*netplay_stop)(void);
    void (*recording_stop)(void);
    void (*movie_stop)(void);
    void (*vgm_log_stop)(void);
    void (*tool_windows_close)(void);
    void (*fullscreen_after_open)(void);
    void (*fullscreen_leave)(void);
    void (*keep_awake_release)(void);
    void (*release_held_inputs)(void);            // combos and speed toggles
    void (*runloop_session_start)(void);          // counters, timing log, deadline
    void (*runloop_session_end)(void);            // fast forward ends, pause menu hides
    void (*log_session_statistics)(void);
    void (*log_drive_statistics)(void);
    // State slots: the resume point is slot 10.
    int (*resume_point_path)(char *out, int size);  // 1 when slot 10 exists
    int (*state_slot_save)(int slot);
    int (*state_slot_load)(int slot);
    void (*state_slot_delete)(int slot);
    int (*ask_resume)(int *do_not_ask_again);     // 1 resume, 0 start fresh
    // Settings the session reads.
    int (*auto_resume)(void);
    int (*resume_on_launch)(void);                // 1 resume, 2 fresh, other: ask
    void (*set_resume_on_launch)(int value);
    int (*skip_intro_choice)(void);
    int (*log_enabled)(void);
    void (*set_intro_skip_frames)(int frames);
    double (*frame_rate)(void);
    // Machine facts and steps of the core binding.
    uint8_t (*console_model)(void);
    uint8_t (*region_bits)(void);
    void (*ports_reset)(void);                    // port kinds back to the configured ones
    void (*ports_fix_for_mega_drive)(void);
    int (*region_applies)(void);                  // Mega Drive game, Region Auto, order not 1
    void (*region_apply)(void);
    void (*border_apply)(void);                   // Master System side border
    void (*log_open_lines)(void);
    int (*bios_exists)(const char *name);         // "BIOS\..." in the program's folders
    const char *(*bios_folder)(void);
    int (*boot_cartridge)(void);
    uint32_t (*tick_ms)(void);
    // The file named by a sheet's first FILE line (no folder); 0 when none.
    int (*cue_first_file)(const char *sheet, char *out, int size);
    void (*runloop_reset_deadline)(void);
    int (*audio_queued)(void);                    // blocks queued at the sound output
    void (*undo_forget)(void);                    // Undo Save and Undo Load unavailable
};
extern GameSessionHooks game_session_hooks;
// Every hook back to its default (absent module).
void game_session_hooks_reset(void);

int game_open(const char *path);
void game_close(void);
void game_stop(void);
int game_load_without_start(const char *path);
// The path of the game_open call in progress (the opened path, not the unpacked one).
const char *current_open_path(void);

int game_is_running(void);
const char *game_path(void);
const char *game_stem(void);
const char *game_name(void);
const char *game_console_folder(void);
int game_on_drive(void);
const char *game_unpack_folder(void);
void game_unpack_folder_forget(void);
void game_open_dropped(const char *path);
// CRC-32 of the loaded cartridge in its own byte order; 0 with none.
uint32_t game_rom_crc32(void);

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
    uint64_t bytes;   // bytes looked at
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
// The session's and the frame runner's hooks to the machine core.
void game_session_bind_core(void);
void frame_runner_bind_core(void);
extern int32_t core_frame_count;  // frames the machine ran

// The whole rule: the core's choice again, then the order when it applies, then the
// forced video mode and clock of the core's settings.
void region_apply_preferred_order(void);
