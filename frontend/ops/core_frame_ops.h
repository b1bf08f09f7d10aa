// The machine core as the frame runner drives it: one frame by model, the frame's
// sound, the run-ahead state and sound continuity, the preamps and the CPU speed.
// Absent: no frame runs and no sound comes. Filled by core_binding_bind.
#pragma once
#include <cstdint>

struct CoreFrameOps {
    void (*run_frame)(uint8_t model, int skip_drawing);  // core_run_frame_* by model
    int (*mix)(int16_t *out, int capacity);              // core_audio_mix_frame
    void (*single_field)(void);                          // after each Mega Drive family frame
    int (*state_size_bound)(void);
    int (*state_save)(uint8_t *buffer, int size);        // bytes written, 0 or less on failure
    int (*state_load)(const uint8_t *buffer, int size);  // quiet: keeps the Double Field history
    void (*machine_keep)(void);                          // video and CPU state a load does not restore
    void (*machine_restore)(void);
    void (*set_speed_ratio)(int percent);  // both 68000s; 100 in netplay
    void (*set_preamps)(int fm, int psg);
    void (*get_preamps)(int *fm, int *psg);
    void (*psg_configure)(int preamp);  // PSG at time 0 with the console's stereo mask
    void (*set_cd_volume_muted)(int muted);
    void (*keep_sound_on_reset)(int on);
    void (*keep_picture_on_reset)(int on);  // a load then leaves the frame bitmap as it is
    void (*picture_unseen)(int on);         // frames then run without putting out their picture
    void (*pico_speech_mix)(int16_t *out, int frames);
    int (*sound_can_snapshot)(void);
    void (*sound_snapshot)(void);
    void (*sound_mark_end)(void);
    void (*sound_restore)(void);
    double (*frame_rate)(void);  // frames a second of the running game
    int (*sample_rate)(void);    // the rate its sound is made at; 0 unknown
};
extern CoreFrameOps core_frame_ops;
void core_frame_ops_reset(void);
