// The commands' own work after the dispatcher's checks: each action changes the
// settings or the session, says what it did, and ends with the menu marks and the
// settings file as its command asks.
#include "command_actions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "shell/battery_save.h"
#include "base/whole_files.h"
#include "commands.h"
#include "core/core.h"
#include "sound/audio_output.h"
#include "devices/input_frame.h"
#include "devices/pad_hotkeys.h"
#include "base/command_ids.h"
#include "shell/game_session.h"
#include "lib32x/lib32x_host.h"
#include "base/log.h"
#include "menus.h"
#include "shell/movie.h"
#include "base/notify.h"
#include "ops/audio_output_ops.h"
#include "ops/netplay_ops.h"
#include "ops/platform_ops.h"
#include "ops/video_ops.h"
#include "base/paths.h"
#include "shell/rewind.h"
#include "shell/runloop.h"
#include "settings/settings_file.h"
#include "shell/sound_reinit.h"
#include "shell/state_slots.h"
#include "ui/game_info.h"
#include "ui/storyware.h"
#include "video/video_double_field.h"
#include "video/video_fullscreen.h"

// Hooks into the window side. They may be null, so the code here tests each one before calling it,
// mostly through call().
CommandActionHost command_action_host;
// The last Console Model chosen: 0 default, 1 or 2. The chip and filter settings are changed
// separately by console_model_command.
int sound_model_choice = 0;

namespace {

// A reference and not a copy, so hooks filled in later are seen here.
const CommandActionHost &H = command_action_host;

// Drops the hook's result; where the answer matters, as with restart in factory_reset, the hook is
// tested and called directly.
template <class F, class... A> void call(F *hook, A... args)
{
    if (hook) hook(args...);
}

void refresh(void) { call(command_host.menu_refresh_state); }
void save(void) { call(command_host.settings_save); }
void refresh_and_save(void)
{
    refresh();
    save();
}

int box(const char *text, const char *title, int kind)
{
    // With no message box to ask, the answer is the one that changes nothing: Cancel where it is
    // offered, otherwise No. A factory reset therefore cannot go ahead unasked.
    if (H.message_box) return H.message_box(text, title, kind);
    return kind == COMMAND_BOX_YES_NO_CANCEL ? COMMAND_ANSWER_CANCEL : COMMAND_ANSWER_NO;
}

int open_file(int files, const char *title, const char *filter, const char *folder, char *path, int size)
{
    // The path is emptied first, so a dialog that reports success without filling it in still
    // counts as cancelled.
    path[0] = 0;
    return H.open_file && H.open_file(files, title, filter, folder, path, size) && path[0];
}

// Any nonzero value becomes 0 and 0 becomes 1, so a stray 3 in the settings is back in range after
// one flip.
void flip(int32_t &setting) { setting = !setting; }
void flip(uint8_t &setting) { setting = (uint8_t)!setting; }

// One of the core's options changed: the record handed over whole, the rest as it stands.
void core_option_set(uint8_t CoreConfig::*option, uint8_t value)
{
    CoreConfig c = core_config;
    c.*option = value;
    core_config_set(&c);
}
// Reads the live record, so the flip starts from what the core uses now.
void core_option_flip(uint8_t CoreConfig::*option) { core_option_set(option, (uint8_t) !(core_config.*option)); }

int running(void) { return game_is_running(); }
// False for a 32X game, which runs in lib32x and takes its option changes through
// lib32x_request_option_update.
int main_core_game(void) { return running() && !lib32x_active(); }

// The picture's size and place are found again before the next frame is shown.
void geometry_changed(void) { core_picture_changed(); }

const char *on_off(int on, const char *on_text, const char *off_text) { return on ? on_text : off_text; }

// ---- File menu -------------------------------------------------------------------------

void run_megacd_bios(int region)
{
    // Both tables are indexed by the distance from CMD_MEGACD_BIOS_USA, so their order has to
    // follow the command ids.
    static const char *const files[3] = {"bios_CD_U.bin", "bios_CD_E.bin", "bios_CD_J.bin"};
    static const char *const names[3] = {"USA", "Europe", "Japan"};
    char relative[64], path[GAME_PATH_MAX];
    std::snprintf(relative, sizeof relative, "BIOS\\%s", files[region]);
    // Copied at once, so that the later path_resolve for the folder message cannot disturb it.
    std::snprintf(path, sizeof path, "%s", path_resolve(relative));
    if (!platform_file_exists(path)) {
        char folder[512], text[1024];
        std::snprintf(folder, sizeof folder, "%s", path_resolve("BIOS"));
        format_to_buffer(text, sizeof text, "The Mega CD BIOS for %s is missing.\n\nPut %s in the BIOS folder:\n%s",
                         names[region], files[region], folder);
        box(text, "Vantrel", COMMAND_BOX_WARNING);
        return;
    }
    // A BIOS run is no game of the recent files or the history.
    open_without_history = 1;
    game_open(path);
    // Cleared straight after the open, or the next ordinary game would be left out of the history
    // as well.
    open_without_history = 0;
}

// ---- Emulation menu ----------------------------------------------------------------------

void pause_command(void)
{
    if (!running()) return;
    call(H.clear_window_pauses);
    // The user's own pause or resume takes over from the automatic ones: the window pauses and the
    // pad-disconnect pause are forgotten before the flag flips.
    pad_disconnect_paused = 0;
    game_paused = !game_paused;
    if (game_paused) audio_output_ops.flush();
    // The deadline belongs to the time before the change and is cleared instead of being carried
    // across the pause.
    pacing_deadline = 0;
    refresh();
    status_bar_show_fps(0);
    notify(game_paused ? "Paused" : "Resumed");
}

void load_backup_state(int index)
{
    // Refused whenever the netplay state is nonzero, a session that is not yet active included if
    // it has such a state; game_speed_command asks active() instead.
    if (!running() || netplay_ops.state() != 0) return;
    char ext[16], path[1024];
    // Backups are numbered from 1 in the file name: index 0, the newest, is .bk1 and index 2 is
    // .bk3.
    std::snprintf(ext, sizeof ext, ".bk%d", index + 1);
    save_path("States", ext, 1, path, sizeof path);
    state_load_file(path, STATE_SLOT_FILE);
    refresh();
}

void fast_forward_command(void)
{
    input_toggle_fast_forward();
    pacing_deadline = 0;
    refresh();
    // While paused no frame announces the change, so the command does.
    if (game_paused) {
        // The polled state is kept as well as announced, so the run loop's notice field agrees
        // with what the user was last told.
        runloop_pacing.fast_forward_notice = hotkey_poll_fast_forward();
        notify(runloop_pacing.fast_forward_notice ? "Fast forward" : "Normal speed");
    }
}

void rewind_command(void)
{
    input_toggle_rewind();
    runloop_rewind_timer_reset();
    // The latch is read after the toggle, so the notice names the new state.
    notify(input_rewind_latched() ? "Rewinding" : "Rewind off");
    refresh();
}

void game_speed_command(int id)
{
    if (netplay_ops.active()) return;
    // Steps along the fixed list in game_speed_step, so a faster command at 100 gives 125 and the
    // notice "Speed 125%".
    game_speed = game_speed_step(game_speed, id);
    // Sound queued at the old speed is dropped, and the pacing deadline with it, so the new speed
    // starts without leftovers.
    audio_output_ops.flush();
    pacing_deadline = 0;
    if (game_speed == 100) {
        notify("Normal speed");
    } else {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%d%%", game_speed);
        notify("Speed %s", percent);
    }
    refresh();
}

// ---- Video menu ----------------------------------------------------------------------------

// Fullscreen flips; Leave Fullscreen (Esc) only ever leaves it.
void fullscreen_command(int leave_only)
{
    if (!running() || (leave_only && !app_settings.fullscreen)) return;
    // The setting is not written here; the hook gets the wanted state, and without a hook nothing
    // switches.
    call(H.set_fullscreen, !app_settings.fullscreen);
    refresh_and_save();
}

void deinterlacing_command(void)
{
    AppSettings &s = app_settings;
    CoreConfig c = core_config;
    if (!s.deinterlacing) {
        // Deinterlacing needs the double-height mode, so the user's own choice is put aside and 1
        // is forced. With single field chosen (0), switching on gives 1 and switching off brings
        // back 0.
        s.deinterlacing_saved_mode = c.interlaced_double_height;
        c.interlaced_double_height = 1;
    } else {
        c.interlaced_double_height = (uint8_t)(s.deinterlacing_saved_mode != 0);
    }
    core_config_set(&c);
    // Flipped only after the branches above have used the old value to tell switching on from
    // switching off.
    flip(s.deinterlacing);
    // Fields gathered under the other mode must not be combined with the new ones.
    video_reset_field_history();
    if (main_core_game()) {
        geometry_changed();
        video_ops.clear_frame();
    }
    refresh_and_save();
}

void interlaced_mode_command(int double_field)
{
    if (app_settings.deinterlacing) {
        // While deinterlacing holds the core in double height, the choice is only remembered;
        // deinterlacing_command applies it when it is switched off.
        app_settings.deinterlacing_saved_mode = double_field;
    } else {
        core_option_set(&CoreConfig::interlaced_double_height, (uint8_t)double_field);
    }
    if (main_core_game()) {
        geometry_changed();
        video_ops.clear_frame();
    }
    refresh_and_save();
}

void borders_command(int choice)
{
    core_option_set(&CoreConfig::overscan, (uint8_t)choice);
    // The border width and the picture's geometry belong to the main core, so a running 32X game
    // only has the choice stored.
    if (!lib32x_active()) {
        sms_border_apply();
        if (running()) {
            geometry_changed();
            video_ops.clear_frame();
        }
    }
    refresh_and_save();
}

// Indexed by the renderer setting, which is the distance from CMD_RENDERER_GDI; the order must
// follow the command ids.
const char *const renderer_names[4] = {"GDI", "Direct3D 9", "Direct3D 11", "Direct3D 12"};

// A renderer that cannot draw here leaves the choice on the classic renderer that does,
// so the menu marks what the user sees.
void renderer_command(int kind)
{
    // The hook takes no argument, so the choice has to be in the settings before it runs.
    app_settings.renderer = kind;
    // Without a hook only GDI, kind 0, counts as ready; the other kinds fall back to it with the
    // notice below.
    int ready = H.renderer_apply ? H.renderer_apply() : kind == 0;
    if (!ready) {
        notify("%s is not available here: the classic renderer draws%s", renderer_names[kind],
               kind == 3 ? " (Direct3D 12 needs Windows 10)" : "");
        app_settings.renderer = 0;
    }
    refresh_and_save();
}

void vrr_command(void)
{
    flip(app_settings.vrr);
    // Only the Direct3D 11 and 12 renderers are told at once; under the others the setting is just
    // stored.
    if (app_settings.renderer == 2 || app_settings.renderer == 3) {
        call(H.vrr_apply);
        // The hook is asked after applying, since support shows only then. The setting stays on
        // even when the notice says it has no effect here.
        if (app_settings.vrr && !(H.vrr_active && H.vrr_active()))
            notify("Variable refresh is not available here (it needs Windows 10 and a driver that supports it)");
    }
    refresh_and_save();
}

// ---- Audio menu ------------------------------------------------------------------------------

void mute_command(int32_t &setting, const char *muted, const char *unmuted)
{
    // Nonzero means muted in these settings, the reverse of the enabled flag that CMD_MUTE_ALL
    // flips.
    flip(setting);
    notify(setting ? muted : unmuted);
    refresh_and_save();
}

// After a change of the filters or the equaliser.
void sound_filter_changed(void)
{
    // A 32X game picks the change up through its own option update; with no game running, the
    // settings alone change.
    if (lib32x_active()) lib32x_request_option_update();
    else if (running()) core_audio_update_equalizer();
    refresh_and_save();
}

void console_model_command(int model)
{
    sound_model_choice = model;
    // Goes through the dispatcher to fm_chip_command, so the chip change brings its own sound
    // restart. Models 0 and 1 both take the YM2612 choice; only model 2 takes the YM3438.
    command_run(model == 2 ? CMD_FM_YM3438_NUKED : CMD_FM_YM2612_NUKED);
    // Copied after command_run, which changes the core's record itself; an earlier copy would put
    // the old chip back.
    CoreConfig c = core_config;
    // This field also holds the equaliser choice (2), so models 0 and 2 switch off the equaliser
    // as well as the low-pass filter.
    c.low_pass_filter = model == 1 ? 1 : 0;
    if (model == 1) c.lowpass_factor = 0x9999;  // 60 %
    core_config_set(&c);
    if (running()) core_audio_update_equalizer();
    if (lib32x_active()) lib32x_request_option_update();
    refresh_and_save();
    static const char *const notices[3] = {"Console Model: Default", "Console Model: Model 1",
                                           "Console Model: Model 2"};
    notify(notices[model]);
}

// The running game's sound path on the newly chosen chip cores.
void sound_cores_changed(void)
{
    // A full sound restart is needed because the chip cores are chosen when the sound is set up;
    // with no game running, the next start picks them up.
    if (running()) sound_reinit_for_game();
    refresh_and_save();
}

void fm_chip_command(int id)
{
    CoreConfig c = core_config;
    // Both Nuked commands set ym3438, and nuked_ym2612 tells which of the two chips is meant. A
    // MAME choice clears ym3438 and leaves nuked_ym2612 as it was.
    c.ym3438 = (uint8_t)(id == CMD_FM_YM2612_NUKED || id == CMD_FM_YM3438_NUKED);
    if (id == CMD_FM_YM2612_NUKED || id == CMD_FM_YM3438_NUKED) app_settings.nuked_ym2612 = id == CMD_FM_YM2612_NUKED;
    // The core number is the distance from CMD_FM_YM2612_MAME: that id gives 0 and the next gives
    // 1. Lower ids keep the core chosen last.
    if (id >= CMD_FM_YM2612_MAME) c.ym2612_core = (uint8_t)(id - CMD_FM_YM2612_MAME);
    core_config_set(&c);
    // Takes no argument, so it comes after the new record has been handed over.
    fm_chip_type_apply();
    if (lib32x_active()) lib32x_request_option_update();
    else if (running()) sound_reinit_for_game();
    refresh_and_save();
}

void sample_rate_command(int id)
{
    // A game that forces its rate refuses the other rates before anything is stored, so the saved
    // setting and the menu mark stay as they were.
    if (game_forced_sample_rate && id != CMD_SAMPLE_RATE_44100) {
        notify("A 32X+ game runs at 44100 Hz");
        return;
    }
    static const int rates[3] = {22050, 44100, 48000};
    // Relies on the three ids being consecutive and in the order of the table.
    app_settings.sample_rate = rates[id - CMD_SAMPLE_RATE_22050];
    if (lib32x_active()) lib32x_request_option_update();
    else audio_output_ops.reconfigure();
    refresh_and_save();
}

// ---- Tools menu ---------------------------------------------------------------------------------

void put_be16(uint8_t *at, uint32_t value)
{
    // Only the low 16 bits are stored, high byte first: 0x12345 gives 23 45. put_be32 relies on
    // this for its lower half.
    at[0] = (uint8_t)(value >> 8);
    at[1] = (uint8_t)value;
}

void put_be32(uint8_t *at, uint32_t value)
{
    // The last address of a 512 KiB game, 0x7FFFF, is stored as 00 07 FF FF.
    put_be16(at, value >> 16);
    put_be16(at + 2, value);
}

void fix_checksum(void)
{
    if (!running()) return;
    const uint32_t size = cart_rom_size();
    // The summed range begins at byte 512, after the header, so a game of 512 bytes or fewer has
    // nothing to sum.
    if (console_model != MODEL_MEGA_DRIVE || lib32x_active() || size <= 512) {
        box("Fix Checksum is for Mega Drive / Genesis games (not Master System, Game Gear, SG-1000, Mega CD, 32X or "
            "Pico).",
            "Vantrel", COMMAND_BOX_INFORMATION);
        return;
    }
    const RomHeaderInfo *header = &rom_header_info;
    uint32_t length = rom_checksum_length(header, size, nullptr);
    const uint32_t end = rom_header_end_address(header);
    char text[1200];
    int fix_end = 0;
    // Widened to 64 bits because a header end of $FFFFFFFF plus one would wrap to 0. A 512 KiB
    // game whose header says $7FFFF matches, and no question is asked.
    if ((uint64_t)end + 1 != size) {
        format_to_buffer(
            text, sizeof text,
            "The ROM End in the header is $%lX, but the game ends at $%lX.\n\nYes: set the ROM End to $%lX "
            "too, and make the checksum of the whole game.\nNo: leave the ROM End, and make the checksum "
            "of the header's range only.",
            (unsigned long)end, (unsigned long)(size - 1), (unsigned long)(size - 1));
        int answer = box(text, "Vantrel", COMMAND_BOX_YES_NO_CANCEL);
        // Also the way out when there is no message box hook, as box() then answers Cancel.
        if (answer == COMMAND_ANSWER_CANCEL) return;
        if (answer == COMMAND_ANSWER_YES) {
            // The sum must cover the range that the corrected header will name, so the length
            // changes together with the ROM End.
            length = size;
            fix_end = 1;
        }
    }
    const uint8_t *rom = cart_rom_buffer();
    // Both header fields changed below lie under 512, outside the summed range, so writing them
    // does not alter this sum.
    const uint16_t sum = rom_compute_checksum(RomImage{rom, size}, 512, length);
    // A right checksum ends the work only when the ROM End stays too; otherwise the file still has
    // to be written for the new end.
    if (sum == header->header_checksum && !fix_end) {
        format_to_buffer(text, sizeof text, "The checksum of the header (%04X) is right already.", sum);
        box(text, "Vantrel", COMMAND_BOX_INFORMATION);
        return;
    }
    char proposed[GAME_STEM_MAX + 16], path[1024];
    std::snprintf(proposed, sizeof proposed, "%s (fixed).bin", game_name());
    path[0] = 0;
    // A missing hook, a cancelled dialog and an empty path all end the command quietly, before any
    // memory is taken.
    if (!H.save_file ||
        !H.save_file("Save the Game with the Checksum Fixed", "Mega Drive ROM\0*.bin\0", "bin", proposed, path,
                     (int)sizeof path) ||
        !path[0])
        return;
    // The changes go into a copy, so the loaded game keeps running with its own header.
    uint8_t *copy = (uint8_t *)std::malloc(size);
    if (!copy) {
        box("Not enough memory.", "Vantrel", COMMAND_BOX_WARNING);
        return;
    }
    // The slot keeps each word in host order; the file has the cartridge's byte order.
    for (uint32_t i = 0; i < size; i++) copy[i] = (i ^ 1) < size ? rom[i ^ 1] : rom[i];
    // These offsets are cartridge addresses, so both fields are written after the bytes have been
    // put into the file's order.
    if (fix_end) put_be32(copy + 0x1A4, size - 1);
    put_be16(copy + 0x18E, sum);
    int written = file_write_atomic(path, copy, size);
    std::free(copy);
    if (!written) {
        format_to_buffer(text, sizeof text, "The file could not be written:\n\n%s", path);
        box(text, "Vantrel", COMMAND_BOX_WARNING);
        return;
    }
    // The old value can still be read from the header, since only the copy was changed.
    format_to_buffer(text, sizeof text, "The checksum of the header is now %04X (it was %04X).%s\n\nSaved:\n%s", sum,
                     header->header_checksum, fix_end ? "\nThe ROM End is the end of the game now." : "", path);
    box(text, "Vantrel", COMMAND_BOX_INFORMATION);
}

void record_input(void)
{
    if (!running()) {
        notify("Open a game first");
        return;
    }
    char path[512];
    recording_file_name("Input", "vnm", path);
    // The file name is made up for the user without a dialog, so only a failure to start needs a
    // message box.
    if (movie_record_start(path)) notify("Recording the input");
    else box("The recording could not be started.", "Vantrel", COMMAND_BOX_WARNING);
}

void play_input(void)
{
    if (!running()) {
        notify("Open a game first");
        return;
    }
    char folder[512], path[1024];
    std::snprintf(folder, sizeof folder, "%s", path_resolve("Recordings\\Input"));
    // Input recordings have their own subfolder; until it exists the dialog starts one level up.
    if (!platform_is_folder(folder)) std::snprintf(folder, sizeof folder, "%s", path_resolve("Recordings"));
    if (!open_file(COMMAND_FILES_OTHER, "Play Input Recording", "Input Recordings\0*.vnm\0", folder, path,
                   (int)sizeof path))
        return;
    char reason[120];
    // The player writes its reason for refusing a file into the buffer, and that text is what the
    // user sees.
    if (!movie_play_start(path, reason, (int)sizeof reason)) box(reason, "Vantrel", COMMAND_BOX_WARNING);
}

// ---- Options menu --------------------------------------------------------------------------------

void region_changed(void)
{
    // For other games the region is applied directly, after the caller has stored the new value in
    // the core's record.
    if (lib32x_active()) lib32x_request_option_update();
    else game_apply_region();
    refresh_and_save();
}

// ---- Commands without a menu item -------------------------------------------------------------

// A Sega Pico game's book: the next or previous page, shown in the Storyware window.
void pico_page_command(int id)
{
    if (!running() || console_model != MODEL_PICO) {
        notify("Page turning is for Sega Pico games");
        return;
    }
    const char *notice = "";
    // Gives the new page and the notice's format text; a negative page means there is nothing to
    // turn to or announce.
    int page = storyware_page_command(id, pico_page, &notice);
    if (page < 0) return;
    // The core gets the page before the window is opened on it, so the game and the picture agree.
    core_set_pico_page((uint8_t)page);
    notify(notice, page);
    call(H.storyware_open, page);
}

void turbo_command(void)
{
    if (!input_toggle_turbo()) notify("Turbo off");
    else if (input_settings.players[0].turbo_mask) notify("Turbo on");
    else notify("Turbo on (no button has Turbo set)");
}

void run_ahead_hotkey(void)
{
    static const char *const names[3] = {"Off", "1 Frame", "2 Frames"};
    int n = app_settings.run_ahead;
    // Steps 0, 1, 2 and back to 0: from 2 it is 3 % 3 = 0. A value outside that range counts as
    // Off and becomes 1, which keeps the name lookup below in bounds.
    app_settings.run_ahead = (n >= 0 && n < 3 ? n + 1 : 1) % 3;
    notify("Run-Ahead: %s", names[app_settings.run_ahead]);
    log_printf("Run-Ahead (hotkey): %s", names[app_settings.run_ahead]);
    save();
}

// ---- The Settings window's commands ---------------------------------------------------------------

void restart_question(const char *caption)
{
    // Callers save their setting before asking, so answering No keeps the change for the next
    // start.
    if (box("Vantrel needs to restart for this to take effect.\n\nRestart now?", caption, COMMAND_BOX_QUESTION) ==
        COMMAND_ANSWER_YES)
        call(H.restart);
}

void factory_reset(void)
{
    if (box("Put EVERYTHING back as a new copy of the program starts?\n\nThis deletes the settings file and restarts "
            "the program. All settings, the controls, the hotkeys, the picture adjustments, the audio levels, the "
            "folders and game folders, the favorites and the lists of recent and played games are forgotten.\n\nYour "
            "games, saves, save states, covers, cheat files and saved controller profiles are not touched.\n\n"
            "Continue?",
            "Factory Reset", COMMAND_BOX_WARNING_YES_NO) != COMMAND_ANSWER_YES)
        return;
    // A save still being written could bring the file back after it is deleted, so it has to
    // finish first.
    settings_wait_writer();
    factory_reset_pending = 1;  // nothing writes the file again before the restart
    if (!settings_factory_reset_files()) {
        // Nothing was reset, so ordinary saving has to work again.
        factory_reset_pending = 0;
        notify("The settings file could not be deleted (is it read-only?)");
        return;
    }
    // On success the pending flag stays set until the program ends, which keeps the old settings
    // from being saved on the way out.
    if (H.restart && H.restart()) return;
    // The file is already gone but the program goes on, so the settings still in memory are
    // written back.
    factory_reset_pending = 0;
    settings_save();
    notify("The program could not be restarted");
}

void rewind_off(void)
{
    app_settings.rewind_enabled = 0;
    rewind_enable(0);
    // A latched rewind would otherwise stay on with no history to play; the toggle is used only
    // when the latch is set, as it would set it if not.
    if (input_rewind_latched()) input_toggle_rewind();
}

void rewind_switch(void)
{
    flip(app_settings.rewind_enabled);
    if (app_settings.rewind_enabled) {
        // The size is set before the history is enabled, and rewind_is_ready then tells whether
        // the memory was really had.
        rewind_set_size(rewind_size_for_index(app_settings.rewind_size));
        rewind_enable(1);
        if (!rewind_is_ready()) {
            // Clears the setting again as well, so the menu does not mark a rewind that cannot
            // run.
            rewind_off();
            status_bar_message("Not enough memory for the rewind history");
        }
    } else {
        rewind_off();
    }
    refresh_and_save();
}

void rewind_size_command(int index)
{
    app_settings.rewind_size = index;
    // The new size is stored either way, but a failure matters only while rewind is on, and then
    // rewind is switched off.
    if (!rewind_set_size(rewind_size_for_index(index)) && app_settings.rewind_enabled) {
        rewind_off();
        status_bar_message("Not enough memory for that rewind history: rewind is off");
    }
    refresh_and_save();
}

void log_switch(void)
{
    flip(app_settings.log);
    if (app_settings.log) {
        // Written after the flip, so logging is already on for this line and for the environment
        // report that follows.
        log_printf("Logging switched on");
        call(H.log_environment);
    }
    refresh_and_save();
}

// The column-scroll renderer in use follows the setting at once.
void enhanced_vscroll_switch(void)
{
    core_option_flip(&CoreConfig::enhanced_vscroll);
    // Takes no argument and follows the core's record, so the flip has to come first.
    vdp_follow_enhanced_vscroll();
    refresh_and_save();
}

void bezel_command(int choose)
{
    if (choose) {
        char path[1024];
        // A cancelled dialog returns here and leaves the present bezel alone; only the remove
        // command empties the path.
        if (!open_file(COMMAND_FILES_PICTURES, "Choose a Bezel Image", "Images\0*.png;*.jpg;*.bmp\0All Files\0*.*\0",
                       path_resolve("Images\\Bezels"), path, (int)sizeof path))
            return;
        std::snprintf(app_settings.bezel, sizeof app_settings.bezel, "%s", path);
    } else {
        app_settings.bezel[0] = 0;
    }
    call(command_host.video_invalidate_adjustments);
    save();
}

void sound_device_command(int index)
{
    char names[16][SETTINGS_LIST_ITEM];
    // Menu entries count from 1, so entry 3 is names[2]. The list is fetched anew, and an index
    // beyond it, or a count beyond the array, gives an empty name.
    int n = index > 0 && command_host.audio_list_devices ? command_host.audio_list_devices(names, 16) : 0;
    const char *name = index > 0 && index <= n && n <= 16 ? names[index - 1] : "";
    std::snprintf(app_settings.device, sizeof app_settings.device, "%s", name);
    // The audio output has its own copy of the name, which must be updated before the device is
    // opened again.
    std::snprintf(audio_output_settings.device, sizeof audio_output_settings.device, "%s", app_settings.device);
    if (app_settings.enabled) {
        // An open device keeps playing through the old choice, so it is closed and opened anew.
        // The game's forced rate goes before the chosen one, and the volume is set again on the
        // new device.
        audio_close();
        if (audio_open(game_forced_sample_rate ? game_forced_sample_rate : app_settings.sample_rate))
            audio_set_volume(app_settings.volume);
        else status_bar_message("That sound device is not available; sound is off");
    }
    save();
}

void fullscreen_resolution_command(int index)
{
    if (index == 0) {
        app_settings.fullscreen_width = 0;
    } else {
        int modes[59][2];
        int n = command_host.monitor_list_modes ? command_host.monitor_list_modes(modes, 59) : 0;
        // Entry 1 is modes[0]. If the list has become shorter than the chosen entry, the width
        // goes to 0, just as for entry 0; the height is then left as it was.
        if (index <= n && n <= 59) {
            app_settings.fullscreen_width = modes[index - 1][0];
            app_settings.fullscreen_height = modes[index - 1][1];
        } else {
            app_settings.fullscreen_width = 0;
        }
    }
    save();
}

void adapter_command(int index)
{
    char names[8][SETTINGS_LIST_ITEM];
    int n = index > 0 && command_host.d3d_list_adapters ? command_host.d3d_list_adapters(names, 8) : 0;
    // Counts like sound_device_command: entry 0 or one past the list gives an empty name, which
    // the log shows as Auto.
    const char *name = index > 0 && index <= n && n <= 8 ? names[index - 1] : "";
    std::snprintf(app_settings.adapter, sizeof app_settings.adapter, "%s", name);
    // The hook takes no argument, so the name is stored first.
    call(H.adapter_apply);
    log_printf("Video: adapter '%s'", app_settings.adapter[0] ? app_settings.adapter : "Auto");
    save();
}

// Commands that flip one setting and need nothing more than the refresh and save.
struct PlainFlip {
    int id;
    // Each row fills one of these two pointers and leaves the other null, depending on whether the
    // setting is the program's or the core's.
    int32_t *app;
    uint8_t CoreConfig::*core;
};
// Only for settings that are read where they are used. A command that must also tell a device,
// window or game needs its own branch in command_action, and must not be listed here, because this
// table is searched first.
const PlainFlip plain_flips[] = {
    {CMD_AUTO_RESUME, &app_settings.autosave, nullptr},
    {CMD_PAUSE_WHEN_INACTIVE, &app_settings.pause_on_focus_loss, nullptr},
    {CMD_KEEP_ASPECT, &app_settings.keep_aspect, nullptr},
    {CMD_FULLSCREEN_ON_LOAD, &app_settings.fullscreen_on_load, nullptr},
    {CMD_VSYNC, &app_settings.vsync, nullptr},
    {CMD_MONO, nullptr, &CoreConfig::mono},
    {CMD_OVERDRIVE, &app_settings.overdrive, nullptr},
    {CMD_NORMALIZE, &app_settings.normalize, nullptr},
    {CMD_TOOLBAR_IN_FULLSCREEN, &app_settings.fullscreen_toolbar, nullptr},
    {CMD_ADDRESS_ERRORS, nullptr, &CoreConfig::address_error},
    {CMD_CD_LATENCY, nullptr, &CoreConfig::cd_latency},
    {CMD_SHOW_FPS, &app_settings.show_fps, nullptr},
    {CMD_CONFINE_MOUSE, &app_settings.confine_mouse, nullptr},
    {CMD_PAUSE_ON_PAD_DISCONNECT, &app_settings.pause_on_pad_disconnect, nullptr},
    {CMD_OPTION_MESSAGES, &app_settings.option_messages, nullptr},
    {CMD_SHOW_MESSAGES, &app_settings.osd, nullptr},
    {CMD_LOCK_UPS, nullptr, &CoreConfig::no_lock_ups},
    {CMD_CONFIRM_EXIT, &app_settings.confirm_exit, nullptr},
    {CMD_MUTE_UNFOCUSED, &app_settings.mute_unfocused, nullptr},
    {CMD_SINGLE_INSTANCE, &app_settings.single_instance, nullptr},
    {CMD_CRASH_REPORT, &app_settings.crash_report, nullptr},
};

int plain_flip(int id)
{
    for (const PlainFlip &f : plain_flips)
        if (f.id == id) {
            if (f.app) flip(*f.app);
            if (f.core) core_option_flip(f.core);
            refresh_and_save();
            // Tells command_action that the id is dealt with, so its later branches are skipped.
            return 1;
        }
    return 0;
}

// Commands that choose one value of a setting: value = id - first.
enum ChoiceEnd { CHOICE_SAVE, CHOICE_REFRESH_AND_SAVE, CHOICE_REGION };
struct PlainChoice {
    // Both ends belong to the range, and the ids between them must be consecutive, because the
    // distance from first is the stored value.
    int first, last;
    int32_t *app;
    uint8_t CoreConfig::*core;
    // Chooses what follows the change: saving alone, menu marks and saving, or applying the region
    // to the game as well.
    ChoiceEnd end;
};
const PlainChoice plain_choices[] = {
    {CMD_FRAMESKIP_OFF, CMD_FRAMESKIP_75, &app_settings.frameskip, nullptr, CHOICE_REFRESH_AND_SAVE},
    {CMD_SCREENSHOT_FINAL, CMD_SCREENSHOT_RAW, &app_settings.screenshot_output, nullptr, CHOICE_REFRESH_AND_SAVE},
    {CMD_SCREENSHOT_SIZE_1X, CMD_SCREENSHOT_SIZE_4X, &app_settings.screenshot_size, nullptr, CHOICE_SAVE},
    {CMD_RECORDING_SIZE_1X, CMD_RECORDING_SIZE_4X, &app_settings.recording_size, nullptr, CHOICE_SAVE},
    {CMD_RECORDING_QUALITY, CMD_RECORDING_QUALITY_LAST, &app_settings.recording_quality, nullptr, CHOICE_SAVE},
    {CMD_RECORDING_SHAPE, CMD_RECORDING_SHAPE_LAST, &app_settings.recording_tv_shape, nullptr, CHOICE_SAVE},
    {CMD_REGION_AUTO, CMD_REGION_JAPAN_PAL, nullptr, &CoreConfig::region, CHOICE_REGION},
    {CMD_REGION_ORDER_USA_EUR_JPN, CMD_REGION_ORDER_JPN_EUR_USA, nullptr, &CoreConfig::region_order, CHOICE_REGION},
    {CMD_VDP_MODE_NONE, CMD_VDP_MODE_PAL, nullptr, &CoreConfig::vdp_mode, CHOICE_REGION},
};

int plain_choice(int id)
{
    for (const PlainChoice &c : plain_choices)
        if (id >= c.first && id <= c.last) {
            // The first command stores 0, so CMD_SCREENSHOT_SIZE_1X is kept as 0 and not as 1.
            if (c.app) *c.app = id - c.first;
            if (c.core) core_option_set(c.core, (uint8_t)(id - c.first));
            // The region is applied after the new value is in the core's record, and
            // region_changed refreshes and saves by itself.
            if (c.end == CHOICE_REGION) region_changed();
            else if (c.end == CHOICE_REFRESH_AND_SAVE) refresh_and_save();
            else save();
            return 1;
        }
    return 0;
}

// Indexed by the distance from CMD_CONSOLE_AUTO. The codes are not consecutive, so the console
// commands cannot be a row of plain_choices.
const uint8_t console_codes[9] = {0, 1, 2, 3, 0x10, 0x20, 0x21, 0x40, 0x80};

int in(int id, int first, int last) { return id >= first && id <= last; }

}  // namespace

void renderer_shows_nothing(int kind)
{
    // Kind 0 is the renderer fallen back to, so it is not handled here; the check also keeps the
    // name lookup in bounds.
    if (kind < 1 || kind > 3) return;
    notify("%s shows no picture here: the classic renderer draws", renderer_names[kind]);
    app_settings.renderer = 0;
    call(H.window_invalidate);
    refresh_and_save();
}

// Finds the highest listed speed not above the current one, then moves one place. From 110 it
// starts at 100, so faster gives 125 and slower gives 75; at 25 and 400 a further step stays put.
// The list must stay in rising order.
int game_speed_step(int current, int id)
{
    static const int speeds[9] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
    int at = 3;  // Normal, also below the slowest
    for (int i = 0; i < 9; i++)
        if (speeds[i] <= current) at = i;
    if (id == CMD_SPEED_FASTER && at < 8) at++;
    if (id == CMD_SPEED_SLOWER && at > 0) at--;
    if (id == CMD_SPEED_NORMAL) at = 3;
    return speeds[at];
}

// Tries the two tables, then the state slots, then the branches below. Returns 1 for a command it
// knows, even if that command refused to act, and 0 for an id that is not handled here.
int command_action(int id)
{
    AppSettings &s = app_settings;
    if (plain_flip(id) || plain_choice(id)) return 1;
    if (state_slot_command(id, command_host.menu_refresh_state, command_host.settings_save)) return 1;
    if (in(id, CMD_MEGACD_BIOS_USA, CMD_MEGACD_BIOS_JAPAN)) {
        run_megacd_bios(id - CMD_MEGACD_BIOS_USA);
    } else if (id == CMD_OPEN_PROGRAM_FOLDER) {
        // The folder is settled before its path is handed to the hook.
        base_folder_choose();
        call(H.open_folder, (const char *)base_folder);
    } else if (id == CMD_PAUSE) {
        pause_command();
    } else if (in(id, CMD_LOAD_BACKUP_NEWEST, CMD_LOAD_BACKUP_THIRD)) {
        load_backup_state(id - CMD_LOAD_BACKUP_NEWEST);
    } else if (id == CMD_FAST_FORWARD) {
        fast_forward_command();
    } else if (id == CMD_REWIND) {
        rewind_command();
    } else if (in(id, CMD_SPEED_FASTER, CMD_SPEED_NORMAL)) {
        game_speed_command(id);
    } else if (id == CMD_SHOW_STATUS_BAR) {
        // The setting says hidden while the command says show, so the menu mark is the reverse of
        // the stored value.
        flip(s.hide_statusbar);
        call(H.status_bar_apply);
        refresh_and_save();
    } else if (id == CMD_ALWAYS_ON_TOP) {
        flip(s.always_on_top);
        call(H.apply_topmost);
        refresh_and_save();
    } else if (id == CMD_FULLSCREEN || id == CMD_LEAVE_FULLSCREEN) {
        fullscreen_command(id == CMD_LEAVE_FULLSCREEN);
    } else if (id == CMD_SHADER_SKIP_FILTER || id == CMD_INTEGER_SCALING) {
        flip(id == CMD_SHADER_SKIP_FILTER ? s.shader_skip_filter : s.integer_scale);
        call(H.video_invalidate);
        call(H.window_invalidate);
        refresh_and_save();
    } else if (id == CMD_DEINTERLACE) {
        deinterlacing_command();
    } else if (id == CMD_INTERLACE_SINGLE || id == CMD_INTERLACE_DOUBLE) {
        interlaced_mode_command(id == CMD_INTERLACE_DOUBLE);
    } else if (id == CMD_FLICKER_BLEND || id == CMD_DITHER_SMOOTH) {
        flip(id == CMD_FLICKER_BLEND ? s.flicker_blend : s.dither_smooth);
        call(command_host.video_invalidate_adjustments);
        refresh_and_save();
    } else if (id == CMD_BRIGHTEN) {
        flip(s.brighten);
        call(H.video_invalidate_erase);
        refresh_and_save();
    } else if (in(id, CMD_LCD_GHOSTING_OFF, CMD_LCD_GHOSTING_HEAVY)) {
        static const uint8_t strengths[4] = {0, 128, 160, 192};
        // The four strengths are unevenly spaced, hence a table and not a row of plain_choices.
        core_option_set(&CoreConfig::lcd_ghosting, strengths[id - CMD_LCD_GHOSTING_OFF]);
        refresh_and_save();
    } else if (in(id, CMD_SCANLINES_OFF, CMD_SCANLINES_100)) {
        // Each step is 25 percent: the third command gives 2 * 25 = 50.
        s.scanline_pct = (id - CMD_SCANLINES_OFF) * 25;
        call(H.video_invalidate);
        refresh_and_save();
    } else if (in(id, CMD_ASPECT_ORIGINAL, CMD_ASPECT_16_9)) {
        s.aspect = id - CMD_ASPECT_ORIGINAL;
        video_ops.clear_frame();
        call(H.restore_size);
        refresh_and_save();
    } else if (in(id, CMD_BORDERS_HIDE_ALL, CMD_BORDERS_SHOW_ALL)) {
        borders_command(id - CMD_BORDERS_HIDE_ALL);
    } else if (in(id, CMD_RENDERER_GDI, CMD_RENDERER_D3D12)) {
        renderer_command(id - CMD_RENDERER_GDI);
    } else if (id == CMD_VRR) {
        vrr_command();
    } else if (id == CMD_MUTE_ALL) {
        // Here nonzero means sound on, so the notice texts stand the other way round from those of
        // mute_command.
        flip(s.enabled);
        notify(s.enabled ? "Sound unmuted" : "Sound muted");
        audio_output_ops.reconfigure();
        refresh_and_save();
    } else if (id == CMD_MUTE_FM) {
        mute_command(s.mute_fm, "FM sound muted", "FM sound unmuted");
    } else if (id == CMD_MUTE_PSG) {
        mute_command(s.mute_psg, "PSG sound muted", "PSG sound unmuted");
    } else if (id == CMD_MUTE_DAC) {
        mute_command(s.mute_dac, "DAC sound muted", "DAC sound unmuted");
    } else if (id == CMD_MUTE_PWM) {
        mute_command(s.mute_pwm, "PWM sound muted", "PWM sound unmuted");
    } else if (id == CMD_MUTE_CDDA) {
        // An unavailable mute item can still be reached by a hotkey; it is then ignored and counts
        // as handled.
        if (!menu_mute_item_unavailable(CMD_MUTE_CDDA)) mute_command(s.mute_cdda, "CD audio muted", "CD audio unmuted");
    } else if (in(id, CMD_CONSOLE_MODEL_DEFAULT, CMD_CONSOLE_MODEL_2)) {
        console_model_command(id - CMD_CONSOLE_MODEL_DEFAULT);
    } else if (id == CMD_HQ_PSG) {
        core_option_flip(&CoreConfig::hq_psg);
        if (main_core_game()) soundchips_psg_init();
        refresh_and_save();
    } else if (id == CMD_LOW_PASS || id == CMD_EQUALIZER) {
        int kind = id == CMD_LOW_PASS ? 1 : 2;
        // Low-pass (1) and equaliser (2) share one field, so choosing one replaces the other and
        // choosing the active one gives 0. From 2, the low-pass command gives 1, and a second time
        // 0.
        core_option_set(&CoreConfig::low_pass_filter, (uint8_t)(core_config.low_pass_filter == kind ? 0 : kind));
        sound_filter_changed();
    } else if (id == CMD_BACKGROUND_INPUT) {
        flip(s.background_input);
        // The input code reads its own copy, which has to follow the setting.
        input_settings.background_input = s.background_input;
        refresh_and_save();
    } else if (id == CMD_FIX_CHECKSUM) {
        fix_checksum();
    } else if (id == CMD_RECORD_INPUT) {
        record_input();
    } else if (id == CMD_PLAY_INPUT) {
        play_input();
    } else if (id == CMD_STOP_INPUT) {
        movie_stop();
    } else if (in(id, CMD_CONSOLE_AUTO, CMD_CONSOLE_MEGA_DRIVE)) {
        core_option_set(&CoreConfig::console, console_codes[id - CMD_CONSOLE_AUTO]);
        refresh_and_save();
        status_bar_message("Console setting applies the next time a game is opened");
    } else if (id == CMD_STORYWARE_NEXT_PAGE || id == CMD_STORYWARE_PREVIOUS_PAGE) {
        pico_page_command(id);
    } else if (id == CMD_TURBO) {
        turbo_command();
    } else if (id == CMD_RUN_AHEAD_CYCLE) {
        run_ahead_hotkey();
    } else if (id == CMD_FACTORY_RESET) {
        factory_reset();
    } else if (id == CMD_UI_SIZE_NORMAL || id == CMD_UI_SIZE_LARGE) {
        // Acts only when the size differs from the present one, so choosing the current size
        // neither flips it back nor asks for a restart.
        if ((id == CMD_UI_SIZE_LARGE) != (s.large_ui != 0)) command_run(CMD_LARGE_UI_SWITCH);
    } else if (id == CMD_LARGE_UI_SWITCH) {
        flip(s.large_ui);
        refresh_and_save();
        restart_question("Interface Size");
    } else if (in(id, CMD_LOCK_ON_NONE, CMD_LOCK_ON_SONIC_KNUCKLES)) {
        core_option_set(&CoreConfig::lock_on, (uint8_t)(id - CMD_LOCK_ON_NONE));
        refresh_and_save();
        status_bar_message("Lock-on cartridge applies the next time a game is opened");
    } else if (id == CMD_BOOT_BIOS) {
        // Any nonzero value is switched to 0, and 0 to 3, so this is not a plain flip between 0
        // and 1.
        core_option_set(&CoreConfig::bios, (uint8_t)(core_config.bios ? 0 : 3));
        refresh_and_save();
        status_bar_message("BIOS setting applies the next time a game is opened");
    } else if (id == CMD_INVERT_MOUSE_Y) {
        core_option_flip(&CoreConfig::invert_mouse);
        // Copied from the core's record after the flip, so the two cannot disagree.
        input_settings.invert_mouse = core_config.invert_mouse;
        refresh_and_save();
    } else if (id == CMD_GUN_CROSSHAIR) {
        // Both crosshairs change in one handover; the second takes the first one's new value,
        // which brings them together if they differed.
        CoreConfig c = core_config;
        flip(c.gun_cursor);
        c.gun_cursor_2 = c.gun_cursor;
        core_config_set(&c);
        input_settings.gun_cursor = core_config.gun_cursor;
        refresh_and_save();
    } else if (id == CMD_ALT_TIMING) {
        pacing_deadline = 0;
        flip(s.alt_timing);
        refresh_and_save();
    } else if (id == CMD_REWIND_ENABLE) {
        rewind_switch();
    } else if (in(id, CMD_REWIND_SIZE_128, CMD_REWIND_SIZE_768)) {
        rewind_size_command(id - CMD_REWIND_SIZE_128);
    } else if (id == CMD_GG_EXTENDED_SCREEN || id == CMD_SMS_SIDE_BORDERS) {
        if (id == CMD_GG_EXTENDED_SCREEN) {
            core_option_flip(&CoreConfig::gg_extended_screen);
            // The extended screen changes the picture's size, so a running game has its geometry
            // found again before the frame is cleared.
            if (running()) geometry_changed();
        } else {
            flip(s.sms_show_side_border);
            sms_border_apply();
        }
        video_ops.clear_frame();
        refresh_and_save();
    } else if (in(id, CMD_FM_YM2612_NUKED, CMD_FM_YM3438_MAME_ENHANCED)) {
        fm_chip_command(id);
    } else if (in(id, CMD_SAMPLE_RATE_22050, CMD_SAMPLE_RATE_48000)) {
        sample_rate_command(id);
    } else if (in(id, CMD_PORT_A_FIRST, CMD_PORT_A_LAST) || in(id, CMD_PORT_B_FIRST, CMD_PORT_B_LAST)) {
        int port = id >= CMD_PORT_B_FIRST;
        // The id's distance from its port's first command picks the device kind, and each port has
        // its own table; port 0 is A and 1 is B.
        port_device_set(port, (port ? port_b_kinds : port_a_kinds)[id - (port ? CMD_PORT_B_FIRST : CMD_PORT_A_FIRST)]);
        // A running game is wired to the new device at once; otherwise the choice only waits in
        // the settings.
        if (running()) io_wire_ports();
        refresh_and_save();
    } else if (id == CMD_ENABLE_LOG) {
        log_switch();
    } else if (id == CMD_HQ_FM) {
        core_option_flip(&CoreConfig::hq_fm);
        if (lib32x_active()) lib32x_request_option_update();
        refresh_and_save();
    } else if (in(id, CMD_FM_UNIT_AUTO, CMD_FM_UNIT_ON)) {
        // The stored values do not follow the menu order: Auto is 2, the next command 0 and On 1.
        static const uint8_t modes[3] = {2, 0, 1};
        core_option_set(&CoreConfig::ym2413_mode, modes[id - CMD_FM_UNIT_AUTO]);
        sound_cores_changed();
    } else if (id == CMD_OPLL_NUKED || id == CMD_OPLL_MAME) {
        core_option_set(&CoreConfig::opll_nuked, (uint8_t)(id == CMD_OPLL_NUKED));
        sound_cores_changed();
    } else if (id == CMD_ENHANCED_VSCROLL) {
        enhanced_vscroll_switch();
    } else if (id == CMD_NO_SPRITE_LIMIT) {
        core_option_flip(&CoreConfig::no_sprite_limit);
        notify(on_off(core_config.no_sprite_limit, "Sprite limit removed", "Sprite limit on"));
        refresh_and_save();
    } else if (id == CMD_CD_IMAGE_CACHE) {
        core_option_flip(&CoreConfig::cd_image_cache);
        notify(on_off(core_config.cd_image_cache, "CD image cache on (the next disc loaded)",
                      "CD image cache off (the next disc loaded)"));
        refresh_and_save();
    } else if (id == CMD_SMOOTH_MOTION) {
        flip(s.sync_display);
        // The rate is needed only while the option is on, so switching it off calls no hook.
        if (s.sync_display) call(H.smooth_motion_set_rate);
        refresh_and_save();
    } else if (id == CMD_KEEP_AWAKE) {
        flip(s.keep_awake);
        // Switching off must release a hold that is already in place; switching on needs no step
        // here.
        if (!s.keep_awake) platform_ops.keep_awake_release();
        refresh_and_save();
    } else if (id == CMD_BEZEL_IMAGE || id == CMD_REMOVE_BEZEL) {
        bezel_command(id == CMD_BEZEL_IMAGE);
    } else if (in(id, CMD_SOUND_DEVICE_FIRST, CMD_SOUND_DEVICE_LAST)) {
        sound_device_command(id - CMD_SOUND_DEVICE_FIRST);
    } else if (in(id, CMD_RESOLUTION_FIRST, CMD_RESOLUTION_LAST)) {
        fullscreen_resolution_command(id - CMD_RESOLUTION_FIRST);
    } else if (in(id, CMD_MONITOR_FIRST, CMD_MONITOR_LAST)) {
        // The first command passes -1 and the one after it passes 0, so the listed monitors count
        // from 0.
        monitor_device_name(id - (CMD_MONITOR_FIRST + 1), s.fullscreen_monitor);
        save();
    } else if (in(id, CMD_ADAPTER_FIRST, CMD_ADAPTER_LAST)) {
        adapter_command(id - CMD_ADAPTER_FIRST);
    } else {
        return 0;
    }
    return 1;
}
