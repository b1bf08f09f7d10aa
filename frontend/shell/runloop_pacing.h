// When the run loop runs frames: pacing by the sound queue or by the performance
// counter, fast forward, frame skip, pause and frame advance. Portable: the clock
// is read through a callback, and the loop carries out what the step returns.
#pragma once
#include <cstdint>

// The pacing part of the run loop's record kept between ticks.
struct PacingState {
    double pacing_deadline;      // counter seconds of the next due frame; 0 none
    double lateness;             // frame periods the last paced frame started late
    int skip_drawing;            // the frame being run is not drawn; set by pacing_step,
                                 // cleared by the caller once the frame has run
    int skip_run;                // frames skipped in a row, 0-4
    int fast_forward_notice;     // "Fast forward" was announced
    int intro_skip_frames;       // frames still run at fast-forward speed
    uint32_t sound_reopen_tick;  // last try to reopen a lost device (ms)
    int sound_reopen_tried;
    uint32_t stall_tick;  // last stall of the sound device (ms)
    int stall_step;
};

// Reads the performance counter in seconds.
typedef double (*PacingClockFn)(void *ctx);

struct PacingInput {
    PacingClockFn clock;
    void *clock_ctx;
    int game_running;
    int paused;
    int menu_loop_active;     // a menu loop or move/size loop is active
    int nested;               // the tick runs from inside the window procedure
    int netplay;              // a netplay session runs
    int netplay_frame_ready;  // the other side's input for the next frame is here
    int sound_enabled;
    int device_lost;      // still lost after this tick's reopen attempt
    int queued_blocks;    // sound blocks queued at the output
    int buffered_frames;  // setting: blocks to keep queued
    int alt_timing;
    int game_speed_percent;
    double frame_rate;          // frames per second of the running game
    int fast_forward_held;      // key held or latched
    int fast_forward_index;     // 0-6 into 2, 3, 4, 6, 8, 12, 16
    int frame_advance_pressed;  // a new press of Advance One Frame or Fast Forward
    int rewind_held;            // rewind is on and its key is held
    int frameskip;              // 0 off, 1-5
    int recording;
};

enum PacingAction {
    PACING_IDLE = 0,    // nothing runs; wait as told
    PACING_RUN,         // run `frames` frames
    PACING_REWIND,      // the caller steps the rewind ring
    PACING_SOUND_FULL,  // sound queue full: check for a stalled device, then wait
};

enum PacingNotice { PACING_NOTICE_NONE = 0, PACING_NOTICE_FAST_FORWARD, PACING_NOTICE_NORMAL_SPEED };

// What sets the pace of a paced frame (or of the wait for it).
enum PacingSource { PACING_BY_NONE = 0, PACING_BY_SOUND, PACING_BY_CLOCK };

struct PacingDecision {
    int action;               // PacingAction
    int frames;               // frames to run (PACING_RUN)
    int present_last_only;    // fast forward: present only the last frame
    int regular;              // frames of normal play (run-ahead, recorder apply)
    int skip_drawing;         // the single paced frame is not drawn
    int netplay_frame;        // wrap the frame in the netplay begin/end calls
    int fast_forward;         // the taskbar shows busy
    int unpause;              // netplay: a paused game is unpaused
    int notice;               // PacingNotice
    int clear_taskbar;        // the taskbar progress goes to none
    double wait_seconds;      // wait this long for input (0: no wait)
    int wait_netplay_socket;  // the wait includes the netplay socket event
    int paced_by;             // PacingSource of the frame due
    double period;            // seconds per frame when the clock paces
};

// The pace a decision sets, as the log gives it: the source and the frames a second
// it runs at. The sound queue runs frame_rate x device_rate / game_rate frames a
// second (the device plays device_rate, each frame brings game_rate / frame_rate
// samples). 0 when the decision paces nothing.
int pacing_report_text(const PacingDecision *d, double frame_rate, int buffered_frames, int device_rate, int game_rate,
                       char *out, int size);

// Frames per fast-forward pass for a ratio index (other values: 4).
int pacing_fast_forward_frames(int index);
// Seconds per frame: 1 / frame rate x 100 / speed (speed 100 in netplay).
double pacing_frame_period(double frame_rate, int speed_percent, int netplay);
// Sound-queue level (percent of the target) below which frame skip applies; 0: off.
int pacing_frameskip_threshold(int frameskip);

// Counter pacing of one deadline: restarts it at now when 0 or more than 0.5 s
// behind; returns the seconds still to go when now is before it, else 0 after
// moving it one period on and storing how late now was in *lateness (periods).
double pacing_deadline_step(double *deadline, double now, double period, double *lateness);

// One tick's decision. Changes the state (deadline, skip run, notices, the
// intro skip in netplay).
PacingDecision pacing_step(PacingState *s, const PacingInput *in);

// After each fast-forward frame: counts the intro skip down, ending it as soon
// as one of the 12 low bits of player 1's pad word is set.
void pacing_intro_skip_after_frame(PacingState *s, uint16_t pad_word);

// A lost sound device is tried again at most every 2 seconds: 1 when now.
int pacing_sound_reopen_due(PacingState *s, uint32_t now_ms);
// A stalled device's recovery step: 1 flushes, later steps reopen. The count
// restarts when the last stall is more than 10 seconds ago.
int pacing_stall_step(PacingState *s, uint32_t now_ms);

// Stops of the game's flow (pause, resume, message box, game open...) drop the
// deadline so the loop does not catch up lost time.
void pacing_reset_deadline(PacingState *s);
// A closed game ends fast forward without the "Normal speed" notice.
void pacing_game_closed(PacingState *s);
