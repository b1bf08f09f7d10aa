// The recorder's commands over the shell: a record command stops its own kind, leaves
// another kind running, and a stop reports a failure in a box with the file kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <time.h>

#include "frontend/base/command_ids.h"
#include "base/app_settings.h"
#include "host.h"
#include "machine.h"
#include "base/paths.h"
#include "video_geometry.h"
#include "base/notify.h"
#include "ops/platform_ops.h"
#include "ops/recorder_ops.h"
#include "recorder.h"
#include "recorder_command.h"
#include "test_cases.h"

namespace recorder_command_test {

// The replaced hooks are plain functions without a context argument, so what they see is kept in
// globals, which SetUp clears before each test.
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
    // An empty TMPDIR is treated like an unset one; otherwise the path would start at the root
    // folder.
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vantrel_recorder_command_" + name;
}

class RecorderCommand : public ::testing::Test {
protected:
    // These copies are taken when the fixture is constructed, before SetUp replaces any hook, so
    // TearDown can put back the original tables.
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
        // Stopped first, so that no recording is still running when its write hooks are put back
        // and its file is removed.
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
    // Both commands return 1, meaning handled, yet neither stops the audio recording, starts
    // another or shows a notice.
    EXPECT_EQ(1, recorder_command(CMD_RECORD_VIDEO));
    EXPECT_EQ(1, recorder_command(CMD_RECORD_GIF));
    EXPECT_EQ(RECORDER_WAV, recorder_active_type());
    EXPECT_EQ(notices, notify_count);
    EXPECT_EQ(1, recorder_command(CMD_RECORD_AUDIO));
    EXPECT_EQ(0, recorder_active_type());
    EXPECT_EQ(notices + 1, notify_count);  // "Recording saved"
    EXPECT_EQ(0, boxes);
    // An id that is not a record command is left to other handlers by returning 0.
    EXPECT_EQ(0, recorder_command(183));
}

TEST_F(RecorderCommand, NoGameStartsNothing)
{
    const int32_t running = game_running;
    game_running = 0;
    // The command still counts as handled without a game; it just starts nothing and shows no box.
    EXPECT_EQ(1, recorder_command(CMD_RECORD_AUDIO));
    EXPECT_EQ(0, recorder_active_type());
    EXPECT_EQ(0, boxes);
    game_running = running;
}

TEST_F(RecorderCommand, AFailureIsReportedAndStopsTheRecordingThroughTheFeed)
{
    ASSERT_EQ(1, recorder_start(RECORDER_WAV, path.c_str(), 48000, 60.0));
    // Swapped in after the start has succeeded, so the failure comes while recording and not from
    // starting.
    recorder_io.write = refusing_write;
    // 800 stereo frames, a sixtieth of a second at 48000 Hz.
    int16_t sound[800 * 2] = {};
    // The write failure turns up some time after the sound was fed, so the loop polls, for about
    // two seconds at most. Once recorder_failed() is set it does not sleep: the next feed is what
    // stops the recording and shows the box.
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
              "point was kept in:\n" +
                  path,
              last_box);
}

// ---- recording_begin --------------------------------------------------------------------

Mp4Settings opened;
// Copies the settings instead of keeping the pointer, so they can be checked after the call has
// returned.
int fake_open(const Mp4Settings *settings, char *, size_t)
{
    opened = *settings;
    return 1;
}
int fake_write(const uint8_t *, uint32_t, int64_t, int64_t) { return 1; }
int fake_audio(const int16_t *, uint32_t, int64_t, int64_t) { return 1; }
void fake_close(void) {}
std::string last_notice;
void notice_seen(const char *text) { last_notice = text; }
int running_game(void) { return 1; }

struct BeginCase {
    const char *name;
    int kind;
    // The values put into app_settings before the start, not pixels or bits per second.
    int size, quality;
    const char *folder, *extension, *notice;
    int bit_rate;  // MP4 only; -1 automatic
    int width;
};
VANTREL_PRINT_CASE_BY_NAME(BeginCase)

class RecordingBegin : public RecorderCommand, public ::testing::WithParamInterface<BeginCase> {
protected:
    Mp4Sink saved_sink = mp4_sink;
    VideoShellHost saved_hooks = video_shell_host;
    NotifyHost saved_notify = notify_host;
    // Backs frame_bitmap, which holds just a pointer to it; the size matches the 720 x 576 set in
    // SetUp.
    std::vector<uint16_t> pixels = std::vector<uint16_t>(720 * 576);
    std::string base = command_temp_path("base");
    void SetUp() override
    {
        // Runs first because it redirects the message box and binds the recorder's hooks that the
        // steps below build on.
        RecorderCommand::SetUp();
        mp4_sink = {fake_open, fake_write, fake_audio, fake_close};
        video_shell_host.game_running = running_game;
        notify_host.status_bar_text = notice_seen;
        last_notice.clear();
        opened = Mp4Settings{};
        frame_bitmap.data = pixels.data();
        // The pitch is in bytes: 720 pixels of two bytes.
        frame_bitmap.width = 720, frame_bitmap.height = 576, frame_bitmap.pitch = 1440;
        // Just 320 x 224 of the bitmap is the picture, which is where the expected MP4 width of
        // 320 comes from.
        frame_bitmap.viewport = FrameViewport{0, 0, 320, 224, 320, 224, 0};
        platform_make_folder(base.c_str());
        // Recordings go below the chosen base folder, so the test writes into the temporary
        // folder.
        base_folder_choose_for(base.c_str());
        game_running = 1;
    }
    void TearDown() override
    {
        // Stopped before the picture pointer and the MP4 sink are taken away, since a running
        // recording may still use them.
        recorder_stop_wait();
        game_running = 0;
        frame_bitmap.data = nullptr;
        mp4_sink = saved_sink;
        video_shell_host = saved_hooks;
        notify_host = saved_notify;
        base_folder_reset();
        RecorderCommand::TearDown();
    }
};

TEST_P(RecordingBegin, FolderExtensionOptionsAndNotice)
{
    const BeginCase &c = GetParam();
    app_settings.recording_size = c.size;
    app_settings.recording_quality = c.quality;
    recording_begin(c.kind);
    // Any kind other than MP4 and GIF is recorded as WAV, as the case with kind 7 checks.
    ASSERT_EQ(recorder_active_type(), c.kind == RECORDER_MP4 || c.kind == RECORDER_GIF ? c.kind : RECORDER_WAV)
        << last_box;
    std::string out = recorder_output_path();
    EXPECT_NE(out.find(std::string("Recordings\\") + c.folder + "\\"), std::string::npos) << out;
    // Four characters are enough because all the extensions here have three letters.
    EXPECT_EQ(out.substr(out.size() - 4), std::string(".") + c.extension);
    EXPECT_EQ(last_notice, c.notice);
    if (c.kind == RECORDER_MP4) {
        // The sink may be opened after recording_begin has returned, so this waits up to a second
        // for a nonzero width.
        for (int i = 0; i < 200 && !opened.width; i++) {
            timespec t = {0, 5000000L};
            nanosleep(&t, nullptr);
        }
        // An automatic rate, marked -1, is not compared.
        if (c.bit_rate >= 0) EXPECT_EQ(opened.bit_rate, c.bit_rate);
        // Recording size 1 doubles the 320-pixel picture to 640.
        EXPECT_EQ(opened.width, c.width);
    }
    // A second start while one runs does nothing.
    last_notice.clear();
    recording_begin(RECORDER_WAV);
    EXPECT_EQ(recorder_output_path(), out);
    EXPECT_EQ(last_notice, "");
    EXPECT_EQ(boxes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RecordingBegin,
    ::testing::Values(BeginCase{"audio", RECORDER_WAV, 0, 0, "Audio", "wav", "Recording audio only", 0, 0},
                      BeginCase{"other_kind", 7, 0, 0, "Audio", "wav", "Recording audio only", 0, 0},
                      BeginCase{"gif", RECORDER_GIF, 0, 0, "GIF", "gif", "Recording an animated GIF", 0, 0},
                      BeginCase{"mp4_auto", RECORDER_MP4, 0, 0, "Video", "mp4", "Recording video + audio", -1, 320},
                      BeginCase{"mp4_4", RECORDER_MP4, 1, 1, "Video", "mp4", "Recording video + audio", 4000000, 640},
                      BeginCase{"mp4_8", RECORDER_MP4, 0, 2, "Video", "mp4", "Recording video + audio", 8000000, 320},
                      BeginCase{"mp4_16", RECORDER_MP4, 0, 3, "Video", "mp4", "Recording video + audio", 16000000, 320},
                      BeginCase{"mp4_32", RECORDER_MP4, 0, 4, "Video", "mp4", "Recording video + audio", 32000000,
                                320}),
    case_name<BeginCase>);

TEST_F(RecorderCommand, AFailedStartShowsTheRecordersReason)
{
    const int32_t running = game_running;
    game_running = 1;
    FrameBitmap saved = frame_bitmap;
    // With a game running but no bitmap, a GIF has nothing to capture, so the start itself fails
    // and the recorder's reason is shown in one box.
    frame_bitmap.data = nullptr;
    recording_begin(RECORDER_GIF);
    EXPECT_EQ(0, recorder_active_type());
    EXPECT_EQ(1, boxes);
    EXPECT_EQ("Could not start recording:\n\nThere is no picture to record yet.", last_box);
    frame_bitmap = saved;
    game_running = running;
}

}  // namespace recorder_command_test
