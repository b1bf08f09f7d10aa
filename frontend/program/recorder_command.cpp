// The recorder's menu commands and its hook group.
#include "video/recorder_command.h"

#include <cstdio>

#include "base/app_settings.h"
#include "core/core.h"
#include "base/command_ids.h"
#include "shell/frame_runner.h"
#include "core/host.h"
#include "base/log.h"
#include "base/notify.h"
#include "ops/platform_ops.h"
#include "ops/recorder_ops.h"
#include "ops/window_ops.h"
#include "base/paths.h"
#include "video/recorder.h"
#include "shell/runloop.h"

namespace {

// Turns the record commands and the shell's recorder hooks into calls on one recorder, which
// writes one kind of file at a time. recorder_command starts or stops a recording, the shell
// passes sound through feed while it runs, and both ways of ending it meet in
// recording_stop_if_active. recorder_active_type is the shared state: zero means nothing is being
// recorded, and starts and stops check it first.
int is_gif(void) { return recorder_active_type() == RECORDER_GIF; }
double seconds(void) { return recorder_seconds(); }

void feed(const int16_t *sound, int frames)
{
    recorder_feed_frame(sound, frames);
    // Checked after the frame was fed, so a failure or a full GIF ends the recording in the same
    // call. The stop is the asynchronous one, so that feeding a frame does not wait for the file.
    if ((recorder_failed() || recorder_gif_limit_reached()) && recorder_active_type()) recording_stop_if_active(1);
}

// A recording that was stopped behind the shell's back is finished here too.
void stop_for_shell(void)
{
    if (recorder_active_type()) recording_stop_if_active(0);
    else recorder_stop_wait();
}
void stop_for_shell_async(void) { recording_stop_if_active(1); }

}  // namespace

void recording_begin(int kind)
{
    if (!game_running || recorder_active_type()) return;
    char path[520];
    if (kind == RECORDER_MP4) recording_file_name("Video", "mp4", path);
    else if (kind == RECORDER_GIF) recording_file_name("GIF", "gif", path);
    else recording_file_name("Audio", "wav", path);
    // Any other kind becomes WAV, matching the file name chosen above.
    if (kind != RECORDER_MP4 && kind != RECORDER_GIF) kind = RECORDER_WAV;
    const AppSettings &s = app_settings;
    // The stored size counts from 0 and the recorder's from 1. Quality 0 passes 0, while 1 gives 2
    // << 1 = 4 and 2 gives 8.
    recorder_set_video_options(s.recording_size + 1, s.recording_quality ? 2 << s.recording_quality : 0,
                               s.recording_tv_shape);
    if (recorder_start(kind, path, core_audio_state.sample_rate, runloop_frame_rate())) {
        window_ops.menus_refresh();
        notify("Recording %s", kind == RECORDER_MP4   ? "video + audio"
                               : kind == RECORDER_GIF ? "an animated GIF"
                                                      : "audio only");
        return;
    }
    char text[400];
    std::snprintf(text, sizeof text, "Could not start recording:\n\n%s", recorder_last_error());
    platform_ops.message_box(text, BOX_WARNING);
}

void recording_stop_if_active(int async)
{
    if (!recorder_active_type()) return;
    // Failure, path and error text are taken before the stop, since the messages below need them
    // after the recorder has ended.
    int failed = recorder_failed();
    char path[520], error[256];
    std::snprintf(path, sizeof path, "%s", recorder_output_path());
    std::snprintf(error, sizeof error, "%s", recorder_last_error());
    if (async) {
        recorder_stop_async();
    } else {
        recorder_stop_wait();
        // Finishing the file can fail too.
        if (!failed && recorder_failed()) {
            failed = 1;
            std::snprintf(error, sizeof error, "%s", recorder_last_error());
        }
    }
    // The pacing starts afresh after the wait, and the timing is logged again.
    pacing_deadline = 0;
    frames_this_second = 0;
    second_start = platform_ops.tick_ms();
    // 12000 ms from now, so the timing log covers the next twelve seconds.
    timing_log_until = second_start + 12000;
    window_ops.status_refresh();
    window_ops.menus_refresh();
    if (failed) {
        char text[1100];
        std::snprintf(text, sizeof text, "Recording stopped: %s\n\nWhat was recorded up to that point was kept in:\n%s",
                      error, path);
        platform_ops.message_box(text, BOX_WARNING);
    } else {
        log_printf("Recording file: %s", path);
        notify("Recording saved");
    }
}

int recorder_command(int id)
{
    int kind = id == CMD_RECORD_VIDEO   ? RECORDER_MP4
               : id == CMD_RECORD_AUDIO ? RECORDER_WAV
               : id == CMD_RECORD_GIF   ? RECORDER_GIF
                                        : 0;
    if (!kind) return 0;
    int running = recorder_active_type();
    // The running kind's own command stops it; a command for another kind changes nothing, yet
    // still returns 1 as handled.
    if (running == kind) recording_stop_if_active(1);
    else if (!running) recording_begin(kind);
    return 1;
}

void recorder_ops_bind(void)
{
    recorder_ops.active = recorder_active_type;
    recorder_ops.gif = is_gif;
    recorder_ops.seconds = seconds;
    recorder_ops.feed = feed;
    recorder_ops.stop = stop_for_shell;
    recorder_ops.stop_async = stop_for_shell_async;
}
