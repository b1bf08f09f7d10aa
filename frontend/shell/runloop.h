// The run loop's tick: the periodic jobs of the front end, then the pacing decision
// (runloop_pacing.h) carried out: frames run, fast forward, rewind steps, waits.
// Portable: the clocks, waits and other modules are reached through their hook
// groups (frontend/ops).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/host.h"
#include "runloop_pacing.h"

// The pacing record between ticks; the deadline lives in pacing_deadline.
extern PacingState runloop_pacing;
extern double pacing_deadline;
extern uint32_t second_start;
extern uint32_t timing_log_until;
extern double longest_frame, longest_wait, slowest_frame_total, last_frame_end;
extern uint32_t slow_frames;

void runloop_tick(void);
void runloop_fps_tick(void);
// runloop_frame_rate (core/host.h): the frames per second the machine is run at.
int game_speed_percent(void);
extern int game_speed;  // percent; 100 normally
void runloop_reset_deadline(void);
// The rewind steps start afresh: the next one is due at once.
void runloop_rewind_timer_reset(void);
// 1 when a frame has run since the frame counter was last reset.
int runloop_has_run_frames(void);
// A game opened: counters zeroed, timing logged for 12 seconds, deadline forgotten.
void runloop_session_start(void);
// The game closed: fast forward ends without its notice.
void runloop_session_end(void);

// Status bar part 2 ("%d FPS", "Paused" or empty) and part 3 (speed "%d%%" or empty),
// each written only when its text changed.
void status_bar_show_fps(int fps);
// The next present may wait for VSync only when the queue (or, without sound, the
// lateness) leaves room for it.
void runloop_update_vsync_allowed(void);
// Taskbar progress: a percent bar, busy for fast forward, or the recording's state.
void runloop_taskbar_state(int show_percent, int percent, int fast);
// Player 1's controller went away.
void pad_disconnect_pause(const char *name);
// A message for a box at the next tick (the netplay hooks queue them).
void runloop_show_box_next_tick(const char *text);
extern char pending_box_text[700];
// Windows (runloop_win32.cpp): the statistics of the game that is closing, logged.
void log_session_statistics(void);
// The cycle-exact FM core's chip after the FM chip type setting changed.
void fm_chip_type_apply(void);
extern int pad_disconnect_paused;  // the pause was caused by a pulled controller
