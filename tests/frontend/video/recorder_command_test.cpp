// The recorder's commands over the shell: a record command stops its own kind, leaves
// another kind running, and a stop reports a failure in a box with the file kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>

#include "host.h"
#include "notify.h"
#include "ops/platform_ops.h"
#include "ops/recorder_ops.h"
#include "recorder.h"
#include "recorder_command.h"

namespace recorder_command_test {

std::string last_box;
int boxes;
int box_seen(const char *text, int)
{
    last_box = text;
    boxes++;
    return 0;
}

// A disk that takes nothing more.
size_t refusing_write(const void *, size_t, size_t, FILE *) { return 0; }

std::string command_temp_path(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vantrel_recorder_command_" + name;
}

class RecorderCommand : public ::testing::Test {
protected:
    PlatformOps saved_platform = platform_ops;
    RecorderOps saved_recorder = recorder_ops;
    RecorderIo saved_io = recorder_io;
    std::string path = command_temp_path("audio.wav");
    void SetUp() override
    {
        boxes = 0;
        last_box.clear();
        platform_ops.message_box = box_seen;
        recorder_ops_bind();
    }
    void TearDown() override
    {
        recorder_stop_wait();
        platform_ops = saved_platform;
        recorder_ops = saved_recorder;
        recorder_io = saved_io;
        std::remove(path.c_str());
    }
};

TEST_F(RecorderCommand, RecordCommandsStopTheirOwnKindOnly)
{
    ASSERT_EQ(1, recorder_start(RECORDER_WAV, path.c_str(), 48000, 60.0));
    const int notices = notify_count;
    EXPECT_EQ(1, recorder_command(COMMAND_RECORD_VIDEO));
    EXPECT_EQ(1, recorder_command(COMMAND_RECORD_GIF));
    EXPECT_EQ(RECORDER_WAV, recorder_active_type());
    EXPECT_EQ(notices, notify_count);
    EXPECT_EQ(1, recorder_command(COMMAND_RECORD_AUDIO));
    EXPECT_EQ(0, recorder_active_type());
    EXPECT_EQ(notices + 1, notify_count);  // "Recording saved"
    EXPECT_EQ(0, boxes);
    EXPECT_EQ(0, recorder_command(183));
}

TEST_F(RecorderCommand, NoGameStartsNothing)
{
    const int32_t running = game_running;
    game_running = 0;
    EXPECT_EQ(1, recorder_command(COMMAND_RECORD_AUDIO));
    EXPECT_EQ(0, recorder_active_type());
    EXPECT_EQ(0, boxes);
    game_running = running;
}

TEST_F(RecorderCommand, AFailureIsReportedAndStopsTheRecordingThroughTheFeed)
{
    ASSERT_EQ(1, recorder_start(RECORDER_WAV, path.c_str(), 48000, 60.0));
    recorder_io.write = refusing_write;
    int16_t sound[800 * 2] = {};
    for (int i = 0; i < 400 && recorder_active_type(); i++) {
        recorder_ops.feed(sound, 800);
        if (!recorder_failed()) {
            timespec t = {0, 5000000L};
            nanosleep(&t, nullptr);
        }
    }
    EXPECT_EQ(0, recorder_active_type());
    EXPECT_EQ(1, boxes);
    EXPECT_EQ("Recording stopped: Could not write to the recording file (disk full?).\n\nWhat was recorded up to that "
              "point was kept in:\n" + path,
              last_box);
}

}  // namespace recorder_command_test
