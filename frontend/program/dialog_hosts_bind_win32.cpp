// What the program's dialogs read and call: for Game Information the parsed header, the
// slot's ROM and battery RAM, the file and the lists the game is in; the picture
// adjustments of the commands; the state slots of the running game; the shortcut text and
// About's hidden clicks; the User Guide's logo and its hidden clicks; the sound levels,
// filter and meters; netplay's calls and settings for the Netplay window; the Storyware
// window's folders, game name, files, main window and input focus.
#include "dialog_hosts_bind.h"

#include <windows.h>

#include <cstring>

#include "base/app_settings.h"
#include "core/core.h"
#include "browser/game_naming.h"
#include "commands/commands.h"
#include "core/host.h"
#include "sound/audio_effects.h"
#include "sound/audio_output.h"
#include "devices/hotkeys.h"
#include "devices/input_frame.h"
#include "base/file_layer.h"
#include "shell/game_session.h"
#include "main_window.h"
#include "lib32x/lib32x_host.h"
#include "commands/menus.h"
#include "netplay/netplay.h"
#include "base/notify.h"
#include "settings/settings_file.h"
#include "devices/sound_output.h"
#include "shell/state_slots.h"
#include "browser/browser_win32.h"
#include "toasts_win32.h"
#include "ui/audio_levels_win32.h"
#include "ui/game_info_win32.h"
#include "ui/help_windows_win32.h"
#include "ui/manage_states_win32.h"
#include "ui/netplay_dialog.h"
#include "ui/picture_adjust_win32.h"
#include "ui/storyware_win32.h"
#include "ui/user_guide_win32.h"
#include "video/video_screenshot.h"

namespace {

// Returns 1 and the size, or 0 with the size left untouched for an empty path, a path that does
// not convert or a file Windows cannot find. The two halves join into 64 bits: high 1 and low 0
// give 4294967296 bytes.
int file_size_of(const char *path, uint64_t *size)
{
    WCHAR wide[MAX_PATH * 2];
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The conversion includes the terminator and fails when the buffer is too small, so a path
    // that is too long ends here and is never looked up cut short.
    if (!path[0] || !MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH * 2) ||
        !GetFileAttributesExW(wide, GetFileExInfoStandard, &data))
        return 0;
    *size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    return 1;
}

// Fills the record with pointers to data owned elsewhere, not with copies. It returns 0 when no
// game runs and no name is known; a named game that is not running still gets its details.
int gather(GameInfoSource *s)
{
    const char *name = game_name(), *path = game_path();
    if (!game_running && !name[0]) return 0;
    // Static because the record keeps a pointer to it after the return. The next call overwrites
    // it, so the text is good until then.
    static char genre[128];
    genre[0] = 0;
    if (path[0]) genre_of_file(path, genre, sizeof genre);
    s->header = &rom_header_info;
    s->console_model = console_model;
    s->lib32x_active = lib32x_active();
    s->rom = {cart_rom_buffer(), cart_rom_size()};
    // The pointer is used just as a yes or no here; the address range comes from the call below.
    s->backup_present = backup_ram_data() != nullptr;
    backup_ram_range(&s->backup_start, &s->backup_end);
    s->name = name;
    s->genre = genre;
    s->location = path;
    // The path is tested first, so a game without a file is never looked up among the favorites.
    s->favorite = path[0] && favorites_contains(path);
    // The size has meaning only when this flag is 1, as a failed lookup writes nothing to it.
    s->file_size_known = file_size_of(path, &s->file_size);
    s->crc32 = rom_crc32();
    return 1;
}

int running(void) { return game_running != 0; }
int model(void) { return console_model; }
int stereo_register(void) { return io_gg_stereo(); }
// The text goes in as an argument, so a percent sign in it is shown and not read as a format.
void status_message(const char *english) { status_bar_message("%s", english); }
HBITMAP thumbnail(const char *path) { return (HBITMAP)state_thumbnail_load(path); }
// Here the text is itself the format, and it must hold one integer conversion for the slot.
void notify_slot(const char *english_format, int slot) { notify(english_format, slot); }
// The format must take a string and then an integer, in that order, to match the arguments passed
// on.
void notify_hosting(const char *english_format, const char *addresses, int port)
{
    notify(english_format, addresses, port);
}

// The hosts LAN discovery found, as the Netplay window lists them.
int find_hosts(NetplayDialogFound *out, int capacity)
{
    // Results land in a local array first, so the request is held to the smaller of the caller's
    // capacity and the array size. A capacity of 1 asks for one host; one above
    // NETPLAY_DIALOG_FOUND_MAX asks for that maximum.
    NetplayFoundHost found[NETPLAY_DIALOG_FOUND_MAX];
    int n = netplay_find_hosts(found, capacity < NETPLAY_DIALOG_FOUND_MAX ? capacity : NETPLAY_DIALOG_FOUND_MAX);
    for (int i = 0; i < n; i++) {
        // The copies below take the size of the destination field, so a shorter source field would
        // be read past its end. A change to one record alone stops the build here.
        static_assert(sizeof out->address == sizeof found->address && sizeof out->computer == sizeof found->computer &&
                          sizeof out->game == sizeof found->game,
                      "the two host records hold names of one size");
        std::memcpy(out[i].address, found[i].address, sizeof out[i].address);
        out[i].port = found[i].port;
        std::memcpy(out[i].computer, found[i].computer, sizeof out[i].computer);
        std::memcpy(out[i].game, found[i].game, sizeof out[i].game);
        out[i].code_required = found[i].code_required;
    }
    return n;
}

}  // namespace

// Each record is reset to its empty value before it is filled, so a second call leaves nothing
// from the first. A hook not assigned here keeps that empty value.
void dialog_hosts_bind(void)
{
    game_info_host = GameInfoHost{};
    game_info_host.gather = gather;
    picture_adjust_host = PictureAdjustHost{};
    picture_adjust_host.step = picture_adjust_step;
    picture_adjust_host.range = picture_adjust_range;
    picture_adjust_host.get = picture_adjust_get;
    picture_adjust_host.set = picture_adjust_set;
    picture_adjust_host.commit = picture_adjust_commit;
    manage_states_host = ManageStatesHost{};
    manage_states_host.game_running = running;
    manage_states_host.slot_path = state_slot_path;
    manage_states_host.thumb_path = state_thumb_path;
    manage_states_host.time_text = state_file_time_text;
    manage_states_host.slot_save = state_slot_save;
    manage_states_host.slot_load = state_slot_load;
    manage_states_host.slot_delete = state_slot_delete;
    manage_states_host.thumbnail_load = thumbnail;
    manage_states_host.game_name = game_name;
    manage_states_host.notify_slot = notify_slot;
    help_windows_host = HelpWindowsHost{};
    help_windows_host.hotkey_help_text = hotkey_help_text;
    help_windows_host.about_click = easter_egg_about_click;
    user_guide_host = UserGuideHost{};
    // The wrapper exists for the cast: the dialog wants an HBITMAP, which load_logo_bitmap does
    // not return as such.
    user_guide_host.load_logo = [](int height, int *width) { return (HBITMAP)load_logo_bitmap(height, width); };
    user_guide_host.logo_click = easter_egg_logo_click;
    user_guide_host.logo_wobble = easter_egg_logo_wobble;
    storyware_host = StorywareHost{};
    storyware_host.resolve = path_resolve;
    storyware_host.game_name = game_name;
    // Fixes the mode to binary reading, so the Storyware window cannot choose another and line
    // endings arrive unchanged.
    storyware_host.open = [](const char *path) { return file_open(path, "rb"); };
    storyware_window_host = StorywareWindowHost{};
    // The address is handed over, not the handle, so a main window created after this call is
    // still found.
    storyware_window_host.main_window = &main_window;
    storyware_window_host.set_input_focus = input_set_window_focus;
    AppSettings &s = app_settings;
    netplay_dialog_host = NetplayDialogHost{};
    netplay_dialog_host.local_addresses = netplay_local_addresses;
    netplay_dialog_host.find_hosts = find_hosts;
    netplay_dialog_host.host = netplay_host;
    netplay_dialog_host.join_start = netplay_join_start;
    netplay_dialog_host.join_poll = netplay_join_poll;
    netplay_dialog_host.join_cancel = netplay_join_cancel;
    netplay_dialog_host.set_upnp = netplay_set_upnp;
    // These point into the live settings record, so what the dialog writes takes effect there at
    // once and settings_save has it without copying back. The record must outlive the dialog.
    netplay_dialog_host.port = &s.port;
    netplay_dialog_host.delay = &s.delay;
    netplay_dialog_host.upnp = &s.upnp;
    netplay_dialog_host.address = s.address;
    netplay_dialog_host.settings_save = settings_save;
    netplay_dialog_host.notify = notify_hosting;
    audio_dialog_host = AudioDialogHost{};
    // The core options are reachable by pointer, with core_config_set beside them as the call that
    // hands over a whole changed record.
    audio_dialog_host.core = &core_config;
    audio_dialog_host.core_set = core_config_set;
    audio_dialog_host.volume = &s.volume;
    audio_dialog_host.pwm_level = &s.pwm_level;
    audio_dialog_host.buffered_frames = &s.buffered_frames;
    audio_dialog_host.dac_level = &s.dac_level;
    audio_dialog_host.game_running = running;
    audio_dialog_host.console_model = model;
    audio_dialog_host.lib32x_active = lib32x_active;
    audio_dialog_host.stereo_register = stereo_register;
    audio_dialog_host.set_volume = audio_set_volume;
    audio_dialog_host.psg_configure = sn76489_configure;
    audio_dialog_host.update_equalizer = core_audio_update_equalizer;
    audio_dialog_host.lib32x_option_update = lib32x_request_option_update;
    audio_dialog_host.take_peaks = audio_take_peaks;
    audio_dialog_host.output_reconfigure = audio_output_reconfigure;
    audio_dialog_host.settings_save = settings_save;
    audio_dialog_host.menu_refresh = menu_refresh_state;
    audio_dialog_host.status_message = status_message;
}
