/*
 * Each tick of the run loop asks pacing_step for one decision, made from the tick's inputs and the
 * state kept between ticks. The step tries its cases in a fixed order, idle, rewind, fast forward,
 * waiting for netplay, the sound queue and last the clock, and returns at the first that applies.
 * Both paced branches end in run_paced_frame, which settles frame skip. The clock branch also
 * moves a deadline on, where 0 means that none is set.
 */
#include "runloop_pacing.h"

#include <cstdio>

namespace {

constexpr double WAIT_EARLY = 0.001;    // a frame not yet due
constexpr double WAIT_NETPLAY = 0.004;  // the other side's input not yet here
constexpr double WAIT_IDLE = 0.016;     // no game, paused, or a menu loop
constexpr double DEADLINE_BEHIND_LIMIT = 0.5;
constexpr double SPIN_WINDOW = 0.0015;  // Alternate Timing busy-waits this close
constexpr double NUDGE = 0.005;         // of a period, to hold the queue level
constexpr int SKIP_RUN_MAX = 4;

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A nested tick runs inside the window procedure and must not block there, so its wait becomes 0
// whatever the case asked for.
double wait_unless_nested(const PacingInput *in, double seconds) { return in->nested ? 0.0 : seconds; }

// Whether the paced frame about to run is left undrawn.
int decide_frame_skip(PacingState *s, const PacingInput *in)
{
    int threshold = pacing_frameskip_threshold(in->frameskip);
    if (threshold == 0 || in->netplay || in->recording) {
        // The run is cleared here too, so skipping starts with its full allowance when it is next
        // permitted.
        s->skip_run = 0;
        return 0;
    }
    int candidate;
    // With live sound the queue's fill in whole percent decides: 2 blocks queued of 10 is 20,
    // below a threshold of 25, so the frame may be skipped. The test of buffered_frames also keeps
    // the division from a zero. Without sound, being more than one period late decides.
    if (in->sound_enabled && !in->device_lost && in->buffered_frames > 0)
        candidate = in->queued_blocks * 100 / in->buffered_frames < threshold;
    else candidate = s->lateness > 1.0;
    // After four skipped frames in a row the fifth is drawn even if the loop is still behind, so
    // the picture keeps moving.
    if (candidate && s->skip_run < SKIP_RUN_MAX) {
        s->skip_run++;
        return 1;
    }
    // A drawn frame ends the run of skipped ones.
    s->skip_run = 0;
    return 0;
}

PacingDecision run_paced_frame(PacingState *s, const PacingInput *in, PacingDecision d)
{
    d.action = PACING_RUN;
    d.frames = 1;
    d.regular = 1;
    if (in->netplay) {
        d.netplay_frame = 1;
        // decide_frame_skip is not called in netplay, so the run is ended here; d.skip_drawing
        // keeps its 0.
        s->skip_run = 0;
    } else {
        d.skip_drawing = decide_frame_skip(s, in);
    }
    s->skip_drawing = d.skip_drawing;
    return d;
}

}  // namespace

int pacing_report_text(const PacingDecision *d, double frame_rate, int buffered_frames, int device_rate, int game_rate,
                       char *out, int size)
{
    if (d->paced_by == PACING_BY_CLOCK && d->period > 0) {
        std::snprintf(out, (size_t)size, "Pacing: by the clock, a frame every %.3f ms: %.3f frames a second",
                      d->period * 1000.0, 1.0 / d->period);
        return 1;
    }
    if (d->paced_by != PACING_BY_SOUND) return 0;
    double fps = frame_rate > 0 ? frame_rate : 60.0;
    // The device drains faster or slower than the game fills: 60 frames a second with a device at
    // 48000 Hz and sound made at 44100 Hz give 65.306.
    if (device_rate > 0 && game_rate > 0) fps = fps * device_rate / game_rate;
    std::snprintf(out, (size_t)size,
                  "Pacing: by the sound queue of %d blocks, the device at %d Hz for sound made at %d Hz: %.3f frames "
                  "a second",
                  buffered_frames, device_rate, game_rate, fps);
    return 1;
}

int pacing_fast_forward_frames(int index)
{
    static const int frames[7] = {2, 3, 4, 6, 8, 12, 16};
    if (index < 0 || index > 6) return 4;
    return frames[index];
}

double pacing_frame_period(double frame_rate, int speed_percent, int netplay)
{
    // Written as a negated test so that a NaN rate also falls back to 60.
    if (!(frame_rate > 0)) frame_rate = 60.0;
    int speed = netplay ? 100 : speed_percent;
    if (speed <= 0) speed = 100;
    // 60 frames a second at 200 percent give 1 / 60 x 100 / 200, a frame every 8.333 ms.
    return 1.0 / frame_rate * 100.0 / speed;
}

int pacing_frameskip_threshold(int frameskip)
{
    switch (frameskip) {
    case 1:
    case 2: return 25;
    case 3: return 33;
    case 4: return 50;
    case 5: return 75;
    default: return 0;
    }
}

double pacing_deadline_step(double *deadline, double now, double period, double *lateness)
{
    // After a restart the frame is due at once with a lateness of 0. Without the limit, a long
    // stop would be followed by a burst of frames run back to back.
    if (*deadline == 0 || now - *deadline > DEADLINE_BEHIND_LIMIT) *deadline = now;
    if (now < *deadline) return *deadline - now;
    // Moving on by one period (not to now) lets short delays be caught up.
    if (lateness) *lateness = period > 0 ? (now - *deadline) / period : 0.0;
    *deadline += period;
    return 0.0;
}

PacingDecision pacing_step(PacingState *s, const PacingInput *in)
{
    PacingDecision d = {};
    int paused = in->paused;
    // A netplay session cannot stay paused: the caller is told to unpause, and this same tick
    // already goes on as unpaused.
    if (in->game_running && in->netplay && paused) {
        d.unpause = 1;
        paused = 0;
    }

    // Idle path: no game, paused, or a menu or move/size loop.
    if (!in->game_running || paused || in->menu_loop_active) {
        d.clear_taskbar = 1;
        if (in->game_running && paused && !in->netplay) {
            // Frame advance wins over rewind. The frame is marked as drawn, since a leftover skip
            // would make the key press show nothing.
            if (in->frame_advance_pressed) {
                d.action = PACING_RUN;
                d.frames = 1;
                s->skip_drawing = 0;
                return d;
            }
            if (in->rewind_held) {
                d.action = PACING_REWIND;
                return d;
            }
        }
        d.action = PACING_IDLE;
        d.wait_seconds = wait_unless_nested(in, WAIT_IDLE);
        return d;
    }

    if (in->netplay) {
        // Dropped for good, so the intro skip does not come back when the session ends.
        s->intro_skip_frames = 0;
    } else if (in->rewind_held) {
        d.action = PACING_REWIND;
        return d;
    }

    // Fast forward, also for the intro skip.
    if (!in->netplay && (in->fast_forward_held || s->intro_skip_frames > 0)) {
        d.action = PACING_RUN;
        d.frames = pacing_fast_forward_frames(in->fast_forward_index);
        d.present_last_only = 1;
        d.fast_forward = 1;
        // The flag makes each notice appear once: set on the first fast pass, cleared by the first
        // tick that gets past fast forward.
        if (!s->fast_forward_notice) {
            s->fast_forward_notice = 1;
            d.notice = PACING_NOTICE_FAST_FORWARD;
        }
        s->skip_drawing = 0;
        // Without this, normal play would resume against a deadline from before the fast pass.
        s->pacing_deadline = 0;
        return d;
    }
    d.clear_taskbar = 1;
    if (s->fast_forward_notice) {
        s->fast_forward_notice = 0;
        d.notice = PACING_NOTICE_NORMAL_SPEED;
    }

    if (in->netplay && !in->netplay_frame_ready) {
        d.action = PACING_IDLE;
        d.wait_seconds = wait_unless_nested(in, WAIT_NETPLAY);
        d.wait_netplay_socket = 1;
        return d;
    }

    int speed = in->netplay ? 100 : in->game_speed_percent;
    int alt = in->alt_timing && !in->netplay;
    int sound_live = in->sound_enabled && !in->device_lost;

    // The sound output sets the pace: a frame whenever the queue is short.
    if (sound_live && speed == 100 && !alt) {
        d.paced_by = PACING_BY_SOUND;
        if (in->queued_blocks < in->buffered_frames) return run_paced_frame(s, in, d);
        d.action = PACING_SOUND_FULL;
        d.wait_seconds = wait_unless_nested(in, WAIT_EARLY);
        return d;
    }

    // The performance counter sets the pace.
    double period = pacing_frame_period(in->frame_rate, in->game_speed_percent, in->netplay);
    d.paced_by = PACING_BY_CLOCK;
    d.period = period;
    double now = in->clock(in->clock_ctx);
    double to_go = pacing_deadline_step(&s->pacing_deadline, now, period, &s->lateness);
    if (to_go > 0) {
        // Alternate Timing waits like the others until it is close, then spins for precision: 5 ms
        // to go returns a 1 ms wait, 1.2 ms is spent in the loop below.
        if (!(alt && to_go < SPIN_WINDOW)) {
            d.action = PACING_IDLE;
            d.wait_seconds = wait_unless_nested(in, WAIT_EARLY);
            return d;
        }
        while (now < s->pacing_deadline) {
            cpu_relax();
            now = in->clock(in->clock_ctx);
        }
        // The first call left the deadline alone because it was not yet due. Now that it is
        // reached, this call moves it on by one period and stores the lateness.
        pacing_deadline_step(&s->pacing_deadline, now, period, &s->lateness);
    }
    // Alternate Timing keeps the queue between 2 blocks and the target.
    if (alt && sound_live && speed == 100) {
        // The deadline is already the next frame's. At 60 frames a second the nudge is 0.083 ms:
        // earlier to fill a short queue, later to drain a full one.
        if (in->queued_blocks < 2) s->pacing_deadline -= period * NUDGE;
        else if (in->queued_blocks >= in->buffered_frames) s->pacing_deadline += period * NUDGE;
    }
    return run_paced_frame(s, in, d);
}

void pacing_intro_skip_after_frame(PacingState *s, uint16_t pad_word)
{
    if (s->intro_skip_frames <= 0) return;
    s->intro_skip_frames--;
    if (pad_word & 0x0FFF) s->intro_skip_frames = 0;
}

int pacing_sound_reopen_due(PacingState *s, uint32_t now_ms)
{
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0xFF is 511. The flag makes the first try due at any tick value.
    if (s->sound_reopen_tried && now_ms - s->sound_reopen_tick < 2000) return 0;
    s->sound_reopen_tried = 1;
    s->sound_reopen_tick = now_ms;
    return 1;
}

int pacing_stall_step(PacingState *s, uint32_t now_ms)
{
    // The ten seconds count from the previous stall, not the first, so stalls 9 seconds apart keep
    // climbing to later steps.
    if (s->stall_step == 0 || now_ms - s->stall_tick > 10000) s->stall_step = 0;
    s->stall_tick = now_ms;
    return ++s->stall_step;
}

void pacing_reset_deadline(PacingState *s)
{
    s->pacing_deadline = 0;
    s->lateness = 0;
}

void pacing_game_closed(PacingState *s)
{
    s->fast_forward_notice = 0;
    s->intro_skip_frames = 0;
    s->skip_run = 0;
    s->skip_drawing = 0;
}
