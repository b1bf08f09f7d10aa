// Before WinMain runs, every module of the program fills the shell's hook group it
// provides; a group no module fills keeps its absent default (frontend/ops). A module
// that is added binds its group in its own file and is listed here.
#include "base/app_settings.h"
#include "archive/archive_unpack.h"
#include "debugger/cheats_bind.h"
#include "drive/drive.h"
#include "debugger/cpu_debugger_bind.h"
#include "debugger/debugger_window_win32.h"
#include "devices/devices_link.h"
#include "devices/hotkeys.h"
#include "controls_window_bind.h"
#include "dialog_hosts_bind.h"
#include "shell/game_session.h"
#include "shell/disc_change.h"
#include "lib32x/lib32x_host.h"
#include "machine_views_bind.h"
#include "ops/audio_output_ops.h"
#include "ops/battery_ops.h"
#include "ops/core_binding_ops.h"
#include "ops/debugger_ops.h"
#include "ops/history_ops.h"
#include "ops/movie_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "ops/rewind_ops.h"
#include "ops/runloop_ops.h"
#include "ops/settings_file_ops.h"
#include "ops/state_slot_ops.h"
#include "ops/video_ops.h"
#include "ops/window_ops.h"
#include "settings/settings_file.h"
#include "settings_window_bind.h"
#include "shell/state_slots.h"
#include "main_window.h"
#include "base/notify.h"
#include "commands/commands.h"
#include "commands/menus.h"
#include "debugger/cheat_search_win32.h"
#include "debugger/cheats_window_win32.h"
#include "ui/game_info_win32.h"
#include "base/paths.h"
#include "ui/data_folders_win32.h"
#include "ui/dialogs_win32.h"
#include "ui/theme_menus_win32.h"
#include "ui/theme_win32.h"
#include "ui/toolbar_win32.h"
#include "ui/translation_win32.h"
#include "browser/browser_win32.h"
#include "toasts_win32.h"
#include "video/recorder_command.h"
#include "video/recorder_mp4.h"
#include "sound/sound_shadow.h"
#include "video/video_d3d11.h"
#include "video/video_d3d12.h"
#include "video/video_d3d9.h"
#include "video/video_output.h"
#include "sound/vgm_log.h"

static int session_running(void) { return game_running != 0; }
static void tool_windows_enable(int enable)
{
    cheat_search_enable(enable);
    debugger_ops.enable_tool_windows(enable);
}
static void status_notify(const char *english) { notify("%s", tr(english)); }

// A slot item's shortcut: the keys of the command it stands for.
static const char *slot_shortcut(int first_id, int slot)
{
    static char keys[64];
    hotkey_text_for_command(first_id + slot, keys, sizeof keys);
    return keys;
}

static void game_information(HWND owner) { open_game_information(owner); }

static int pick_data_folder(HWND owner, const char *title, char *path, int size)
{
    return browser_pick_scan_folder(owner, title, path, size);
}

static struct Bind {
    Bind()
    {
        platform_ops_bind();       // platform_ops_win32.cpp
        notice_ops_bind();         // notify.cpp
        core_binding_bind();       // game_session_core.cpp: core_binding_ops, core_frame_ops, the machine resets
        audio_output_ops_bind();   // sound_output.cpp
        video_ops_bind();          // video_ops_win32.cpp
        window_ops_bind();         // main_window_win32.cpp
        command_ops_bind();        // commands/commands.cpp
        runloop_ops_bind();        // runloop_win32.cpp
        state_slot_ops_bind();     // state_slots_win32.cpp
        battery_ops_bind();        // battery_save.cpp
        rewind_ops_bind();         // rewind.cpp
        settings_file_ops_bind();  // settings_file.cpp
        devices_fill_input_ops();  // devices/devices_link.h
        history_ops_bind();        // browser/history_bind.cpp
        archive_ops_bind();        // archive/archive_bind.cpp
        drive_bind();              // drive_bind.cpp: the file layer's drive paths, archive_ops
        browser_bind();            // browser/browser_win32.cpp: showing the list, its build's hooks
        translation_bind();        // ui/translation_win32.cpp: catalogue files, dialog hook
        machine_views_bind();      // what the save modules read of the machine
        lib32x_system_bind();      // lib32x_host_win32.cpp: the 32X core library host
        disc_change_bind();        // disc_change_win32.cpp: disc and drive commands
        disc_change_host.menus_refresh = menu_refresh_state;
        cheats_bind();            // debugger/cheats_bind.cpp: cheat_ops, reset and state orders
        cpu_debugger_bind();      // debugger/cpu_debugger_bind.cpp: debugger_ops.holding
        debugger_windows_bind();  // debugger/debugger_window_win32.cpp: the rest of debugger_ops
        netplay_ops_bind();       // netplay_bind.cpp
        movie_ops_bind();         // movie_bind.cpp
        toasts_bind();            // toasts/toasts_win32.cpp: the easter eggs' clock and sounds
        vgm_log_ops_bind();       // sound/vgm_log.cpp
        sound_shadow_ops_bind();  // sound/sound_shadow.cpp: the replay after an FM core change
        recorder_ops_bind();      // recorder_command.cpp
        mp4_sink_bind();          // video/recorder_mp4_win32.cpp: Media Foundation
        d3d9_bind();              // video/video_d3d9_win32.cpp: renderer 1
        d3d11_bind();             // video/video_d3d11_win32.cpp: renderer 2
        d3d12_bind();             // video/video_d3d12_win32.cpp: renderer 3
        settings_window_bind();   // settings_window_bind_win32.cpp: the Settings window's host
        dialog_hosts_bind();      // dialog_hosts_bind_win32.cpp: the program's own dialogs
        controls_window_bind();   // controls_window_bind_win32.cpp: the Controls window's hooks
        // The look lives in the settings record (ui/theme_win32.h).
        AppSettings &s = app_settings;
        theme_settings = {&s.theme_mode, &s.ui_style, &s.large_ui, &s.accent, &s.color_icons, &s.fullscreen};
        theme_host = ThemeHost{};
        theme_host.main_window = &main_window;
        theme_host.ui_dpi = &ui_dpi;
        theme_host.browser_row_lines = &s.browser_row_lines;
        toast_host = ToastHost{};
        toast_host.main_window = &main_window;
        toast_host.dpi = &ui_dpi;
        toast_host.large_ui = &s.large_ui;
        toast_host.list_shown = browser_is_shown;
        browser_host = BrowserHost{};
        browser_host.main_window = &main_window;
        browser_host.dpi = &ui_dpi;
        browser_host.ui_font = ui_font;
        browser_host.menu_refresh_state = menu_refresh_state;
        browser_host.layout_client = main_window_layout_browser;
        browser_host.bars_hidden_while_playing = bars_hidden_while_playing;
        browser_host.video_invalidate = video_invalidate;
        browser_host.game_open = game_open;
        browser_host.open_game_information = game_information;
        browser_host.open_cheats = cheats_open_dialog;
        browser_host.load_without_start = game_load_without_start;
        browser_host.state_slot_load = state_slot_load;
        toolbar_settings = {&s.toolbar_size, &s.toolbar_labels, ui_font};
        theme_menu_ui_font = ui_font;
        data_folders_host = DataFoldersHost{};
        data_folders_host.overrides = s.directories;
        data_folders_host.save = settings_save;
        data_folders_host.default_path = folder_default_path;
        data_folders_host.pick_folder = pick_data_folder;
        dialog_host = DialogHost{};
        dialog_host.game_running = session_running;
        dialog_host.modal_pump_enable = modal_pump_enable;
        dialog_host.tool_windows_enable = tool_windows_enable;
        dialog_host.log_window_geometry = log_window_geometry;
        dialog_host.notify = status_notify;
        state_slot_shortcut_text = slot_shortcut;
        game_recent_files = app_settings.recent_files;
        game_recent_count = SETTINGS_RECENT_FILES;
    }
} binding;
