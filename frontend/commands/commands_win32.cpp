// The dispatcher's ties to the program: the main menu's item states for the option
// messages, the program's side of the portable command actions (boxes, dialogs, the
// main window, the renderer), and the actions that are windows of their own: the
// file dialogs of games, patches and states, the program's dialogs and tool windows,
// the theme, the window size, the pause menu and Hide All Bars.
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "archive/patch.h"
#include "browser/game_list.h"
#include "command_actions.h"
#include "commands.h"
#include "startup/command_line.h"
#include "startup/single_instance.h"
#include "commands_win32.h"
#include "shell/disc_change.h"
#include "debugger/cheat_search_win32.h"
#include "debugger/cheats_window_win32.h"
#include "sound/audio_output.h"
#include "devices/hotkeys.h"
#include "devices/controls_window_win32.h"
#include "devices/hotkey_windows_win32.h"
#include "core/core.h"
#include "base/command_ids.h"
#include "ui/program_windows_win32.h"
#include "menus.h"
#include "base/notify.h"
#include "base/paths.h"
#include "settings/settings_file.h"
#include "video/shader_commands.h"
#include "shell/game_session.h"
#include "shell/runloop.h"
#include "shell/state_slots.h"
#include "browser/browser_win32.h"
#include "netplay/netplay.h"
#include "ops/debugger_ops.h"
#include "ui/audio_levels_win32.h"
#include "ui/data_folders_win32.h"
#include "ui/game_info_win32.h"
#include "ui/help_windows_win32.h"
#include "ui/manage_states_win32.h"
#include "ui/netplay_dialog_win32.h"
#include "ui/picture_adjust_win32.h"
#include "ui/dialogs_win32.h"
#include "ui/settings_window_win32.h"
#include "ui/storyware_win32.h"
#include "ui/theme_menus_win32.h"
#include "ui/theme_win32.h"
#include "video/video_fullscreen_win32.h"
#include "video/video_filters.h"
#include "video/recorder_command.h"
#include "sound/vgm_log_command.h"
#include "ui/translation_win32.h"
#include "ui/user_guide_win32.h"
#include "video/video_output.h"
#include "video/d3d_system_win32.h"
#include "video/video_screenshot.h"
#include "video/video_stages.h"
#include "base/environment_log.h"
#include "shell/frame_runner.h"
#include "ops/window_ops.h"

// Returns 0 only when there is no main menu. An id that is not in the menu still returns 1, with
// in_menu 0 and the rest of out cleared, so a caller has to test in_menu as well as the result.
static int main_menu_item_state(int id, MenuItemState *out)
{
    *out = MenuItemState{};
    if (!main_menu) return 0;
    UINT state = GetMenuState(main_menu, (UINT)id, MF_BYCOMMAND);
    // GetMenuState reports an unknown id as -1, which has every bit set. Without this test first,
    // MF_CHECKED would read as set for an item that does not exist.
    if (state == (UINT)-1) return 1;
    out->in_menu = 1;
    out->checked = (state & MF_CHECKED) != 0;
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE;
    // The radio mark is part of the item's type and not of the state flags read above, hence the
    // second query. If it fails, radio keeps the 0 it was cleared to.
    if (GetMenuItemInfoA(main_menu, (UINT)id, FALSE, &mi)) out->radio = (mi.fType & MFT_RADIOCHECK) != 0;
    menu_parent_text(id, out->parent, sizeof out->parent);
    menu_item_plain_text(id, out->text, sizeof out->text);
    return 1;
}

// Declared here because radio_effect uses both functions before their definitions further down.
static int direct3d_11_or_12(void);
static void vrr_apply(void);

// Runs after the choice is stored, so the cases read the new value from app_settings. Only the
// fullscreen mode case looks at choice itself.
static void radio_effect(RadioEffect effect, int choice)
{
    switch (effect) {
    case RADIO_EFFECT_OSD_FONT:
        osd_font_recreate();
        video_invalidate();
        break;
    case RADIO_EFFECT_VIDEO_INVALIDATE:
    case RADIO_EFFECT_ADJUSTMENTS: video_invalidate(); break;
    case RADIO_EFFECT_FULLSCREEN_MODE:
        // Choices other than 2 give up true exclusive fullscreen at once, before the swap chain is
        // rebuilt below. Choice 2 leaves the present state as it is.
        if (choice != 2) video_leave_true_exclusive();
        // A variable-refresh swap chain is made for the fullscreen kind it runs in.
        if (app_settings.vrr && direct3d_11_or_12()) vrr_apply();
        break;
    case RADIO_EFFECT_BROWSER_RELAYOUT: browser_relayout(); break;
    case RADIO_EFFECT_COVER_OPTIONS: browser_apply_cover_options(); break;
    case RADIO_EFFECT_COVER_SIZE:
        // The images are rebuilt only while the grid view is on; in the other view the new size is
        // just kept in the settings.
        if (app_settings.browser_grid_view) browser_rebuild_grid_images();
        break;
    case RADIO_EFFECT_AUDIO_BACKEND:
        // With sound switched off there is no output to reopen, so the choice is only stored.
        if (!app_settings.enabled) break;
        audio_close();
        // A rate forced by the game wins over the user's: forced 48000 with a setting of 44100
        // opens at 48000, while a forced rate of 0 opens at 44100. The volume is applied again
        // because the output is a newly opened one. On failure the old output is already closed,
        // so the message tells the user that there is no sound.
        if (audio_open(game_forced_sample_rate > 0 ? game_forced_sample_rate : app_settings.sample_rate))
            audio_set_volume(app_settings.volume);
        else status_bar_message("That sound output is not available; sound is off");
        break;
    case RADIO_EFFECT_CLEAR_FRAME: video_clear_frame(); break;
    case RADIO_EFFECT_SCALING_FILTER: video_redraw_now(); break;
    case RADIO_EFFECT_REDRAW_WINDOWS:
        if (main_window) RedrawWindow(main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
    case RADIO_EFFECT_UI_STYLE:
        // Before the main window exists there is nothing to restyle. Otherwise the theme is
        // applied first, so that the menu and the repaint that follow are made in the new style.
        if (!main_window) break;
        theme_apply_window(main_window);
        // Inside a menu loop the menu must not be replaced under the open popups.
        if (menu_loop_open()) menu_reload_pending = 1;
        else menu_reload();
        RedrawWindow(main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
    default:
        // The output effects follow the settings at the run loop's next tick, and the
        // column-scroll limit is set with the choice itself.
        break;
    }
}

// Touches only a maximised or minimised window and does not change app_settings.fullscreen, which
// is why window_size_command tests that setting itself before it sizes the window.
static void leave_fullscreen_and_restore(void)
{
    if (main_window && (IsZoomed(main_window) || IsIconic(main_window))) ShowWindow(main_window, SW_RESTORE);
}

// The Open Game dialog's file types, in the order the 32X-disc choice counts on.
static const char open_game_filter[] =
    "All Supported Files\0*.zip;*.7z;*.gz;*.md;*.gen;*.bin;*.smd;*.mdx;*.sms;*.gg;*.sg;*.68k;*.32x;*.cue;*.iso;*.chd\0"
    "Mega Drive / Genesis / Sega Pico\0*.md;*.gen;*.bin;*.smd;*.mdx;*.68k\0"
    "32X\0*.32x\0"
    "Master System / Game Gear / SG-1000\0*.sms;*.gg;*.sg\0"
    "Mega CD / Sega CD\0*.cue;*.iso;*.chd\0"
    "Mega CD 32X / Sega CD 32X\0*.cue;*.iso;*.chd\0"
    "Archives\0*.zip;*.7z;*.gz\0"
    "All Files\0*.*\0";
// The dialog numbers its file types from 1 in the order of open_game_filter: All Supported Files
// is 1, 32X is 3, Mega CD / Sega CD is 5 and the 32X disc entry is 6. A type added or moved ahead
// of that entry must change this number too.
constexpr int OPEN_TYPE_32X_DISC = 6;

// Opens a game by path, for the Open Game dialog and the recent-file commands. A null or empty
// path is ignored.
void commands_open_game_file(const char *path, int as_32x_disc)
{
    if (!path || !path[0]) return;
    char copy[GAME_PATH_MAX];
    // The path may point into app_settings.recent_files, as the recent-file commands pass an entry
    // directly. Working on a copy keeps the path steady even if that list changes while the game
    // opens. A path longer than the buffer is cut off.
    std::snprintf(copy, sizeof copy, "%s", path);
    // A global switch that holds for this one game_open call. It is set back to 0 afterwards so
    // that a game opened later by another route does not inherit the 32X-disc choice.
    open_as_32x_disc = as_32x_disc;
    game_open(copy);
    open_as_32x_disc = 0;
}

// The Open File dialog over the main window: the file chosen in file (MAX_PATH bytes) and
// the type picked, or 0 when cancelled.
static int choose_file(int kind, const char *filter, const char *folder, const char *title, char *file)
{
    if (!run_open_file_dialog(main_window, kind, title, filter, folder, file, MAX_PATH)) return 0;
    // The index counts from 1. A value of 0 or below is turned into 1, so a file that was accepted
    // can never be mistaken for the 0 that means cancelled.
    return last_open_filter_index > 0 ? last_open_filter_index : 1;
}

static void open_game_dialog(void)
{
    char folder[512] = "";
    // The starting folder is the user's game folder if it still exists, and otherwise the
    // program's ROMs folder if that can be resolved and exists.
    if (app_settings.rom_dir[0] && platform_is_folder(app_settings.rom_dir)) {
        std::snprintf(folder, sizeof folder, "%s", app_settings.rom_dir);
    } else {
        const char *roms = path_resolve("ROMs");
        if (roms && platform_is_folder(roms)) std::snprintf(folder, sizeof folder, "%s", roms);
    }
    char file[MAX_PATH];
    int type = choose_file(OPEN_FILE_GAMES, open_game_filter, folder, "Open Game", file);
    // The same .cue, .iso and .chd files are listed under both disc types, so the extension cannot
    // tell them apart. Only the type picked in the dialog does: type 6 passes 1, any other type
    // passes 0.
    if (type) commands_open_game_file(file, type == OPEN_TYPE_32X_DISC);
}

// File > Apply Patch: the patch file, then the patched game (program/patch_command.cpp).
static void apply_patch_dialog(void)
{
    if (!game_is_running()) {
        patch_command("");
        return;
    }
    char file[MAX_PATH];
    if (choose_file(OPEN_FILE_OTHER, "Patches (.ips, .bps, .zip, .7z)\0*.ips;*.bps;*.zip;*.7z\0All Files\0*.*\0",
                    program_folder, "Apply a Patch", file))
        patch_command(file);
}

static void window_size_command(int scale)
{
    // A scale below 1 keeps the stored one. Reset Window Size passes 0 for this, so it returns to
    // the last chosen scale and not to a fixed size.
    if (scale >= 1) app_settings.scale = scale;
    // Both the stored size and the size the user dragged the window to are forgotten, so that
    // neither competes with the scale.
    app_settings.w = app_settings.h = 0;
    window_user_w = window_user_h = 0;
    leave_fullscreen_and_restore();
    // The window is restored before this call, since a maximised or minimised one cannot usefully
    // take a new size. In fullscreen only the settings change and the window is left alone.
    if (!app_settings.fullscreen) main_window_size_for_scale(app_settings.scale);
}

static void refresh_and_save(void)
{
    menu_refresh_state();
    settings_save();
}

// Save Screenshot: the writer thread does the work; the pacing starts afresh after the stall.
static void screenshot_command(void)
{
    char name[512];
    if (screenshot_save(name, sizeof name)) notify("Saved %s", name);
    else notify("Could not save the screenshot");
    pacing_deadline = 0;
    frames_this_second = 0;
    second_start = GetTickCount();
    // GetTickCount counts milliseconds, so this mark lies 12 seconds after the screenshot.
    timing_log_until = second_start + 12000;
}

// The render filter and NTSC filter choices, which exclude each other.
static int video_filter_command(int id)
{
    if (id == CMD_RENDER_FILTER_NONE || (id >= CMD_RENDER_FILTER_FIRST && id <= CMD_RENDER_FILTER_LAST)) {
        // The id range can be wider than the list of filters. With 5 filters, offsets 0 to 4 are
        // valid and offset 5 is refused. It still returns 1, because the id belongs here and
        // program_command must not offer it to the handlers that follow.
        if (id != CMD_RENDER_FILTER_NONE && id - CMD_RENDER_FILTER_FIRST >= video_filter_count()) return 1;
        // Filters are numbered from 0, so -1 stands for no filter.
        video_select_render_filter(id == CMD_RENDER_FILTER_NONE ? -1 : id - CMD_RENDER_FILTER_FIRST);
        menu_build_render_filters();
        settings_save();
    } else if (id >= CMD_NTSC_OFF && id <= CMD_NTSC_RGB) {
        video_set_ntsc_filter(id - CMD_NTSC_OFF);
        menu_refresh_state();
        // The render filter menu is rebuilt after an NTSC choice as well, because that choice can
        // switch the render filter off and its mark would otherwise be out of date.
        menu_build_render_filters();
        settings_save();
    } else if (id >= CMD_ROTATE_NONE && id <= CMD_ROTATE_270) {
        app_settings.rotation = id - CMD_ROTATE_NONE;
        video_clear_frame();
        // A quarter turn swaps the picture's width and height, so a normal window is sized again
        // to fit. A maximised or fullscreen window keeps its size.
        if (main_window && !IsZoomed(main_window) && !app_settings.fullscreen) main_window_size_for_scale();
        refresh_and_save();
    } else {
        return 0;
    }
    return 1;
}

// View > Theme: System to Diamond.
static void theme_mode_command(int id)
{
    // Both answers must be taken before theme_set_mode, since the test below compares the old look
    // with the new one to decide whether the menus need making again.
    int was_gem = theme_is_gem(), was_self_dark = theme_draws_dark_itself();
    theme_set_mode(id - CMD_THEME_SYSTEM);
    // Choosing a theme drops any accent colour that was set before it.
    app_settings.accent = 0;
    theme_apply_thread_windows();
    storyware_retheme();
    // The menus are owner-drawn or not from their making on: a gem theme, and a dark look
    // that the system does not draw, need them made again.
    if (!app_settings.large_ui && (was_gem != theme_is_gem() || was_self_dark != theme_draws_dark_itself())) {
        // While a menu is open its popups are still in use, so the rebuild is only marked as
        // pending. Replacing the menu now would pull it from under the menu loop.
        if (menu_loop_open()) menu_reload_pending = 1;
        else menu_reload();
    }
    theme_menu_icons_refresh(main_menu);
    if (main_window) RedrawWindow(main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    refresh_and_save();
}

static void color_icons_command(void)
{
    app_settings.color_icons = !app_settings.color_icons;
    theme_menu_icons_refresh(main_menu);
    // RDW_UPDATENOW makes the window paint before the call returns, so the new icons are visible
    // before the settings are written.
    if (main_window)
        RedrawWindow(main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    refresh_and_save();
}

// View > Toolbars > Hide All Bars: the menu bar and the status bar go while a game runs;
// its hotkey is the way back, so it must have one first.
static void hide_all_bars_command(void)
{
    // The hotkey is demanded only on the way to hiding. Showing the bars again is never refused,
    // even if the hotkey was removed in the meantime.
    if (!hide_all_bars_active) {
        char shortcut[64];
        hotkey_text_for_command(CMD_HIDE_ALL_BARS, shortcut, sizeof shortcut);
        if (!shortcut[0]) {
            notify("Set a hotkey for Hide / Show All Bars first (Options > Hotkeys): it is the way back");
            return;
        }
    }
    hide_all_bars_active = !hide_all_bars_active;
    main_window_apply_hide_all_bars();
    // In fullscreen the menu bar may be showing at this moment. It is taken down at once if the
    // window still has one attached.
    if (app_settings.fullscreen && hide_all_bars_active && main_window && GetMenu(main_window)) fullscreen_menu_show(0);
    menu_refresh_state();
}

// Commands the dispatcher hands over before its checks.
static void early_command(int id)
{
    // High contrast and Hide All Bars need the window code of this file. The other early ids go to
    // the portable actions, and their result is not needed because nothing else is tried after
    // them.
    if (id == CMD_HIGH_CONTRAST) {
        app_settings.follow_high_contrast = !app_settings.follow_high_contrast;
        high_contrast_follow();
        refresh_and_save();
    } else if (id == CMD_HIDE_ALL_BARS) {
        hide_all_bars_command();
    } else {
        command_action(id);
    }
}

// File > Load State from File and Save State to File.
static void state_file_command(int id)
{
    if (!game_is_running()) return;
    char file[MAX_PATH] = "";
    if (id == CMD_LOAD_STATE_FILE) {
        // The dialog runs its own message loop, so the game can end while it is open. That is why
        // game_is_running is asked again after a file was chosen and before the state is loaded.
        if (choose_file(OPEN_FILE_OTHER,
                        "Vantrel State\0*.vnstate;*.vn0;*.vn1;*.vn2;*.vn3;*.vn4;*.vn5;*.vn6;*.vn7;*.vn8;*.vn9\0"
                        "All Files\0*.*\0",
                        "", "Load State from File", file) &&
            game_is_running())
            state_load_file(file, STATE_SLOT_FILE);
        return;
    }
    char name[MAX_PATH];
    // Proposes the game's own name with the state extension; a game_stem of "sonic" gives
    // "sonic.vnstate".
    std::snprintf(name, sizeof name, "%s.vnstate", game_stem());
    // As with loading, the game may have ended while the dialog was open, so it is checked once
    // more before anything is written.
    if (run_save_file_dialog(main_window, "Save State to File", "Vantrel State\0*.vnstate\0", "vnstate", name, file,
                             MAX_PATH) &&
        game_is_running())
        state_to_file_notice(file);
}

static void warn_box(const char *text) { show_message_box(main_window, text, "Vantrel", MB_OK | MB_ICONWARNING); }

// The pause menu over the picture: opened paused, or closed with the pause it found.
static void pause_menu_command(void)
{
    // Not available during netplay, nor without a game.
    if (!game_is_running() || netplay_state() != NETPLAY_IDLE) return;
    if (window_ops.pause_menu_shown()) window_ops.pause_menu_pad(8);
    else window_ops.pause_menu_open();
    menu_refresh_state();
}

// Offers the id to one handler after another. Each returns nonzero when the id was its own, which
// ends the search, so a new handler must return 0 for foreign ids or it will swallow the commands
// behind it. What is left is matched against the ids handled here, and an id that matches nothing
// does nothing.
static void program_command(int id)
{
    if (browser_menu_command(id)) return;
    if (command_action(id)) return;
    if (video_filter_command(id)) return;
    if (vgm_log_command(id, warn_box)) return;
    if (recorder_command(id)) return;
    if (shader_preset_command(id)) return;
    if (id >= CMD_THEME_SYSTEM && id <= CMD_THEME_DIAMOND) {
        theme_mode_command(id);
        return;
    }
    if (id == CMD_COLOR_ICONS) {
        color_icons_command();
        return;
    }
    if (id == CMD_LOAD_STATE_FILE || id == CMD_SAVE_STATE_FILE) {
        state_file_command(id);
        return;
    }
    if (id == CMD_NETPLAY) {
        // The checks run in order and only one outcome applies. The menu and the status bar are
        // refreshed only when the dialog ends with OK; after a cancel nothing has changed.
        if (!game_is_running()) notify("Load a game first");
        else if (netplay_state() != NETPLAY_IDLE) notify("Netplay is already running");
        else if (open_netplay_dialog(main_window) == IDOK) {
            menu_refresh_state();
            window_ops.status_refresh();
        }
        return;
    }
    if (id == CMD_STOP_NETPLAY) {
        netplay_stop("Netplay stopped");
        menu_refresh_state();
        window_ops.status_refresh();
        return;
    }
    if (id == CMD_SCREENSHOT) {
        screenshot_command();
    } else if (id == CMD_OPEN_GAME) {
        open_game_dialog();
    } else if (id == CMD_APPLY_PATCH) {
        apply_patch_dialog();
    } else if (id == CMD_CHANGE_DISC) {
        disc_change_command();
    } else if (id == CMD_OPEN_DRIVE_DISC) {
        game_open_drive_disc(-1);
    } else if (id == CMD_DATA_FOLDERS) {
        open_data_folders_dialog(main_window);
    } else if (id == CMD_GAME_INFO) {
        // A running game comes before the browser's selection. The browser's version is used only
        // when no game runs and a game is selected there.
        if (game_is_running() || !browser_has_selection()) open_game_information(main_window);
        else browser_open_selected_info();
    } else if (id == CMD_PICTURE_ADJUST) {
        open_picture_adjustments(main_window);
    } else if (id == CMD_MANAGE_STATES) {
        open_manage_states(main_window);
    } else if (id == CMD_AUDIO_LEVELS) {
        open_audio_dialog(main_window);
    } else if (id == CMD_SHORTCUTS) {
        open_shortcut_list(main_window);
    } else if (id == CMD_ABOUT) {
        open_about(main_window);
    } else if (id >= CMD_SETTINGS && id <= CMD_AUDIO_SETTINGS) {
        settings_window_open_at(main_window, id - CMD_SETTINGS);  // General, Video, Audio
    } else if (id == CMD_SCAN_SUBFOLDERS) {
        // Scan Subfolders: the game list is built again with the new choice.
        app_settings.scan_subfolders = !app_settings.scan_subfolders;
        game_list_rescan();
        refresh_and_save();
    } else if (id >= CMD_RECENT_FIRST && id <= CMD_RECENT_LAST) {
        // Unused places in the recent list are empty strings, and choosing one does nothing.
        if (app_settings.recent_files[id - CMD_RECENT_FIRST][0])
            commands_open_game_file(app_settings.recent_files[id - CMD_RECENT_FIRST], 0);
    } else if (id == CMD_CLEAR_RECENT) {
        // Cutting each entry to an empty string is enough to clear it, because an empty first
        // character is what marks a place as unused.
        for (auto &entry : app_settings.recent_files) entry[0] = 0;
        menu_build_recent_files();
        settings_save();
    } else if (id == CMD_EXIT) {
        // Posted and not sent, so this command returns to its caller before the window starts to
        // close. Closing then takes the same path as the window's own close button.
        if (main_window) PostMessageA(main_window, WM_CLOSE, 0, 0);
    } else if (id == CMD_STOP) {
        game_stop();
        // When the program was started with the exit-on-close option, stopping the game also
        // closes the main window.
        if (command_line_options.exit_on_close && main_window) PostMessageA(main_window, WM_CLOSE, 0, 0);
    } else if (id == CMD_PAUSE_MENU) {
        pause_menu_command();
    } else if (id == CMD_RESET || id == CMD_HARD_RESET) {
        if (game_is_running()) game_reset(id == CMD_HARD_RESET);
    } else if (id >= CMD_WINDOW_SIZE_1X && id <= CMD_WINDOW_SIZE_10X) {
        // The size ids follow one another, so the distance from the first gives the scale: the
        // third id is 2 away from 1X, and 2 + 1 makes scale 3.
        window_size_command(id - CMD_WINDOW_SIZE_1X + 1);
        refresh_and_save();
    } else if (id == CMD_DEBUGGER) {
        if (game_is_running()) debugger_ops.open_window();
    } else if (id == CMD_CHEAT_SEARCH) {
        if (game_is_running()) cheat_search_open(main_window);
    } else if (id == CMD_CHEATS) {
        if (game_is_running()) cheats_open_dialog(main_window);
        else browser_open_selected_cheats();
    } else if (id == CMD_HOTKEYS) {
        hotkey_open_dialog(main_window);
    } else if (id == CMD_CONTROLS) {
        controls_open(main_window, 0);
    } else if (id == CMD_CONTROLS_EXTRAS) {
        controls_open_extras(main_window);
    } else if (id == CMD_USER_GUIDE) {
        open_user_guide(main_window);
    } else if (id == CMD_RESET_WINDOW_SIZE) {
        window_size_command(0);
        menu_refresh_state();
    }
}

// The host table holds functions, so this wrapper lets the portable code read the current value of
// the variable each time it asks.
static int forced_rate(void) { return game_forced_sample_rate; }
static int sound_devices(char (*names)[SETTINGS_LIST_ITEM], int max) { return audio_list_devices(names, max); }

// A language was chosen from the menu: it takes effect after a restart.
static void language_chosen(void)
{
    // The menu is rebuilt before the question so that it already shows the new choice. Answering
    // No keeps the choice for the next start.
    menu_build_languages();
    if (show_message_box(main_window, "Vantrel needs to restart for this to take effect.\n\nRestart now?", "Language",
                         MB_YESNO | MB_ICONQUESTION) == IDYES)
        program_restart();
}

static int language_files(char (*display)[SETTINGS_LIST_ITEM], char (*names)[SETTINGS_LIST_ITEM], int max)
{
    char files[30][48];
    // Never asks for more than the local array holds: a max of 50 is cut to 30, and a max of 10
    // stays 10.
    int n = tr_list_language_files(files, max < 30 ? max : 30);
    for (int i = 0; i < n; i++) {
        // Names and display texts are written at the same index, so a position in the list shown
        // to the user also finds the file behind it.
        std::snprintf(names[i], SETTINGS_LIST_ITEM, "%s", files[i]);
        tr_language_display_name(files[i], display[i], SETTINGS_LIST_ITEM);
    }
    return n;
}

// ---- The program's side of the portable actions -------------------------------------

static int action_box(const char *text, const char *title, int kind)
{
    // The position in this table is the kind the portable actions pass, so the order must match
    // their constants and kind must lie between 0 and 4. The last entry is a warning whose default
    // button is No, so pressing Enter by habit does not confirm it.
    static const UINT flags[] = {MB_OK | MB_ICONINFORMATION, MB_OK | MB_ICONWARNING, MB_YESNO | MB_ICONQUESTION,
                                 MB_YESNOCANCEL | MB_ICONQUESTION, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2};
    int answer = show_message_box(main_window, text, title, flags[kind]);
    // Only Yes and Cancel are told apart; anything else becomes COMMAND_ANSWER_NO. A box with just
    // an OK button therefore also answers No, so its result carries no meaning.
    return answer == IDYES ? COMMAND_ANSWER_YES : answer == IDCANCEL ? COMMAND_ANSWER_CANCEL : COMMAND_ANSWER_NO;
}

static int action_open_file(int files, const char *title, const char *filter, const char *folder, char *path, int size)
{
    return run_open_file_dialog(main_window, files, title, filter, folder, path, size);
}

static int action_save_file(const char *title, const char *filter, const char *extension, const char *proposed,
                            char *path, int size)
{
    return run_save_file_dialog(main_window, title, filter, extension, proposed, path, size);
}

static void action_open_folder(const char *folder)
{
    ShellExecuteA(main_window, "open", folder, nullptr, nullptr, SW_SHOWNORMAL);
}

// Counts as a restart only if program_restart succeeded and a restart is really pending
// afterwards. The second test is not reached when the first fails.
static int action_restart(void) { return program_restart() && restart_pending; }

static void window_invalidate(void)
{
    if (main_window) InvalidateRect(main_window, nullptr, TRUE);
}

static void restore_size(void)
{
    // A maximised window is left as it is.
    if (main_window && !IsZoomed(main_window)) main_window_restore_size();
}

// The status bar shown or hidden outside fullscreen, and the picture laid out again.
static void status_bar_apply(void)
{
    if (!main_window) return;
    // While a game plays with all bars hidden, or in fullscreen, the status bar keeps its present
    // state and only the setting has changed.
    if (status_bar && !app_settings.fullscreen && !bars_hidden_while_playing())
        ShowWindow(status_bar, app_settings.hide_statusbar ? SW_HIDE : SW_SHOW);
    RECT client;
    GetClientRect(main_window, &client);
    // Showing or hiding a child does not change the main window's size, so Windows sends no
    // WM_SIZE by itself. Sending one with the current client size makes the window lay out the
    // picture and bars as after a real resize.
    SendMessageA(main_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    InvalidateRect(main_window, nullptr, TRUE);
}

static int direct3d_11_or_12(void) { return app_settings.renderer == 2 || app_settings.renderer == 3; }

// The renderer of [video] renderer started again; without a game its surface stays hidden.
static void renderer_restart(void)
{
    renderer_switch(app_settings.renderer);
    if (!game_is_running()) renderer_show_surface(0);
}

// The bars and the picture are painted again whoever draws them now.
static int renderer_apply(void)
{
    // The restart comes first so that the clearing and the repaint reach the new renderer and not
    // the one being replaced. RDW_FRAME includes the window's frame and menu bar in the repaint.
    renderer_restart();
    video_clear_frame();
    if (main_window)
        RedrawWindow(main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    // Tells the caller whether the chosen renderer actually came up.
    return renderer_is_ready();
}

// The swap chain is made again with the new tearing wish; the device stays.
static void vrr_apply(void)
{
    // The order matters: the new swap chain must exist before the redraw, and without a game the
    // surface is hidden again before anything is drawn.
    renderer_reset_swap_chain();
    if (!game_is_running()) renderer_show_surface(0);
    video_redraw_now();
}

static void adapter_apply(void)
{
    // Exclusive fullscreen is left before the adapter changes, whichever renderer is in use.
    // Renderer 0 needs nothing further.
    video_leave_true_exclusive();
    if (app_settings.renderer == 0) return;
    renderer_take_adapter();
    if (!game_is_running()) renderer_show_surface(0);
    video_clear_frame();
    video_invalidate();
}

// The hooks are set before the main window binds its hook group.
static void clear_window_pauses(void) { window_ops.clear_auto_pauses(); }

static void install_action_hooks(void)
{
    CommandActionHost &h = command_action_host;
    h.message_box = action_box;
    h.open_file = action_open_file;
    h.save_file = action_save_file;
    h.open_folder = action_open_folder;
    h.restart = action_restart;
    h.log_environment = log_environment;
    // A wrapper is used here because window_ops may not be bound yet when the hooks are installed.
    // It looks up the member at the time of the call, whereas copying the pointer now could store
    // an unbound one.
    h.clear_window_pauses = clear_window_pauses;
    h.video_invalidate = video_invalidate;
    h.video_invalidate_erase = video_invalidate_erase;
    h.video_redraw_now = video_redraw_now;
    h.window_invalidate = window_invalidate;
    h.set_fullscreen = video_set_fullscreen;
    h.restore_size = restore_size;
    h.apply_topmost = main_window_apply_topmost;
    h.status_bar_apply = status_bar_apply;
    h.toolbar_relayout = browser_relayout;
    h.renderer_apply = renderer_apply;
    h.vrr_apply = vrr_apply;
    h.vrr_active = renderer_vrr_active;
    h.adapter_apply = adapter_apply;
    h.smooth_motion_set_rate = video_smooth_motion_set_rate;
    h.storyware_open = storyware_open;
}

// Called from a static initialiser before main, when objects in other source files may not have
// been initialised yet. It should therefore only store function addresses and not call into other
// modules or read their state.
void commands_install_hooks(void)
{
    install_action_hooks();
    command_host.language_for_command = tr_language_for_command;
    command_host.language_chosen = language_chosen;
    command_host.language_files = language_files;
    command_host.menu_item_state = main_menu_item_state;
    command_host.netplay_active = netplay_active;
    command_host.lib32x_active = lib32x_active;
    command_host.radio_effect = radio_effect;
    command_host.action = program_command;
    command_host.open_drive_disc = game_open_drive_disc;
    command_host.early_command = early_command;
    command_host.menu_refresh_state = menu_refresh_state;
    command_host.settings_save = settings_save;
    command_host.video_invalidate_adjustments = video_invalidate_adjustments;
    command_host.game_forced_rate = forced_rate;
    command_host.audio_list_devices = sound_devices;
    command_host.d3d_list_adapters = d3d_list_adapters;
    command_host.monitor_list_names = monitor_names_for_settings;
    command_host.monitor_fullscreen_index = monitor_index_for_settings;
    command_host.monitor_list_modes = monitor_modes_for_settings;
    // The settings file stores the user's look, not the one high contrast forces.
    settings_host.user_theme_mode = high_contrast_user_theme_mode;
    settings_host.user_ui_style = high_contrast_user_ui_style;
    settings_host.user_accent = high_contrast_user_accent;
}

// The hooks are set before main runs, so the first command already finds them.
static const int hooks_installed = (commands_install_hooks(), 1);
