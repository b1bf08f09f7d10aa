// The program's sound output for the running game: opened at the game's rate, reopened
// when the device was lost, given the settings' volume and effects, and bound into the
// shell's sound group.
#include "sound_output.h"

#include "app_settings.h"
#include "cartridge/cart_entry.h"
#include "devices/audio_effects.h"
#include "devices/audio_output.h"
#include "game_session.h"
#include "notify.h"
#include "ops/audio_output_ops.h"

int output_sample_rate(void)
{
    // A rate forced by the game wins over the setting; 0 means none is forced.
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
    // The device is reopened only for a different rate, so a change of volume alone goes on
    // without closing it.
    if (audio_sample_rate() != rate) {
        audio_close();
        if (!audio_open(rate)) {
            // Switched off in the settings, so the next call takes the early return above instead
            // of trying the device again.
            app_settings.enabled = 0;
            status_bar_message("No audio device available, sound is off");
            return;
        }
    }
    audio_set_volume(app_settings.volume);
    if (game_running) addon_audio_init(rate, 0);
}

void audio_effects_apply(void)
{
    audio_set_stereo_width(audio_stereo_width_percent(app_settings.stereo_width));
    audio_set_effects(app_settings.bass_boost, app_settings.normalize, app_settings.overdrive);
    audio_set_crossfeed(app_settings.crossfeed);
}

static int reopen(void)
{
    // Closed whatever the rate, unlike in audio_output_reconfigure, because a lost device can
    // still have the right rate. A failure here leaves the sound setting on.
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
}
