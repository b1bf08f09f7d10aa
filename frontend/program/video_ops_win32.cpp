// The video output's ties to the shell: its calls bound into the shell's video group,
// and what it reads of the running session (video_shell_host).
#include "base/app_settings.h"
#include "shell/battery_save.h"
#include "commands/command_actions.h"
#include "devices/input_frame.h"
#include "core/core.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "commands/menus.h"
#include "base/notify.h"
#include "ops/video_ops.h"
#include "shell/runloop.h"
#include "video/video_double_field.h"
#include "video/video_output.h"
#include "video/video_fullscreen_win32.h"

static int paused(void) { return game_paused; }
static int wide_mode(void)
{
    FrameGeometry g;
    core_picture_geometry(&g);
    return g.wide;
}
static void status_message(const char *format, const char *arg) { status_bar_message(format, arg); }
static int interlaced(void)
{
    FrameGeometry g;
    core_picture_geometry(&g);
    return g.interlaced;
}
static int pal_timing(void) { return pal_mode; }

// A game just opened: with Start Game in Fullscreen a window goes fullscreen; a window
// already fullscreen takes the game's rate for Smooth Motion.
static void fullscreen_after_open(void)
{
    if (app_settings.fullscreen_on_load && !app_settings.fullscreen) {
        video_set_fullscreen(1);
        menu_refresh_state();
    } else if (app_settings.fullscreen) {
        video_smooth_motion_set_rate();
    }
}

void video_ops_bind(void)
{
    VideoOps &o = video_ops;
    o.clear_frame = video_clear_frame;
    o.present = video_present_frame;
    o.double_field_rebuild = video_double_field_rebuild;
    o.vsync_allowed = video_set_vsync_allowed;
    o.fps_show = osd_set_fps;
    o.rewind_bar = osd_show_rewind_bar;
    o.frame_timing_report = video_frame_timing_report;
    o.fullscreen_after_open = fullscreen_after_open;
    o.fullscreen_leave = video_leave_true_exclusive;

    video_shell_host.game_running = game_is_running;
    video_shell_host.game_paused = paused;
    video_shell_host.lib32x_active = lib32x_active;
    video_shell_host.runloop_has_run_frames = runloop_has_run_frames;
    video_shell_host.light_gun_present = input_light_gun_present;
    video_shell_host.vdp_wide_mode = wide_mode;
    video_shell_host.vdp_interlaced = interlaced;
    video_shell_host.status_message = status_message;
    video_shell_host.asset_path = asset_path;
    video_shell_host.game_name = game_name;
    video_shell_host.pal_timing = pal_timing;
    video_shell_host.renderer_shows_nothing = renderer_shows_nothing;
}
