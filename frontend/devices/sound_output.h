// The program's sound output for the running game (sound_output.cpp): the rate
// it must run at, the device opened for that rate, and the output effects of the
// settings. It also fills the shell's sound group (audio_output_ops_bind).
#pragma once

// A 32X game's library rate, else the rate the game forces, else the Sample Rate
// setting.
int output_sample_rate(void);
// Opens, closes or reopens the sound output for that rate and re-creates the core's
// buffers when a game runs.
void audio_output_reconfigure(void);
// The output effects of the settings handed to the sound output (every tick and the
// Settings window).
void audio_effects_apply(void);
