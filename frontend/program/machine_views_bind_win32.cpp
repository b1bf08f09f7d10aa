// What the save modules read of the machine: the reset rules (reset_machine), the
// state slots (state_machine), battery saves (battery_machine), the rewind ring
// (rewind_machine) and input movies (movie_machine).
#include <windows.h>

#include <cstring>
#include <new>

#include "base/app_settings.h"
#include "core/core.h"
#include "shell/battery_save.h"
#include "core/host.h"
#include "sound/audio_output.h"
#include "shell/game_session.h"
#include "lib32x/lib32x_host.h"
#include "machine_views_bind.h"
#include "main_window.h"
#include "commands/menus.h"
#include "shell/movie.h"
#include "netplay/netplay_hooks.h"
#include "ops/cheat_ops.h"
#include "shell/rewind.h"
#include "devices/sound_output.h"
#include "shell/state_slots.h"
#include "netplay/netplay.h"
#include "netplay/sha256.h"
#include "devices/input_frame.h"
#include "ui/dialogs_win32.h"
#include "video/video_double_field.h"
#include "video/video_output.h"
#include "video/video_screenshot.h"

// These small functions read the live machine at each call, so the save modules keep no copy that
// could go stale when another game starts.
static int is_megacd(void) { return console_model == MODEL_MEGA_CD; }
static int is_pico(void) { return console_model == MODEL_PICO; }
// The wrappers here and below convert argument and result types to those of the hooks.
static int core_save(uint8_t *buffer) { return core_state_save(buffer); }
static int core_load(const uint8_t *buffer, int size) { return core_state_load(buffer, (uint32_t)size); }
static int core_length(const uint8_t *buffer, int size) { return core_state_length(buffer, (uint32_t)size); }
static int pico_save(uint8_t *out) { return (int)pico_pcm_save_state(out); }
// The speech chip's block ends the state.
static int pico_load(const uint8_t *state, int size)
{
    // A state shorter than the block cannot contain it; without this test the start worked out
    // below would lie before the buffer.
    if (size < (int)PICO_PCM_BLOCK_SIZE) return 0;
    return (int)pico_pcm_load_state(state + size - PICO_PCM_BLOCK_SIZE, PICO_PCM_BLOCK_SIZE);
}
static unsigned long tick_ul(void) { return GetTickCount(); }
// The second button is the default, so pressing Enter at once answers No.
static int yes_no(const char *text)
{
    return show_message_box(main_window, text, "Vantrel", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}
// Run after a state slot is loaded: cheats are rebuilt against the restored memory, sound and
// picture from before the load are dropped, and the menus follow the new state.
static void after_load(void)
{
    cheat_ops.rebuild();
    audio_flush();
    video_clear_frame();
    menu_refresh_state();
}
static uint8_t *ram_cart(uint32_t *size)
{
    // Outside Mega CD mode, or with no cartridge, the pointer is null and the size 0; the two
    // always agree.
    uint8_t *data = is_megacd() ? mcd_ram_cart() : nullptr;
    *size = data ? MCD_RAM_CART_SIZE : 0;
    return data;
}
// Depends on whether the 32X is active at the time of the call, so the answer can change between
// games.
static int snapshot_size(void) { return lib32x_active() ? REWIND_SNAPSHOT_32X : REWIND_SNAPSHOT_MAIN; }
// Rewinding one side of a netplay session would part it from the other, so recording stops while a
// session is active.
static int rewind_allowed(void) { return game_running && !netplay_active(); }
// Returns the number of bytes written, and 0 when the scratch memory is missing or the state does
// not fit the buffer.
static int rewind_save(uint8_t *buffer, int capacity)
{
    if (lib32x_active()) {
        // Quiet mode is on just for the one call and goes off again before the result is returned,
        // whether or not it worked.
        set_32x_state_quiet(1);
        int n = lib32x_save_state(buffer, capacity);
        set_32x_state_quiet(0);
        return n;
    }
    // core_state_save is given no capacity, so it may write into the buffer directly only when
    // that has room for CORE_STATE_MAX_SIZE bytes.
    if (capacity < (int)CORE_STATE_MAX_SIZE) {
        // The ring's snapshot is smaller than the bound: save into scratch and copy.
        static uint8_t *scratch;
        // Allocated at the first need and kept for later snapshots, so the memory is not requested
        // again for each one. A failed attempt is tried again next time.
        if (!scratch) scratch = new (std::nothrow) uint8_t[CORE_STATE_MAX_SIZE];
        if (!scratch) return 0;
        int n = core_state_save(scratch);
        if (n <= 0 || n > capacity) return 0;
        std::memcpy(buffer, scratch, (size_t)n);
        return n;
    }
    return core_state_save(buffer);
}
static int rewind_load(const uint8_t *buffer, int size)
{
    // Chooses the format by the same test as rewind_save, so a snapshot must be restored with the
    // 32X in the state it was taken in.
    if (lib32x_active()) {
        set_32x_state_quiet(1);
        int ok = size > 0 && lib32x_load_state(buffer, size);
        set_32x_state_quiet(0);
        return ok;
    }
    return core_state_load(buffer, (uint32_t)size) > 0;
}
// Lighter than after_load: the picture is not cleared and the menus are not refreshed, while the
// field history is reset because the earlier fields no longer lead up to this frame.
static void rewind_after(void)
{
    cheat_ops.rebuild();
    audio_flush();
    video_reset_field_history();
}
static const char *temp_folder(void)
{
    static char folder[MAX_PATH];
    // The folder is asked for once and then reused. If Windows gives none, the current folder
    // takes its place.
    if (!folder[0] && !GetTempPathA(sizeof folder, folder)) std::strcpy(folder, ".\\");
    return folder;
}

// The settings both netplay PCs must share, the active cheats' fingerprint first.
static void netplay_values(int32_t values[NETPLAY_SHELL_ITEMS])
{
    // Collected at the moment of the call from the live machine and settings, so both PCs compare
    // what is in force and not what was set at start.
    NetplayValueSources s{};
    s.cheats_fingerprint = cheat_ops.fingerprint();
    s.lib32x_active = lib32x_active();
    s.deinterlacing = app_settings.deinterlacing;
    s.nuked_ym2612 = app_settings.nuked_ym2612;
    s.sample_rate = core_audio_state.sample_rate;
    s.port_a = input_state.system[0];
    s.port_b = input_state.system[1];
    s.region_bits = region_bits;
    s.pal_mode = pal_mode;
    s.console_model = console_model;
    netplay_setting_values_build(core_config, s, values);
}

static const uint8_t *netplay_rom(uint32_t *size)
{
    *size = cart_rom_size();
    // Size 0 goes with a null pointer, so a caller can test either one.
    return *size ? cart_rom_buffer() : nullptr;
}
static void netplay_sha256(const void *data, uint32_t size, uint8_t out[32]) { sha256_buffer(data, size, out); }

static uint8_t model_now(void) { return console_model; }
static uint8_t region_now(void) { return region_bits; }
static int bios_setting(void) { return core_config.bios; }
static int pal_now(void) { return pal_mode; }
// Falls back to 224 lines while no frame has set a viewport height.
static int active_height(void) { return frame_bitmap.viewport.h > 0 ? frame_bitmap.viewport.h : 224; }
static int side_border(void) { return app_settings.sms_show_side_border; }
static int overscan(void) { return core_config.overscan; }
static void audio_reinit(void) { addon_audio_init(output_sample_rate(), 0); }
static void set_left_offset(int offset) { core_set_left_border(offset); }
// The rewind record holds the viewport as plain integers, and the two functions below copy it
// whole. A field added to FrameViewport stops the build here until the record's count follows.
static_assert(sizeof(FrameViewport) == REWIND_VIEWPORT_FIELDS * sizeof(int32_t), "the rewind record's viewport");
static void viewport_get(int32_t fields[REWIND_VIEWPORT_FIELDS])
{
    FrameViewport vp;
    core_viewport_get(&vp);
    std::memcpy(fields, &vp, sizeof vp);
}
static void viewport_set(const int32_t fields[REWIND_VIEWPORT_FIELDS])
{
    FrameViewport vp;
    std::memcpy(&vp, fields, sizeof vp);
    core_viewport_set(&vp);
}

// Only stores function pointers and reads nothing of the machine, so no game need be loaded. It
// must run before a save module uses its record.
void machine_views_bind(void)
{
    reset_machine.is_32x = lib32x_active;
    reset_machine.is_megacd = is_megacd;
    reset_machine.console_model = model_now;
    reset_machine.bios_setting = bios_setting;
    reset_machine.region_bits = region_now;
    reset_machine.pal_mode = pal_now;
    reset_machine.active_height = active_height;
    reset_machine.show_side_border = side_border;
    reset_machine.overscan = overscan;
    reset_machine.region_apply_preferred_order = region_apply_preferred_order;
    reset_machine.region_set_in_place = region_set_in_place;
    reset_machine.audio_reinit = audio_reinit;
    reset_machine.set_left_offset = set_left_offset;
    reset_machine.audio_flush = audio_flush;
    reset_machine.video_clear_frame = video_clear_frame;
    reset_machine.rewind_reset = rewind_reset_for_game;
    // The same few functions serve several records, so the slots, battery saves, movies and
    // netplay agree on whether a game runs and which machine it is.
    state_machine.game_running = game_is_running;
    state_machine.is_32x = lib32x_active;
    state_machine.is_megacd = is_megacd;
    state_machine.is_pico = is_pico;
    state_machine.rom_loaded = game_identity_known;
    state_machine.rom_crc32 = game_identity;
    state_machine.core_state_save = core_save;
    state_machine.core_state_load = core_load;
    state_machine.pico_pcm_save = pico_save;
    state_machine.pico_pcm_load = pico_load;
    state_machine.core_state_error = core_state_error;
    state_machine.core_state_error_kind = core_state_error_kind;
    state_machine.core_state_length = core_length;
    state_machine.thumbnail_write = state_thumbnail_write;
    state_machine.video_reset_field_history = video_reset_field_history;
    state_machine.ask_yes_no = yes_no;
    state_machine.after_load = after_load;
    state_machine.tick_ms = tick_ul;
    battery_machine.game_running = game_is_running;
    battery_machine.is_32x = lib32x_active;
    battery_machine.is_megacd = is_megacd;
    battery_machine.megacd_backup_ram = megacd_backup_ram;
    battery_machine.cart_ram = backup_ram_data;
    battery_machine.ram_cart = ram_cart;
    rewind_machine.snapshot_size = snapshot_size;
    rewind_machine.recording_allowed = rewind_allowed;
    rewind_machine.state_save = rewind_save;
    rewind_machine.state_load = rewind_load;
    rewind_machine.after_restore = rewind_after;
    rewind_machine.picture = nullptr;  // set once the video output made the frame
    rewind_machine.viewport_get = viewport_get;
    rewind_machine.viewport_set = viewport_set;
    movie_machine.game_running = game_is_running;
    movie_machine.netplay_active = netplay_active;
    movie_machine.rom_crc32 = rom_crc32;
    movie_machine.state_save_to_file = state_save_to_file;
    movie_machine.state_load_from_file = state_load_from_file;
    movie_machine.temp_folder = temp_folder;
    // The netplay hooks use the same core_save as the state slots, so both work with one state
    // format.
    netplay_shell.setting_values = netplay_values;
    netplay_shell.game_running = game_is_running;
    netplay_shell.is_megacd = is_megacd;
    netplay_shell.second_pad_index = input_second_pad_index;
    netplay_shell.is_32x = lib32x_active;
    netplay_shell.core_state_save = core_save;
    netplay_shell.rom = netplay_rom;
    netplay_shell.sha256 = netplay_sha256;
    netplay_shell.menus_refresh = menu_refresh_state;
    netplay_shell.status_bar_refresh = status_bar_refresh;
    netplay_shell.clear_window_pauses = main_window_clear_auto_pauses;
}
