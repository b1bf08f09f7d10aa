// What the Settings window shows for a menu command, and the commands its Cancel and
// Restore Defaults send, over the program's state as the window's owner hands it in.
#pragma once

#include <cstdint>

#include "settings_table.h"

enum { SETTINGS_STATE_CHECKED = 8, SETTINGS_STATE_GREYED = 3, SETTINGS_STATE_UNKNOWN = -1 };

// The program's state as the rules read it.
struct SettingsStateSource {
    // A setting by its settings-file key ("vsync", "color_icons" ...), or one of the
    // facts "game_forces_rate", "game_running", "netplay_active", "shader_preset_set",
    // "shader_preset_in_use", "shader_param_count", "bezel_set", "hide_names",
    // "audio_filter_kind", "user_ui_style", "user_accent", "user_theme_mode".
    int (*value)(const char *name);
    int (*radio_is_current)(int command);  // 1 or 0; -1 when not in a radio group
    int (*menu_state)(int command);        // the main menu item's flags; -1 without one
    int (*unavailable_32x)(int command);   // 1 while a 32X game runs and the command cannot act
    int (*mute_unavailable)(int command);  // 1 for a mute item the running game has no chip for
};

// 8 checked, 3 greyed, 11 both, 0 neither, -1 unknown.
int settings_command_state(const SettingsStateSource &state, int command);
int settings_command_checked(const SettingsStateSource &state, int command);

// A built row as Cancel and Restore Defaults see it.
struct SettingsRowValue {
    const SettingsEntry *entry;
    int first;    // the value when the page was built
    int current;  // the value now
    int target;   // Restore Defaults: the row's default value
};

// The commands that put every row back to its first value. Interface Size and Language
// are left alone: they act after a restart.
int settings_revert_commands(const SettingsRowValue *rows, int count, int *commands, int max);

// The commands that put the rows to their defaults (target). Buttons, Interface Size and
// Language are left alone; a render filter in use goes back to none.
int settings_restore_commands(const SettingsRowValue *rows, int count, int *commands, int max);

// The Settings window's run-time lists (devices, monitors, modes, adapters, languages),
// kept while the window is open because each query asks the system.
enum { SETTINGS_LIST_CACHES = 12, SETTINGS_LIST_ITEMS = 64, SETTINGS_LIST_TEXT = 96 };
struct SettingsListCache {
    int32_t command, count, current, valid;
    char items[SETTINGS_LIST_ITEMS][SETTINGS_LIST_TEXT];
};
// Fills items (room for 64) and *current; returns the count.
typedef int (*SettingsListFetch)(int command, char (*items)[SETTINGS_LIST_TEXT], int capacity, int *current);

// The list's items (at most 64 copied) and current index, from the cache or fetched and
// kept in a free entry when it has at most 64 items.
int settings_list_cached(SettingsListCache cache[SETTINGS_LIST_CACHES], SettingsListFetch fetch, int command,
                         char (*items)[SETTINGS_LIST_TEXT], int *current);
void settings_list_cache_clear(SettingsListCache cache[SETTINGS_LIST_CACHES]);
