// The run loop's program side: the start and end of a game's session (its statistics,
// the pause a pulled controller causes, the pause menu), bound into the run loop's hook
// group.
#include <windows.h>

#include "devices/devices_setup_win32.h"
#include "devices/input_hotplug.h"
#include "frame_runner.h"
#include "game_session.h"
#include "base/log.h"
#include "core/core.h"
#include "netplay/netplay_hooks.h"
#include "base/notify.h"
#include "ops/runloop_ops.h"
#include "ops/window_ops.h"
#include "rewind.h"
#include "runloop.h"
#include "runloop_smooth.h"
#include "video/video_output.h"

static uint32_t session_start_tick;

static void session_start(void)
{
    rewind_machine.picture = frame_bitmap.data;
    InputDeviceHost *d = devices_win32_device_host();
    if (d) d->pad_disconnect_pause = pad_disconnect_pause;
    session_start_tick = GetTickCount();
    core_frame_count = 0;
    runloop_session_start();
}

// A closing game ends fast forward and hides an open pause menu.
static void session_end(void)
{
    runloop_session_end();
    window_ops.pause_menu_close();
}

void log_session_statistics(void)
{
    unsigned long ms = game_running ? GetTickCount() - session_start_tick : 0;
    unsigned long seconds = ms / 1000;
    unsigned long frames = game_running ? (unsigned long)frames_total : 0;
    log_printf("Played %lu:%02lu: %lu frames (%lu fps on average), slowest frame %d ms, %lu frames over 25 ms, %d "
               "messages shown",
               seconds / 60, seconds % 60, frames, seconds ? frames / seconds : 0,
               game_running ? (int)(slowest_frame_total * 1000) : 0, game_running ? (unsigned long)slow_frames : 0,
               notify_count);
    char timing[300];
    video_frame_timing_report(1, timing, sizeof timing);
    log_printf("Frame timing over the whole game: %s", timing);
}

void runloop_ops_bind(void)
{
    RunLoopOps &o = runloop_ops;
    o.session_start = session_start;
    o.session_end = session_end;
    o.log_statistics = log_session_statistics;
    o.reset_deadline = runloop_reset_deadline;
    o.smooth_motion_check = smooth_motion_check;
    netplay_shell.show_box_next_tick = runloop_show_box_next_tick;
}
