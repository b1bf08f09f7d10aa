// The running game's sound path built again after an FM or YM2413 core change.
#pragma once

// The machine's steps, in their order (bound with the machine, game_session_core.cpp;
// absent they do nothing). The sound-register shadow's replay follows them.
struct SoundReinitSteps {
    int (*addon_audio_init)(int rate);
    int (*soundchips_init)(void);
    void (*runahead_reset_sound_chips)(void);
    void (*core_audio_reset)(void);
};
extern SoundReinitSteps sound_reinit_steps;

// At the sound output's rate (output_sample_rate).
void sound_reinit_for_game(void);
