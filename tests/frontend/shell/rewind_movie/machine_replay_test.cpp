// Replays on the running machine: an input movie recorded and played back (the starting
// state is loaded and the recorded pads drive the game, so every frame picture comes
// back), the rewind history stepping back through real machine states, and the netplay
// state hash of one machine state in two processes.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "frontend/shell/movie.h"
#include "frontend/netplay/netplay_hooks.h"
#include "frontend/base/paths.h"
#include "frontend/shell/rewind.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include "headless_machine.h"

namespace {

// Ends in a slash, because the temp callback hands it out as a folder prefix. The pointer from
// temp is good only until this string changes.
std::string scratch;
std::vector<std::string> notices;

int running(void) { return 1; }
int no_netplay(void) { return 0; }
// Recording and playback see the same fixed value, so the movie counts as one made for this game.
uint32_t crc(void) { return 0x5EED1234; }
const char *temp(void) { return scratch.c_str(); }

// Gives 1 only when the core produced a state, all its bytes were written and the close succeeded;
// buffered bytes may reach the disk only at the close, so its result counts too.
int save_state_file(const char *path)
{
    std::vector<uint8_t> buffer(CORE_STATE_MAX_SIZE);
    int32_t n = core_state_save(buffer.data());
    FILE *f = std::fopen(path, "wb");
    // A file that was opened although the core gave no state is still closed before 0 is returned.
    if (!f || n <= 0) return f ? (std::fclose(f), 0) : 0;
    bool ok = std::fwrite(buffer.data(), 1, (size_t)n, f) == (size_t)n;
    return std::fclose(f) == 0 && ok;
}

int load_state_file(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    std::vector<uint8_t> buffer(CORE_STATE_MAX_SIZE);
    size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    // The core gets the number of bytes really read, not the size of the buffer.
    return core_state_load(buffer.data(), (uint32_t)n) > 0;
}

// One frame with the movie hook between the pads and the machine, as the input layer has it.
uint32_t frame(uint16_t pad)
{
    uint16_t pads[MOVIE_SLOTS] = {pad};
    int16_t analog[MOVIE_SLOTS][2] = {};
    movie_frame_input(pads, analog);
    // In playback the hook has by now replaced the caller's pad with the recorded one. Only slot 0
    // reaches the machine; the other slots stay zero.
    headless_run_frame(pads[0]);
    return headless_picture_crc();
}

// Depends on the frame number alone, so any stretch of a run can be repeated. Frame 0 gives 0x10
// because 0 divides by 5; frame 1 gives 7 % 5 = 2, so the other branch makes 1 << 2 | 1 = 5.
uint16_t pattern(int i) { return (uint16_t)((i * 7 + (i >> 2)) % 5 == 0 ? 0x10 : (i % 3) << 2 | (i & 1)); }

}  // namespace

// No game name: the hooks here need none.
PathHost path_host;

void notify(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    notices.push_back(text);
}

namespace {

// Returns void because ASSERT_TRUE needs that; a failure there leaves this function but not the
// test that called it.
void start_program(void)
{
    char error[600];
    headless_settings_clear();
    ASSERT_TRUE(headless_settings_apply(error, sizeof error)) << error;
    ASSERT_TRUE(headless_load(VANTREL_MOVIE_PROGRAM, error, sizeof error)) << error;
    for (int i = 0; i < 20; i++) frame(0x01);
}

int snapshot_main(void) { return REWIND_SNAPSHOT_MAIN; }
int allowed(void) { return 1; }
// core_state_save is given no capacity, so the state goes into a buffer of the largest size first
// and is copied only if it fits. 0 reports that nothing was saved.
int rewind_save(uint8_t *buffer, int capacity)
{
    std::vector<uint8_t> state(CORE_STATE_MAX_SIZE);
    int32_t n = core_state_save(state.data());
    if (n <= 0 || n > capacity) return 0;
    std::memcpy(buffer, state.data(), (size_t)n);
    return n;
}
int rewind_load(const uint8_t *buffer, int size) { return core_state_load(buffer, (uint32_t)size) > 0; }
void restored(void) {}

}  // namespace

TEST(MovieOnTheMachine, RecordThenPlayReproducesTheFramePictures)
{
    scratch = (std::filesystem::temp_directory_path() / "vantrel-movie-machine").string() + "/";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    movie_machine = {running, no_netplay, crc, save_state_file, load_state_file, temp};
    start_program();

    std::string movie = scratch + "run.vnm";
    ASSERT_EQ(1, movie_record_start(movie.c_str()));
    std::vector<uint32_t> recorded;
    for (int i = 0; i < 90; i++) recorded.push_back(frame(pattern(i)));
    movie_stop();
    ASSERT_EQ("Input recording saved (90 frames)", notices.back());
    // More than ten different pictures show that the screen really changes; with a still picture
    // the comparison after playback would prove little.
    EXPECT_GT(std::set<uint32_t>(recorded.begin(), recorded.end()).size(), 10u);

    // The picture follows the input: another input gives other pictures.
    std::vector<uint32_t> other;
    for (int i = 0; i < 90; i++) other.push_back(frame(0x20));
    EXPECT_NE(recorded, other);

    char reason[128] = "";
    ASSERT_EQ(1, movie_play_start(movie.c_str(), reason, sizeof reason)) << reason;
    std::vector<uint32_t> played;
    // The live pad is 0 throughout, so matching pictures must come from the recorded pads and the
    // loaded starting state.
    for (int i = 0; i < 90; i++) played.push_back(frame(0));
    EXPECT_EQ(recorded, played);
    frame(0);  // past the last record
    // Playback is still active after the 90th record and ends on the next call, the one that finds
    // no record left.
    EXPECT_FALSE(movie_active());
    EXPECT_EQ("Input playback stopped", notices.back());
    std::filesystem::remove_all(scratch);
}

// The rewind code sees the viewport as plain 32-bit fields, so the bytes of FrameViewport are
// copied across unchanged. REWIND_VIEWPORT_FIELDS must cover the whole struct, here and in
// viewport_set.
void viewport_get(int32_t fields[REWIND_VIEWPORT_FIELDS])
{
    FrameViewport vp;
    core_viewport_get(&vp);
    std::memcpy(fields, &vp, sizeof vp);
}
void viewport_set(const int32_t fields[REWIND_VIEWPORT_FIELDS])
{
    FrameViewport vp;
    std::memcpy(&vp, fields, sizeof vp);
    core_viewport_set(&vp);
}

TEST(RewindOnTheMachine, PopsStepBackThroughRealStatesAndPlayResumesFromThem)
{
    start_program();
    rewind_init();
    rewind_machine = {snapshot_main, allowed,           rewind_save,  rewind_load,
                      restored,      frame_bitmap.data, viewport_get, viewport_set};
    ASSERT_EQ(1, rewind_set_size(128));
    rewind_enable(1);
    ASSERT_TRUE(rewind_is_ready());
    rewind_reset_for_game();

    std::vector<uint32_t> pictures;
    std::vector<uint8_t> counters;
    const int16_t silence[4] = {};
    for (int i = 0; i < 60; i++) {
        pictures.push_back(frame(pattern(i)));
        // The picture, this byte of work RAM and the pushed state all belong to the same frame, so
        // one index serves both lists when popping.
        counters.push_back(work_ram[0]);
        rewind_push(silence, 2);
    }
    ASSERT_EQ(60, rewind_count());

    // The first pop gives the frame just shown, each further one a frame earlier.
    for (int k = 0; k < 15; k++) {
        ASSERT_EQ(1, rewind_pop()) << k;
        // k = 0 compares with frame 59 and k = 14 with frame 45, which is why play resumes at
        // frame 46 below.
        EXPECT_EQ(pictures[59 - k], headless_picture_crc()) << k;
        EXPECT_EQ(counters[59 - k], work_ram[0]) << k;
    }
    // Playing on from the frame rewound to (frame 45) gives the recorded run again.
    for (int i = 46; i < 60; i++) EXPECT_EQ(pictures[i], frame(pattern(i))) << i;
    rewind_enable(0);
}

namespace {

int machine_state(uint8_t *buffer) { return core_state_save(buffer); }

std::string own_program(void)
{
#ifdef _WIN32
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // n is the length without the terminator, so the string is built from exactly that many
    // characters.
    return std::string(path, n);
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

// The hash printed by a separately started copy of this program.
std::string hash_from_another_process(void)
{
    std::string filter = " --gtest_filter=NetplayOnTheMachine.StateHashPrintsForAnotherProcess";
#ifdef _WIN32
    _putenv_s("VANTREL_PRINT_MACHINE_HASH", "1");
    // The command shell strips the outermost pair of quotes, so a second pair is needed to keep
    // the program path quoted.
    FILE *p = _popen(("\"\"" + own_program() + "\"" + filter + "\"").c_str(), "r");
#else
    // The child inherits this variable, and without it the test chosen by the filter would skip
    // itself and print no hash.
    setenv("VANTREL_PRINT_MACHINE_HASH", "1", 1);
    FILE *p = popen(("'" + own_program() + "'" + filter).c_str(), "r");
#endif
    std::string hash;
    if (p) {
        char line[256];
        // Other output of the test runner is passed over. 13 is the length of the prefix and 16
        // the number of hex digits printed by %016llx. If no such line arrives, the hash stays
        // empty and the caller's comparison fails.
        while (std::fgets(line, sizeof line, p))
            if (!std::strncmp(line, "machine-hash=", 13)) hash = std::string(line + 13, 16);
#ifdef _WIN32
        _pclose(p);
#else
        pclose(p);
#endif
    }
#ifdef _WIN32
    _putenv_s("VANTREL_PRINT_MACHINE_HASH", "");
#else
    unsetenv("VANTREL_PRINT_MACHINE_HASH");
#endif
    return hash;
}

// Both processes call this, so they go through the same 20 starting frames and 30 pattern frames
// before the hash is taken.
std::string hash_of_the_run(void)
{
    start_program();
    for (int i = 0; i < 30; i++) frame(pattern(i));
    netplay_shell.core_state_save = machine_state;
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)netplay_hook_state_hash());
    return text;
}

}  // namespace

TEST(NetplayOnTheMachine, StateHashPrintsForAnotherProcess)
{
    // In an ordinary run the variable is unset and the test skips; it does its work only in the
    // child started by hash_from_another_process.
    if (!std::getenv("VANTREL_PRINT_MACHINE_HASH")) GTEST_SKIP() << "run by the two-process check";
    std::printf("machine-hash=%s\n", hash_of_the_run().c_str());
}

TEST(NetplayOnTheMachine, StateHashIsEqualInASeparatelyStartedProcess)
{
    std::string here = hash_of_the_run();
    // The machine moves on: its hash changes.
    frame(0x10);
    char moved[32];
    std::snprintf(moved, sizeof moved, "%016llx", (unsigned long long)netplay_hook_state_hash());
    EXPECT_NE(here, std::string(moved));
    // The value compared is the one taken before the extra frame, since the child stops at that
    // same point.
    EXPECT_EQ(here, hash_from_another_process());
}
