/*
 * The bound steps run in a fixed order, and the register shadow is replayed last, after the chips
 * were initialised and the audio reset.
 */
#include "sound_reinit.h"

#include "ops/absent.h"
#include "ops/sound_shadow_ops.h"
#include "devices/sound_output.h"

SoundReinitSteps sound_reinit_steps = {absent_zero_int, absent_zero, absent_nothing, absent_nothing};

void sound_reinit_for_game(void)
{
    const SoundReinitSteps &s = sound_reinit_steps;
    s.addon_audio_init(output_sample_rate());
    s.soundchips_init();
    s.runahead_reset_sound_chips();
    s.core_audio_reset();
    sound_shadow_ops.replay();
}
