// The MP4 writer through the system's Media Foundation: a start that cannot open the file
// leaves no file and no thread; without the libraries the start says so.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/machine.h"
#include "recorder.h"
#include "recorder_mp4.h"
#include "recorder_sync.h"
#include "video_geometry.h"

namespace recorder_mp4_win32_test {

// 720 x 576 pixels of two bytes each, which gives the pitch of 1440 that SetUp sets.
std::vector<uint16_t> mp4_bitmap(720 * 576, 0x07E0);

int mp4_running(void) { return 1; }
void *refuse_library(const char *) { return nullptr; }

// Wine's ntdll exports wine_get_version and that of Windows does not, so the export decides which
// of the two outcomes the start test expects.
bool under_wine(void)
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string mp4_temp_path(const char *name)
{
    char dir[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, dir);
    // GetTempPathA returns 0 on failure, and then the current directory stands in. On success the
    // path ends with a backslash, so the name follows directly.
    return std::string(n ? dir : ".\\") + name;
}

bool mp4_file_exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class RecorderMediaFoundation : public ::testing::Test {
protected:
    // This initialiser runs before SetUp and the test body, so it holds the loader from before
    // refuse_library replaces it.
    void *(*saved_loader)(const char *) = mp4_load_library;
    void SetUp() override
    {
        video_shell_host.game_running = mp4_running;
        frame_bitmap.data = mp4_bitmap.data();
        frame_bitmap.width = 720;
        frame_bitmap.height = 576;
        frame_bitmap.pitch = 1440;
        frame_bitmap.viewport = FrameViewport{0, 0, 320, 224, 320, 224, 0};
        recorder_set_video_options(2, 0, 0);
        mp4_sink_bind();
    }
    void TearDown() override
    {
        // The stop comes first, so that a recording still running is finished before its loader,
        // sink and picture are taken away.
        recorder_stop_wait();
        mp4_load_library = saved_loader;
        mp4_sink_reset();
        video_shell_host.game_running = nullptr;
        frame_bitmap.data = nullptr;
    }
};

TEST_F(RecorderMediaFoundation, WithoutTheLibrariesTheStartSaysSo)
{
    mp4_load_library = refuse_library;
    std::string path = mp4_temp_path("vantrel_recorder_refused.mp4");
    EXPECT_EQ(0, recorder_start(RECORDER_MP4, path.c_str(), 48000, 60.0));
    EXPECT_STREQ(mp4_unavailable_text, recorder_last_error());
    EXPECT_FALSE(mp4_file_exists(path));
    // The refusal has to come back with no thread left behind, as a later start would have to
    // finish that thread first.
    EXPECT_FALSE(recorder_sync_has_thread());
}

// Wine's sink writer refuses every container; Windows writes the file.
TEST_F(RecorderMediaFoundation, StartWritesTheFileOrFailsLeavingNothing)
{
    std::string path = mp4_temp_path("vantrel_recorder_system.mp4");
    int started = recorder_start(RECORDER_MP4, path.c_str(), 48000, 60.0);
    if (under_wine()) {
        ASSERT_EQ(0, started);
        EXPECT_STREQ("Could not create the MP4 file (error 0x80070057)", recorder_last_error());
        EXPECT_FALSE(mp4_file_exists(path));
        EXPECT_FALSE(recorder_sync_has_thread());
        return;
    }
    // The recorder's own message is printed on failure, since the reason depends on the system the
    // test runs on.
    ASSERT_EQ(1, started) << recorder_last_error();
    // 48000 / 60 = 800 stereo frames are the sound of one picture, so the thirty calls below
    // record half a second of silence.
    std::vector<int16_t> sound(800 * 2, 0);
    for (int i = 0; i < 30; i++) recorder_feed_frame(sound.data(), 800);
    EXPECT_EQ(1, recorder_stop_wait());
    EXPECT_EQ(0, recorder_failed()) << recorder_last_error();
    EXPECT_TRUE(mp4_file_exists(path));
    DeleteFileA(path.c_str());
}

}  // namespace recorder_mp4_win32_test
