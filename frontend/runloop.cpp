// One tick of the run loop: periodic jobs, then the pacing decision carried out.
#include "runloop.h"

#include <cstdio>
#include <cstring>

#include "frame_runner.h"

// Carried from tick to tick: runloop_tick copies pacing_deadline and runloop_intro_skip_frames
// into it before pacing_step and copies them back afterwards. The separate globals are therefore
// the values to change between ticks; a deadline written straight into this record would be
// overwritten.
PacingState runloop_pacing;
double pacing_deadline;
uint32_t second_start;
uint32_t timing_log_until;
double longest_frame, longest_wait, slowest_frame_total, last_frame_end;
uint32_t slow_frames;
int game_speed = 100;
int pad_disconnect_paused;

// Millisecond stamps of the last run of each periodic job. They are compared by unsigned
// subtraction, so the wrap of the 32-bit tick count does no harm: a stamp of 0xFFFFFF00 and a
// count of 0x100 still give 512 ms.
static uint32_t housekeeping_tick, keep_awake_tick, backup_tick;
char pending_box_text[700];
// The running rewind paces itself by rewind_deadline, the paused one by rewind_hold_deadline.
// rewind_depth_seen is the largest stored count seen during the present rewind and serves as the
// full length of its bar.
static double rewind_deadline;
static int rewind_limit_told, rewind_depth_seen;
static double rewind_hold_deadline;
static int rewind_stepping;

// ---- Defaults ----------------------------------------------------------------------

static double clock_none(void) { return 0.0; }
static uint32_t ms_none(void) { return 0; }
static void wait_none(double, int) {}
static int zero(void) { return 0; }
static void nothing(void) {}
static void nothing_i(int) {}
static double sixty(void) { return 60.0; }
static int hundred(void) { return 100; }
static int two(void) { return 2; }
static uint16_t pad_none(void) { return 0; }
static void present_none(int, int, int) {}
static void text_none(const char *) {}
static void taskbar_none(int, int, int) {}
static void part_none(int, const char *) {}
static double seconds_none(void) { return 0.0; }
// Returns "nothing to save", so an unbound backup hook logs neither success nor failure.
static int backup_none(void) { return -1; }
static void timing_none(int, char *text, size_t size)
{
    // A size of 0 leaves no room even for the terminator, so nothing is written then.
    if (size) text[0] = 0;
}

// Constant-initialised, so bindings set at start-up are never overwritten.
static constexpr RunLoopHooks hook_defaults(void)
{
    // A hook added to the struct but not given a default below stays null, and the functions here
    // call their hooks without a null check.
    RunLoopHooks h{};
    h.now = clock_none;
    h.tick_ms = ms_none;
    h.wait = wait_none;
    h.game_running = zero;
    h.game_paused = zero;
    h.set_paused = nothing_i;
    h.menu_loop_active = zero;
    h.nested = zero;
    h.frame_rate = sixty;
    h.game_speed = hundred;
    h.sound_enabled = zero;
    h.queued_blocks = zero;
    h.device_lost = zero;
    h.reopen_device = zero;
    h.device_stalled = zero;
    h.flush_sound = nothing;
    h.status_message = text_none;
    h.audio_effects_apply = nothing;
    h.fast_forward_held = zero;
    h.frame_advance_pressed = zero;
    h.rewind_held = zero;
    h.pad_word = pad_none;
    h.netplay_active = zero;
    h.netplay_frame_ready = zero;
    h.netplay_poll = nothing;
    h.netplay_begin_frame = nothing;
    h.netplay_end_frame = nothing;
    h.battery_housekeeping = nothing;
    h.keep_awake = nothing;
    h.rewind_pop = zero;
    h.rewind_count = zero;
    h.rewind_present = present_none;
    h.notify = text_none;
    h.taskbar = taskbar_none;
    h.menus_refresh = nothing;
    h.fps_show = nothing_i;
    h.log_line = text_none;
    h.recording = zero;
    h.buffered_frames = two;
    h.alt_timing = zero;
    h.fast_forward_index = two;
    h.frameskip = zero;
    h.keep_awake_on = zero;
    h.rewind_enabled = zero;
    h.rewind_speed = zero;
    h.log_enabled = zero;
    h.status_part = part_none;
    h.vsync_allowed = nothing_i;
    h.flush_and_refresh = nothing;
    h.recording_gif = zero;
    h.recording_seconds = seconds_none;
    h.pause_on_pad_disconnect = zero;
    h.state_backup_setting = zero;
    h.backup_blocked = zero;
    h.backup_write = backup_none;
    h.message_box = text_none;
    h.window_jobs = nothing;
    h.smooth_motion_check = nothing;
    h.frame_timing_report = timing_none;
    return h;
}

RunLoopHooks runloop_hooks = hook_defaults();

void runloop_hooks_reset(void) { runloop_hooks = hook_defaults(); }

// Adapts the clock hook to the signature PacingInput wants. The hook is looked up at each call, so
// a binding replaced later takes effect at once.
static double read_clock(void *) { return runloop_hooks.now(); }

int game_speed_percent(void) { return game_speed; }

// Forgets the schedule after time that was not paced play, such as a pause, a rewind or a burst of
// fast-forward frames, so the next frame is not judged late for it. The lateness goes too because
// runloop_update_vsync_allowed reads it between ticks.
void runloop_reset_deadline(void)
{
    pacing_deadline = 0;
    runloop_pacing.lateness = 0;
}

void runloop_session_start(void)
{
    frames_total = 0;
    slow_frames = 0;
    slowest_frame_total = 0;
    second_start = runloop_hooks.tick_ms();
    timing_log_until = runloop_hooks.tick_ms() + 12000;
    backup_tick = runloop_hooks.tick_ms();  // a new game waits a whole interval
    runloop_reset_deadline();
}

// The intro skip count has to be cleared in the global, since the next tick copies that one over
// the count in runloop_pacing.
void runloop_session_end(void)
{
    pacing_game_closed(&runloop_pacing);
    runloop_intro_skip_frames = 0;
    game_speed = 100;
}

// Publishes the frame rate once at least 1000 ms have been gathered. The true elapsed time is the
// divisor: 61 frames in 1016 ms give 61000 / 1016, shown as 60. It counts on frames_this_second
// being raised elsewhere and is called after frames and running rewind steps.
void runloop_fps_tick(void)
{
    RunLoopHooks &h = runloop_hooks;
    uint32_t now = h.tick_ms();
    uint32_t elapsed = now - second_start;
    // A period this long contains a stop, so its frame count would give a falsely low rate. It is
    // thrown away and a new period begins.
    if (elapsed > 1500) {
        second_start = now;
        frames_this_second = 0;
        return;
    }
    if (elapsed <= 999) return;
    int fps = (int)((uint64_t)frames_this_second * 1000 / elapsed);
    h.fps_show(fps);
    status_bar_show_fps(fps);
    // The difference is taken as signed so that the end of the logging time is recognised across a
    // wrap of the tick count.
    if (h.log_enabled() && (int32_t)(timing_log_until - now) > 0) {
        char line[640];
        // Logged as -1 when sound is off, to tell that apart from an empty queue.
        int queued = h.sound_enabled() ? h.queued_blocks() : -1;
        std::snprintf(line, sizeof line,
                      "The first seconds, or after a controller change: %d fps, sound queue %d of %d, slowest frame %d ms "
                      "(drawing %d ms), longest wait between frames %d ms, %s%s",
                      fps, queued, h.buffered_frames(), (int)(longest_frame * 1000), (int)(longest_draw * 1000),
                      (int)(longest_wait * 1000), h.game_paused() ? "paused" : "running",
                      h.device_lost() ? ", sound device lost" : "");
        h.log_line(line);
        char timing[300];
        h.frame_timing_report(0, timing, sizeof timing);
        std::snprintf(line, sizeof line, "Frame timing: %s", timing);
        h.log_line(line);
    }
    // The peaks belong to one period and start again with the frame count; slowest_frame_total is
    // left alone because it covers the whole session.
    longest_frame = longest_wait = longest_draw = 0;
    frames_this_second = 0;
    second_start = now;
}

// One frame of paced play (step 18).
static void run_paced_frame(int skip, int netplay)
{
    RunLoopHooks &h = runloop_hooks;
    // Netplay frames are bracketed by their own hooks and return before the measurements, so they
    // add nothing to the peaks or to slow_frames. The skip request is not applied to them either.
    if (netplay) {
        h.netplay_begin_frame();
        runloop_run_frame(1, 1);
        h.netplay_end_frame();
        return;
    }
    double start = h.now();
    // A last_frame_end of 0 means no paced frame has been measured yet, so there is no gap to
    // take.
    if (last_frame_end > 0 && start - last_frame_end > longest_wait) longest_wait = start - last_frame_end;
    runloop_skip_drawing = skip;
    runloop_run_frame(1, 1);
    // Cleared straight after the frame, so that frames run by other paths, such as frame advance,
    // do not inherit the skip.
    runloop_skip_drawing = 0;
    double end = h.now();
    double took = end - start;
    if (took > longest_frame) longest_frame = took;
    if (took > slowest_frame_total) slowest_frame_total = took;
    // 25 ms is one and a half frames at 60 per second, where a frame has about 16.7 ms.
    if (took > 0.025) slow_frames++;
    last_frame_end = end;
}

// Rewind steps: while running by the rewind speed, while paused at once, after
// 0.4 s, then every 0.06 s.
static void rewind_step(int paused)
{
    RunLoopHooks &h = runloop_hooks;
    double now = h.now();
    int frames = 1;
    if (paused) {
        // The first tick of a paused hold falls through to the pop below at once and arms the 0.4
        // s delay. runloop_tick clears the flag when rewind is no longer held, so the next press
        // steps at once again.
        if (!rewind_stepping) {
            rewind_stepping = 1;
            rewind_depth_seen = 0;
            rewind_hold_deadline = now + 0.4;
        } else if (now < rewind_hold_deadline) {
            return;
        } else {
            // Counting from the old deadline keeps the average rate steady: due at 10.40 and
            // reached at 10.41, the next step is due at 10.46. If that has already passed, as when
            // the tick comes at 10.60, the next is set to 10.66 and the missed steps are dropped.
            rewind_hold_deadline += 0.06;
            if (rewind_hold_deadline < now) rewind_hold_deadline = now + 0.06;
        }
    } else {
        // Frames popped per step. With the periods below, speeds 0 to 3 rewind 30, 60, 120 and 240
        // frames a second; a speed outside that range pops one frame 60 times a second.
        static const int per_step[4] = {1, 1, 2, 4};
        int speed = h.rewind_speed();
        double period = speed == 0 ? 1.0 / 30 : 1.0 / 60;
        frames = speed >= 0 && speed <= 3 ? per_step[speed] : 1;
        // The deadline is not cleared when the key is let go, so one more than half a second old
        // is taken as a new rewind. It starts from now instead of catching up, and the bar's full
        // length is measured afresh.
        if (rewind_deadline == 0 || now - rewind_deadline > 0.5) {
            rewind_deadline = now;
            rewind_depth_seen = 0;
        }
        if (now < rewind_deadline) {
            // Not yet due: a wait of 1 ms keeps the loop from spinning, and the next tick looks
            // again.
            h.wait(0.001, 0);
            return;
        }
        rewind_deadline += period;
    }
    int stepped = 0;
    // The history may run out in the middle of a step. What was popped until then still counts and
    // is presented; the limit is reported when a step pops nothing.
    for (int i = 0; i < frames; i++) {
        if (!h.rewind_pop()) break;
        stepped++;
    }
    if (!stepped) {
        // Told once, then kept quiet until a step succeeds, or a held key would repeat the message
        // at each step.
        if (!rewind_limit_told) h.notify("Rewind limit reached");
        rewind_limit_told = 1;
        runloop_reset_deadline();
        return;
    }
    rewind_limit_told = 0;
    int stored = h.rewind_count();
    // The stored count falls as frames are popped, so its highest value stands for 100 percent:
    // 450 frames left of 600 seen show 75 on the taskbar.
    if (stored > rewind_depth_seen) rewind_depth_seen = stored;
    if (!paused && rewind_depth_seen > 0) runloop_taskbar_state(1, stored * 100 / rewind_depth_seen, 0);
    h.rewind_present(stored, rewind_depth_seen, !paused);
    runloop_reset_deadline();
}

// Holds a single message: a second one queued before the next tick replaces the first. Null
// becomes the empty text, which runloop_tick takes as no message.
void runloop_show_box_next_tick(const char *text)
{
    std::snprintf(pending_box_text, sizeof pending_box_text, "%s", text ? text : "");
}

// Timed backup states: {game}.bk1 is the newest of three.
static void timed_backup(uint32_t now_ms, int running)
{
    RunLoopHooks &h = runloop_hooks;
    // Indexed by the setting, which is checked to be 1 to 4 before use: setting 3 waits 5 * 60000
    // = 300000 ms.
    static const uint32_t minutes[5] = {0, 1, 2, 5, 10};
    int setting = h.state_backup_setting();
    if (!running || setting < 1 || setting > 4) return;
    if (h.game_paused() || h.backup_blocked() || h.netplay_active()) {
        // Time spent paused, blocked or in netplay does not count. The interval starts over, so a
        // backup comes at the earliest one whole interval after play resumes.
        backup_tick = now_ms;
        return;
    }
    if (now_ms - backup_tick < minutes[setting] * 60000u) return;
    // Stamped before the write, so a failed one is tried again after a full interval and not on
    // the next tick.
    backup_tick = now_ms;
    int written = h.backup_write();
    if (written > 0) h.log_line("Backup state saved");
    else if (written == 0) h.log_line("Backup state could not be written");
}

// Runs the periodic jobs, gathers the hooks' answers into one PacingInput, lets pacing_step
// decide, then carries out that decision. One call does at most one action: a wait, a sound
// recovery, a rewind step, a frame advance, a fast-forward burst or a paced frame.
void runloop_tick(void)
{
    RunLoopHooks &h = runloop_hooks;
    h.audio_effects_apply();
    h.window_jobs();
    uint32_t now_ms = h.tick_ms();
    int running = h.game_running();
    // The stamp advances without a game too; in that case the backup interval is kept from running
    // while nothing is open.
    if (now_ms - housekeeping_tick > 4999) {
        housekeeping_tick = now_ms;
        if (running) h.battery_housekeeping();
        else backup_tick = now_ms;
    }
    timed_backup(now_ms, running);
    if (running && h.keep_awake_on() && now_ms - keep_awake_tick >= 5000) {
        keep_awake_tick = now_ms;
        h.keep_awake();
    }
    h.netplay_poll();
    if (running) h.smooth_motion_check();
    if (pending_box_text[0]) {
        char text[300];
        std::snprintf(text, sizeof text, "%.299s", pending_box_text);
        // The text is copied and the queue emptied before the box opens, so a tick that runs while
        // it is up does not show it again, and a message queued meanwhile is kept for later.
        pending_box_text[0] = 0;
        h.message_box(text);
        // The time the box stood open must not count as lateness.
        pacing_deadline = 0;
    }

    // Zeroed first, because the held keys are asked for only with a game running and no menu loop.
    // Otherwise they stay 0 and count as released.
    PacingInput in = {};
    in.clock = read_clock;
    in.game_running = running;
    in.paused = h.game_paused();
    in.menu_loop_active = h.menu_loop_active();
    in.nested = h.nested();
    in.netplay = h.netplay_active();
    in.netplay_frame_ready = in.netplay && h.netplay_frame_ready();
    in.sound_enabled = h.sound_enabled();
    in.buffered_frames = h.buffered_frames();
    in.alt_timing = h.alt_timing();
    in.game_speed_percent = h.game_speed();
    in.frame_rate = h.frame_rate();
    in.fast_forward_index = h.fast_forward_index();
    in.frameskip = h.frameskip();
    in.recording = h.recording();
    if (running && !in.menu_loop_active) {
        in.fast_forward_held = h.fast_forward_held();
        in.rewind_held = h.rewind_enabled() && h.rewind_held();
        // Asked only while paused, where a frame advance has a meaning.
        if (in.paused) in.frame_advance_pressed = h.frame_advance_pressed();
    }
    if (!in.rewind_held) rewind_stepping = 0;

    // A lost device is tried again every 2 seconds; meanwhile the counter paces.
    in.device_lost = in.sound_enabled && h.device_lost();
    // The pacing record times the attempts. A success clears device_lost for this very tick, so
    // the queue of the reopened device is read below.
    if (in.device_lost && running && !in.paused && pacing_sound_reopen_due(&runloop_pacing, now_ms)) {
        h.log_line("Sound: the device is lost, trying to open it again");
        if (h.reopen_device()) in.device_lost = 0;
    }
    // Without a usable device the count is 0, not whatever a lost device would report.
    in.queued_blocks = in.sound_enabled && !in.device_lost ? h.queued_blocks() : 0;

    // The globals are the masters between ticks and may have been changed by resets, so they go in
    // before the step and the results come back after it.
    runloop_pacing.pacing_deadline = pacing_deadline;
    runloop_pacing.intro_skip_frames = runloop_intro_skip_frames;
    PacingDecision d = pacing_step(&runloop_pacing, &in);
    pacing_deadline = runloop_pacing.pacing_deadline;
    runloop_intro_skip_frames = runloop_pacing.intro_skip_frames;

    if (d.unpause) {
        h.set_paused(0);
        h.menus_refresh();
    }
    if (d.notice == PACING_NOTICE_FAST_FORWARD) h.notify("Fast forward");
    if (d.notice == PACING_NOTICE_NORMAL_SPEED) h.notify("Normal speed");
    // A state of 0, 0, 0 does not have to empty the taskbar: runloop_taskbar_state then falls back
    // to a recording in progress.
    if (d.fast_forward) runloop_taskbar_state(0, 0, 1);
    else if (d.clear_taskbar) runloop_taskbar_state(0, 0, 0);

    switch (d.action) {
    case PACING_IDLE:
        if (d.wait_seconds > 0) h.wait(d.wait_seconds, d.wait_netplay_socket);
        return;
    case PACING_SOUND_FULL:
        if (h.device_stalled()) {
            // Recovery goes up in steps: the first flushes the queued sound, later ones reopen the
            // device. The user is told only when a reopening fails.
            int step = pacing_stall_step(&runloop_pacing, now_ms);
            char line[96];
            std::snprintf(line, sizeof line, "Sound: the device stopped finishing buffers, recovering (step %d)", step);
            h.log_line(line);
            if (step == 1) h.flush_sound();
            else if (!h.reopen_device())
                h.status_message("The sound device is not responding; running without it for now");
        }
        if (d.wait_seconds > 0) h.wait(d.wait_seconds, 0);
        return;
    case PACING_REWIND:
        rewind_step(in.paused);
        // Keeps the rate and the status bar up to date while rewinding in play; a paused rewind
        // leaves them alone.
        if (!in.paused) runloop_fps_tick();
        return;
    case PACING_RUN:
        break;
    }

    if (in.paused) {
        // Frame advance.
        runloop_run_frame(1, 0);
        return;
    }
    if (d.present_last_only) {
        // Fast forward runs the whole burst in one tick and passes 1 as the first argument for the
        // last frame alone: with d.frames of 4, frames 1 to 3 get 0 and frame 4 gets 1.
        for (int i = 1; i <= d.frames; i++) {
            runloop_run_frame(i == d.frames, 0);
            // The intro skip count is taken from the global after each frame and put back after
            // the pacing step, so a change made on either side is not lost. The pad word is read
            // per frame, so a press in mid-burst is seen.
            runloop_pacing.intro_skip_frames = runloop_intro_skip_frames;
            pacing_intro_skip_after_frame(&runloop_pacing, h.pad_word());
            runloop_intro_skip_frames = runloop_pacing.intro_skip_frames;
        }
        runloop_reset_deadline();
        runloop_fps_tick();
        return;
    }
    run_paced_frame(d.skip_drawing, d.netplay_frame);
    // The request to skip drawing holds for one frame and is used up here.
    runloop_pacing.skip_drawing = 0;
    runloop_fps_tick();
}

// ---- Status bar, vsync, taskbar, controller pull ------------------------------------------

static char fps_part[32], speed_part[32];

// fps_part and speed_part remember what was last sent and begin empty, so nothing is sent at
// start-up until there is text to show. Both parts are blank without a game, and the speed is
// blank while paused.
void status_bar_show_fps(int fps)
{
    RunLoopHooks &h = runloop_hooks;
    char part2[32] = "", part3[32] = "";
    if (h.game_running()) {
        if (h.game_paused()) {
            std::snprintf(part2, sizeof part2, "Paused");
        } else {
            std::snprintf(part2, sizeof part2, "%d FPS", fps);
            double rate = h.frame_rate();
            // Rounded to the nearest percent: 59 frames at a rate of 60 give 98.3, shown as 98%. A
            // rate of 0 or less cannot be divided by and shows 100%.
            int speed = rate > 0 ? (int)(fps * 100.0 / rate + 0.5) : 100;
            std::snprintf(part3, sizeof part3, "%d%%", speed);
        }
    }
    if (std::strcmp(part2, fps_part) != 0) {
        std::snprintf(fps_part, sizeof fps_part, "%s", part2);
        h.status_part(2, fps_part);
    }
    if (std::strcmp(part3, speed_part) != 0) {
        std::snprintf(speed_part, sizeof speed_part, "%s", part3);
        h.status_part(3, speed_part);
    }
}

void runloop_update_vsync_allowed(void)
{
    RunLoopHooks &h = runloop_hooks;
    if (h.sound_enabled() && !h.device_lost())
        h.vsync_allowed(h.queued_blocks() >= (h.alt_timing() ? 1 : 2));
    else
        h.vsync_allowed(runloop_pacing.lateness < 0.5);
}

// The first match wins: an explicit percentage, fast forward, a GIF recording, another recording,
// then nothing. A caller that ends its own state can therefore pass zeros and a running recording
// shows again.
void runloop_taskbar_state(int show_percent, int percent, int fast)
{
    RunLoopHooks &h = runloop_hooks;
    if (show_percent) {
        h.taskbar(1, percent, 0);
    } else if (fast) {
        h.taskbar(0, 0, 1);
    } else if (h.recording_gif()) {
        // The bar is full at 6 seconds: 1.5 s give 25, and longer recordings stay at 100.
        int p = (int)(h.recording_seconds() * 100 / 6);
        h.taskbar(1, p > 100 ? 100 : p, 0);
    } else if (h.recording()) {
        h.taskbar(0, 0, 1);
    } else {
        h.taskbar(0, 0, 0);
    }
}

void pad_disconnect_pause(const char *name)
{
    RunLoopHooks &h = runloop_hooks;
    char line[200];
    std::snprintf(line, sizeof line, "Player 1's controller went away: %s", name ? name : "");
    h.log_line(line);
    // The loss is logged in each case, but a game that is already paused is left as it is and
    // pad_disconnect_paused is not set, so the flag marks pauses made here.
    if (!h.pause_on_pad_disconnect() || !h.game_running() || h.game_paused() || h.netplay_active()) return;
    h.set_paused(1);
    pad_disconnect_paused = 1;
    // Called after set_paused, so the refreshed menus and status bar already find the game paused.
    h.flush_and_refresh();
    runloop_reset_deadline();
    std::snprintf(line, sizeof line, "Paused: Player 1's controller was disconnected (%s)", name ? name : "");
    h.notify(line);
}
