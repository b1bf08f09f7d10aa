// Commands: every menu item, accelerator, hotkey, toolbar button and Settings window
// choice is an integer id that ends in command_run and command_dispatch. This part
// decides without Windows: the refusals, the radio groups of settings, the picture
// adjustments, the Settings window's lists and the controller-port choices.
#pragma once
#include <cstdint>

#include "devices/controller_ports.h"

// What a radio choice must redo after it is stored.
enum RadioEffect {
    RADIO_EFFECT_NONE,
    RADIO_EFFECT_AUDIO_EFFECTS,    // re-apply the output effects
    RADIO_EFFECT_VSCROLL_LIMIT,    // core column-scroll limit
    RADIO_EFFECT_CLEAR_FRAME,      // video_clear_frame
    RADIO_EFFECT_ADJUSTMENTS,      // video_invalidate_adjustments
    RADIO_EFFECT_FULLSCREEN_MODE,  // exclusive-fullscreen flags
    RADIO_EFFECT_COVER_OPTIONS,    // browser_apply_cover_options
    RADIO_EFFECT_REDRAW_WINDOWS,   // redraw every window of the thread
    RADIO_EFFECT_BROWSER_RELAYOUT,
    RADIO_EFFECT_VIDEO_INVALIDATE,
    RADIO_EFFECT_AUDIO_BACKEND,  // reopen the sound output
    RADIO_EFFECT_OSD_FONT,       // osd_font_recreate, video_invalidate
    RADIO_EFFECT_SCALING_FILTER,
    RADIO_EFFECT_UI_STYLE,
    RADIO_EFFECT_COVER_SIZE,  // the browser's grid size
};

struct RadioGroupRow {
    int32_t first_id;
    int32_t count;
    int32_t *setting;  // a field of app_settings holding 0 .. count - 1
    RadioEffect effect;
};
constexpr int RADIO_GROUP_ROWS = 35;
extern const RadioGroupRow radio_group_rows[RADIO_GROUP_ROWS];

// Cover Size (the Grid Size commands): pixel sizes kept in [general] browser_grid_size.
constexpr int COVER_SIZE_COUNT = 7;
extern const int cover_sizes[COVER_SIZE_COUNT];
// The Cover Size command whose size is nearest to pixels (the first one on a tie).
int cover_size_command(int pixels);

// 1 when the id is a radio-group or Cover Size choice, after storing it and
// running the row's side effect; 0 otherwise.
int menu_radio_select(int id);
// 1 the id is the current choice of its radio setting, 0 another choice of it,
// -1 not a radio id.
int menu_radio_is_current(int id);

int command_unavailable_32x(int id);
int command_refused_in_netplay(int id);

// Picture adjustments 2850, 2750, 2760, 2770, 2780.
int picture_adjust_step(int id);
int picture_adjust_range(int id, int *min_out, int *max_out, int *default_out);
int picture_adjust_get(int id);
void picture_adjust_set(int id, int value);
void picture_adjust_commit(void);

// Settings window drop-downs (list ids 2900, 2940, 3010, 3040, 4000): items of 96
// bytes each; returns the count, current index in *current (0 unless matched).
constexpr int SETTINGS_LIST_ITEM = 96;
int settings_list_items(int list_id, char (*items)[SETTINGS_LIST_ITEM], int capacity, int *current);

// Controller ports (devices/controller_ports.h): the device kinds offered by the port
// commands (510-522 port A, 550-562 port B).
constexpr int PORT_CHOICES = 13;
extern const uint8_t port_a_kinds[PORT_CHOICES];
extern const uint8_t port_b_kinds[PORT_CHOICES];
// Position 0-12 of the port's live kind in its list, 1 when not listed.
int port_device_choice_index(int port);

// The option message command_run shows after a command that notified nothing:
// fills out and returns 1 when there is one. Texts are already plain (no '&' or
// shortcut); parent may be empty.
int command_option_message(const char *parent, const char *item, int is_radio, int now_checked, char *out, int size);
// An item text without its shortcut part (after a tab) and without access-key '&'
// ("&&" stays one '&').
void menu_text_plain(const char *text, char *out, int size);

// The entry for every command, and the checks before its action.
void command_run(int id);
void command_dispatch(int id);
// Binds command_ops (the hook group the run loop runs a pad's command through).
void command_ops_bind(void);

// What the dispatcher needs of the rest of the program; set at start-up by the
// modules that own them. Missing hooks mean: no 32X game, no netplay, no menu,
// nothing to release, and commands without actions do nothing.
struct MenuItemState {
    int in_menu;  // the id is an item of the main menu
    int checked;
    int radio;         // drawn with a radio mark
    char parent[256];  // plain text of the submenu holding it
    char text[256];    // plain item text
};
struct CommandHost {
    int (*lib32x_active)(void);
    int (*netplay_active)(void);
    int (*menu_item_state)(int id, MenuItemState *out);         // 0 when the menu does not exist
    int (*language_for_command)(int id, char *name, int size);  // 1 for a Language menu id
    void (*language_chosen)(void);                              // refill the menu, ask to restart
    void (*open_drive_disc)(int drive);
    void (*release_pointer)(void);  // ClipCursor(NULL) when confined
    void (*radio_effect)(RadioEffect effect, int choice);
    void (*early_command)(int id);  // 3794, 3795, 3797, 3798
    void (*action)(int id);         // the command's own work
    void (*menu_refresh_state)(void);
    void (*settings_save)(void);
    void (*video_invalidate_adjustments)(void);
    // Settings window lists.
    int (*audio_list_devices)(char (*names)[SETTINGS_LIST_ITEM], int max);
    int (*monitor_list_modes)(int (*modes)[2], int max);
    int (*monitor_list_names)(char (*names)[SETTINGS_LIST_ITEM], int max);
    int (*monitor_fullscreen_index)(void);
    int (*d3d_list_adapters)(char (*names)[SETTINGS_LIST_ITEM], int max);
    int (*language_files)(char (*display)[SETTINGS_LIST_ITEM], char (*names)[SETTINGS_LIST_ITEM], int max);
    int (*game_forced_rate)(void);  // output rate the game forces, 0 none
};
extern CommandHost command_host;
