/*
 * Restarts the sound for a game: picks the rate, runs the steps of a replaceable function table in
 * a fixed order, then asks for the shadow's replay.
 */
#include "sound_reinit.h"

#include "app_settings.h"
#include "game_session.h"
#include "ops/absent.h"
#include "ops/lib32x_ops.h"
#include "ops/sound_shadow_ops.h"

SoundReinitSteps sound_reinit_steps = {absent_zero_int, absent_zero, absent_nothing, absent_nothing};

int sound_reinit_rate(void)
{
    if (lib32x_ops.active()) {
        int rate = lib32x_ops.sample_rate();
        // A rate of 0 or less from the library falls through to the program's own choice.
        if (rate > 0) return rate;
    }
    if (game_forced_sample_rate) return game_forced_sample_rate;
    return app_settings.sample_rate;
}

void sound_reinit_for_game(void)
{
    const SoundReinitSteps &s = sound_reinit_steps;
    s.addon_audio_init(sound_reinit_rate());
    s.soundchips_init();
    s.runahead_reset_sound_chips();
    s.core_audio_reset();
    sound_shadow_ops.replay();
}
