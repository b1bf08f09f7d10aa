// The sound chips' register writes as a program may watch them, and the DAC level it
// sets. Every PSG data byte and every FM port access of the 68000 and the Z80 reaches
// the observer with its master-clock time before the chip takes it; the observer only
// watches, the core writes the chips itself.
#pragma once

#include <cstdint>

struct SoundWriteObserver {
    void (*psg_write)(uint32_t time, uint8_t data);
    // flags: bit 0 a data write (else an address), bit 1 the second port (the 8-bit
    // consoles' FM control port).
    void (*fm_write)(uint32_t time, uint32_t flags, uint32_t value);
    // The machine was reset to load a state: the chips' registers no longer hold what
    // was written before.
    void (*state_reset)(void);
};

// Null: nobody watches. Every member is set; the record outlives its use.
void core_set_sound_observer(const SoundWriteObserver *observer);

// The YM2612's DAC samples (register 0x2A) reach the chip scaled about their midpoint to
// percent of their swing (0 silent, 100 as written, at most 150); the observer sees them
// as written.
void core_set_dac_level(int percent);
