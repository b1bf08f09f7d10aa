// The sound-register shadow of the video output and recording side: after a new FM
// core is installed during a game, it writes the shadowed registers into the new chips
// so the music goes on. Absent (a build without the shadow): nothing is replayed.
#pragma once

struct SoundShadowOps {
    void (*replay)(void);
};
extern SoundShadowOps sound_shadow_ops;
void sound_shadow_ops_reset(void);
