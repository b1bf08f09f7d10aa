// The YM2612's ports as the CPUs reach them, its timers and the timer block of save states.
#pragma once

#include <cstdint>

enum { YM_TIMER_BLOCK = 21 };

// The port write (a: port 0-3) at the Z80 time of the writing CPU's present.
void ym2612_write_local(uint32_t a, uint32_t d, int is_from_z80);
void z80_md_ym2612_write(uint16_t a, uint8_t value);
uint8_t ym2612_read_local_z80(uint16_t a);
// The status read of port a at a Z80 time.
uint32_t ym2612_read_local_68k(uint32_t a, uint32_t z80_time);
// The timers brought to Z80 time t across a change of the mode register.
void ym2612_sync_timers(int32_t t, int old_mode, int new_mode);
// 21 bytes; the unpack ignores blocks under 16 bytes.
int ym2612_pack_timers(uint8_t *buf);
void ym2612_unpack_timers(const uint8_t *buf, int len);
