// One tick of the run loop: periodic jobs, then the pacing decision carried out.
#include "runloop.h"

#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "frame_runner.h"
#include "game_session.h"
#include "core/core.h"
#include "ops/audio_output_ops.h"
#include "ops/battery_ops.h"
#include "ops/command_ops.h"
#include "ops/core_frame_ops.h"
#include "ops/input_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "ops/recorder_ops.h"
#include "ops/rewind_ops.h"
#include "ops/runloop_ops.h"
#include "ops/state_slot_ops.h"
#include "ops/video_ops.h"
#include "ops/window_ops.h"

PacingState runloop_pacing;
// The working copy of the deadline, handed to runloop_pacing before pacing_step and taken back
// after it. To change the deadline between ticks, write here: the record's own field is
// overwritten at the next step.
double pacing_deadline;
uint32_t second_start;
uint32_t timing_log_until;
// All in seconds. The two longest_ values start again with each frame rate report, while
// slowest_frame_total lasts for the whole session.
double longest_frame, longest_wait, slowest_frame_total, last_frame_end;
uint32_t slow_frames;
int game_speed = 100;
int pad_disconnect_paused;

// Millisecond stamps, compared by unsigned subtraction so that the counter wrapping round to zero
// does no harm.
static uint32_t housekeeping_tick, keep_awake_tick, backup_tick;
char pending_box_text[700];
static double rewind_deadline;
// rewind_limit_told keeps the limit notice to one until a pop succeeds again. rewind_depth_seen is
// the largest stored count met during the current rewind and serves as the bar's full length.
static int rewind_limit_told, rewind_depth_seen;
static double rewind_hold_deadline;
static int rewind_stepping;

static double read_clock(void *) { return platform_ops.now(); }

// The pace last logged: a line whenever what sets it, or the rate it gives, changes.
struct PacingLogged {
    int source, blocks, device_rate, game_rate;
    double period, frame_rate;
};
static PacingLogged pacing_logged;

// Fields that don't belong to the current pacing source stay 0, so a new device rate while the
// counter paces logs nothing. The record is replaced before the text is built, so a state that
// gives no text isn't tried again on each tick.
static void log_pacing(const PacingDecision &d, const PacingInput &in)
{
    PacingLogged now = {d.paced_by, 0, 0, 0, 0, 0};
    if (d.paced_by == PACING_BY_SOUND) {
        now.blocks = in.buffered_frames;
        now.device_rate = audio_output_ops.rate();
        now.game_rate = core_frame_ops.sample_rate();
        now.frame_rate = in.frame_rate;
    } else {
        now.period = d.period;
    }
    const PacingLogged &was = pacing_logged;
    if (now.source == was.source && now.blocks == was.blocks && now.device_rate == was.device_rate &&
        now.game_rate == was.game_rate && now.period == was.period && now.frame_rate == was.frame_rate)
        return;
    pacing_logged = now;
    char line[200];
    if (pacing_report_text(&d, in.frame_rate, now.blocks, now.device_rate, now.game_rate, line, sizeof line))
        notice_ops.log_line(line);
}

int game_speed_percent(void) { return game_speed; }

int runloop_has_run_frames(void) { return frames_total > 0; }

void runloop_rewind_timer_reset(void)
{
    // Zero makes rewind_step take the current time as its deadline, which makes the next step due
    // at once.
    rewind_deadline = 0;
    rewind_stepping = 0;
}

void runloop_reset_deadline(void)
{
    pacing_deadline = 0;
    // The lateness goes with the deadline it was measured against; runloop_update_vsync_allowed
    // reads it when no sound device paces play.
    runloop_pacing.lateness = 0;
}

void runloop_session_start(void)
{
    frames_total = 0;
    slow_frames = 0;
    slowest_frame_total = 0;
    second_start = platform_ops.tick_ms();
    timing_log_until = platform_ops.tick_ms() + 12000;
    backup_tick = platform_ops.tick_ms();  // a new game waits a whole interval
    // Forgetting the last logged pace makes the new game log its own, even when it equals the
    // previous game's.
    pacing_logged = PacingLogged{};
    runloop_reset_deadline();
}

void runloop_session_end(void)
{
    pacing_game_closed(&runloop_pacing);
    runloop_intro_skip_frames = 0;
    game_speed = 100;
}

void runloop_fps_tick(void)
{
    uint32_t now = platform_ops.tick_ms();
    uint32_t elapsed = now - second_start;
    // A gap this long means ticks were held up or didn't reach this point, so the count would give
    // a misleadingly low rate. The window starts again without a report.
    if (elapsed > 1500) {
        second_start = now;
        frames_this_second = 0;
        return;
    }
    if (elapsed <= 999) return;
    // Scaled by the real length of the window: 60 frames in 1016 ms give 59. The 64-bit product
    // can't overflow.
    int fps = (int)((uint64_t)frames_this_second * 1000 / elapsed);
    video_ops.fps_show(fps);
    status_bar_show_fps(fps);
    // The signed difference keeps the comparison right when the millisecond counter wraps.
    if (app_settings.log && (int32_t)(timing_log_until - now) > 0) {
        char line[640];
        int queued = app_settings.enabled ? audio_output_ops.queued_blocks() : -1;
        std::snprintf(
            line, sizeof line,
            "The first seconds, or after a controller change: %d fps, sound queue %d of %d, slowest frame %d ms "
            "(drawing %d ms), longest wait between frames %d ms, %s%s",
            fps, queued, app_settings.buffered_frames, (int)(longest_frame * 1000), (int)(longest_draw * 1000),
            (int)(longest_wait * 1000), game_paused ? "paused" : "running",
            audio_output_ops.device_lost() ? ", sound device lost" : "");
        notice_ops.log_line(line);
        char timing[300];
        video_ops.frame_timing_report(0, timing, sizeof timing);
        std::snprintf(line, sizeof line, "Frame timing: %s", timing);
        notice_ops.log_line(line);
    }
    longest_frame = longest_wait = longest_draw = 0;
    frames_this_second = 0;
    second_start = now;
}

// One frame of paced play (step 18).
static void run_paced_frame(int skip, int netplay)
{
    // Netplay brackets the frame with its own begin and end calls, and returns before the timing
    // figures are touched. The skip request is ignored here, so a netplay frame doesn't set
    // runloop_skip_drawing.
    if (netplay) {
        netplay_ops.begin_frame();
        runloop_run_frame(1, 1);
        netplay_ops.end_frame();
        return;
    }
    double start = platform_ops.now();
    // Measures the time between two paced frames, not the frame itself. Zero means no paced frame
    // has finished yet, so there is nothing to measure from.
    if (last_frame_end > 0 && start - last_frame_end > longest_wait) longest_wait = start - last_frame_end;
    runloop_skip_drawing = skip;
    runloop_run_frame(1, 1);
    // Cleared straight after the frame, so that frame advance and fast forward, which don't set
    // the flag, aren't affected by it.
    runloop_skip_drawing = 0;
    double end = platform_ops.now();
    double took = end - start;
    if (took > longest_frame) longest_frame = took;
    if (took > slowest_frame_total) slowest_frame_total = took;
    if (took > 0.025) slow_frames++;
    last_frame_end = end;
}

// The popped frame: its picture with the rewind bar, and while running its sound.
static void rewind_present(int stored, int depth, int running_game)
{
    if (app_settings.osd && depth > 0) {
        int rate = (int)(core_frame_ops.frame_rate() + 0.5);
        // The bar gets its fill in thousandths and the stored time in tenths of a second: 300 of
        // 600 frames at 60 per second give 500 and 50.
        video_ops.rewind_bar(stored * 1000 / depth, rate > 0 ? stored * 10 / rate : 0);
    }
    runloop_update_vsync_allowed();
    video_ops.present();
    if (!running_game || !app_settings.enabled) return;
    int frames = 0;
    const int16_t *sound = rewind_ops.frame_sound(&frames);
    // A block is written only while the queue is below its target. Rewinding can pass frames
    // faster than sound plays, and the surplus is dropped rather than queued.
    if (sound && frames > 0 && audio_output_ops.queued_blocks() < app_settings.buffered_frames)
        audio_output_ops.write(sound, frames);
}

// Rewind steps: while running by the rewind speed, while paused at once, after
// 0.4 s, then every 0.06 s.
static void rewind_step(int paused)
{
    double now = platform_ops.now();
    int frames = 1;
    if (paused) {
        // The first paused tick with rewind held steps at once. Held from 10.0 s, the next steps
        // fall due at 10.4 and 10.46.
        if (!rewind_stepping) {
            rewind_stepping = 1;
            rewind_depth_seen = 0;
            rewind_hold_deadline = now + 0.4;
        } else if (now < rewind_hold_deadline) {
            return;
        } else {
            rewind_hold_deadline += 0.06;
            // After a late tick the schedule restarts from now, so missed steps aren't made up in
            // a burst.
            if (rewind_hold_deadline < now) rewind_hold_deadline = now + 0.06;
        }
    } else {
        // Frames popped per step. With the periods below, settings 0 to 3 rewind 30, 60, 120 and
        // 240 frames a second; any other value acts like 1.
        static const int per_step[4] = {1, 1, 2, 4};
        int speed = app_settings.rewind_speed;
        double period = speed == 0 ? 1.0 / 30 : 1.0 / 60;
        frames = speed >= 0 && speed <= 3 ? per_step[speed] : 1;
        // No deadline, or one more than half a second old, marks a fresh rewind, so the bar's full
        // length is measured anew. A smaller delay is caught up, because the period is added to
        // the deadline and not to the current time.
        if (rewind_deadline == 0 || now - rewind_deadline > 0.5) {
            rewind_deadline = now;
            rewind_depth_seen = 0;
        }
        if (now < rewind_deadline) {
            // A short wait keeps the loop from spinning until the step is due.
            platform_ops.wait(0.001, 0);
            return;
        }
        rewind_deadline += period;
    }
    int stepped = 0;
    for (int i = 0; i < frames; i++) {
        if (!rewind_ops.pop()) break;
        stepped++;
    }
    // Not even one frame could be popped. A step that ends early after some pops still counts and
    // is shown.
    if (!stepped) {
        if (!rewind_limit_told) notice_ops.notify("Rewind limit reached");
        rewind_limit_told = 1;
        runloop_reset_deadline();
        return;
    }
    rewind_limit_told = 0;
    int stored = rewind_ops.count();
    if (stored > rewind_depth_seen) rewind_depth_seen = stored;
    if (!paused && rewind_depth_seen > 0) runloop_taskbar_state(1, stored * 100 / rewind_depth_seen, 0);
    rewind_present(stored, rewind_depth_seen, !paused);
    // Time spent rewinding must not count as lateness once normal play resumes.
    runloop_reset_deadline();
}

void runloop_show_box_next_tick(const char *text)
{
    // Null becomes an empty text, which means nothing is pending. A second message before the next
    // tick replaces the first.
    std::snprintf(pending_box_text, sizeof pending_box_text, "%s", text ? text : "");
}

// Timed backup states: {game}.bk1 is the newest of three.
static void timed_backup(uint32_t now_ms, int running)
{
    // Indexed by the setting; 0 turns backups off, and the range check below keeps other values
    // out of the table.
    static const uint32_t minutes[5] = {0, 1, 2, 5, 10};
    int setting = app_settings.state_backup;
    if (!running || setting < 1 || setting > 4) return;
    // The interval restarts while play is paused, saving is suspended or netplay is on, so a full
    // interval passes after such a spell before the next backup.
    if (game_paused || battery_ops.saving_suspended() || netplay_ops.active()) {
        backup_tick = now_ms;
        return;
    }
    if (now_ms - backup_tick < minutes[setting] * 60000u) return;
    backup_tick = now_ms;
    // Positive means written and 0 failed; a negative result is passed over without a log line.
    int written = state_slot_ops.backup_write();
    if (written > 0) notice_ops.log_line("Backup state saved");
    else if (written == 0) notice_ops.log_line("Backup state could not be written");
}

// The slot digits, the gamepad hotkeys (paused or not) and the pause menu's pad moves.
static void run_keys(void)
{
    int slot = input_ops.save_slot_key();
    // A value outside 0 to 9 means no slot key was pressed. The used slot also becomes the
    // selected one, which is why the menus are refreshed.
    if (slot >= 0 && slot <= 9) {
        app_settings.state_slot = slot;
        state_slot_ops.save(slot);
        window_ops.menus_refresh();
    }
    slot = input_ops.load_slot_key();
    if (slot >= 0 && slot <= 9) {
        app_settings.state_slot = slot;
        state_slot_ops.load(slot);
        window_ops.menus_refresh();
    }
    if (int command = input_ops.gamepad_command()) command_ops.run(command);
    if (window_ops.pause_menu_shown())
        if (int bits = input_ops.pause_menu_bits()) window_ops.pause_menu_pad(bits);
}

void runloop_tick(void)
{
    // A tick that arrives from inside a running frame must do nothing, or a second frame would
    // start within the first.
    if (frame_runner_in_frame) return;
    frame_runner_take_settings();
    audio_output_ops.effects_apply();
    window_ops.tick_jobs();
    uint32_t now_ms = platform_ops.tick_ms();
    // Read after the tick jobs, so a game they open or close is already taken into account. The
    // rest of the preparation works with this one value.
    int running = game_running;
    if (now_ms - housekeeping_tick > 4999) {
        housekeeping_tick = now_ms;
        if (running) battery_ops.housekeeping();
        else backup_tick = now_ms;
    }
    timed_backup(now_ms, running);
    if (running && app_settings.keep_awake && now_ms - keep_awake_tick >= 5000) {
        keep_awake_tick = now_ms;
        platform_ops.keep_awake();
    }
    netplay_ops.poll();
    if (running) runloop_ops.smooth_motion_check();
    if (pending_box_text[0]) {
        // The text is copied and the pending buffer emptied before the box opens, so a tick that
        // runs while it is open can't show the message again. At most 299 characters are shown.
        char text[300];
        std::snprintf(text, sizeof text, "%.299s", pending_box_text);
        pending_box_text[0] = 0;
        platform_ops.message_box(text, BOX_WARNING);
        pacing_deadline = 0;
    }

    // Starts as all zeros, so keys that aren't read below count as not pressed. That is how an
    // open menu loop or a missing game blocks fast forward, rewind and frame advance.
    PacingInput in = {};
    in.clock = read_clock;
    in.game_running = running;
    in.paused = game_paused;
    in.menu_loop_active = window_ops.menu_loop_active();
    in.nested = window_ops.nested();
    in.netplay = netplay_ops.active();
    in.netplay_frame_ready = in.netplay && netplay_ops.frame_ready();
    in.sound_enabled = app_settings.enabled;
    in.buffered_frames = app_settings.buffered_frames;
    in.alt_timing = app_settings.alt_timing;
    in.game_speed_percent = game_speed;
    in.frame_rate = core_frame_ops.frame_rate();
    in.fast_forward_index = app_settings.fast_forward_index;
    in.frameskip = app_settings.frameskip;
    in.recording = recorder_ops.active();
    if (running && !in.menu_loop_active && !in.netplay) run_keys();
    if (running && !in.menu_loop_active) {
        in.fast_forward_held = input_ops.fast_forward_held();
        in.rewind_held = app_settings.rewind_enabled && input_ops.rewind_held();
        if (in.paused) in.frame_advance_pressed = input_ops.frame_advance_pressed();
    }
    // Releasing rewind ends the hold, so the next press while paused steps at once again.
    if (!in.rewind_held) rewind_stepping = 0;

    // A lost device is tried again every 2 seconds; meanwhile the counter paces.
    in.device_lost = in.sound_enabled && audio_output_ops.device_lost();
    if (in.device_lost && running && !in.paused && pacing_sound_reopen_due(&runloop_pacing, now_ms)) {
        notice_ops.log_line("Sound: the device is lost, trying to open it again");
        // A successful reopening clears the flag at once, so the queue is read and this tick's
        // decision already sees a working device.
        if (audio_output_ops.reopen()) in.device_lost = 0;
    }
    in.queued_blocks = in.sound_enabled && !in.device_lost ? audio_output_ops.queued_blocks() : 0;

    // The deadline and the intro skip count live outside the record because other functions change
    // them between ticks. They are copied in before the decision and back after it.
    runloop_pacing.pacing_deadline = pacing_deadline;
    runloop_pacing.intro_skip_frames = runloop_intro_skip_frames;
    PacingDecision d = pacing_step(&runloop_pacing, &in);
    pacing_deadline = runloop_pacing.pacing_deadline;
    runloop_intro_skip_frames = runloop_pacing.intro_skip_frames;
    if (d.paced_by) log_pacing(d, in);

    if (d.unpause) {
        game_paused = 0;
        window_ops.menus_refresh();
    }
    if (d.notice == PACING_NOTICE_FAST_FORWARD) notice_ops.notify("Fast forward");
    if (d.notice == PACING_NOTICE_NORMAL_SPEED) notice_ops.notify("Normal speed");
    if (d.fast_forward) runloop_taskbar_state(0, 0, 1);
    else if (d.clear_taskbar) runloop_taskbar_state(0, 0, 0);

    switch (d.action) {
    case PACING_IDLE:
        if (d.wait_seconds > 0) platform_ops.wait(d.wait_seconds, d.wait_netplay_socket);
        return;
    case PACING_SOUND_FULL:
        // A full queue normally needs only the wait below. Recovery starts when the device has
        // stopped finishing buffers: the first step flushes, later ones reopen the device.
        if (audio_output_ops.device_stalled()) {
            int step = pacing_stall_step(&runloop_pacing, now_ms);
            char line[96];
            std::snprintf(line, sizeof line, "Sound: the device stopped finishing buffers, recovering (step %d)", step);
            notice_ops.log_line(line);
            if (step == 1) audio_output_ops.flush();
            else if (!audio_output_ops.reopen())
                notice_ops.status_message("The sound device is not responding; running without it for now");
        }
        if (d.wait_seconds > 0) platform_ops.wait(d.wait_seconds, 0);
        return;
    case PACING_REWIND:
        rewind_step(in.paused);
        // Paused stepping leaves the frame rate report alone.
        if (!in.paused) runloop_fps_tick();
        return;
    case PACING_RUN: break;
    }

    if (in.paused) {
        // Frame advance.
        runloop_run_frame(1, 0);
        return;
    }
    if (d.present_last_only) {
        for (int i = 1; i <= d.frames; i++) {
            // Only the last frame of the batch gets a 1 as first argument: with 4 frames the calls
            // pass 0, 0, 0, 1.
            runloop_run_frame(i == d.frames, 0);
            // The count is passed through the record around each frame, because the frame may
            // change the global and the pad check after it may change the record.
            runloop_pacing.intro_skip_frames = runloop_intro_skip_frames;
            pacing_intro_skip_after_frame(&runloop_pacing, input_state.pad[0]);
            runloop_intro_skip_frames = runloop_pacing.intro_skip_frames;
        }
        // A batch isn't run against the normal deadline, so the old one would be meaningless for
        // the next paced frame.
        runloop_reset_deadline();
        runloop_fps_tick();
        return;
    }
    run_paced_frame(d.skip_drawing, d.netplay_frame);
    runloop_pacing.skip_drawing = 0;
    runloop_fps_tick();
}

// ---- Status bar, vsync, taskbar, controller pull ------------------------------------------

static char fps_part[32], speed_part[32];

void status_bar_show_fps(int fps)
{
    char part2[32] = "", part3[32] = "";
    if (game_running) {
        if (game_paused) {
            std::snprintf(part2, sizeof part2, "Paused");
        } else {
            std::snprintf(part2, sizeof part2, "%d FPS", fps);
            double rate = core_frame_ops.frame_rate();
            // Rounded to the nearest percent: 30 frames a second on a 60 Hz machine show 50%. An
            // unknown rate shows 100%.
            int speed = rate > 0 ? (int)(fps * 100.0 / rate + 0.5) : 100;
            std::snprintf(part3, sizeof part3, "%d%%", speed);
        }
    }
    if (std::strcmp(part2, fps_part) != 0) {
        std::snprintf(fps_part, sizeof fps_part, "%s", part2);
        window_ops.status_part(2, fps_part);
    }
    if (std::strcmp(part3, speed_part) != 0) {
        std::snprintf(speed_part, sizeof speed_part, "%s", part3);
        window_ops.status_part(3, speed_part);
    }
}

void runloop_update_vsync_allowed(void)
{
    // Waiting for VSync takes time, so the queue must hold two blocks, or one with alternative
    // timing, to cover it. Without a working sound device the lateness decides.
    if (app_settings.enabled && !audio_output_ops.device_lost())
        video_ops.vsync_allowed(audio_output_ops.queued_blocks() >= (app_settings.alt_timing ? 1 : 2));
    else video_ops.vsync_allowed(runloop_pacing.lateness < 0.5);
}

void runloop_taskbar_state(int show_percent, int percent, int fast)
{
    // The first match wins: an explicit percentage, then fast forward, then a recording. A call
    // with all zeros therefore clears the bar only when nothing is being recorded.
    if (show_percent) {
        window_ops.taskbar(1, percent, 0);
    } else if (fast) {
        window_ops.taskbar(0, 0, 1);
    } else if (recorder_ops.gif()) {
        // The GIF bar fills over six seconds, so 3 seconds give 50, and it is held at 100 beyond
        // that.
        int p = (int)(recorder_ops.seconds() * 100 / 6);
        window_ops.taskbar(1, p > 100 ? 100 : p, 0);
    } else if (recorder_ops.active()) {
        window_ops.taskbar(0, 0, 1);
    } else {
        window_ops.taskbar(0, 0, 0);
    }
}

void pad_disconnect_pause(const char *name)
{
    char line[200];
    std::snprintf(line, sizeof line, "Player 1's controller went away: %s", name ? name : "");
    notice_ops.log_line(line);
    // The loss is logged in any case, but play stops only if the setting allows it, a game is
    // running unpaused and no netplay session is active.
    if (!app_settings.pause_on_pad_disconnect || !game_running || game_paused || netplay_ops.active()) return;
    game_paused = 1;
    pad_disconnect_paused = 1;
    // Drops the sound already queued, so it doesn't play on into the pause.
    audio_output_ops.flush();
    window_ops.menus_refresh();
    window_ops.status_refresh();
    runloop_reset_deadline();
    std::snprintf(line, sizeof line, "Paused: Player 1's controller was disconnected (%s)", name ? name : "");
    notice_ops.notify(line);
}
