// The run loop's tick: the periodic jobs of the front end, then the pacing decision
// (runloop_pacing.h) carried out: frames run, fast forward, rewind steps, waits.
// Portable: the clocks, waits and other modules are reached through runloop_hooks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/host.h"
#include "runloop_pacing.h"

struct RunLoopHooks {
    double (*now)(void);                    // performance counter, seconds
    uint32_t (*tick_ms)(void);              // GetTickCount
    void (*wait)(double seconds, int netplay_socket);  // for input messages
    int (*game_running)(void);
    int (*game_paused)(void);
    void (*set_paused)(int paused);
    int (*menu_loop_active)(void);
    int (*nested)(void);                    // the tick runs inside the window procedure
    double (*frame_rate)(void);
    int (*game_speed)(void);
    // Sound output.
    int (*sound_enabled)(void);
    int (*queued_blocks)(void);
    int (*device_lost)(void);
    int (*reopen_device)(void);             // 1 when the device opened again
    int (*device_stalled)(void);
    void (*flush_sound)(void);
    void (*status_message)(const char *text);  // the status bar's temporary message
    void (*audio_effects_apply)(void);
    // Keys of this tick.
    int (*fast_forward_held)(void);
    int (*frame_advance_pressed)(void);
    int (*rewind_held)(void);
    uint16_t (*pad_word)(void);             // player 1
    // Netplay.
    int (*netplay_active)(void);
    int (*netplay_frame_ready)(void);
    void (*netplay_poll)(void);
    void (*netplay_begin_frame)(void);
    void (*netplay_end_frame)(void);
    // Periodic jobs.
    void (*battery_housekeeping)(void);     // every 5 seconds while a game runs
    void (*keep_awake)(void);               // every 5 seconds with the setting on
    int (*rewind_pop)(void);                // 1 stepped back one frame
    int (*rewind_count)(void);
    // The popped frame: its picture and the rewind bar; while running also its sound.
    void (*rewind_present)(int stored, int depth, int running);
    void (*notify)(const char *text);
    void (*taskbar)(int show_percent, int percent, int fast);
    void (*menus_refresh)(void);
    void (*fps_show)(int fps);              // on-screen counter and status bar
    void (*log_line)(const char *text);
    int (*recording)(void);
    // Settings.
    int (*buffered_frames)(void);
    int (*alt_timing)(void);
    int (*fast_forward_index)(void);
    int (*frameskip)(void);
    int (*keep_awake_on)(void);
    int (*rewind_enabled)(void);
    int (*rewind_speed)(void);
    int (*log_enabled)(void);
    // Status bar parts 2 and 3 (fps and speed), the vsync permission, the pause.
    void (*status_part)(int part, const char *text);
    void (*vsync_allowed)(int allowed);
    void (*flush_and_refresh)(void);        // pad pull: sound flushed, menus and status bar
    int (*recording_gif)(void);             // an animated GIF is being recorded
    double (*recording_seconds)(void);
    int (*pause_on_pad_disconnect)(void);
    // Timed backup states and the queued message box.
    int (*state_backup_setting)(void);      // 0 off, 1-4: 1, 2, 5, 10 minutes
    int (*backup_blocked)(void);            // battery saving suspended or the pause menu open
    int (*backup_write)(void);              // rotates and writes {game}.bk1; 1 written, -1 nothing to save
    void (*message_box)(const char *text);  // caption "Vantrel", exclamation icon
    void (*window_jobs)(void);              // pointer confinement, status expiry, pointer hiding
    void (*smooth_motion_check)(void);      // once a second: the screen's rate for the game
    // The video output's frame-timing text: 0 this period's, 1 the whole game's.
    void (*frame_timing_report)(int which, char *text, size_t size);
};
extern RunLoopHooks runloop_hooks;
void runloop_hooks_reset(void);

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
// The output effects of the settings handed to the sound output (every tick and the
// Settings window).
void audio_effects_apply(void);
// The cycle-exact FM core's chip after the FM chip type setting changed.
void fm_chip_type_apply(void);
extern int pad_disconnect_paused;  // the pause was caused by a pulled controller
