/*
 * Connects the Controls window to the program by filling two shared hook tables with functions
 * that copy values both ways. The window edits a copy: load fills it from the live settings, and
 * store writes it back, applies it to the devices and saves the file. Profile commands run on one
 * row record that lives between calls, so the chosen profile's name carries over from one command
 * to the next. controls_window_bind has to run before the window uses its hooks.
 */
#include "controls_window_bind.h"

#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "commands/commands.h"
#include "controls_profiles.h"
#include "base/notify.h"
#include "settings/settings_file.h"
#include "core/core.h"
#include "devices/controls_window_win32.h"
#include "devices/devices_link.h"
#include "devices/input_win32.h"
#include "base/log.h"
#include "ops/lib32x_ops.h"
#include "ui/dialogs_win32.h"

namespace {

void load(ControlsSettings *out)
{
    const AppSettings &a = app_settings;
    for (int p = 0; p < 2; p++) {
        out->players[p].binding = a.players[p];
        out->players[p].pad_type = core_config.pad_type[p];
        out->players[p].dead_zone = p ? a.deadzone_p2 : a.deadzone_p1;
    }
    out->turbo_speed = a.turbo_speed;
    out->allow_opposing = a.allow_opposing;
    std::snprintf(out->combos, sizeof out->combos, "%s", a.combos);
}

// The defaults over a saved copy of the settings, the core options and the port kinds.
void defaults(int player, PlayerControls *out)
{
    // settings_defaults writes over the live records, so both are saved first, the wanted player's
    // values are picked out while the defaults stand, and everything is put back. The caller sees
    // no lasting change.
    static AppSettings saved_settings;
    static CoreConfig saved_core;
    uint8_t saved_ports[2];
    saved_settings = app_settings;
    saved_core = core_config;
    std::memcpy(saved_ports, input_slots.port_kind, sizeof saved_ports);
    settings_defaults();
    out->binding = app_settings.players[player];
    out->pad_type = core_config.pad_type[player];
    out->dead_zone = player ? app_settings.deadzone_p2 : app_settings.deadzone_p1;
    app_settings = saved_settings;
    // The core options go back through core_config_set, as in store, while the settings record is
    // simply assigned.
    core_config_set(&saved_core);
    std::memcpy(input_slots.port_kind, saved_ports, sizeof saved_ports);
}

void store(const ControlsSettings *in)
{
    AppSettings &a = app_settings;
    a.turbo_speed = in->turbo_speed;
    a.allow_opposing = in->allow_opposing;
    std::snprintf(a.combos, sizeof a.combos, "%s", in->combos);
    // Both pad types are changed in a copy, so the core receives them together in one
    // core_config_set call.
    CoreConfig c = core_config;
    for (int p = 0; p < 2; p++) {
        a.players[p] = in->players[p].binding;
        c.pad_type[p] = in->players[p].pad_type;
    }
    core_config_set(&c);
    a.deadzone_p1 = in->players[0].dead_zone;
    a.deadzone_p2 = in->players[1].dead_zone;
    // Comes after the last field is written, because it takes no arguments and works from the
    // records filled above.
    devices_apply_app_settings();
    settings_save();
    status_bar_message("Controls saved");
}

// Answers 0 when the hook is not filled, so a build or moment without the 32X host counts as not
// running.
int lib32x_running(void) { return lib32x_ops.active && lib32x_ops.active(); }

void log_line(const char *text) { log_printf("%s", text); }

ProfileRowState row;

int ask_yes_no(const char *text)
{
    return show_message_box(GetActiveWindow(), text, "Controls Profiles", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The profile row's commands over the shell's profile files.
int profile(int command, const char *box_text, ControlsProfile *p, ControlsProfileRow *out)
{
    // The question hook, status and working profile are set afresh for each command; names, count
    // and current stay from the call before.
    row.ask_yes_no = ask_yes_no;
    row.status[0] = 0;
    std::snprintf(row.box_text, sizeof row.box_text, "%s", box_text ? box_text : "");
    row.working = *p;
    int loaded = 0;
    switch (command) {
    case PROFILE_LIST:
        row.current[0] = 0;
        profile_row_list(&row, nullptr);
        break;
    case PROFILE_LOAD:
        profile_row_load(&row);
        // Success is read from the status text, so this string must match the one profile_row_load
        // writes, letter for letter.
        loaded = std::strcmp(row.status, "Could not read that profile.") != 0;
        break;
    case PROFILE_NEW: profile_row_new(&row); break;
    case PROFILE_SAVE: profile_row_save(&row); break;
    case PROFILE_DELETE: profile_row_delete(&row); break;
    case PROFILE_FORGET: row.current[0] = 0; break;
    default: break;
    }
    // Runs after the command, since the buttons depend on the row the command has just changed.
    profile_row_update_buttons(&row, nullptr);
    // The caller's profile is replaced after a load alone; other commands leave its edits as they
    // were.
    if (loaded) *p = row.working;
    std::memcpy(out->names, row.names, sizeof out->names);
    out->count = row.count;
    std::snprintf(out->current, sizeof out->current, "%s", row.current);
    std::snprintf(out->status, sizeof out->status, "%s", row.status);
    out->buttons = row.buttons;
    return loaded;
}

}  // namespace

void controls_window_bind(void)
{
    controls_window_host.load = load;
    controls_window_host.defaults = defaults;
    controls_window_host.store = store;
    controls_window_host.port_index = port_device_choice_index;
    controls_window_host.lib32x_running = lib32x_running;
    controls_window_host.profile = profile;
    controls_host.key_name = key_display_name;
    controls_host.log_line = log_line;
}
