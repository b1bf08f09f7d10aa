// One frame of the running game and its way out: the frame runner picks the machine
// (main core by console model, or the 32X core library), adds run-ahead (hidden
// frames between a state save and a state load), applies the channel mutes, fits
// the sound to the game speed and queues it, feeds the recorder, presents the
// picture and pushes the rewind ring. Portable: the machine and the outputs are
// reached through frame_runner_hooks.
#pragma once
#include <cstdint>

#include "frame_audio.h"

constexpr int FRAME_SOUND_FRAMES = 2048;
constexpr int RUNAHEAD_PICTURE_BYTES = 720 * 576 * 2;

// What the frame runner reaches in the machine and the outputs.
struct FrameRunnerHooks {
    // The machine.
    uint8_t (*console_model)(void);
    void (*run_frame)(uint8_t model, int skip_drawing);   // core_run_frame_* by model
    int (*mix)(int16_t *out, int capacity);               // core_audio_mix_frame
    void (*single_field)(void);                           // after each Mega Drive family frame
    int (*state_size_bound)(void);
    int (*state_save)(uint8_t *buffer, int size);         // bytes written, 0 or less on failure
    int (*state_load)(const uint8_t *buffer, int size);   // quiet: keeps the Double Field history
    void (*machine_keep)(void);                           // video and CPU state a load does not restore
    void (*machine_restore)(void);
    uint16_t *(*picture)(void);                           // the frame bitmap's pixels, null without
    int (*picture_changed)(void);                         // bit 0 of the bitmap's changed flags
    void (*picture_changed_clear)(void);
    void (*set_speed_ratio)(int percent);                 // both 68000s; 100 in netplay
    void (*set_preamps)(int fm, int psg);
    void (*get_preamps)(int *fm, int *psg);
    void (*psg_configure)(int preamp);                    // PSG at time 0 with the console's stereo mask
    void (*set_cd_volume_muted)(int muted);
    void (*keep_sound_on_reset)(int on);
    void (*pico_speech_mix)(int16_t *out, int frames);
    int (*sound_can_snapshot)(void);
    void (*sound_snapshot)(void);
    void (*sound_mark_end)(void);
    void (*sound_restore)(void);
    // The 32X core library.
    int (*lib32x_active)(void);
    int (*lib32x_run_frame)(int16_t *out, int capacity);
    // The outputs.
    void (*cheats_apply_frame)(void);
    void (*video_clear_frame)(void);
    void (*double_field_rebuild)(void);
    void (*present)(void);                                // vsync rule, then video_present_frame
    int (*sound_enabled)(void);
    int (*buffered_frames)(void);
    int (*mute_inactive)(void);                           // Mute When Inactive applies now
    FrameAudioSink sink;
    int (*recording)(void);                               // a recording runs
    void (*recorder_feed)(const int16_t *sound, int frames);
    void (*rewind_push)(const int16_t *sound, int frames);
    void (*vgm_log_frame)(void);
    void (*frame_done)(void);                             // the resume marker counts frames
    void (*log_line)(const char *text);
    double (*now)(void);                                  // seconds
    // Settings and the session.
    int (*netplay_active)(void);
    int (*movie_active)(void);
    int (*vgm_active)(void);
    int (*game_speed)(void);                              // percent
    int (*cpu_speed_setting)(void);                       // 0-7
    int run_ahead;                                        // the setting: 0 off, 1 or 2
    int mute_fm, mute_psg, mute_cdda;
    int frame_cap;                                        // 0 off, 1-4: 30, 40, 50, 60 presents a second
};
extern FrameRunnerHooks frame_runner_hooks;
void frame_runner_hooks_reset(void);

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

// The rate the sound output must run at: a 32X game's library rate, else the rate
// the game forces, else the Sample Rate setting.
int output_sample_rate(void);
// Opens, closes or reopens the sound output for that rate and re-creates the core's
// buffers when a game runs.
void audio_output_reconfigure(void);

// The frame's sound as last mixed (also what the recorder and rewind got).
const int16_t *frame_runner_sound(int *frames);
// Presents skipped by the frame cap since the start, for tests and the timing report.
extern uint32_t frame_runner_presents_skipped;
// The speed-up frame counter of the sound fitting (frames above 101 %).
FrameAudioState *frame_runner_audio_state(void);
