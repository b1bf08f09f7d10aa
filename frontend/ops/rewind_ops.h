// The rewind ring: reset for a game, a frame pushed, a frame popped with its sound.
// Absent: nothing is kept. rewind.cpp binds the ring (rewind_ops_bind).
#pragma once
#include <cstdint>

struct RewindOps {
    void (*reset)(void);
    void (*push)(const int16_t *sound, int frames);
    int (*pop)(void);  // 1 stepped back one frame
    int (*count)(void);
    const int16_t *(*frame_sound)(int *frames);  // the popped frame's sound, null without
};
extern RewindOps rewind_ops;
void rewind_ops_reset(void);
void rewind_ops_bind(void);
