// Output effects: the tone stage (bass boost, loudness normalisation with a soft
// knee, overdrive, clipping, peak levels) and the stereo stage (crossfeed, stereo
// width, master volume) that every queued sound block passes on its way out.
#pragma once
#include <cstdint>

struct AudioEffects {
    int stereo_width;                           // percent, 0-300; 100 leaves the image alone
    int crossfeed_weight;                       // share of the filtered opposite channel in 1/256
    int crossfeed_reset;                        // next block restarts the crossfeed filters
    int crossfeed_lp_left, crossfeed_lp_right;  // sample units x 256
    int bass_level;                             // 0-3
    float bass_lp_left, bass_lp_right;
    int normalize_on;
    float normalize_level;  // smoothed mean absolute sample value
    float normalize_gain;
    int overdrive_on;
    int peak_left, peak_right;  // largest absolute sample since the last read
};

extern AudioEffects audio_effects;

// Largest block the effects accept, in sample frames.
constexpr int AUDIO_BLOCK_FRAMES = 2048;

void audio_set_stereo_width(int percent);
void audio_set_crossfeed(int level);
void audio_set_effects(int bass_level, int normalize, int overdrive);
void audio_take_peaks(int *left, int *right);

// The stereo-width setting (0-3) as a percentage; other values give 100.
int audio_stereo_width_percent(int setting);
// The share of the opposite channel (in 1/256) of a crossfeed level, clamped to 0-3.
int audio_crossfeed_weight(int level);

// Tone stage in place, at the sound output's rate (a rate of 0 lets the bass
// filter follow its input exactly).
void audio_effects_apply_tone(int16_t *block, int frames);
// Stereo stage from src into dst, at the sound output's master volume.
void audio_effects_apply_stereo(const int16_t *src, int16_t *dst, int frames);

// Back to the state the program starts with.
void audio_effects_defaults(void);
