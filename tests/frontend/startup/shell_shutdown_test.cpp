// The shutdown order, with a game running and without one.
#include "frontend/startup/shell_shutdown.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Shared state for the shutdown tests: each hook that acts appends its name, and its argument if
// it has one, so the whole order can be compared as a list. The hooks that only answer a question
// return the flags below and leave no entry. These variables outlive a test, so each test sets the
// ones it needs before it calls shell_shutdown.
std::vector<std::string> calls;
bool running, on_drive;
std::string unpack;

// Makes a lambda without captures, which converts to the plain function pointer a hook needs; the
// name has to be a literal or something else reachable without a capture.
#define REC(name) [] { calls.push_back(name); }
ShutdownHost recording_hooks(void)
{
    ShutdownHost h = {};
    h.modal_pump_stop = REC("modal_pump_stop");
    h.browser_stop_cover_threads = REC("browser_stop_cover_threads");
    h.input_reset_combos = REC("input_reset_combos");
    h.game_running = [] { return running ? 1 : 0; };
    h.log_session_statistics = REC("log_session_statistics");
    h.game_on_drive = [] { return on_drive ? 1 : 0; };
    h.log_drive_statistics = REC("log_drive_statistics");
    // Closing also clears the flag, so any later question about a running game gets the answer no,
    // as it would after a real close.
    h.game_close = [] {
        calls.push_back("game_close");
        running = false;
    };
    // The pointer refers to the string that unpack_folder_forget clears, so the path has to be
    // used before the forget hook runs.
    h.unpack_folder = []() -> const char * { return unpack.c_str(); };
    h.disc_image_close = REC("disc_image_close");
    h.delete_tree = [](const char *f) {
        calls.push_back(std::string("delete_tree ") + f);
        return 1;
    };
    h.unpack_folder_forget = [] {
        calls.push_back("unpack_folder_forget");
        unpack.clear();
    };
    h.netplay_shutdown = REC("netplay_shutdown");
    h.settings_save = REC("settings_save");
    // The waiting time is recorded too, which makes the limits of 10000 and 5000 ms part of the
    // expected order. Returning 1 here stands for a wait that ended well.
    h.settings_wait_writer = [](int ms) {
        calls.push_back("settings_wait_writer " + std::to_string(ms));
        return 1;
    };
    h.audio_close = REC("audio_close");
    h.input_stop = REC("input_stop");
    h.screenshot_wait_pending = [](int ms) {
        calls.push_back("screenshot_wait_pending " + std::to_string(ms));
        return 1;
    };
    h.video_shutdown = REC("video_shutdown");
    return h;
}
}  // namespace

TEST(Shutdown, OrderWithAGameOnTheDriveAndAnUnpackFolder)
{
    calls.clear();
    running = true;
    on_drive = true;
    // A non-empty folder brings in the clean-up steps. The image is closed before the tree is
    // deleted, since Windows normally refuses to delete a file that is still open, and the path is
    // forgotten last.
    unpack = "C:\\Temp\\vtrlmdp42";
    ShutdownHost h = recording_hooks();
    // The exit code goes in and comes back unchanged, so the caller can return the result
    // directly.
    EXPECT_EQ(shell_shutdown(&h, 7), 7);
    std::vector<std::string> want = {
        "modal_pump_stop",
        "browser_stop_cover_threads",
        "input_reset_combos",
        "log_session_statistics",
        "log_drive_statistics",
        "game_close",
        "disc_image_close",
        "delete_tree C:\\Temp\\vtrlmdp42",
        "unpack_folder_forget",
        "netplay_shutdown",
        "settings_save",
        "settings_wait_writer 10000",
        "audio_close",
        "input_stop",
        "screenshot_wait_pending 5000",
        "video_shutdown",
    };
    EXPECT_EQ(calls, want);
}

TEST(Shutdown, OrderWithoutAGame)
{
    calls.clear();
    running = false;
    on_drive = true;  // not asked without a game
    // With no game and an empty folder path, the statistics, the closing, the image and the
    // deletion all drop out; the remaining steps keep their order.
    unpack.clear();
    ShutdownHost h = recording_hooks();
    EXPECT_EQ(shell_shutdown(&h, 0), 0);
    std::vector<std::string> want = {
        "modal_pump_stop",
        "browser_stop_cover_threads",
        "input_reset_combos",
        "netplay_shutdown",
        "settings_save",
        "settings_wait_writer 10000",
        "audio_close",
        "input_stop",
        "screenshot_wait_pending 5000",
        "video_shutdown",
    };
    EXPECT_EQ(calls, want);
}

TEST(Shutdown, GameFromAFileLogsNoDriveStatistics)
{
    calls.clear();
    running = true;
    on_drive = false;
    unpack.clear();
    ShutdownHost h = recording_hooks();
    shell_shutdown(&h, 0);
    // Stops the test before the fixed indexes below could read past the end of the list.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[3], "log_session_statistics");
    // Entry 4 is where the drive statistics would stand, so finding the close there shows that
    // they were skipped.
    EXPECT_EQ(calls[4], "game_close");
    EXPECT_EQ(calls.back(), "video_shutdown");
}

TEST(Shutdown, MissingHooksAreSkipped)
{
    // All pointers are null, including the hooks that answer questions, so each one has to be
    // tested before it is called; the exit code must still come back.
    ShutdownHost none = {};
    EXPECT_EQ(shell_shutdown(&none, 3), 3);
}
