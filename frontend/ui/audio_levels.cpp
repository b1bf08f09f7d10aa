/*
 * Carries the sound settings between the program and the dialog's plain values, with the meter
 * arithmetic and the rules for enabling controls, and touches no window. Reading falls back to the
 * defaults wherever the host has a null pointer. Writing copies the whole core configuration,
 * alters the sound fields and hands the copy to core_set, so options the dialog doesn't show pass
 * through unchanged. The commit repeats the filter and level steps of the live changes, then has
 * the output reconfigured and the settings saved.
 */
#include "audio_levels.h"

#include <cmath>

#include "core/core.h"

AudioDialogHost audio_dialog_host;

const AudioDialogValues audio_dialog_defaults = {{100, 100, 150, 100, 100, 4},
                                                 {0, 60, 100, 100, 100, 200, 8000, 100, 100}};

uint32_t audio_lowpass_factor(int percent) { return (uint32_t)((int64_t)percent * 65536 / 100); }

// Adding half of 65536 rounds to the nearest percent and so undoes the truncation of
// audio_lowpass_factor. 60 % is stored as 39321; 39321 * 100 + 32768 = 3964868, which divides to
// 60, where the plain division would give 59.
int audio_lowpass_percent(uint32_t factor) { return (int)(((uint64_t)factor * 100 + 32768) / 65536); }

// The two ranges overlap from 1000 to 2000, so the order needs its own test: 1500 with 1200 is in
// range but refused, and so are equal values.
int audio_eq_bands_valid(int low, int high)
{
    return low >= 20 && low <= 2000 && high >= 1000 && high <= 20000 && low < high;
}

namespace {

int running(void) { return audio_dialog_host.game_running && audio_dialog_host.game_running(); }
int model(void) { return audio_dialog_host.console_model ? audio_dialog_host.console_model() : 0; }
int read_field(const int32_t *field, int fallback) { return field ? *field : fallback; }
void write_field(int32_t *field, int value)
{
    if (field) *field = value;
}
void store_core(const CoreConfig *changed)
{
    if (audio_dialog_host.core_set) audio_dialog_host.core_set(changed);
}

void filter_changed(void)
{
    if (!running()) return;
    if (audio_dialog_host.update_equalizer) audio_dialog_host.update_equalizer();
    if (audio_dialog_host.lib32x_active && audio_dialog_host.lib32x_active() && audio_dialog_host.lib32x_option_update)
        audio_dialog_host.lib32x_option_update();
}

// Leaves the two band frequencies alone, because its callers treat them differently: the live path
// checks them first, the commit doesn't.
void store_filter(const AudioFilter *f)
{
    if (audio_dialog_host.core) {
        CoreConfig c = *audio_dialog_host.core;
        c.low_pass_filter = (uint8_t)f->kind;
        c.lowpass_factor = audio_lowpass_factor(f->lowpass_percent);
        c.eq_low_gain = (int16_t)f->eq_low_gain;
        c.eq_mid_gain = (int16_t)f->eq_mid_gain;
        c.eq_high_gain = (int16_t)f->eq_high_gain;
        c.pcm_volume = (int16_t)f->pcm_volume;
        store_core(&c);
    }
    write_field(audio_dialog_host.dac_level, f->dac_level);
}

}  // namespace

void audio_dialog_read(AudioDialogValues *out)
{
    const AudioDialogValues &d = audio_dialog_defaults;
    AudioLevels &l = out->levels;
    AudioFilter &f = out->filter;
    l.volume = read_field(audio_dialog_host.volume, d.levels.volume);
    l.pwm_level = read_field(audio_dialog_host.pwm_level, d.levels.pwm_level);
    l.buffered_frames = read_field(audio_dialog_host.buffered_frames, d.levels.buffered_frames);
    f.dac_level = read_field(audio_dialog_host.dac_level, d.filter.dac_level);
    const CoreConfig *c = audio_dialog_host.core;
    if (!c) {
        l.fm_preamp = d.levels.fm_preamp;
        l.psg_preamp = d.levels.psg_preamp;
        l.cdda_volume = d.levels.cdda_volume;
        // The DAC level comes from the settings and not from the core, so it has to survive the
        // copy of the whole default filter.
        int dac = f.dac_level;
        f = d.filter;
        f.dac_level = dac;
        return;
    }
    l.fm_preamp = c->fm_preamp;
    l.psg_preamp = c->psg_preamp;
    l.cdda_volume = c->cdda_volume;
    f.kind = c->low_pass_filter > 2 ? 0 : c->low_pass_filter;
    f.lowpass_percent = audio_lowpass_percent(c->lowpass_factor);
    f.eq_low_gain = c->eq_low_gain;
    f.eq_mid_gain = c->eq_mid_gain;
    f.eq_high_gain = c->eq_high_gain;
    f.eq_low_freq = c->eq_low_freq;
    f.eq_high_freq = c->eq_high_freq;
    f.pcm_volume = c->pcm_volume;
}

void audio_dialog_apply_levels(const AudioLevels *l)
{
    write_field(audio_dialog_host.volume, l->volume);
    if (audio_dialog_host.set_volume) audio_dialog_host.set_volume(l->volume);
    if (audio_dialog_host.core) {
        CoreConfig c = *audio_dialog_host.core;
        c.fm_preamp = (int16_t)l->fm_preamp;
        c.psg_preamp = (int16_t)l->psg_preamp;
        c.cdda_volume = (int16_t)l->cdda_volume;
        store_core(&c);
    }
    write_field(audio_dialog_host.pwm_level, l->pwm_level);
    write_field(audio_dialog_host.buffered_frames, l->buffered_frames);
    if (running() && audio_dialog_host.psg_configure) {
        int m = model();
        // 255 sets all eight enable bits. Other models pass their stereo register on, so that a
        // preamp change doesn't replace the enables in force.
        int enables = model_is_md_family((uint8_t)m)      ? 255
                      : audio_dialog_host.stereo_register ? audio_dialog_host.stereo_register()
                                                          : 255;
        audio_dialog_host.psg_configure(0, l->psg_preamp, (uint8_t)enables);
    }
}

// Takes the bands from low and high and ignores those in f. Typing 8000 as the high band passes
// through 8, 80 and 800, which are refused, so the core keeps its last bands while the gains still
// take effect.
void audio_dialog_apply_filter(const AudioFilter *f, int low, int high)
{
    store_filter(f);
    if (audio_dialog_host.core && audio_eq_bands_valid(low, high)) {
        // Copied again after store_filter; a copy made before it would put the old gains back.
        CoreConfig c = *audio_dialog_host.core;
        c.eq_low_freq = (int16_t)low;
        c.eq_high_freq = (int16_t)high;
        store_core(&c);
    }
    filter_changed();
}

// Writes the bands unchecked, so the caller must have validated them.
void audio_dialog_commit(const AudioDialogValues *v)
{
    store_filter(&v->filter);
    if (audio_dialog_host.core) {
        CoreConfig c = *audio_dialog_host.core;
        c.eq_low_freq = (int16_t)v->filter.eq_low_freq;
        c.eq_high_freq = (int16_t)v->filter.eq_high_freq;
        store_core(&c);
    }
    filter_changed();
    audio_dialog_apply_levels(&v->levels);
    if (audio_dialog_host.output_reconfigure) audio_dialog_host.output_reconfigure();
    if (audio_dialog_host.settings_save) audio_dialog_host.settings_save();
    if (audio_dialog_host.menu_refresh) audio_dialog_host.menu_refresh();
    if (audio_dialog_host.status_message) audio_dialog_host.status_message("Audio settings saved");
}

// The square root lifts quiet sound into view: a peak of 328, about 1 % of full scale, shows 10,
// and 8192 shows 50.
int audio_meter_value(int peak, int running_game)
{
    if (!running_game || peak <= 0) return 0;
    if (peak > 32767) peak = 32767;
    // In floating point: an integer peak / 32767 would be 0 below full scale.
    return (int)(std::sqrt(peak / 32767.0) * 100);
}

int audio_meter_next(int last, int value)
{
    if (value > last) return value;
    return last < 4 ? 0 : last - 4;
}

// The filter kind decides first, with or without a game. The console tests count only while a game
// runs, so the other levels can be set beforehand.
int audio_dialog_control_enabled(int id, int kind, int running_game, int console_model, int lib32x)
{
    switch (id) {
    case 1301:
    case 1317: return kind == 1;  // low-pass strength
    case 1303:
    case 1305:
    case 1307:
    case 1309:
    case 1310:
    case 1318:
    case 1319:
    case 1320:
    case 1321:
    case 1322: return kind == 2;  // the equaliser's gains and bands
    }
    if (!running_game) return 1;
    switch (id) {
    case 1905:
    case 1907: return lib32x;  // PWM preamp
    case 1316:
    case 1908: return !lib32x && model_is_md_family((uint8_t)console_model);  // DAC volume
    case 1028:
    case 1900:
    case 1314:
    case 1901: return !lib32x && console_model == MODEL_MEGA_CD;  // CD audio, Mega CD PCM
    }
    return 1;
}
