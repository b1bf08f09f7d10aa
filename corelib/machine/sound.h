// The sound chips as the machine side reaches them: the YM2612's ports and timers, the
// PSG and the mix's rates.
#pragma once

#include <cstdint>

// The YM2612 fields the machine side clears.
struct Ym2612State {
    uint8_t status;       // bit 0 timer A overflow, bit 1 timer B overflow, bit 7 busy
    uint8_t mode;         // register 0x27
    uint8_t last_status;  // the byte the last status read returned
};
extern Ym2612State ym2612;

void LsndInit(void);
void LsndExit(void);
void LsndRerate(int keep_state);
void YM2612ResetChip_(void);
// The 68000's port write at the Z80 time of its present.
int ym2612_write_local(uint32_t port, uint32_t value, int is_from_z80);
// The Z80's port write and status read at the Z80's time now.
void z80_md_ym2612_write(uint16_t a, uint8_t value);
uint8_t ym2612_read_local_z80(uint16_t a);
// The status read from the 68000 side at a Z80 time.
uint32_t ym2612_read_local_68k(uint32_t z80_time);
void SN76496Write(uint32_t value);
void SN76496Update(int16_t* buffer, int length, int stereo);
// The frame's sound: the sample count of the frame at its start; at its end the render, the
// hand-over to the host's write-sound callback and the clear.
void LsndStartFrame(void);
void LsndGetSamples(void);
// The YM2612's timers brought to a Z80 time (x 256) across a mode change.
void ym2612_sync_timers(int32_t z80_time, int old_mode, int new_mode);
