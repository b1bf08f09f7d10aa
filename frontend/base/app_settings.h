// The front end's settings record: one global, changed on the user-interface thread only.
// Every persisted field mirrors one key of vantrel.ini; the core's options live in
// core_config (core/config.h) and are read from the same file.
#pragma once

#include <cstdint>

#include "input_records.h"

constexpr int SETTINGS_PATH_MAX = 512;
constexpr int SETTINGS_DIRECTORY_COUNT = 10;
constexpr int SETTINGS_GAME_FOLDERS = 6;
constexpr int SETTINGS_RECENT_FILES = 10;
constexpr int SETTINGS_DISC32X_MAX = 32;
constexpr int SETTINGS_DISC_PLAIN_MAX = 64;
constexpr int HOTKEY_ROWS = 65;
constexpr int PAD_HOTKEY_ROWS = 17;

// Indices of AppSettings::directories, in the order of the [directories] keys.
enum {
    DIR_BIOS,
    DIR_CHEATS,
    DIR_IMAGES,
    DIR_LANGUAGES,
    DIR_PROFILES,
    DIR_RECORDINGS,
    DIR_SAVES,
    DIR_SCREENSHOTS,
    DIR_SHADERS,
    DIR_STATES
};

struct AppSettings {
    int32_t scale, aspect, rotation, scaling_filter, scanline_pct, nuked_ym2612;
    int32_t screenshot_size, recording_size, recording_quality, recording_tv_shape;
    int32_t screenshot_output, frameskip, sms_show_side_border, background_input;
    int32_t deinterlacing, deinterlacing_saved_mode, brighten;
    int32_t port, delay;  // netplay
    char address[64];     // netplay host address
    int32_t browser_col_hidden, browser_col_extra, browser_sort_column, browser_sort_ascending;
    int32_t browser_sort2_column, browser_sort3_column, browser_sort2_ascending, browser_sort3_ascending;
    int32_t browser_col0_pct, browser_col1_pct;
    int32_t renderer, alt_timing, sync_display, vsync, gun_border, stick_shape, crossfeed;
    int32_t crosshair_shape, crosshair_color, crosshair_size, follow_high_contrast, vrr, fullscreen;
    int32_t theme_mode, ui_style, large_ui, cheats_enabled, cursor_idle, frame_cap, bass_boost, log;
    int32_t pause_on_pad_disconnect, keep_aspect, normalize, state_backup, skip_intro_choice;
    int32_t run_ahead, upnp, overdrive, option_messages, message_position, message_seconds;
    int32_t font_size, frame_rate_position, font_color, messages_shown, rewind_speed;
    int32_t hide_toolbar, hide_searchbar, hide_filterbar, shader_skip_filter, hide_statusbar;
    int32_t browser_grid_view, browser_grid_size, fullscreen_on_load, show_fps, allow_opposing;
    int32_t turbo_speed, confirm_exit, single_instance, keep_awake, mute_unfocused;
    int32_t browser_col_width[12];
    int32_t browser_col_order[7];  // first slot -1: the default order
    int32_t flicker_blend, dither_smooth;
    char bezel[512];
    char combos[512];
    char shader_params[1024];
    char shader_params_for[512];
    int32_t padhk_hold_on;
    uint64_t padhk_hold_button, padhk_hold_button_di;
    int32_t group_by_console, az_strip, cover_shape, toolbar_size, toolbar_labels, cover_cache;
    int32_t region_flags, console_badge, cover_card, color_icons, crash_report, accent;
    int32_t cover_round, cover_caption;
    char directories[SETTINGS_DIRECTORY_COUNT][512];
    char game_folders[SETTINGS_GAME_FOLDERS][512];
    int32_t game_folder_count;
    char excluded_folders[SETTINGS_GAME_FOLDERS][512];
    int32_t excluded_folder_count;
    int32_t stereo_width, mouse_sensitivity, enhanced_vscroll_limit, cpu_speed;
    int32_t gun_offset_x2, gun_offset_y2, lcd_color, brightness_pct, contrast_pct;
    int32_t saturation_pct, gamma_pct, hue_degrees, border_color;
    int32_t fullscreen_width, fullscreen_height;
    char fullscreen_monitor[32];
    int32_t fullscreen_mode;  // 0 borderless, 1 exclusive, 2 true exclusive
    int32_t fullscreen_true_exclusive, fullscreen_exclusive;
    int32_t confine_mouse;
    char adapter[96];
    char device[96];  // sound output device
    int32_t row_density, browser_row_lines, scan_subfolders;
    char language[48];
    char filter_console[40];
    char filter_genre[28];
    int32_t filter_genre_on;
    char filter_region[24];
    int32_t clean_names, recent_mode, favorites_only;
    int32_t hotkeys_disabled;
    int32_t hotkey_keys[96];
    uint64_t pad_hotkey_buttons_di[24];
    uint64_t pad_hotkey_buttons[24];
    int32_t integer_scale, mute_fm, mute_psg, mute_dac, dac_level, mute_pwm, mute_cdda, pwm_level;
    int32_t resume_choice, autosave, osd, fullscreen_toolbar;
    int32_t x, y, w, h, maximized;  // window
    char render_filter[64];
    int32_t enabled, volume, sample_rate, backend, buffered_frames;  // audio
    int32_t rewind_size, rewind_enabled, pause_on_focus_loss, always_on_top;
    int32_t fast_forward_index;  // into fast_forward_ratios
    int32_t state_slot;
    PadBinding players[2];
    int32_t deadzone_p1, deadzone_p2;
    char rom_dir[512];
    char recent_files[SETTINGS_RECENT_FILES][512];
    uint32_t disc32x_list[SETTINGS_DISC32X_MAX];
    int32_t disc32x_count;
    uint32_t disc_plain_list[SETTINGS_DISC_PLAIN_MAX];
    int32_t disc_plain_count;
    char shader_preset_path[512];
};

extern AppSettings app_settings;

// Fast-forward frames per pass, indexed by fast_forward_index.
extern const int fast_forward_ratios[7];

// Every field with a default to it, the core's options, both bindings and the hotkey
// tables. Fields documented as kept (game folders, combos, column widths, the gamepad
// Hold Button and a few others) are left alone.
void settings_defaults(void);

// The defaults of one player's binding (0 or 1).
void settings_default_binding(int player, PadBinding *out);

// Controller port kinds as the user set them ([input] port_a, port_b).
extern uint8_t configured_port_kinds[2];

// The Mega Drive FM Chip choice in use (410-414), from the core's options and the record.
int fm_chip_current(void);

// Set by the reader when the file holds a non-negative [video] scale.
extern int settings_scale_in_file;

// What the settings file needs of other modules, set by them at start-up. The defaults:
// no hotkey rows (a row whose key name comes back empty is skipped), an empty play
// history, the record's own theme, style and accent, no controllers to enumerate.
struct SettingsHost {
    const char *(*hotkey_name)(int row);  // 65 keyboard rows
    int (*hotkey_default_key)(int row);
    void (*hotkey_ini_key)(int row, char *out, int size);  // "cmd%d_%d"
    uint64_t (*pad_hotkey_default_button)(int row);        // 17 gamepad rows
    void (*pad_hotkey_ini_key)(int row, char *out);        // out holds 64 bytes
    void (*history_add_loaded)(const char *path, uint32_t time);
    int (*history_count)(void);
    int (*history_item)(int index, const char **path, uint32_t *time);
    int (*user_theme_mode)(void);  // not the High Contrast one
    int (*user_ui_style)(void);
    int (*user_accent)(void);
    void (*browser_store_column_order)(void);
    void (*input_enumerate_controllers)(void);
};
extern SettingsHost settings_host;
