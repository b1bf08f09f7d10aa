// What the menu marks read of the running program, and the queries of the Settings
// window about items the running game does not offer.
#include "menus.h"

#include "base/app_settings.h"
#include "command_actions.h"
#include "commands.h"
#include "core/core.h"
#include "devices/input_frame.h"
#include "base/command_ids.h"
#include "shell/game_session.h"
#include "lib32x/lib32x_host.h"
#include "netplay/netplay.h"
#include "shell/runloop.h"
#include "shell/state_slots.h"
#include "video/recorder.h"
#include "sound/vgm_log.h"

// The browser's facts (selection, search bar, favourites, columns) and the shader chain's
// are the window side's (menus_win32.cpp).
void menu_context_fill(MenuContext *c)
{
    *c = MenuContext{};
    c->game = game_is_running();
    c->can_undo_save = state_undo_save_possible();
    c->can_undo_load = state_undo_load_possible();
    for (int i = 0; i < 3; i++) c->backup_exists[i] = backup_state_exists(i);
    c->fast_forward = input_fast_forward_latched();
    c->rewind = input_rewind_latched();
    c->netplay = netplay_active();
    c->netplay_session = netplay_state() != 0;
    c->recording = recorder_active_type();
    c->vgm = vgm_log_active();
    c->paused = game_paused;
    c->speed_percent = game_speed_percent();
    c->forced_rate = command_host.game_forced_rate ? command_host.game_forced_rate() : 0;
    c->lib32x_game = lib32x_active();
    c->megacd_game = c->game && !c->lib32x_game && console_model == MODEL_MEGA_CD;
    // The user's own look, not the one High Contrast forces.
    c->theme_mode = settings_host.user_theme_mode ? settings_host.user_theme_mode() : app_settings.theme_mode;
    c->ui_style = settings_host.user_ui_style ? settings_host.user_ui_style() : app_settings.ui_style;
    c->sound_preset = sound_model_choice;
}

int menu_rate_item_locked(int id)
{
    return (id == CMD_SAMPLE_RATE_22050 || id == CMD_SAMPLE_RATE_48000) && game_forced_sample_rate > 0;
}

int menu_item_unavailable_32x(int id) { return lib32x_active() && command_unavailable_32x(id); }

int menu_mute_item_unavailable(int id)
{
    if (!game_is_running()) return 0;
    if (id == CMD_MUTE_PWM) return !lib32x_active();
    if (id == CMD_MUTE_CDDA) return lib32x_active() || console_model != MODEL_MEGA_CD;
    return 0;
}
