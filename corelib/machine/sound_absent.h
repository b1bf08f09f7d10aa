// What the sound-chip stand-in records.
#pragma once

#include <cstdint>

struct SoundAbsent {
    int ym_writes, ym_resets;
    uint32_t ym_port, ym_value;
    int psg_writes;
    uint32_t psg_value;
};
extern SoundAbsent sound_absent;
