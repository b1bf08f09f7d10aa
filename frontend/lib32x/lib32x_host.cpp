/*
 * Runs a 32X game inside a libretro library that is loaded at run time. Loading finds the library,
 * binds its exports into lib32x_binding, registers the callbacks defined near the end, starts the
 * game and runs some frames ahead of play. After that each lib32x_run_frame has the library
 * produce one frame, during which it calls back for input, picture, sound, options and log lines.
 * The callbacks carry no context, so they share the single session S with the host functions, and
 * one game runs at a time. Game calls need both S.active and a bound module, and closing clears
 * both.
 */
#include "lib32x_host.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "core/byte_order.h"
#include "core/core.h"
#include "core/host.h"
#include "devices/input_frame.h"
#include "base/file_layer.h"
#include "shell/game_session.h"
#include "base/log.h"
#include "ops/netplay_ops.h"
#include "base/paths.h"
#include "video/video_filters.h"

namespace {

// With these defaults in lib32x_system a load fails with an error number, so opening a game ends
// in the usual failure text and not in a call through a null pointer.
void *no_load(const char *, unsigned long *error)
{
    if (error) *error = 2;
    return nullptr;
}
void *no_symbol(void *, const char *) { return nullptr; }
void no_unload(void *) {}
void no_fault_logger(void) {}
unsigned long no_pid(void) { return 0; }
// Zero means nothing was copied, which makes keep_restart_copy stay with the game's own path.
int no_copy(const char *, const char *) { return 0; }
void no_box(const char *) {}

}  // namespace

// Being constexpr, this lets lib32x_system be filled before any start-up code runs, so entries put
// in by another file's initializer are not overwritten.
static constexpr Lib32xSystem absent_lib32x_system(void)
{
    Lib32xSystem h = {};
    h.load = no_load;
    h.symbol = no_symbol;
    h.unload = no_unload;
    h.fault_logger_add = no_fault_logger;
    h.fault_logger_remove = no_fault_logger;
    h.process_id = no_pid;
    h.copy_file = no_copy;
    h.warn_box = no_box;
    return h;
}

Lib32xSystem lib32x_system = absent_lib32x_system();
Lib32xBinding lib32x_binding;

// The order must match the function pointers of Lib32xBinding from retro_set_environment on,
// because bind_exports pairs names and slots by index alone.
const char *const lib32x_export_names[32] = {
    "retro_set_environment",
    "retro_set_video_refresh",
    "retro_set_audio_sample",
    "retro_set_audio_sample_batch",
    "retro_set_input_poll",
    "retro_set_input_state",
    "retro_init",
    "retro_deinit",
    "retro_set_controller_port_device",
    "retro_reset",
    "retro_run",
    "retro_serialize_size",
    "retro_serialize",
    "retro_unserialize",
    "retro_load_game",
    "retro_unload_game",
    "retro_get_system_av_info",
    "retro_get_memory_data",
    "retro_get_memory_size",
    "vtrl_version",
    "vtrl_set_mute",
    "vtrl_set_pwm",
    "vtrl_set_levels",
    "vtrl_set_sound_log",
    "vtrl_memory",
    "vtrl_set_cpu_hook",
    "vtrl_dasm_sh2",
    "vtrl_regs",
    "vtrl_vdp_reg",
    "vtrl_vdp_poke",
    "vtrl_pwm_state",
    "vtrl_sound_state",
};
// Names 0 to 18, up to retro_get_memory_size, must be present. From vtrl_version on a missing one
// leaves a null slot, so callers test the pointer first.
constexpr int REQUIRED_EXPORTS = 19;

// Indexed by the id byte of a state record; lib32x_log_state_chunks checks the id against 40
// before it looks here.
const char *const lib32x_chunk_names[40] = {
    "invalid",  "M68K",       "RAM",       "VRAM",      "ZRAM",      "CRAM",    "VSRAM",       "emu state",
    "VIDEO",    "Z80",        "PSG",       "FM",        "S68K",      "PRG_RAM", "WORD_RAM",    "PCM_RAM",
    "BRAM",     "GATE ARRAY", "PCM",       "CDC",       "CDD",       "SCD",     "GFX",         "MCD",
    "IO",       "SMS",        "MSH2",      "MSH2 data", "MSH2 peri", "SSH2",    "SSH2 data",   "SSH2 peri",
    "32X regs", "M68K BIOS",  "MSH2 BIOS", "SSH2 BIOS", "SDRAM",     "DRAM",    "32X palette", "32X events",
};

namespace {

const char LIBRARY_NAME[] = "kestrune_libretro-64.dll";
// Counted in stereo pairs: one frame at 44100 Hz and 60 fps makes 735, which fits. The callbacks
// drop what goes beyond.
constexpr int STARTUP_AUDIO_FRAMES = 2048;

// One record serves game after game. Loading and closing reset chosen fields, while others, such
// as warned and the hash buffer, stay for the whole run of the program.
struct Session {
    int active;
    double frame_rate;
    int sample_rate;
    // Borrowed from the caller for the length of one run and null otherwise; while it is null the
    // sound callbacks discard their data.
    int16_t *audio;
    // Both count stereo pairs, so the buffer must have room for twice as many int16_t values.
    int audio_capacity, audio_written;
    const RetroDiskControl *disk;
    int file_interface;
    // largest_size feeds the capacity estimate for states; last_size is the size of the last state
    // written, or 0 after a failed write.
    uint32_t largest_size, last_size;
    int quiet;
    // Mostly one-shot flags: one side sets them, and the side that acts on them clears them.
    int started, disc_request, rate_changed, option_update, reread_av, input_held, restarting;
    int warned;
    int log_lines, frames_logged;
    // The file a restart opens: the game's own path, or restart_copy if a copy was made.
    char game_path[512];
    // Names a temporary file that this host owns and deletes; empty means there is none.
    char restart_copy[520];
    // 1 means no library was found, 2 that one was found but did not load, 3 that it lacks
    // required exports. failure_text chooses its message by this.
    int status;
    int startup_frames;
    uint8_t *hash_buffer;
    size_t hash_capacity;
};
// The 60.0 is what lib32x_frame_rate returns before any game has been loaded.
Session S = {0, 60.0};
// The library's record is copied, so S.disk does not depend on how long the library keeps its own.
RetroDiskControl disk_copy;
int16_t startup_audio[STARTUP_AUDIO_FRAMES * 2];

// The program's folder with its trailing separator.
const char *program_folder_slash(void)
{
    // The result lives in a static buffer that the next call writes again.
    static char folder[520];
    size_t n = std::strlen(program_folder);
    int slash = n && (program_folder[n - 1] == '\\' || program_folder[n - 1] == '/');
    std::snprintf(folder, sizeof folder, "%s%s", program_folder, slash ? "" : "\\");
    return folder;
}

const char *plugins_folder(void)
{
    static char folder[560];
    std::snprintf(folder, sizeof folder, "%sPlugins", program_folder_slash());
    return folder;
}

// A rate forced for the game goes before the user's setting; zero or a negative value becomes
// 44100.
int settings_rate(void)
{
    int rate = game_forced_sample_rate ? game_forced_sample_rate : app_settings.sample_rate;
    return rate <= 0 ? 44100 : rate;
}

void unload_library(void)
{
    if (lib32x_binding.module) lib32x_system.unload(lib32x_binding.module);
    // Clearing the whole record turns the export pointers null, so later checks do not find
    // addresses inside a library that is gone.
    std::memset(&lib32x_binding, 0, sizeof lib32x_binding);
}

// Search: Plugins, then the program's folder; in each the 64-bit name, then the plain one.
void *find_library(char *found, int size, unsigned long *first_error, char *first_path, int path_size)
{
    static const char *const folders[2] = {"Plugins\\", ""};
    static const char *const names[2] = {"kestrune_libretro-64.dll", "kestrune_libretro.dll"};
    // A longer folder is reported as library not found, since S.status stays 1. With 447
    // characters, a separator, the subfolder and the longest name, the path has 480 characters and
    // fits the 600.
    if (std::strlen(program_folder) > 447) return nullptr;
    for (const char *folder : folders) {
        for (const char *name : names) {
            char path[600];
            std::snprintf(path, sizeof path, "%s%s%s", program_folder_slash(), folder, name);
            if (!platform_file_exists(path)) continue;
            unsigned long error = 0;
            void *module = lib32x_system.load(path, &error);
            if (module) {
                std::snprintf(found, (size_t)size, "%s", path);
                return module;
            }
            // Only the first file that fails to load is remembered for the message; the search
            // goes on, and a later file may still load.
            if (S.status != 2) {
                S.status = 2;
                *first_error = error;
                std::snprintf(first_path, (size_t)path_size, "%s", path);
            }
        }
    }
    return nullptr;
}

int bind_exports(void *module)
{
    // The function pointers are treated as one array, so Lib32xBinding must keep all 32 next to
    // each other, in the order of the names.
    Lib32xFn *slots = (Lib32xFn *)((char *)&lib32x_binding + offsetof(Lib32xBinding, retro_set_environment));
    for (int i = 0; i < 32; i++) {
        void *p = lib32x_system.symbol(module, lib32x_export_names[i]);
        // The slots filled so far stay set; the caller empties them with unload_library.
        if (!p && i < REQUIRED_EXPORTS) return 0;
        // Copying the bytes avoids a cast from an object pointer to a function pointer; both must
        // have the same size.
        std::memcpy(&slots[i], &p, sizeof p);
    }
    return 1;
}

// win_error is used for status 2 alone, and failed_path for 2 and 3. Without a buffer nothing is
// written.
void failure_text(char *error, int size, unsigned long win_error, const char *failed_path)
{
    if (!error || size <= 0) return;
    if (S.status == 1) {
        std::snprintf(error, (size_t)size,
                      "32X games are run by Kestrune, and its library was not found.\n\nPut %s (it is in the zip the "
                      "program came in) in the Plugins folder:\n%s\n\nThen open the game again.",
                      LIBRARY_NAME, plugins_folder());
    } else if (S.status == 2) {
        // Keeps the part behind the last backslash, so the message shows the file name without its
        // folder.
        const char *name = std::strrchr(failed_path, '\\');
        name = name ? name + 1 : failed_path;
        std::snprintf(error, (size_t)size,
                      "The 32X emulator library (%s) could not be loaded: Windows error %lu%s.\n\nIt may be the wrong "
                      "kind (this is the %s-bit program: it needs %s), damaged, or blocked by Windows or a security "
                      "program (right-click the file, choose Properties and tick Unblock if it is there). Copy it "
                      "again from the zip the program came in, into the Plugins folder:\n%s",
                      name, win_error, win_error == 193 ? " (not a library for this kind of program)" : "", "64",
                      LIBRARY_NAME, plugins_folder());
    } else {
        const char *name = std::strrchr(failed_path, '\\');
        name = name ? name + 1 : failed_path;
        std::snprintf(error, (size_t)size,
                      "The file %s in the Plugins folder is not a library this program can use (it lacks parts of "
                      "the Kestrune interface).\n\nCopy %s again from the zip the program came in, into the Plugins "
                      "folder:\n%s",
                      name, LIBRARY_NAME, plugins_folder());
    }
}

void restart_copy_delete(void)
{
    if (S.restart_copy[0]) platform_delete_file(S.restart_copy);
    // The empty name makes a further call do nothing.
    S.restart_copy[0] = 0;
}

int starts_with_nocase(const char *text, const char *prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// A game unpacked into the temporary folder is copied, so a restart finds it after the
// unpacked file is gone.
void keep_restart_copy(const char *path)
{
    restart_copy_delete();
    // The game's own path is stored first, so each early return below leaves a path that a restart
    // can use.
    std::snprintf(S.game_path, sizeof S.game_path, "%s", path);
    char temp[600];
    if (!platform_temp_folder(temp, sizeof temp) || !temp[0] || std::strlen(temp) >= 492) return;
    // A file outside the temporary folder is not copied, and neither is one whose path contains
    // this marker.
    if (!starts_with_nocase(path, temp) || std::strstr(path, "\\vtrlmdp")) return;
    char copy[520];
    // The process id keeps the copies of two running programs apart.
    std::snprintf(copy, sizeof copy, "%svtrl32x-restart%lu.tmp", temp, lib32x_system.process_id());
    platform_delete_file(copy);
    if (!lib32x_system.copy_file(path, copy)) return;
    std::snprintf(S.restart_copy, sizeof S.restart_copy, "%s", copy);
    std::snprintf(S.game_path, sizeof S.game_path, "%s", copy);
}

// Runs frames until the library's log reports the 32X start, which sets S.started in
// lib32x_log_cb. At least two and at most 30 run in the loop, then one more: a report in the first
// frame gives 3 frames in all, no report gives 31.
void run_startup_frames(void)
{
    S.started = 0;
    S.audio = startup_audio;
    S.audio_capacity = STARTUP_AUDIO_FRAMES;
    S.audio_written = 0;
    // Makes lib32x_input_state_cb answer 0, so buttons held while the game opens do not reach it
    // during these frames.
    S.input_held = 1;
    int frames = 0;
    for (; frames < 30; frames++) {
        if (frames >= 2 && S.started) break;
        // Starting at 0 again each time throws away the sound of the previous frame.
        S.audio_written = 0;
        lib32x_binding.retro_run();
    }
    S.audio_written = 0;
    lib32x_binding.retro_run();
    frames++;
    S.startup_frames = frames;
    log_printf("32X: %s after %d frames", S.started ? "the 32X is on" : "the 32X is not on yet", frames);
    S.input_held = 0;
    S.audio = nullptr;
    S.audio_capacity = S.audio_written = 0;
}

// Expects that any earlier game is closed. Returns 1 with the game started, or 0 with a text in
// error; each failure after the library was loaded unloads it again and leaves the binding empty.
int load_and_start(const char *path, char *error, int size)
{
    if (error && size > 0) error[0] = 0;
    S.sample_rate = settings_rate();
    // Not found is assumed first; find_library changes it to 2 when a file exists but does not
    // load.
    S.status = 1;
    char found[600] = "", failed[600] = "";
    unsigned long win_error = 0;
    void *module = find_library(found, sizeof found, &win_error, failed, sizeof failed);
    if (!module) {
        failure_text(error, size, win_error, failed);
        return 0;
    }
    lib32x_binding.module = module;
    if (!bind_exports(module)) {
        S.status = 3;
        unload_library();
        failure_text(error, size, 0, found);
        return 0;
    }
    const Lib32xBinding &b = lib32x_binding;
    // This affects the log line alone; a library without these optional parts still runs games.
    int complete = b.vtrl_set_mute && b.vtrl_set_levels && b.vtrl_set_sound_log && b.vtrl_memory;
    log_printf("32X library: %s (%s)", found,
               complete ? "complete" : "OLD: it lacks parts this program needs; use the one from the newest zip");
    // A library without the version export counts as version 1 and so gets the warning below.
    int version = b.vtrl_version ? b.vtrl_version() : 1;
    log_printf("Kestrune library version %d (this program is made with version %d)", version, LIB32X_VERSION);
    // Shown once per run of the program, unless lib32x_forget_warning allows it again.
    if (version <= 1 && !S.warned) {
        S.warned = 1;
        char text[1400];
        std::snprintf(text, sizeof text,
                      "The Kestrune library in the Plugins folder is older than this program (it is version %d, this "
                      "program is made with version %d).\n\nGames still start, but it lacks later fixes: .chd discs "
                      "of 32X games do not open, changing the disc while a game runs can crash the program, and a "
                      "disc in folders with long names can crash it.\n\nCopy %s again from the zip the program came "
                      "in, into the Plugins folder:\n%s",
                      version, LIB32X_VERSION, LIBRARY_NAME, plugins_folder());
        lib32x_system.warn_box(text);
    }
    // Added before the library is initialised; the failure path below and lib32x_close each remove
    // it.
    lib32x_system.fault_logger_add();
    // Must be set before the environment callback is registered, because the library may ask for
    // the file interface as soon as it has that callback.
    S.file_interface = file_is_drive_path(path);
    // libretro requires the environment callback to be set before retro_init, so this order has to
    // stay.
    b.retro_set_environment(lib32x_environment_cb);
    b.retro_set_video_refresh(lib32x_video_cb);
    b.retro_set_audio_sample(lib32x_audio_sample_cb);
    b.retro_set_audio_sample_batch(lib32x_audio_batch_cb);
    b.retro_set_input_poll(lib32x_input_poll_cb);
    b.retro_set_input_state(lib32x_input_state_cb);
    b.retro_init();
    b.retro_set_controller_port_device(0, RETRO_DEVICE_PAD6);
    b.retro_set_controller_port_device(1, RETRO_DEVICE_PAD6);
    RetroGameInfo info = {path, nullptr, 0, nullptr};
    // No game was loaded, so retro_deinit follows without retro_unload_game. S.disk is cleared
    // because its functions are part of the library being unloaded.
    if (!b.retro_load_game(&info)) {
        b.retro_deinit();
        lib32x_system.fault_logger_remove();
        unload_library();
        S.disk = nullptr;
        if (error && size > 0) std::snprintf(error, (size_t)size, "%s", "Kestrune could not start this game.");
        return 0;
    }
    RetroSystemAvInfo av{};
    b.retro_get_system_av_info(&av);
    // A rate of 20 or less is not believed and becomes 60.
    S.frame_rate = av.timing.fps > 20 ? av.timing.fps : 60.0;
    // The library may not offer the asked rate; its sound is played at the rate it gives.
    if (av.timing.sample_rate > 8000) S.sample_rate = (int)(av.timing.sample_rate + 0.5);
    // Set only after the game has loaded; before this, the functions that need a running game turn
    // their callers away.
    S.active = 1;
    // State sizes of an earlier game must not be used for this one.
    S.largest_size = S.last_size = 0;
    // During a restart the path can be the copy itself, and keep_restart_copy starts by deleting
    // that copy.
    if (!S.restarting) keep_restart_copy(path);
    S.log_lines = S.frames_logged = 0;
    S.disc_request = 0;
    log_printf("32X game loaded in Kestrune (%d fps, sample rate %d, state size up to %u bytes)",
               (int)(S.frame_rate + 0.5), S.sample_rate, (unsigned)b.retro_serialize_size());
    run_startup_frames();
    return 1;
}

// FNV-1a: each byte is mixed in by XOR before the multiplication, and swapping the two steps gives
// other hashes. Empty input returns the starting value.
uint64_t fnv1a64(const uint8_t *p, size_t n)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}
uint32_t fnv1a32(const uint8_t *p, size_t n)
{
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 0x01000193u;
    }
    return h;
}

// Testing both keeps calls from going through the cleared pointers of an unloaded library.
int game_running_in_library(void) { return S.active && lib32x_binding.module; }

}  // namespace

// ---- Loading and running -----------------------------------------------------------------

int lib32x_load_game(const char *path, char *error, int size)
{
    // There is one binding for all games, so the old library must be shut down before its pointers
    // are replaced. A null path is passed on as an empty one.
    lib32x_close();
    return load_and_start(path ? path : "", error, size);
}

void lib32x_close(void)
{
    // A restart closes the game and then opens this very copy, so it has to survive the close.
    if (!S.restarting) restart_copy_delete();
    if (S.active && lib32x_binding.module) {
        log_printf("32X: closing the game");
        // The game is unloaded first, then the library is shut down, and its code is released last
        // by unload_library.
        lib32x_binding.retro_unload_game();
        lib32x_binding.retro_deinit();
        S.active = 0;
        log_printf("32X: closed");
    }
    S.active = 0;
    if (lib32x_binding.module) lib32x_system.fault_logger_remove();
    unload_library();
    S.audio = nullptr;
    S.audio_capacity = S.audio_written = 0;
    // Its entries point into the library that was just unloaded.
    S.disk = nullptr;
}

// Returns 0 if no game is active or the load fails. A failed restart has already closed the game,
// so nothing is running afterwards.
int lib32x_restart_game(void)
{
    if (!S.active || !S.game_path[0]) return 0;
    char path[512], error[1000];
    std::snprintf(path, sizeof path, "%s", S.game_path);
    // Covers both the close and the load inside lib32x_load_game: one then keeps the copy, the
    // other does not make a new one.
    S.restarting = 1;
    int ok = lib32x_load_game(path, error, sizeof error);
    S.restarting = 0;
    if (!ok) log_printf("32X: the restart failed: %s", error);
    return ok;
}

// capacity and the result count stereo pairs. With a null buffer the frame still runs and its
// sound is dropped.
int lib32x_run_frame(int16_t *buffer, int capacity)
{
    if (!game_running_in_library()) return 0;
    const Lib32xBinding &b = lib32x_binding;
    if (S.frames_logged < 3) log_printf("32X: frame %d is being run", ++S.frames_logged);
    S.audio = buffer;
    S.audio_capacity = buffer && capacity > 0 ? capacity : 0;
    S.audio_written = 0;
    // Input is sampled once here, before the library asks for it, which is why
    // lib32x_input_poll_cb is empty.
    input_update();
    // The sound settings are sent before each frame, so a change is heard from the next one.
    // During netplay both mutes are sent as off, whatever the settings say.
    if (b.vtrl_set_mute) {
        if (netplay_ops.active()) b.vtrl_set_mute(0, 0);
        else b.vtrl_set_mute(app_settings.mute_fm, app_settings.mute_psg);
    }
    // Scales the PSG level so that 150 becomes 100, rounded to the nearest: 100 gives 10075 / 150
    // = 67.
    if (b.vtrl_set_levels) b.vtrl_set_levels(core_config.fm_preamp, (core_config.psg_preamp * 100 + 75) / 150);
    if (b.vtrl_set_pwm) b.vtrl_set_pwm(app_settings.mute_pwm ? 0 : app_settings.pwm_level);
    b.retro_run();
    // Looked at after the run, because the library picks up changed options while it runs and only
    // then reports the rates that follow from them.
    if (S.reread_av && S.active) {
        S.reread_av = 0;
        RetroSystemAvInfo av{};
        b.retro_get_system_av_info(&av);
        if (av.timing.sample_rate > 8000) {
            int rate = (int)(av.timing.sample_rate + 0.5);
            // The flag is raised for a real change only, so lib32x_take_rate_change does not
            // report a repeated rate.
            if (rate != S.sample_rate) {
                S.sample_rate = rate;
                S.rate_changed = 1;
                log_printf("32X: the sample rate is now %d", rate);
            }
        }
        if (av.timing.fps > 20 && av.timing.fps != S.frame_rate) {
            S.frame_rate = av.timing.fps;
            log_printf("32X: the frame rate is now %d (the region was changed)", (int)(av.timing.fps + 0.5));
        }
    }
    // The count must be taken before the next lines clear it.
    int written = S.audio_written;
    S.audio = nullptr;
    S.audio_capacity = S.audio_written = 0;
    return written;
}

void reset_32x(void)
{
    if (game_running_in_library()) lib32x_binding.retro_reset();
}

// Works only if the library has registered its disc control with the two entries needed.
// Otherwise, and when the image is refused, it returns 0 with a text in error.
int swap_32x_disc(const char *path, char *error, int size)
{
    if (error && size > 0) error[0] = 0;
    const RetroDiskControl *d = S.disk;
    if (!game_running_in_library() || !d || !d->set_eject_state || !d->replace_image_index) {
        if (error && size > 0) std::snprintf(error, (size_t)size, "%s", "Kestrune cannot swap discs here.");
        return 0;
    }
    unsigned index = d->get_image_index ? d->get_image_index() : 0;
    d->set_eject_state(true);
    RetroGameInfo info = {path, nullptr, 0, nullptr};
    bool ok = d->replace_image_index(index, &info);
    // The tray is closed after a refused image as well, so the game is not left with an open one.
    d->set_eject_state(false);
    if (ok) {
        log_printf("32X: the disc was changed to %s", path);
        return 1;
    }
    if (error && size > 0)
        std::snprintf(error, (size_t)size, "%s",
                      "Kestrune could not read that disc image (it reads .cue sheets with .bin, .wav or .ogg "
                      "tracks, .iso and .chd).");
    return 0;
}

int lib32x_active(void) { return S.active; }
double lib32x_frame_rate(void) { return S.frame_rate; }
int get_32x_sample_rate(void) { return S.sample_rate; }

// Reading clears the request. One that arrives without a disc interface is dropped and not kept
// for later.
int lib32x_take_disc_request(void)
{
    int r = S.disc_request && S.disk;
    S.disc_request = 0;
    return r;
}

int lib32x_take_rate_change(void)
{
    int r = S.rate_changed;
    S.rate_changed = 0;
    return r;
}

// Raises two flags with different readers: the library's option query takes option_update, and
// lib32x_run_frame takes reread_av to fetch the rates again.
void lib32x_request_option_update(void)
{
    S.option_update = 1;
    S.reread_av = 1;
}

// Reads eight bytes, so a header that is not null must be at least that long.
int is_32x_header(const uint8_t *header) { return header && std::memcmp(header, "SEGA 32X", 8) == 0; }

// ---- States and memory ------------------------------------------------------------------

int lib32x_state_size_bound(void)
{
    uint32_t n = S.largest_size;
    if (game_running_in_library()) {
        size_t now = lib32x_binding.retro_serialize_size();
        // The cap leaves room for the spare bytes in an int: 0x7FFF0000 + 0x1000 is 0x7FFF1000.
        if (now > 0x7FFF0000u) now = 0x7FFF0000u;
        if (now > n) n = (uint32_t)now;
        S.largest_size = n;
    }
    if (S.last_size > n) n = S.last_size;
    return (int)n + 4096;
}

int lib32x_save_state(uint8_t *buffer, int capacity)
{
    if (!game_running_in_library() || !buffer) return 0;
    // In quiet mode the size of the last state is used again without asking the library. A failed
    // write sets it to 0, so the next attempt asks again.
    size_t size = S.quiet && S.last_size ? S.last_size : lib32x_binding.retro_serialize_size();
    // Noted before the fit is checked, so a state that does not fit now still raises the next size
    // estimate.
    if (size > S.largest_size && size <= 0x7FFF0000u) S.largest_size = (uint32_t)size;
    if (size == 0 || capacity <= 0 || size > (size_t)capacity) {
        log_printf("32X state: size %u does not fit %u", (unsigned)size, (unsigned)(capacity > 0 ? capacity : 0));
        return 0;
    }
    // Bytes the library leaves unwritten become zero and not remains of the caller's buffer.
    std::memset(buffer, 0, size);
    if (lib32x_binding.retro_serialize(buffer, size)) {
        S.last_size = (uint32_t)size;
        if (!S.quiet) log_printf("32X state written (%u bytes)", (unsigned)size);
        return (int)size;
    }
    S.last_size = 0;
    if (!S.quiet) log_printf("32X state: could not be written");
    return 0;
}

int lib32x_load_state(const uint8_t *buffer, int size)
{
    if (!game_running_in_library() || !buffer || size <= 0) return 0;
    if (!S.quiet) log_printf("32X state: loading %u bytes", (unsigned)size);
    bool ok = lib32x_binding.retro_unserialize(buffer, (size_t)size);
    if (!S.quiet) log_printf("32X state: %s", ok ? "loaded" : "not accepted");
    return ok ? 1 : 0;
}

// Quiet stops the log lines for states and also lets lib32x_save_state reuse the last size.
void set_32x_state_quiet(int on) { S.quiet = on != 0; }

// Finds out why a state was refused by walking its records: an id byte, a four-byte little-endian
// length, then the data. If version and structure hold up, the answer is that it belongs to
// another game. A first record of 100 bytes moves the position from 12 to 12 + 5 + 100 = 117.
int lib32x_state_refusal_kind(const uint8_t *buffer, int size)
{
    enum { HEAD = 12, VERSION = 401, RECORD_MAX = 0x80000 };
    if (!buffer || size < HEAD || (std::memcmp(buffer, "LumoSEXT", 8) != 0 && std::memcmp(buffer, "LumoSMCD", 8) != 0))
        return CORE_STATE_DAMAGED;
    uint32_t version = get_le32(buffer + 8);
    // Checked before the walk, since the record layout below is known for this one version.
    if (version != VERSION) return CORE_STATE_OTHER_VERSION;
    // The LumoSEXT kind must finish with an empty record, so running out of data means it was cut
    // short. The other kind may simply end after its last record.
    bool ends = std::memcmp(buffer, "LumoSEXT", 8) == 0;
    long at = HEAD;
    while (at < size) {
        if (size - at < 5) return CORE_STATE_CUT_SHORT;
        uint32_t length = get_le32(buffer + at + 1);
        if (buffer[at] == 0 && length == 0) {
            // Zeros may fill the buffer behind the end; anything else is no part of a state.
            for (long i = at + 5; i < size; i++)
                if (buffer[i]) return CORE_STATE_DAMAGED;
            return CORE_STATE_OTHER_GAME;
        }
        // Checked before the conversion to long below, which is 32 bits wide on Windows and could
        // turn a huge length negative.
        if (length > RECORD_MAX) return CORE_STATE_DAMAGED;
        if ((long)length > size - at - 5) return CORE_STATE_CUT_SHORT;
        at += 5 + (long)length;
    }
    return ends ? CORE_STATE_CUT_SHORT : CORE_STATE_OTHER_GAME;
}

// Returns the hash of a newly written state, or 0 if none could be made.
uint64_t lib32x_state_hash(void)
{
    if (!game_running_in_library()) return 0;
    size_t size = lib32x_binding.retro_serialize_size();
    if (!size || size > 0x7FFF0000u) return 0;
    // The buffer grows when needed and is kept between calls. If growing fails, the old buffer
    // stays valid because its pointer is replaced only afterwards.
    if (S.hash_capacity < size + 64) {
        uint8_t *grown = (uint8_t *)std::realloc(S.hash_buffer, size + 64);
        if (!grown) return 0;
        S.hash_buffer = grown;
        S.hash_capacity = size + 64;
    }
    // Without this, bytes the library does not write would keep values of an earlier state and
    // change the hash.
    std::memset(S.hash_buffer, 0, size);
    if (!lib32x_binding.retro_serialize(S.hash_buffer, size)) return 0;
    return fnv1a64(S.hash_buffer, size);
}

// Logs a hash for each record, so two machines' logs can be compared to find the part of the state
// that differs.
void lib32x_log_state_chunks(void)
{
    if (!game_running_in_library()) return;
    size_t size = lib32x_binding.retro_serialize_size();
    if (!size || size > 0x7FFF0000u) return;
    uint8_t *state = (uint8_t *)std::calloc(1, size + 64);
    if (!state) return;
    if (lib32x_binding.retro_serialize(state, size) && size > 12) {
        // Skips the head: an eight-byte tag and a four-byte version.
        size_t at = 12;
        while (at < size) {
            uint8_t id = state[at];
            if (id == 0 || size - at < 5) break;
            uint32_t n = get_le32(state + at + 1);
            at += 5;
            // The record head was known to fit, so size - at does not wrap; a length beyond the
            // end stops the walk.
            if (n > size - at) break;
            log_printf("Netplay start: %s %08X (%u bytes)", id < 40 ? lib32x_chunk_names[id] : "chunk",
                       (unsigned)fnv1a32(state + at, n), (unsigned)n);
            at += n;
        }
    }
    std::free(state);
}

// The memory belongs to the library, so the pointer must not be freed or used after the game is
// closed. Region 0 is libretro's save RAM.
uint8_t *get_32x_sram(uint32_t *size)
{
    if (size) *size = 0;
    if (!game_running_in_library()) return nullptr;
    void *data = lib32x_binding.retro_get_memory_data(0);
    size_t n = lib32x_binding.retro_get_memory_size(0);
    if (!data || !n) return nullptr;
    if (size) *size = (uint32_t)n;
    return (uint8_t *)data;
}

// ---- The optional exports ---------------------------------------------------------------

int lib32x_set_sound_log(Lib32xSoundLog log)
{
    if (!game_running_in_library() || !lib32x_binding.vtrl_set_sound_log) return 0;
    lib32x_binding.vtrl_set_sound_log(log);
    return 1;
}

uint8_t *lib32x_memory(int region, uint32_t *size)
{
    // The library gives the size as a size_t, wider than the program's count on 64-bit.
    size_t n = 0;
    void *p =
        game_running_in_library() && lib32x_binding.vtrl_memory ? lib32x_binding.vtrl_memory(region, &n) : nullptr;
    // A size that does not fit 32 bits is answered with null and 0 rather than with a shortened
    // count.
    if (p && n > 0xFFFFFFFFu) p = nullptr;
    if (size) *size = p ? (uint32_t)n : 0;
    return (uint8_t *)p;
}

// -1 means the registers cannot be read at all; otherwise the library's own result is passed on.
int lib32x_registers(int cpu, uint32_t *out, int max)
{
    if (!game_running_in_library() || !lib32x_binding.vtrl_regs) return -1;
    return lib32x_binding.vtrl_regs(cpu, out, max);
}

int lib32x_set_cpu_hook(Lib32xCpuHook hook)
{
    // The hook also needs the disassembler export, so it is refused when either is missing.
    if (!game_running_in_library() || !lib32x_binding.vtrl_set_cpu_hook || !lib32x_binding.vtrl_dasm_sh2) return 0;
    lib32x_binding.vtrl_set_cpu_hook(hook);
    return 1;
}

void lib32x_disassemble_sh2(char *text, int size, uint32_t pc, uint16_t opcode)
{
    if (!text || size <= 0) return;
    // The text is already empty if no library can fill it, so callers can print it in either case.
    text[0] = 0;
    if (!game_running_in_library() || !lib32x_binding.vtrl_dasm_sh2) return;
    // The library writes at most 64 characters.
    char line[128] = "";
    lib32x_binding.vtrl_dasm_sh2(line, pc, opcode);
    line[sizeof line - 1] = 0;
    std::snprintf(text, (size_t)size, "%s", line);
}

int lib32x_set_vdp_register(int reg, int value)
{
    if (!game_running_in_library() || !lib32x_binding.vtrl_vdp_reg) return 0;
    lib32x_binding.vtrl_vdp_reg(reg, value);
    return 1;
}

int lib32x_poke_vdp(int region, uint32_t address, uint8_t value)
{
    if (!game_running_in_library() || !lib32x_binding.vtrl_vdp_poke) return 0;
    lib32x_binding.vtrl_vdp_poke(region, address, value);
    return 1;
}

int lib32x_pwm_state(void *out)
{
    if (!game_running_in_library() || !lib32x_binding.vtrl_pwm_state) return 0;
    return lib32x_binding.vtrl_pwm_state(out);
}

// On 0 none of the output buffers has been touched.
int lib32x_sound_state(uint8_t *ym, uint8_t *key_on, uint32_t *psg_tones, uint8_t *psg_volumes, uint8_t *noise)
{
    if (!game_running_in_library() || !lib32x_binding.vtrl_sound_state) return 0;
    lib32x_binding.vtrl_sound_state(ym, key_on, psg_tones, psg_volumes, noise);
    return 1;
}

// ---- Callbacks ----------------------------------------------------------------------------

namespace {

// Returns null for an unknown key. Each numeric option has its own static buffer, so the answer to
// one does not overwrite the other.
const char *option_value(const char *key)
{
    static char number[2][16];
    const CoreConfig &c = core_config;
    if (!std::strcmp(key, "kestrune_sound_rate")) {
        std::snprintf(number[0], sizeof number[0], "%d", settings_rate());
        return number[0];
    }
    if (!std::strcmp(key, "kestrune_region")) {
        static const char *const regions[5] = {"Auto", "US", "Europe", "Japan NTSC", "Japan PAL"};
        // A fixed VDP mode goes before the region setting, and region values above 4 count as
        // Auto.
        if (c.vdp_mode == 1) return "US";
        if (c.vdp_mode == 2) return "Europe";
        return c.region <= 4 ? regions[c.region] : "Auto";
    }
    if (!std::strcmp(key, "kestrune_fmchip")) {
        // With ym3438 set, nuked_ym2612 picks the chip name; without it, ym2612_core does.
        if (c.ym3438) return app_settings.nuked_ym2612 ? "ym2612" : "ym3438";
        return c.ym2612_core ? "ym3438" : "ym2612";
    }
    if (!std::strcmp(key, "kestrune_fm_filter")) return c.hq_fm ? "on" : "off";
    if (!std::strcmp(key, "kestrune_audio_filter")) return c.low_pass_filter == 1 ? "low-pass" : "disabled";
    if (!std::strcmp(key, "kestrune_lowpass_range")) {
        // Turns a fraction of 65536 into a rounded percentage: 0x9999 gives 3964868 >> 16 = 60.
        // The 64-bit product cannot overflow.
        std::snprintf(number[1], sizeof number[1], "%u", (unsigned)(((uint64_t)c.lowpass_factor * 100 + 0x8000) >> 16));
        return number[1];
    }
    return nullptr;
}

}  // namespace

bool lib32x_environment_cb(unsigned command, void *data)
{
    switch (command) {
    case RETRO_ENV_SET_MESSAGE: {
        const char *const *text = (const char *const *)data;  // the message record starts with its text
        if (text && *text && **text) log_printf("32X core message: %s", *text);
        return true;
    }
    // These are accepted without using their data; rates, for example, are read through
    // retro_get_system_av_info instead.
    case RETRO_ENV_SET_PERFORMANCE_LEVEL:
    case RETRO_ENV_SET_INPUT_DESCRIPTORS:
    case RETRO_ENV_SET_VARIABLES:
    case RETRO_ENV_SET_MEMORY_MAPS:
    case RETRO_ENV_SET_SYSTEM_AV_INFO:
    case RETRO_ENV_SET_CONTROLLER_INFO:
    case RETRO_ENV_SET_GEOMETRY:
    case RETRO_ENV_SET_MINIMUM_AUDIO_LATENCY:
    case RETRO_ENV_SET_CONTENT_INFO_OVERRIDE: return true;
    case RETRO_ENV_GET_SYSTEM_DIRECTORY:
    case RETRO_ENV_GET_SAVE_DIRECTORY: {
        static char folder[512];
        if (!data) return false;
        // The path is resolved on the first request and reused, so the pointer given to the
        // library stays valid. Both folder queries get the same one.
        if (!folder[0]) std::snprintf(folder, sizeof folder, "%s", path_resolve("BIOS"));
        *(const char **)data = folder;
        return true;
    }
    case RETRO_ENV_SET_PIXEL_FORMAT: return data && *(const int *)data == RETRO_PIXEL_RGB565;
    case RETRO_ENV_SET_DISK_CONTROL_INTERFACE:
    case RETRO_ENV_SET_DISK_CONTROL_EXT_INTERFACE:
        if (!data) return false;
        // Only the seven entries shared by both interfaces are copied, which is why the extended
        // record can be handled here too.
        std::memcpy(&disk_copy, data, sizeof disk_copy);
        S.disk = &disk_copy;
        return true;
    case RETRO_ENV_GET_VARIABLE: {
        RetroVariable *v = (RetroVariable *)data;
        if (!v || !v->key) return false;
        v->value = option_value(v->key);
        return v->value != nullptr;
    }
    case RETRO_ENV_GET_VARIABLE_UPDATE:
        if (data) *(bool *)data = S.option_update != 0;
        // Cleared by the query, so one change of the options is reported to the library once.
        S.option_update = 0;
        return true;
    case RETRO_ENV_GET_LOG_INTERFACE:
        if (!data) return false;
        ((RetroLogCallback *)data)->log = lib32x_log_cb;
        return true;
    case RETRO_ENV_GET_VFS_INTERFACE: {
        RetroVfsInterfaceInfo *info = (RetroVfsInterfaceInfo *)data;
        // Offered only for a game whose path passed file_is_drive_path, and only if version 2 is
        // enough for the library.
        if (!info || !S.file_interface || info->required_interface_version > 2) return false;
        info->required_interface_version = 2;
        info->iface = &lib32x_vfs;
        return true;
    }
    default: return false;
    }
}

void lib32x_video_cb(const void *data, unsigned width, unsigned height, size_t pitch)
{
    // In libretro null means the last picture is repeated, and the all-ones pointer marks a
    // hardware-drawn frame; neither points to pixels.
    if (!data || data == (const void *)~(uintptr_t)0) return;
    video_frame_from_32x(data, (int)width, (int)height, (int)pitch);
}

void lib32x_audio_sample_cb(int16_t left, int16_t right)
{
    if (!S.audio || S.audio_written >= S.audio_capacity) return;
    S.audio[S.audio_written * 2] = left;
    S.audio[S.audio_written * 2 + 1] = right;
    S.audio_written++;
}

size_t lib32x_audio_batch_cb(const int16_t *data, size_t frames)
{
    if (S.audio && data) {
        // Both sound callbacks stop at the capacity, so this difference is not negative.
        size_t room = (size_t)(S.audio_capacity - S.audio_written);
        size_t n = frames < room ? frames : room;
        std::memcpy(S.audio + (size_t)S.audio_written * 2, data, n * 2 * sizeof(int16_t));
        S.audio_written += (int)n;
    }
    // Pairs that were dropped are also reported as taken, so the library has no rest to send
    // again.
    return frames;
}

void lib32x_input_poll_cb(void) {}

// Moves bit i of the shell's pad word to bit map[i], the libretro button number: bits 0 to 3
// become 4 to 7, the directions, and 0x0010 becomes 0x0001. Bits 12 to 15 are dropped.
uint16_t lib32x_map_pad(uint16_t pad)
{
    static const uint8_t map[12] = {4, 5, 6, 7, 0, 8, 1, 3, 11, 9, 10, 2};
    uint16_t out = 0;
    for (int i = 0; i < 12; i++)
        if (pad & (1u << i)) out |= (uint16_t)(1u << map[i]);
    return out;
}

uint16_t lib32x_pad_bits(int port)
{
    int slot = 0;
    if (port == 1) {
        slot = input_second_pad_index();
        // An index outside the eight pads falls back to pad 1; port 0 uses pad 0.
        if (slot < 0 || slot > 7) slot = 1;
    }
    return lib32x_map_pad(input_state.pad[slot]);
}

int16_t lib32x_input_state_cb(unsigned port, unsigned device, unsigned index, unsigned id)
{
    if (S.input_held || index != 0 || port > 1 || device != RETRO_DEVICE_JOYPAD) return 0;
    // A mask query gets all buttons in one word; any other id up to 15 gets 0 or 1 for its own
    // bit.
    if (id == RETRO_JOYPAD_MASK) return (int16_t)lib32x_pad_bits((int)port);
    if (id > 15) return 0;
    return (int16_t)((lib32x_pad_bits((int)port) >> id) & 1);
}

// Besides logging, this is how the host learns of events: two phrases in the library's messages
// set flags in S. Text is cut to 399 characters, so a phrase beyond that is not noticed.
void lib32x_log_cb(int level, const char *format, ...)
{
    (void)level;
    if (!format) return;
    char text[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    size_t n = std::strlen(text);
    while (n && (text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = 0;
    // Both phrases are looked for before the line limit applies, so they still work when nothing
    // more is written to the log.
    if (std::strstr(text, "32X startup")) S.started = 1;
    if (std::strstr(text, "cd tray open")) S.disc_request = 1;
    if (!n) return;
    if (S.log_lines < LIB32X_LOG_LINES) {
        S.log_lines++;
        log_printf("32X core: %s", text);
    } else if (S.log_lines == LIB32X_LOG_LINES) {
        // Moves the count past the limit, so the closing notice is written once.
        S.log_lines++;
        log_printf("32X core: (more messages of the library are not written)");
    }
}

// Writes one log line for a fault and returns 1. For a code outside the list, or without a buffer,
// it returns 0 and writes nothing.
int lib32x_fault_text(unsigned long code, const char *module, unsigned long offset, int access, uint64_t address,
                      char *out, int size)
{
    static const unsigned long codes[8] = {0xC0000005ul, 0xC0000006ul, 0xC000001Dul, 0xC0000096ul,
                                           0xC000008Cul, 0xC0000094ul, 0xC0000095ul, 0xC00000FDul};
    int known = 0;
    for (unsigned long c : codes) known |= c == code;
    if (!known || !out || size <= 0) return 0;
    if (!module || !module[0]) module = "?";
    // These two codes come with an access kind and a memory address, so their line shows both.
    if (code == 0xC0000005ul || code == 0xC0000006ul) {
        const char *kind = access == 1 ? "write" : access == 8 ? "run" : "read";
        // The address is printed as two halves of eight digits, because unsigned long holds 32
        // bits on Windows.
        std::snprintf(out, (size_t)size, "32X core exception %08lX at %s + %08lX (%s of %08lX%08lX)", code, module,
                      offset, kind, (unsigned long)(address >> 32), (unsigned long)(address & 0xFFFFFFFFu));
    } else {
        std::snprintf(out, (size_t)size, "32X core exception %08lX at %s + %08lX", code, module, offset);
    }
    return 1;
}

void lib32x_forget_warning(void) { S.warned = 0; }
// The count from the latest start, including the extra frame after the loop.
int lib32x_startup_frames_run(void) { return S.startup_frames; }
