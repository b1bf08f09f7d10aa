/*
 * Points replay at an empty function, so installing an FM core needs no null check.
 */
#include "ops/sound_shadow_ops.h"

#include "ops/absent.h"

namespace {

constexpr SoundShadowOps absent(void)
{
    SoundShadowOps o{};
    o.replay = absent_nothing;
    return o;
}

}  // namespace

SoundShadowOps sound_shadow_ops = absent();

void sound_shadow_ops_reset(void) { sound_shadow_ops = absent(); }
