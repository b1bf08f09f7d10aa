// What the sound-chip stand-in records.
#pragma once

#include <cstdint>

struct SoundAbsent {
    int ym_writes, ym_resets;
    uint32_t ym_port, ym_value;
    int psg_writes;
    uint32_t psg_value;
    int frames_started, renders, clears, timer_syncs;
    int sound_bytes;  // the last byte count handed to the host
};
extern SoundAbsent sound_absent;
