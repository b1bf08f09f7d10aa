// One frame of the running game and its way out: the frame runner picks the machine
// (main core by console model, or the 32X core library), adds run-ahead (hidden
// frames between a state save and a state load), applies the channel mutes, fits
// the sound to the game speed and queues it, feeds the recorder, presents the
// picture and pushes the rewind ring. Portable: the machine and the outputs are
// reached through their hook groups (frontend/ops).
#pragma once
#include <cstdint>

#include "frame_audio.h"

constexpr int FRAME_SOUND_FRAMES = 2048;

// The settings the frame runner holds as plain values, taken from the settings at the
// start of every tick (frame_runner_take_settings). Run-ahead is switched off here
// for the rest of the tick when a state cannot be saved.
struct FrameRunnerSettings {
    int run_ahead;  // 0 off, 1 or 2
    int mute_fm, mute_psg, mute_cdda;
    int frame_cap;  // 0 off, 1-4: 30, 40, 50, 60 presents a second
};
extern FrameRunnerSettings frame_runner_settings;
void frame_runner_take_settings(void);

// Run-loop fields the frame runner reads and counts.
extern int runloop_skip_drawing;
extern int runloop_intro_skip_frames;
extern uint64_t frames_total;
extern uint32_t frames_this_second;
extern double longest_draw;

// One frame: present 1 shows the picture unless frame skip is on; regular 1 is a
// frame of normal play (run-ahead and the recorder apply).
void runloop_run_frame(int present, int regular);

// Hidden frames for this frame: the setting when regular play at 100 % allows it.
int runahead_frames(int regular);
// The kept state buffer grown to the needed size; null when it cannot be had.
uint8_t *runahead_state_buffer(int *size);

// Run-ahead's sound continuity over the core's band-limited buffers.
int runahead_sound_can_snapshot(void);
void runahead_sound_snapshot(void);
void runahead_sound_mark_end(void);
void runahead_sound_restore(void);

// The 32X disc prompt, shown between frames when the library asked for another disc
// (null: none).
extern void (*frame_runner_disc_prompt_32x)(void);
// 1 while a frame runs: a box or dialog opened from inside it (the disc prompts) runs
// no nested frame through the modal pump or the menu timer.
extern int frame_runner_in_frame;

// The frame's sound as last mixed (also what the recorder and rewind got).
const int16_t *frame_runner_sound(int *frames);
// Presents skipped by the frame cap since the start, for tests and the timing report.
extern uint32_t frame_runner_presents_skipped;
// The speed-up frame counter of the sound fitting (frames above 101 %).
FrameAudioState *frame_runner_audio_state(void);
