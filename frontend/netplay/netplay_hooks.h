// The shell's side of netplay: whether a session may start, the settings both PCs must
// share, the end of a session, the state hash for desync checks, the game name and the
// messages netplay shows. Netplay reaches the shell only through this table.
#pragma once

#include <cstdint>

enum {
    NETPLAY_SETTINGS_MAX = 32,
    NETPLAY_SHELL_ITEMS = 27,
    NETPLAY_MESSAGE_MAX = 700,
    NETPLAY_HASH_BUFFER_BYTES = 0x13D000,
};

struct NetplaySettingsList {
    uint8_t game_hash[32];
    int count;
    const char *names[NETPLAY_SETTINGS_MAX];
    int32_t values[NETPLAY_SETTINGS_MAX];
};

struct NetplayShellHost {
    int (*can_start)(char *text, int size);
    void (*settings_fingerprint)(NetplaySettingsList *list);
    void (*session_started)(void);
    void (*session_ended)(void);
    uint64_t (*state_hash)(void);
    const char *(*game_name)(void);
    void (*message)(const char *text, int as_box);
    void *unused;
};
// The program's table (netplay_start.cpp, beside the start of the machine).
extern const NetplayShellHost netplay_shell_host;

// The item names, in the order they are appended.
extern const char *const netplay_setting_names[NETPLAY_SHELL_ITEMS];

// What the hooks read of the running game, filled in by the game session (tests give fakes).
struct NetplayShell {
    int (*game_running)(void);
    int (*is_megacd)(void);
    int (*second_pad_index)(void);  // -1 unless both ports hold plain pads
    int (*is_32x)(void);
    uint64_t (*lib32x_state_hash)(void);
    int (*core_state_save)(uint8_t *buffer);  // bytes written
    const uint8_t *(*rom)(uint32_t *size);    // the running cartridge's ROM bytes
    void (*cheats_remove_patches)(void);
    void (*cheats_rebuild)(void);
    void (*sha256)(const void *data, uint32_t size, uint8_t out[32]);
    // The values of netplay_setting_names, in order.
    void (*setting_values)(int32_t values[NETPLAY_SHELL_ITEMS]);
    void (*menus_refresh)(void);
    void (*status_bar_refresh)(void);              // null while there is no status bar
    void (*show_box_next_tick)(const char *text);  // the run loop's pending message box
    void (*cheats_delay_rom_codes)(void);
    int (*restart_32x)(void);  // the 32X library reloaded and the game reopened; 1 done
    void (*log_32x_chunks)(void);
    void (*clear_window_pauses)(void);  // the pauses of a minimised or unfocused window
};
extern NetplayShell netplay_shell;

int netplay_hook_can_start(char *text, int size);
void netplay_hook_settings(NetplaySettingsList *list);
void netplay_hook_ended(void);
uint64_t netplay_hook_state_hash(void);
const char *netplay_hook_game_name(void);
void netplay_hook_message(const char *text, int as_box);
// A new game was opened: its hash is worked out again.
void netplay_hook_game_changed(void);
// The session_started hook: both PCs bring the machine to the same fresh state.
void netplay_app_session_started(void);
// The corrections of that start on the machine's state image, each made only when its
// check passes: the video chip's write FIFO, D0-D7, A0-A6, the condition codes and USP of
// the 68000 (Mega Drive family) and the cycle-exact FM core's output phase.
void netplay_start_corrections(void);
// The machine's state image as both PCs make it: saved by save into buffer (zero-filled,
// NETPLAY_HASH_BUFFER_BYTES) with the Z80 record's two host pointers left out. Its length.
int netplay_state_image(int (*save)(uint8_t *buffer), uint8_t *buffer);
// FNV-1a 32 of a buffer.
uint32_t netplay_fnv1a32(const uint8_t *data, uint32_t size);
// FNV-1a 64 of a buffer (the standard offset basis for 0 bytes).
uint64_t netplay_fnv1a64(const uint8_t *data, int size);

// What the settings items read besides the core's options.
struct CoreConfig;
struct NetplayValueSources {
    uint32_t cheats_fingerprint;
    int32_t lib32x_active;
    int32_t deinterlacing;   // app_settings
    int32_t nuked_ym2612;    // app_settings
    int32_t sample_rate;     // core_audio_state
    uint8_t port_a, port_b;  // input_state port kinds
    uint8_t region_bits;
    uint8_t pal_mode;
    uint8_t console_model;
};
// The values of netplay_setting_names, in order.
void netplay_setting_values_build(const CoreConfig &config, const NetplayValueSources &sources,
                                  int32_t values[NETPLAY_SHELL_ITEMS]);
