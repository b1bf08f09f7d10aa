// The 32X core library host over a fake library whose behaviour each test chooses: the
// search and binding, the version box, the start-up frames, the library's log, the
// environment's answers, input and sound, states, the restart copy and the disc swap.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "core/core.h"
#include "devices/input_frame.h"
#include "shell/disc_change.h"
#include "ops/notice_ops.h"
#include "shell/game_session.h"
#include "lib32x/lib32x_host.h"
#include "base/log.h"
#include "ops/shell_ops.h"
#include "base/paths.h"
#include "test_cases.h"

#ifdef _WIN32
#include <direct.h>
// The Windows call takes no access mode. The callers ignore the result, so a folder left by an
// earlier test is no error.
#define make_dir(p) _mkdir(p)
#else
#define make_dir(p) mkdir(p, 0755)
#endif

namespace {

// ---- The fake library ---------------------------------------------------------------------

struct Fake {
    // Callbacks the host hands over through the retro_set entry points. The fake calls back
    // through them as a real library would. The log function is the exception: fake_init asks for
    // it through the environment.
    RetroEnvironment env;
    RetroVideoRefresh video;
    RetroAudioSample sample;
    RetroAudioBatch batch;
    RetroInputPoll poll;
    RetroInputState input;
    RetroLogPrintf log;
    int startup_at;  // the frame (from 1) that logs "32X startup"; 0 never
    int refuse;      // retro_load_game answers false
    int messages_per_frame;
    int frames;
    int needs_file;  // retro_load_game refuses a path that is no file
    int offer_disk;
    int inputs_during_startup;  // nonzero input answers seen in the first frames
    // The size reported by retro_serialize_size and the one size retro_unserialize accepts. It is
    // separate from state.size(), so a test that replaces the state must set both.
    size_t state_size;
    std::vector<uint8_t> state;  // what retro_serialize writes
    std::vector<uint8_t> loaded;
    std::string game_path;
    int resets;
    std::vector<int16_t> audio;  // given to the batch callback each frame
    // What the host answered to the last batch, in stereo frames.
    size_t batch_answer;
    unsigned disk_index;
    std::string disk_image;
    int eject_calls;
} F;

void fake_set_environment(RetroEnvironment e) { F.env = e; }
void fake_set_video(RetroVideoRefresh v) { F.video = v; }
void fake_set_sample(RetroAudioSample s) { F.sample = s; }
void fake_set_batch(RetroAudioBatch b) { F.batch = b; }
void fake_set_poll(RetroInputPoll p) { F.poll = p; }
void fake_set_input(RetroInputState i) { F.input = i; }
// Relies on the environment callback having been set already, the order libretro prescribes. If
// the host does not offer a log, F.log stays null.
void fake_init(void)
{
    RetroLogCallback cb{};
    if (F.env(RETRO_ENV_GET_LOG_INTERFACE, &cb)) F.log = cb.log;
}
void fake_deinit(void) {}
void fake_port_device(unsigned, unsigned) {}
void fake_reset(void) { F.resets++; }

// The comma operator counts the call and then gives true. Opening and closing the tray both count,
// so one complete swap adds 2.
bool fake_eject(bool) { return ++F.eject_calls, true; }
bool fake_get_eject(void) { return false; }
unsigned fake_index(void) { return F.disk_index; }
bool fake_set_index(unsigned) { return true; }
unsigned fake_count(void) { return 1; }
// The path is stored before the verdict, so disk_image also shows an image that was then refused.
// A path containing "bad" plays the unreadable image.
bool fake_replace(unsigned index, const RetroGameInfo *info)
{
    if (index != F.disk_index || !info || !info->path) return false;
    F.disk_image = info->path;
    return F.disk_image.find("bad") == std::string::npos;
}
bool fake_add(void) { return true; }
RetroDiskControl fake_disk = {fake_eject, fake_get_eject, fake_index, fake_set_index,
                              fake_count, fake_replace,   fake_add};

// One frame as the host sees it: read the pad, perhaps log, then deliver sound. The counter goes
// up first, so frames are numbered from 1.
void fake_run(void)
{
    F.frames++;
    // The answers are combined with OR, so one pressed button in any of the first three frames
    // leaves the field nonzero for good.
    if (F.frames <= 3) F.inputs_during_startup |= F.input(0, RETRO_DEVICE_JOYPAD, 0, RETRO_JOYPAD_MASK);
    if (F.startup_at && F.frames == F.startup_at) F.log(1, "[32X] 32X startup\n");
    for (int i = 0; i < F.messages_per_frame; i++) F.log(1, "message %d of frame %d\n", i, F.frames);
    // The batch callback counts stereo frames and the vector single samples, so 1600 samples are
    // passed as 800.
    if (!F.audio.empty()) F.batch_answer = F.batch(F.audio.data(), F.audio.size() / 2);
}
size_t fake_serialize_size(void) { return F.state_size; }
bool fake_serialize(void *data, size_t size)
{
    // Refuses a buffer that is too small and otherwise copies just the state's own bytes, leaving
    // the rest of a larger buffer as it was.
    if (size < F.state.size()) return false;
    std::memcpy(data, F.state.data(), F.state.size());
    return true;
}
bool fake_unserialize(const void *data, size_t size)
{
    // Kept before the size is judged, so a test can see what arrived even when the answer is
    // false.
    F.loaded.assign((const uint8_t *)data, (const uint8_t *)data + size);
    return size == F.state_size;
}
// Stores the path and offers the disk control before it decides, so both have happened even if the
// game is then refused. With needs_file set, the path must name a file that exists at that moment.
bool fake_load_game(const RetroGameInfo *info)
{
    F.game_path = info->path;
    if (F.offer_disk) F.env(RETRO_ENV_SET_DISK_CONTROL_INTERFACE, &fake_disk);
    if (F.needs_file && !platform_file_exists(info->path)) return false;
    return !F.refuse;
}
void fake_unload_game(void) {}
void fake_av_info(RetroSystemAvInfo *av)
{
    *av = RetroSystemAvInfo{};
    // The host's log line rounds this to 60 fps. The sample rate below is fixed and takes no
    // notice of the setting, which lets a test tell the library's rate from the requested one.
    av->timing.fps = 59.92;
    av->timing.sample_rate = 44100;
}
uint8_t fake_sram[8192];
void *fake_memory_data(unsigned id) { return id == 0 ? fake_sram : nullptr; }
size_t fake_memory_size(unsigned id) { return id == 0 ? sizeof fake_sram : 0; }
int fake_version(void) { return 2; }
// -1 is a value the tests do not expect from the host, so it shows a setter that was not called.
// SetUp does not put these back, and they keep the last values across tests.
int mute_fm = -1, mute_psg = -1, levels_fm = -1, levels_psg = -1, pwm = -1;
void fake_set_mute(int fm, int psg) { mute_fm = fm, mute_psg = psg; }
void fake_set_pwm(int p) { pwm = p; }
void fake_set_levels(int fm, int psg) { levels_fm = fm, levels_psg = psg; }
void fake_set_sound_log(Lib32xSoundLog) {}
void *fake_vtrl_memory(int, size_t *size) { return *size = 4, fake_sram; }

// Names and functions as a real library would export them. The pointers are passed as void *, the
// way a symbol lookup returns them. sys_symbol takes its answers from here after leaving out what
// the module is said to lack.
std::map<std::string, void *> fake_symbols(void)
{
    return {{"retro_set_environment", (void *)fake_set_environment},
            {"retro_set_video_refresh", (void *)fake_set_video},
            {"retro_set_audio_sample", (void *)fake_set_sample},
            {"retro_set_audio_sample_batch", (void *)fake_set_batch},
            {"retro_set_input_poll", (void *)fake_set_poll},
            {"retro_set_input_state", (void *)fake_set_input},
            {"retro_init", (void *)fake_init},
            {"retro_deinit", (void *)fake_deinit},
            {"retro_set_controller_port_device", (void *)fake_port_device},
            {"retro_reset", (void *)fake_reset},
            {"retro_run", (void *)fake_run},
            {"retro_serialize_size", (void *)fake_serialize_size},
            {"retro_serialize", (void *)fake_serialize},
            {"retro_unserialize", (void *)fake_unserialize},
            {"retro_load_game", (void *)fake_load_game},
            {"retro_unload_game", (void *)fake_unload_game},
            {"retro_get_system_av_info", (void *)fake_av_info},
            {"retro_get_memory_data", (void *)fake_memory_data},
            {"retro_get_memory_size", (void *)fake_memory_size},
            {"vtrl_version", (void *)fake_version},
            {"vtrl_set_mute", (void *)fake_set_mute},
            {"vtrl_set_pwm", (void *)fake_set_pwm},
            {"vtrl_set_levels", (void *)fake_set_levels},
            {"vtrl_set_sound_log", (void *)fake_set_sound_log},
            {"vtrl_memory", (void *)fake_vtrl_memory}};
}

// A library file of the fake system: loads (lacking some exports) or fails with an error.
struct FakeModule {
    unsigned long error;  // 0: loads
    // Export names that sys_symbol answers with null, which is how a test makes an incomplete or
    // older library out of the full table.
    std::vector<std::string> lacks;
};
// The key is the path exactly as the host spells it, with backslashes on every system, and not the
// native file name.
std::map<std::string, FakeModule> modules;
int boxes;
std::string last_box;

// A path without an entry fails with error 126, and an entry with an error of its own fails with
// that one. The code is written only on failure.
void *sys_load(const char *path, unsigned long *error)
{
    auto it = modules.find(path);
    if (it == modules.end() || it->second.error) {
        *error = it == modules.end() ? 126 : it->second.error;
        return nullptr;
    }
    // The module handle is the address of the map's entry. A std::map does not move its entries,
    // so it holds until the map is cleared, and TearDown closes the library before the next SetUp
    // does that.
    return &it->second;
}
void *sys_symbol(void *module, const char *name)
{
    FakeModule *m = (FakeModule *)module;
    for (const std::string &l : m->lacks)
        if (l == name) return nullptr;
    auto table = fake_symbols();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}
void sys_unload(void *) {}
void sys_nothing(void) {}
// A fixed number, because it becomes part of the restart copy's file name, which a test spells out
// in full.
unsigned long sys_pid(void) { return 4242; }
// The source is opened first, so a missing one returns 0 without leaving an empty target behind.
int sys_copy(const char *from, const char *to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) return 0;
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return 1;
}
void sys_box(const char *text)
{
    boxes++;
    last_box = text;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void touch(const std::string &path) { std::ofstream(path, std::ios::binary) << "x"; }
// Goes on one character after each hit, so overlapping matches would count too. The log phrases
// searched for here do not overlap themselves.
int count_of(const std::string &text, const std::string &word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

class Lib32xHost : public ::testing::Test {
protected:
    std::string dir = ::testing::TempDir() + "lib32x_host/";
    std::string log_file = ::testing::TempDir() + "lib32x_host_test.log";
    // Spelled with a backslash because these strings are compared with what the host builds and
    // logs. File operations on them go through native().
    std::string plugins_64 = dir + "Plugins\\kestrune_libretro-64.dll";
    std::string folder_64 = dir + "kestrune_libretro-64.dll";
    std::string game = dir + "game.32x";

    void SetUp() override
    {
        settings_defaults();
        shell_ops_reset_all();
        lib32x_host_bind();
        make_dir(dir.c_str());
        make_dir((dir + "Plugins").c_str());
        // Library files left by an earlier test would be found by the search, so the names are
        // removed before each test. A test then has just the libraries it puts there itself.
        std::remove(native(plugins_64).c_str());
        std::remove(native(folder_64).c_str());
        std::remove(native(dir + "Plugins\\kestrune_libretro.dll").c_str());
        std::snprintf(program_folder, sizeof program_folder, "%s", dir.c_str());
        touch(game);
        // Filled by position, in the order of the struct's fields. With these in place the host
        // reaches the fake modules and no real library is loaded.
        lib32x_system = {sys_load, sys_symbol, sys_unload, sys_nothing, sys_nothing, sys_pid, sys_copy, sys_box};
        modules.clear();
        F = Fake{};
        // By default the library reports the 32X in its first frame, so an ordinary load gets by
        // with 3 start-up frames where it would otherwise take 31.
        F.startup_at = 1;
        F.state_size = 64;
        F.state.assign(64, 0x5A);
        boxes = 0;
        last_box.clear();
        game_forced_sample_rate = 0;
        app_settings.log = 1;
        std::remove(log_file.c_str());
        log_set_path(log_file.c_str());
    }
    void TearDown() override
    {
        // Closed first, while the log and the bound hooks are still there for whatever the close
        // does. The close also deletes a restart copy.
        lib32x_close();
        log_set_path(nullptr);
        app_settings.log = 0;
        shell_ops_reset_all();
    }
    // The file as the file system names it (the program's paths use '\').
    static std::string native(std::string p)
    {
#ifndef _WIN32
        // Changes a copy and leaves the caller's string alone. On Windows the path is returned as
        // it is.
        for (char &c : p)
            if (c == '\\') c = '/';
#endif
        return p;
    }
    // Sets up both halves of a library: a file on disk under its native name and a module entry
    // under the program's spelling. Calling it again for the same path replaces the entry, so a
    // test can make one file behave differently from load to load.
    void library(const std::string &path, FakeModule m = {})
    {
        touch(native(path));
        modules[path] = m;
    }
    std::string log(void) { return read_file(log_file); }
    int load(std::string *error = nullptr)
    {
        // Starts out empty, so the tests that expect "" after a successful load show that the host
        // wrote no error text.
        char text[1200] = "";
        int ok = lib32x_load_game(game.c_str(), text, sizeof text);
        if (error) *error = text;
        return ok;
    }
    std::string plugins(void) { return dir + "Plugins"; }
};

// ---- Search and binding ------------------------------------------------------------------

TEST_F(Lib32xHost, ALibraryInPluginsWinsOverOneInTheProgramFolder)
{
    library(plugins_64);
    library(folder_64);
    std::string error;
    ASSERT_EQ(load(&error), 1);
    EXPECT_EQ(error, "");
    EXPECT_EQ(lib32x_active(), 1);
    EXPECT_NE(log().find("32X library: " + plugins_64 + " (complete)"), std::string::npos) << log();
}

TEST_F(Lib32xHost, AnUnloadableFileInPluginsFallsBackToTheProgramFolderWithoutAMessage)
{
    // Fails with error 193 although the file is there, so the search must go on after a failed
    // load and not just after a missing file. The error must not reach the caller once the second
    // library works.
    library(plugins_64, {193, {}});
    library(folder_64);
    std::string error;
    ASSERT_EQ(load(&error), 1);
    EXPECT_EQ(error, "");
    EXPECT_NE(log().find("32X library: " + folder_64), std::string::npos);
}

// Walks through the failures on one path: no file, a library without a needed export, and a load
// error. The folder named in the texts is the Plugins folder, also when nothing is in it.
TEST_F(Lib32xHost, TheThreeFailureTexts)
{
    std::string error;
    EXPECT_EQ(load(&error), 0);
    EXPECT_EQ(error, "32X games are run by Kestrune, and its library was not found.\n\nPut kestrune_libretro-64.dll "
                     "(it is in the zip the program came in) in the Plugins folder:\n" +
                         plugins() + "\n\nThen open the game again.");

    library(plugins_64, {0, {"retro_unserialize"}});
    EXPECT_EQ(load(&error), 0);
    EXPECT_EQ(error, "The file kestrune_libretro-64.dll in the Plugins folder is not a library this program can use "
                     "(it lacks parts of the Kestrune interface).\n\nCopy kestrune_libretro-64.dll again from the zip "
                     "the program came in, into the Plugins folder:\n" +
                         plugins());
    // The library had been loaded when the missing export was noticed, so the host has to let go
    // of it again. A leftover module would look like a usable one.
    EXPECT_EQ(lib32x_active(), 0);
    EXPECT_EQ(lib32x_binding.module, nullptr);

    library(plugins_64, {193, {}});
    EXPECT_EQ(load(&error), 0);
    EXPECT_EQ(error, "The 32X emulator library (kestrune_libretro-64.dll) could not be loaded: Windows error 193 (not "
                     "a library for this kind of program).\n\nIt may be the wrong kind (this is the 64-bit program: "
                     "it needs kestrune_libretro-64.dll), damaged, or blocked by Windows or a security program "
                     "(right-click the file, choose Properties and tick Unblock if it is there). Copy it again from "
                     "the zip the program came in, into the Plugins folder:\n" +
                         plugins());
    // Error 193 gets an explanation in brackets, while other numbers such as 5 stand alone. The
    // full stop right after the number is what this checks.
    library(plugins_64, {5, {}});
    EXPECT_EQ(load(&error), 0);
    EXPECT_NE(error.find("Windows error 5.\n\n"), std::string::npos) << error;
}

TEST_F(Lib32xHost, AnOldLibraryWarnsOncePerRunAndStillStarts)
{
    // The warning is given once for the whole run of the program, so a test that ran earlier could
    // have used it up. Without this call the expected count of one box would depend on the order
    // of the tests.
    lib32x_forget_warning();
    // Neither export is required for a load. A library without vtrl_version counts as version 1.
    // Both loads write the log line, but the box comes up at the first alone.
    library(plugins_64, {0, {"vtrl_version", "vtrl_memory"}});
    ASSERT_EQ(load(), 1);
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(boxes, 1);
    EXPECT_NE(last_box.find("(it is version 1, this program is made with version 2)"), std::string::npos);
    std::string text = log();
    EXPECT_EQ(count_of(text, "Kestrune library version 1 (this program is made with version 2)"), 2);
    EXPECT_NE(text.find("(OLD: it lacks parts this program needs; use the one from the newest zip)"),
              std::string::npos);
}

TEST_F(Lib32xHost, TheSoundPlaysAtTheRateTheLibraryGives)
{
    library(plugins_64);
    app_settings.sample_rate = 48000;  // not a rate of the library: it gives 44,100
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(get_32x_sample_rate(), 44100);
    EXPECT_NE(log().find("(60 fps, sample rate 44100, state size up to 64 bytes)"), std::string::npos) << log();
}

TEST_F(Lib32xHost, ARefusedGameUnloadsEverything)
{
    library(plugins_64);
    // The refusal comes after the library was loaded and bound, so the failed load has to undo all
    // of that.
    F.refuse = 1;
    std::string error;
    EXPECT_EQ(load(&error), 0);
    EXPECT_EQ(error, "Kestrune could not start this game.");
    EXPECT_EQ(lib32x_binding.module, nullptr);
    EXPECT_EQ(lib32x_active(), 0);
}

// ---- Start-up frames and the library's log ------------------------------------------------

struct StartupCase {
    const char *name;
    int startup_at;
    // The number of frames the load is expected to run, counted by the fake and by the host alike.
    int frames;
    const char *line;
};
VANTREL_PRINT_CASE_BY_NAME(StartupCase)

class Lib32xStartup : public Lib32xHost, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(Lib32xStartup, RunsUntilTheLibrarySaysThe32xStarted)
{
    const StartupCase &c = GetParam();
    library(plugins_64);
    F.startup_at = c.startup_at;
    // Holds down all twelve buttons during the load. The fake must still read 0, because a button
    // held while a game is opened should not reach it in the start-up frames.
    input_state.pad[0] = 0xFFF;
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(F.frames, c.frames);
    EXPECT_EQ(lib32x_startup_frames_run(), c.frames);
    EXPECT_NE(log().find(c.line), std::string::npos) << log();
    EXPECT_EQ(F.inputs_during_startup, 0);
    // The input state is shared by the whole program and SetUp does not clear it, so the test
    // does.
    input_state.pad[0] = 0;
}

// The rows fit a rule of one frame more than the one that reports the 32X, but at least 3 and at
// most 31: a report in frame 1 or 2 gives 3, in frame 5 gives 6, and without any report the load
// gives up waiting after 31 and still succeeds.
INSTANTIATE_TEST_SUITE_P(Frames, Lib32xStartup,
                         ::testing::Values(StartupCase{"in_frame_1", 1, 3, "32X: the 32X is on after 3 frames"},
                                           StartupCase{"in_frame_2", 2, 3, "32X: the 32X is on after 3 frames"},
                                           StartupCase{"in_frame_5", 5, 6, "32X: the 32X is on after 6 frames"},
                                           StartupCase{"never", 0, 31, "32X: the 32X is not on yet after 31 frames"}),
                         case_name<StartupCase>);

TEST_F(Lib32xHost, The301stLibraryMessageIsNotWritten)
{
    library(plugins_64);
    // No start-up report, for two reasons: the load runs its full 31 frames, and the report does
    // not use up one of the 300 lines.
    F.startup_at = 0;
    F.messages_per_frame = 10;  // 310 in 31 start-up frames
    ASSERT_EQ(load(), 1);
    std::string text = log();
    EXPECT_EQ(count_of(text, "32X core: message "), 300);
    // At ten messages a frame, number 300 is message 9 of frame 30. The first of frame 31 is
    // already too many, and the closing line that says so appears once.
    EXPECT_NE(text.find("32X core: message 9 of frame 30"), std::string::npos);
    EXPECT_EQ(text.find("32X core: message 0 of frame 31"), std::string::npos);
    EXPECT_EQ(count_of(text, "32X core: (more messages of the library are not written)"), 1);
}

// ---- Environment, input and sound ---------------------------------------------------------

struct OptionCase {
    const char *name;
    // Called in the test body, so its values go on top of the defaults from SetUp. The lambdas in
    // the table capture nothing and therefore convert to this plain function pointer.
    void (*set)(void);
    const char *key;
    // Null means that the host must leave the key unanswered and not fill in a value.
    const char *value;
};
VANTREL_PRINT_CASE_BY_NAME(OptionCase)

class Lib32xOptions : public Lib32xHost, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(Lib32xOptions, AnswersFromTheSettings)
{
    const OptionCase &c = GetParam();
    c.set();
    RetroVariable v = {c.key, nullptr};
    // The callback works from the settings alone, so no library is loaded for these cases.
    bool answered = lib32x_environment_cb(RETRO_ENV_GET_VARIABLE, &v);
    if (!c.value) {
        EXPECT_FALSE(answered);
        EXPECT_EQ(v.value, nullptr);
        return;
    }
    ASSERT_TRUE(answered);
    EXPECT_STREQ(v.value, c.value);
}

// A forced 50 or 60 Hz mode wins over the region, a forced sample rate over the setting, and a
// rate of 0 falls back to 44100. For the low-pass percentage, 60 * 65536 / 100 is stored as 39321,
// and turning that back gives 59.998, so the answer "60" needs rounding: cutting off the fraction
// would give 59.
INSTANTIATE_TEST_SUITE_P(
    Keys, Lib32xOptions,
    ::testing::Values(
        OptionCase{"rate_setting", [] { app_settings.sample_rate = 48000; }, "kestrune_sound_rate", "48000"},
        OptionCase{"rate_forced", [] { game_forced_sample_rate = 44100, app_settings.sample_rate = 22050; },
                   "kestrune_sound_rate", "44100"},
        OptionCase{"rate_zero", [] { app_settings.sample_rate = 0; }, "kestrune_sound_rate", "44100"},
        OptionCase{"region_forced_60", [] { core_config.vdp_mode = 1, core_config.region = 3; }, "kestrune_region",
                   "US"},
        OptionCase{"region_forced_50", [] { core_config.vdp_mode = 2, core_config.region = 1; }, "kestrune_region",
                   "Europe"},
        OptionCase{"region_japan_pal", [] { core_config.vdp_mode = 0, core_config.region = 4; }, "kestrune_region",
                   "Japan PAL"},
        OptionCase{"region_japan", [] { core_config.vdp_mode = 0, core_config.region = 3; }, "kestrune_region",
                   "Japan NTSC"},
        OptionCase{"region_above", [] { core_config.vdp_mode = 0, core_config.region = 9; }, "kestrune_region", "Auto"},
        OptionCase{"fm_exact_2612", [] { core_config.ym3438 = 1, app_settings.nuked_ym2612 = 1; }, "kestrune_fmchip",
                   "ym2612"},
        OptionCase{"fm_exact_3438", [] { core_config.ym3438 = 1, app_settings.nuked_ym2612 = 0; }, "kestrune_fmchip",
                   "ym3438"},
        OptionCase{"fm_table_asic", [] { core_config.ym3438 = 0, core_config.ym2612_core = 2; }, "kestrune_fmchip",
                   "ym3438"},
        OptionCase{"fm_table_discrete", [] { core_config.ym3438 = 0, core_config.ym2612_core = 0; }, "kestrune_fmchip",
                   "ym2612"},
        OptionCase{"fm_filter_on", [] { core_config.hq_fm = 1; }, "kestrune_fm_filter", "on"},
        OptionCase{"fm_filter_off", [] { core_config.hq_fm = 0; }, "kestrune_fm_filter", "off"},
        OptionCase{"low_pass", [] { core_config.low_pass_filter = 1; }, "kestrune_audio_filter", "low-pass"},
        OptionCase{"equaliser", [] { core_config.low_pass_filter = 2; }, "kestrune_audio_filter", "disabled"},
        OptionCase{"low_pass_percent", [] { core_config.lowpass_factor = 60 * 65536 / 100; }, "kestrune_lowpass_range",
                   "60"},
        OptionCase{"other_key", [] {}, "kestrune_overclock", nullptr}),
    case_name<OptionCase>);

TEST_F(Lib32xHost, PixelFormatAndFileInterfaceAnswers)
{
    // Format 2 is libretro's 16-bit RGB565, the one layout the host accepts. The other three
    // values tried must be refused, so that a library does not send pixels in a form the host does
    // not read.
    int format = 2;
    EXPECT_TRUE(lib32x_environment_cb(RETRO_ENV_SET_PIXEL_FORMAT, &format));
    for (int f : {0, 1, 3}) {
        format = f;
        EXPECT_FALSE(lib32x_environment_cb(RETRO_ENV_SET_PIXEL_FORMAT, &format)) << f;
    }
    // An unknown command must be turned down without touching its data, which is null here.
    EXPECT_FALSE(lib32x_environment_cb(12345, nullptr));

    library(plugins_64);
    ASSERT_EQ(load(), 1);
    // File access is offered only for a game that comes from a drive disc. This request differs
    // from the later successful one in that a plain file is loaded.
    RetroVfsInterfaceInfo info = {2, nullptr};
    EXPECT_FALSE(lib32x_environment_cb(RETRO_ENV_GET_VFS_INTERFACE, &info)) << "not a drive disc";
    char error[1200];
    ASSERT_EQ(lib32x_load_game("disc:\\D\\disc.cue", error, sizeof error), 1);
    info = {3, nullptr};
    EXPECT_FALSE(lib32x_environment_cb(RETRO_ENV_GET_VFS_INTERFACE, &info));
    // The caller asks for at least version 1 and the field is raised to 2, the version the host
    // has. Asking for 3, above, is refused.
    info = {1, nullptr};
    ASSERT_TRUE(lib32x_environment_cb(RETRO_ENV_GET_VFS_INTERFACE, &info));
    EXPECT_EQ(info.required_interface_version, 2u);
    EXPECT_EQ(info.iface, &lib32x_vfs);
    // Paths on a drive disc are read-only: opening for writing, removing, and renaming a file onto
    // the disc all fail.
    EXPECT_EQ(lib32x_vfs.open("disc:\\D\\track01.bin", RETRO_VFS_WRITE, 0), nullptr);
    EXPECT_EQ(lib32x_vfs.remove("disc:\\D\\track01.bin"), -1);
    // A plain file through the interface: written, sized, sought and read back.
    std::string path = dir + "vfs.bin";
    RetroVfsFile *f = lib32x_vfs.open(path.c_str(), RETRO_VFS_READ | RETRO_VFS_WRITE, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(lib32x_vfs.write(f, "abcdef", 6), 6);
    EXPECT_EQ(lib32x_vfs.size(f), 6);
    // Origin 2 counts from the end of the file, so -2 in a file of 6 bytes lands at 4, and the
    // following read gets "ef".
    EXPECT_EQ(lib32x_vfs.seek(f, -2, 2), 4);
    char two[2];
    EXPECT_EQ(lib32x_vfs.read(f, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "ef");
    EXPECT_STREQ(lib32x_vfs.get_path(f), path.c_str());
    EXPECT_EQ(lib32x_vfs.truncate(f, 3), 0);
    EXPECT_EQ(lib32x_vfs.size(f), 3);
    EXPECT_EQ(lib32x_vfs.close(f), 0);
    EXPECT_EQ(lib32x_vfs.rename(path.c_str(), "disc:\\D\\x.bin"), -1);
}

TEST_F(Lib32xHost, PadBitsAsLibretroJoypadBits)
{
    // Program pad bit -> libretro joypad bit.
    static const int map[12][2] = {{0, 4}, {1, 5}, {2, 6},  {3, 7}, {4, 0},   {5, 8},
                                   {6, 1}, {7, 3}, {8, 11}, {9, 9}, {10, 10}, {11, 2}};
    // Tries one bit at a time, so two exchanged entries could not cancel each other out as they
    // might with several buttons pressed.
    for (const auto &m : map) EXPECT_EQ(lib32x_map_pad((uint16_t)(1u << m[0])), 1u << m[1]) << m[0];
    // The top four bits are not buttons and must not show up as presses of anything.
    EXPECT_EQ(lib32x_map_pad(0xF000), 0);

    library(plugins_64);
    ASSERT_EQ(load(), 1);
    // Bits 0 and 4 go to libretro bits 4 and 0, so the whole mask reads 16 + 1 = 17. Asked for by
    // id, 4 gives 1 and 5 gives 0.
    input_state.pad[0] = 0x0011;  // up, A
    input_state.pad[1] = 0x0F30;  // A, B, X, Y, Z, mode
    // The host may take the second player from another pad slot. A negative index means there is
    // no such choice, and slot 1 is used, so the expected value is worked out from the same slot.
    int second = input_second_pad_index();
    int slot = second < 0 ? 1 : second;
    uint16_t want = lib32x_map_pad(input_state.pad[slot]);
    // The callback returns a signed 16-bit value. The cast makes the comparison one of plain bit
    // patterns.
    EXPECT_EQ((uint16_t)lib32x_input_state_cb(1, RETRO_DEVICE_JOYPAD, 0, RETRO_JOYPAD_MASK), want);
    EXPECT_EQ(lib32x_input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, RETRO_JOYPAD_MASK), (1 << 4) | (1 << 0));
    EXPECT_EQ(lib32x_input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, 4), 1);
    EXPECT_EQ(lib32x_input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, 5), 0);
    EXPECT_EQ(lib32x_input_state_cb(0, RETRO_DEVICE_JOYPAD, 1, 4), 0) << "index 1";
    EXPECT_EQ(lib32x_input_state_cb(2, RETRO_DEVICE_JOYPAD, 0, 4), 0) << "port 2";
    EXPECT_EQ(lib32x_input_state_cb(0, RETRO_DEVICE_PAD6, 0, 4), 0) << "another device";
    EXPECT_EQ(lib32x_input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, 16), 0) << "id 16";
    input_state.pad[0] = input_state.pad[1] = 0;
}

TEST_F(Lib32xHost, TheFrameGivesItsSoundAndSetsTheLevels)
{
    library(plugins_64);
    ASSERT_EQ(load(), 1);
    // Two channels of 800 samples each. Sizes in samples are doubled here, while lib32x_run_frame
    // and the batch callback count stereo frames.
    F.audio.assign(2 * 800, 7);
    int16_t out[2 * 1000];
    app_settings.mute_fm = 1, app_settings.mute_psg = 0, app_settings.mute_pwm = 0, app_settings.pwm_level = 80;
    core_config.fm_preamp = 120, core_config.psg_preamp = 150;
    EXPECT_EQ(lib32x_run_frame(out, 1000), 800);
    EXPECT_EQ(F.batch_answer, 800u);
    EXPECT_EQ(mute_fm, 1);
    EXPECT_EQ(mute_psg, 0);
    EXPECT_EQ(levels_fm, 120);
    // The PSG preamp of 150 reaches the library as 100, while the FM preamp of 120 is passed on
    // unchanged.
    EXPECT_EQ(levels_psg, 100);
    EXPECT_EQ(pwm, 80);
    // Only what fits is stored; the library still hears its whole count.
    EXPECT_EQ(lib32x_run_frame(out, 500), 500);
    EXPECT_EQ(F.batch_answer, 800u);
    // Muting the PWM works by sending level 0, with pwm_level itself still at 80, so the chosen
    // level is there again when the mute is taken off.
    app_settings.mute_pwm = 1;
    lib32x_run_frame(out, 1000);
    EXPECT_EQ(pwm, 0);
    // Without an audio target nothing is stored, and the count is still the library's.
    EXPECT_EQ(lib32x_audio_batch_cb(F.audio.data(), 800), 800u);
}

// ---- States ---------------------------------------------------------------------------------

TEST_F(Lib32xHost, StatesThroughTheLibrary)
{
    library(plugins_64);
    ASSERT_EQ(load(), 1);
    // The bound is the library's 64 bytes plus 4096 of reserve, so it is a size for the buffer and
    // not the length of the state. The save returns the real length.
    std::vector<uint8_t> buffer((size_t)lib32x_state_size_bound());
    EXPECT_EQ(buffer.size(), 64u + 4096u);
    EXPECT_EQ(lib32x_save_state(buffer.data(), (int)buffer.size()), 64);
    EXPECT_EQ(buffer[63], 0x5A);
    EXPECT_EQ(lib32x_load_state(buffer.data(), 64), 1);
    EXPECT_EQ(F.loaded.size(), 64u);
    // One byte short is refused by the library, whereas the save into 40 bytes fails for want of
    // room. The log has a different line for each.
    EXPECT_EQ(lib32x_load_state(buffer.data(), 63), 0);
    EXPECT_EQ(lib32x_save_state(buffer.data(), 40), 0);
    std::string text = log();
    EXPECT_NE(text.find("32X state written (64 bytes)"), std::string::npos);
    EXPECT_NE(text.find("32X state: loading 64 bytes"), std::string::npos);
    EXPECT_NE(text.find("32X state: not accepted"), std::string::npos);
    EXPECT_NE(text.find("32X state: size 64 does not fit 40"), std::string::npos);
    // Quiet: no lines.
    set_32x_state_quiet(1);
    EXPECT_EQ(lib32x_save_state(buffer.data(), (int)buffer.size()), 64);
    set_32x_state_quiet(0);
    // Still one line: the first save wrote it, the one into 40 bytes failed, and the quiet one
    // wrote nothing.
    EXPECT_EQ(count_of(log(), "32X state written"), 1);

    uint64_t a = lib32x_state_hash();
    EXPECT_NE(a, 0u);
    EXPECT_EQ(lib32x_state_hash(), a);
    // A single changed bit must change the hash, while two calls on the same state must agree.
    // Without both, the hash could not be used to compare states.
    F.state[10] ^= 1;
    EXPECT_NE(lib32x_state_hash(), a);

    uint32_t size = 0;
    EXPECT_EQ(get_32x_sram(&size), fake_sram);
    EXPECT_EQ(size, sizeof fake_sram);
    reset_32x();
    EXPECT_EQ(F.resets, 1);
}

// Why a state the library refused was refused, from the stream's shape.
TEST(Lib32xStateRefusal, TheStreamsShapeTellsTheCause)
{
    // Builds a stream from its parts: 8 bytes of magic, the version as 4 bytes with the lowest
    // first, then the records.
    auto stream = [](const char *magic, uint32_t version, std::vector<uint8_t> records) {
        std::vector<uint8_t> s(magic, magic + 8);
        for (int i = 0; i < 4; i++) s.push_back((uint8_t)(version >> (8 * i)));
        s.insert(s.end(), records.begin(), records.end());
        return s;
    };
    // A record is an id byte, a length of 4 bytes with the lowest first, and the data: here id 1
    // with 4 bytes. The end record has id 0 and length 0.
    const std::vector<uint8_t> cpu = {1, 4, 0, 0, 0, 'a', 'b', 'c', 'd'}, end = {0, 0, 0, 0, 0};
    std::vector<uint8_t> whole = cpu;
    whole.insert(whole.end(), end.begin(), end.end());
    auto with = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Too little data, such as 40 bytes claimed and 1 present, means cut short. A length of
    // 0x100000 is beyond any record and means damaged instead. Zeros after the end are the unused
    // part of a buffer and are allowed, but any other byte is not. A stream in order and of this
    // version leaves another game as the cause. The LumoSMCD kind may lack the end record.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        int kind;
    } cases[] = {
        {"not a state", std::vector<uint8_t>(40, 'x'), CORE_STATE_DAMAGED},
        {"too short for its head", {'L', 'u', 'm', 'o', 'S', 'E', 'X', 'T', 0x91, 1}, CORE_STATE_DAMAGED},
        {"another version", stream("LumoSEXT", 400, whole), CORE_STATE_OTHER_VERSION},
        {"a record past the end", stream("LumoSEXT", 401, {1, 40, 0, 0, 0, 'a'}), CORE_STATE_CUT_SHORT},
        {"a record head cut", stream("LumoSEXT", 401, {1, 4, 0}), CORE_STATE_CUT_SHORT},
        {"no end record", stream("LumoSEXT", 401, cpu), CORE_STATE_CUT_SHORT},
        {"a record longer than any", stream("LumoSEXT", 401, {1, 0, 0, 0x10, 0}), CORE_STATE_DAMAGED},
        {"whole, of this version", stream("LumoSEXT", 401, whole), CORE_STATE_OTHER_GAME},
        {"whole, with the zeros of its buffer", stream("LumoSEXT", 401, with(whole, {0, 0, 0})), CORE_STATE_OTHER_GAME},
        {"whole, with a byte after its end", stream("LumoSEXT", 401, with(whole, {0, 7})), CORE_STATE_DAMAGED},
        {"an older Mega CD stream without its end", stream("LumoSMCD", 401, cpu), CORE_STATE_OTHER_GAME},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lib32x_state_refusal_kind(c.bytes.data(), (int)c.bytes.size()), c.kind) << c.name;
    EXPECT_EQ(lib32x_state_refusal_kind(nullptr, 0), CORE_STATE_DAMAGED);
}

TEST_F(Lib32xHost, TheChunkLogStopsAtAChunkRunningPastTheEnd)
{
    library(plugins_64);
    ASSERT_EQ(load(), 1);
    // Twelve bytes stand in for the magic and version. Their content is arbitrary, as the chunk
    // log goes straight to the records behind them.
    std::vector<uint8_t> s(12, 'H');
    // Writes n bytes of data, counting up from 0, under a length that can be chosen separately.
    // That makes it possible to claim more than is there.
    auto chunk = [&](uint8_t id, uint32_t n, uint32_t claimed) {
        s.push_back(id);
        for (int i = 0; i < 4; i++) s.push_back((uint8_t)(claimed >> (8 * i)));
        for (uint32_t i = 0; i < n; i++) s.push_back((uint8_t)i);
    };
    chunk(1, 4, 4);
    chunk(36, 2, 2);
    chunk(200, 1, 1);
    chunk(2, 3, 100);  // runs past the end
    F.state = s;
    // Has to follow the new state, because the host sizes its buffer by this value.
    F.state_size = s.size();
    lib32x_log_state_chunks();
    std::string text = log();
    char line[80];
    // The expected hash is worked out here with 32-bit FNV-1a over the four data bytes 0 to 3:
    // exclusive-or with the byte first, then multiply.
    uint32_t h = 0x811C9DC5u;
    for (uint8_t b : {0, 1, 2, 3}) h = (h ^ b) * 0x01000193u;
    std::snprintf(line, sizeof line, "Netplay start: M68K %08X (4 bytes)", (unsigned)h);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find("Netplay start: SDRAM "), std::string::npos);
    EXPECT_NE(text.find("Netplay start: chunk "), std::string::npos);
    // The last chunk claims 100 bytes with 3 left, so it gets no line, while the three before it
    // are still logged.
    EXPECT_EQ(text.find("Netplay start: RAM "), std::string::npos);
}

TEST_F(Lib32xHost, AGameUnpackedToTheTemporaryFolderRestartsThroughTheRestartCopy)
{
    library(plugins_64);
    char temp[600];
    ASSERT_TRUE(platform_temp_folder(temp, sizeof temp));
    game = std::string(temp) + "vtrltest_unpacked.32x";
    touch(native(game));
    // Makes the fake refuse a path whose file is gone, so the restart can succeed only by way of
    // the copy.
    F.needs_file = 1;
    ASSERT_EQ(load(), 1);
    std::string copy = std::string(temp) + "vtrl32x-restart4242.tmp";
    EXPECT_TRUE(platform_file_exists(copy.c_str()));
    // Imitates the unpacked file being cleaned up while the game runs. The copy was made at the
    // load, before this, and is the one source left for a restart.
    std::remove(native(game).c_str());
    ASSERT_EQ(lib32x_restart_game(), 1);
    EXPECT_EQ(F.game_path, copy);
    EXPECT_TRUE(platform_file_exists(copy.c_str())) << "kept across the restart";
    lib32x_close();
    EXPECT_FALSE(platform_file_exists(copy.c_str())) << "deleted at the close";
}

TEST_F(Lib32xHost, TheDiscSwapReachesTheLibrarysDiskControl)
{
    char error[300];
    // Tried before any load: without a disk control from the library, the swap must fail with a
    // text of its own.
    EXPECT_EQ(swap_32x_disc("x.cue", error, sizeof error), 0);
    EXPECT_STREQ(error, "Kestrune cannot swap discs here.");
    library(plugins_64);
    F.offer_disk = 1;
    F.disk_index = 0;
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(swap_32x_disc("disc2.cue", error, sizeof error), 1);
    EXPECT_EQ(F.disk_image, "disc2.cue");
    // Two calls for one swap: the tray is opened, the image replaced, and the tray closed again.
    EXPECT_EQ(F.eject_calls, 2);
    EXPECT_EQ(swap_32x_disc("bad.cue", error, sizeof error), 0);
    EXPECT_STREQ(error, "Kestrune could not read that disc image (it reads .cue sheets with .bin, .wav or .ogg tracks, "
                        ".iso and .chd).");
    EXPECT_NE(log().find("32X: the disc was changed to disc2.cue"), std::string::npos);
    // The tray opening in the library asks for a disc, once.
    F.log(1, "cd tray open");
    EXPECT_EQ(lib32x_take_disc_request(), 1);
    EXPECT_EQ(lib32x_take_disc_request(), 0);
}

int picked_type;
// The name is relative and no such file exists, which does no harm here because the fake library
// just notes the path it is given.
int pick_disc2(const char *, const char *, const char *, int preselect, char *path, int size)
{
    picked_type = preselect;
    std::snprintf(path, (size_t)size, "%s", "disc2.cue");
    return 1;
}
int answer_ok(const char *, int) { return 1; }
std::string noticed;
void notice(const char *text) { noticed = text; }

TEST_F(Lib32xHost, ChangeDiscAndTheLibrarysDiscRequestSwapThroughDiskControl)
{
    library(plugins_64);
    F.offer_disk = 1;
    ASSERT_EQ(load(), 1);
    // Replaced after the load. From here on the command and the prompt get their file and their OK
    // without a window.
    disc_change_host.open_file = pick_disc2;
    disc_change_host.box = answer_ok;
    notice_ops.notify = notice;
    game_running = 1;
    console_model = MODEL_MEGA_CD;
    disc_change_command();
    EXPECT_EQ(F.disk_image, "disc2.cue");
    EXPECT_EQ(picked_type, 2) << "Mega CD 32X is preselected";
    EXPECT_EQ(noticed, "Disc changed");
    // Both swaps choose the same name, so the field is emptied in between. Otherwise the second
    // check would pass on the first swap's result.
    F.disk_image.clear();
    disc_change_32x_prompt();
    EXPECT_EQ(F.disk_image, "disc2.cue");
    EXPECT_EQ(picked_type, 1);
    // The game flag and the model are globals that this fixture's TearDown does not put back.
    game_running = 0;
    console_model = MODEL_MEGA_DRIVE;
}

TEST_F(Lib32xHost, TheFaultLoggerLine)
{
    // The number after the offset is the kind of access: 1 gives "write of" and 8 "run of", while
    // -1 leaves the bracket out altogether. The offset has 8 digits and the address 16, and a
    // missing module name is written as "?".
    char line[200];
    ASSERT_EQ(lib32x_fault_text(0xC0000005ul, "kestrune_libretro-64.dll", 0x1234, 1, 0x00000001DEADBEEFull, line,
                                sizeof line),
              1);
    EXPECT_STREQ(line,
                 "32X core exception C0000005 at kestrune_libretro-64.dll + 00001234 (write of 00000001DEADBEEF)");
    ASSERT_EQ(lib32x_fault_text(0xC0000005ul, nullptr, 0x10, 8, 0x40, line, sizeof line), 1);
    EXPECT_STREQ(line, "32X core exception C0000005 at ? + 00000010 (run of 0000000000000040)");
    ASSERT_EQ(lib32x_fault_text(0xC0000094ul, "a.dll", 0x20, -1, 0, line, sizeof line), 1);
    EXPECT_STREQ(line, "32X core exception C0000094 at a.dll + 00000020");
    EXPECT_EQ(lib32x_fault_text(0x80000003ul, "a.dll", 0, -1, 0, line, sizeof line), 0) << "a breakpoint passes";
}

}  // namespace
