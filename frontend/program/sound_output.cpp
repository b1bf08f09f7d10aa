// The program's sound output for the running game: opened at the game's rate, reopened
// when the device was lost, given the settings' volume and effects, and bound into the
// shell's sound group.
#include "devices/sound_output.h"

#include "base/app_settings.h"
#include "sound/audio_effects.h"
#include "sound/audio_output.h"
#include "shell/game_session.h"
#include "base/notify.h"
#include "ops/audio_output_ops.h"
#include "ops/core_binding_ops.h"
#include "ops/lib32x_ops.h"

int output_sample_rate(void)
{
    // The library's samples are played at the rate they are made at: a device at another
    // rate would drain the queue faster or slower than the frames fill it.
    if (lib32x_ops.active()) {
        int rate = lib32x_ops.sample_rate();
        if (rate > 0) return rate;
    }
    if (game_forced_sample_rate) return game_forced_sample_rate;
    return app_settings.sample_rate;
}

void audio_output_reconfigure(void)
{
    if (!app_settings.enabled) {
        audio_close();
        return;
    }
    int rate = output_sample_rate();
    if (audio_sample_rate() != rate) {
        audio_close();
        if (!audio_open(rate)) {
            app_settings.enabled = 0;
            status_bar_message("No audio device available, sound is off");
            return;
        }
    }
    audio_set_volume(app_settings.volume);
    if (game_running) core_binding_ops.audio_init(rate);
}

// Each stage is handed its settings only when they differ from what it holds: setting the
// crossfeed restarts its filters, which on every tick would start each block from silence.
void audio_effects_apply(void)
{
    const AppSettings &s = app_settings;
    const AudioEffects &fx = audio_effects;
    int width = audio_stereo_width_percent(s.stereo_width);
    if (fx.stereo_width != width) audio_set_stereo_width(width);
    int bass = s.bass_boost < 0 ? 0 : s.bass_boost > 3 ? 3 : s.bass_boost;
    if (fx.bass_level != bass || fx.normalize_on != (s.normalize != 0) || fx.overdrive_on != (s.overdrive != 0))
        audio_set_effects(s.bass_boost, s.normalize, s.overdrive);
    if (fx.crossfeed_weight != audio_crossfeed_weight(s.crossfeed)) audio_set_crossfeed(s.crossfeed);
}

static int reopen(void)
{
    audio_close();
    if (!audio_open(output_sample_rate())) return 0;
    audio_set_volume(app_settings.volume);
    return 1;
}

void audio_output_ops_bind(void)
{
    AudioOutputOps &o = audio_output_ops;
    o.queued_blocks = audio_queued_buffers;
    o.write = audio_write;
    o.flush = audio_flush;
    o.device_lost = audio_device_lost;
    o.device_stalled = audio_stalled;
    o.reopen = reopen;
    o.reconfigure = audio_output_reconfigure;
    o.effects_apply = audio_effects_apply;
    o.rate = audio_sample_rate;
}
