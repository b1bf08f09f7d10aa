// Audio Levels and Latency: the master volume, the preamps, the output filter and the
// buffering, heard at once while the dialog is open; OK keeps and saves them, Cancel puts
// back the values of the opening. The live level meters. Portable; the dialog is
// audio_levels_win32.h.
#pragma once

#include <cstdint>

#include "core/core.h"

struct AudioLevels {
    int32_t volume, fm_preamp, psg_preamp, cdda_volume, pwm_level, buffered_frames;
};
struct AudioFilter {
    int32_t kind;  // 0 off, 1 low-pass, 2 3-band equaliser
    int32_t lowpass_percent;
    int32_t eq_low_gain, eq_mid_gain, eq_high_gain;
    int32_t eq_low_freq, eq_high_freq;
    int32_t pcm_volume, dac_level;
};
struct AudioDialogValues {
    AudioLevels levels;
    AudioFilter filter;
};

// What the dialog changes and calls in the program; a null entry is skipped.
struct AudioDialogHost {
    const CoreConfig *core;                                     // the core's options as they stand
    void (*core_set)(const CoreConfig *core);                   // hands a changed copy of them over
    int32_t *volume, *pwm_level, *buffered_frames, *dac_level;  // the settings' fields
    int (*game_running)(void);
    int (*console_model)(void);
    int (*lib32x_active)(void);
    int (*stereo_register)(void);  // the Game Gear's PSG enables (I/O byte 6)
    void (*set_volume)(int percent);
    void (*psg_configure)(uint32_t time, int preamp, uint8_t enables);
    void (*update_equalizer)(void);
    void (*lib32x_option_update)(void);
    void (*take_peaks)(int *left, int *right);
    void (*output_reconfigure)(void);
    void (*settings_save)(void);
    void (*menu_refresh)(void);
    void (*status_message)(const char *english);
};
extern AudioDialogHost audio_dialog_host;

// The low-pass strength as the core keeps it (a 16.16 fraction) and as it is shown.
uint32_t audio_lowpass_factor(int percent);
int audio_lowpass_percent(uint32_t factor);
int audio_eq_bands_valid(int low, int high);

extern const AudioDialogValues audio_dialog_defaults;
// The values in force (a stored filter kind above 2 reads 0).
void audio_dialog_read(AudioDialogValues *out);
// Writes the levels into the settings and applies them (volume, the PSG's preamp and
// enables while a game runs).
void audio_dialog_apply_levels(const AudioLevels *levels);
// Writes the filter; the bands only when low and high are valid.
void audio_dialog_apply_filter(const AudioFilter *filter, int low, int high);
// After OK: everything written, the output reopened if needed, the settings saved.
void audio_dialog_commit(const AudioDialogValues *values);

// A meter's value for a peak (0-32767): sqrt(peak / 32767) x 100, 0 with no game; and
// what it shows after last: the new value when above, else last less 4 (never below 0).
int audio_meter_value(int peak, int running);
int audio_meter_next(int last, int value);

// Whether a control (trackbar, caption or edit id) is enabled for the filter kind and
// the running game.
int audio_dialog_control_enabled(int control_id, int kind, int running, int console_model, int lib32x);
