// What the Settings window reads and calls in the program: settings by their file keys,
// the facts its rules need, the menu's item states, the run-time lists and the shader
// services.
#include "settings_window_bind.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "commands/commands.h"
#include "core/core.h"
#include "base/command_ids.h"
#include "shell/game_session.h"
#include "main_window.h"
#include "main_window_logic.h"
#include "commands/menus.h"
#include "netplay/netplay.h"
#include "base/notify.h"
#include "settings/settings_file.h"
#include "base/settings_keys.h"
#include "video/shader_commands.h"
#include "toasts/toasts.h"
#include "ui/settings_window_win32.h"
#include "video/shader_host.h"
#include "video/video_filters.h"
#include "video/video_osd.h"

namespace {

// Answers the Settings window's questions about the program and carries out its requests, through
// functions that settings_window_bind stores in settings_window_host. Values flow out by name
// through fact, which falls back on the setting keys and read_key, and by command id through the
// menu and radio checks. Choices go the other way, as WM_COMMAND messages to the main window or
// through direct hooks such as preset_apply. with_defaults briefly replaces the live settings, so
// the same questions then give the default answers.
int read_key(const SettingKey &k)
{
    // The kind picks the record an offset counts in: the int and flag kinds lie in app_settings,
    // the two core kinds in core_config. memcpy reads the wider ones without demanding alignment.
    const uint8_t *app = (const uint8_t *)&app_settings, *core = (const uint8_t *)&core_config;
    switch (k.kind) {
    case SETTING_INT:
    case SETTING_INT_ZERO:
    case SETTING_AS_READ:
    case SETTING_FLAG: {
        int32_t v;
        std::memcpy(&v, app + k.offset, sizeof v);
        return v;
    }
    case SETTING_CORE8: return core[k.offset];
    case SETTING_CORE16: {
        int16_t v;
        std::memcpy(&v, core + k.offset, sizeof v);
        return v;
    }
    default: return 0;
    }
}

int fact(const char *name)
{
    struct Named {
        const char *name;
        int value;
    };
    const AppSettings &s = app_settings;
    // The whole table is filled anew at each call, so its values are current; it also means that
    // each lookup runs all the calls in it.
    const Named facts[] = {
        {"game_forces_rate", game_forced_sample_rate != 0},
        {"game_running", game_is_running()},
        {"netplay_active", netplay_active()},
        {"shader_preset_set", s.shader_preset_path[0] != 0},
        {"shader_preset_in_use", shader_preset_in_use()},
        {"shader_param_count", shader_param_count()},
        {"bezel_set", s.bezel[0] != 0},
        {"hide_names", !s.cover_caption},
        {"audio_filter_kind", core_config.low_pass_filter},
        {"user_ui_style", settings_user_ui_style()},
        {"user_accent", settings_user_accent()},
        {"user_theme_mode", settings_user_theme_mode()},
        {"renderer", s.renderer},
        {"accent", s.accent},
        {"scaling_filter", s.scaling_filter},
        {"deinterlacing", s.deinterlacing},
        {"lock_ups", !core_config.no_lock_ups},
    };
    for (const Named &f : facts)
        if (std::strcmp(f.name, name) == 0) return f.value;
    for (int i = 0; i < setting_key_count; i++)
        if (std::strcmp(setting_keys[i].key, name) == 0) return read_key(setting_keys[i]);
    // An unknown name reads as 0, just like a fact that is false, so a misspelled name goes
    // unnoticed.
    return 0;
}

// The main menu item's check and grey flags, searched through every submenu.
int menu_state(int command)
{
    if (!main_menu) return -1;
    UINT flags = GetMenuState(main_menu, (UINT)command, MF_BYCOMMAND);
    if (flags == (UINT)-1) return -1;
    // For an item that opens a submenu the high byte holds its item count; the mask drops that and
    // the other flags.
    return (int)(flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED));
}

// The program's radio groups, and the Theme choices kept in their own setting.
int radio_is_current(int command)
{
    // Needs the theme command ids to run without gaps in the order of theme_mode: CMD_THEME_SYSTEM
    // + 2 is current when theme_mode is 2.
    if (command >= CMD_THEME_SYSTEM && command <= CMD_THEME_DIAMOND)
        return app_settings.theme_mode == command - CMD_THEME_SYSTEM;
    return menu_radio_is_current(command);
}

int unavailable_32x(int command)
{
    return command_host.lib32x_active && command_host.lib32x_active() && command_unavailable_32x(command);
}

const char *preset(void) { return app_settings.shader_preset_path; }
void preset_apply(const char *path) { shader_preset_apply(path); }

void send_to_main(int command)
{
    // SendMessage returns after the main window has handled the command, so the caller can read
    // the new state at once.
    if (main_window) SendMessageA(main_window, WM_COMMAND, (WPARAM)command, 0);
}

void resume_ask_again(void)
{
    app_settings.resume_choice = 0;
    settings_save();
}

// The defaults over a copy: every setting, core option and the live controller port
// kinds (which the defaults routine sets too) are put back afterwards.
void with_defaults(void (*visit)(void *), void *context)
{
    // Static, so visit must not lead back into with_defaults: the inner call would save the
    // defaults over these copies and the real settings would be lost.
    static AppSettings saved_settings;
    static CoreConfig saved_core;
    uint8_t saved_ports[2];
    saved_settings = app_settings;
    saved_core = core_config;
    std::memcpy(saved_ports, input_slots.port_kind, sizeof saved_ports);
    settings_defaults();
    // menu_state reads the live menu, so it has to show the defaults before visit looks, and the
    // real settings again at the end.
    menu_refresh_state();
    visit(context);
    app_settings = saved_settings;
    core_config_set(&saved_core);
    std::memcpy(input_slots.port_kind, saved_ports, sizeof saved_ports);
    menu_refresh_state();
}

void status(const char *text) { notify("%s", text); }

int choice_color(int command, int index, COLORREF *out)
{
    if (command == CMD_BORDER_COLOR) *out = video_border_colorref(index);
    else if (command == CMD_FONT_COLOR) *out = osd_text_colorref(index);
    else if (command == CMD_CROSSHAIR_COLOR) *out = crosshair_preview_color(index);
    else return 0;
    return 1;
}

void crosshair_draw(HDC dc, int x, int y, int size, int shape) { crosshair_preview_draw(dc, x, y, size, shape); }

}  // namespace

void settings_window_bind(void)
{
    SettingsWindowHost &h = settings_window_host;
    // Filled by position, so the order here must follow the order in which the fields are
    // declared.
    h.state = {fact, radio_is_current, menu_state, unavailable_32x, menu_mute_item_unavailable};
    h.send_command = send_to_main;
    h.list_items = settings_list_items;
    h.shader_preset = preset;
    h.shader_library_loaded = shader_library_loaded;
    h.shader_load_error = shader_library_load_error_text;
    h.shader_preset_apply = preset_apply;
    h.filter_count = video_filter_count;
    h.filter_name = video_filter_name;
    h.filter_current = video_filter_current;
    h.resume_ask_again = resume_ask_again;
    h.with_defaults = with_defaults;
    h.menu_refresh = menu_refresh_state;
    h.notify = status;
    h.choice_color = choice_color;
    h.crosshair_draw = crosshair_draw;
    h.accent_right_click = easter_egg_accent_right_click;
}
