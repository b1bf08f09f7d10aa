// The 32X's memory maps: what the 68000 (and the Z80 through its bank window) sees of the
// 32X, and both SH-2s' address spaces with their boot programs.
#pragma once

#include <cstdint>

#include "sh2.h"

// Both CPUs' 32X maps, the boot area and the boot programs.
void Lumo32xMemSetup(void);
// The 68000 and both SH-2s access frame buffer b (the one not displayed).
void Lumo32xSwapDRAM(int b);
// The 1 MB ROM bank (0-3) at 0x900000.
void bank_switch_rom_68k(int bank);

// The system registers as the Mega Drive sees them before the 32X runs (the 0xA1xxxx page's
// handlers): a byte or word written to register byte o (0-0x3F); writing ADEN starts it.
void q32x_window_write8(uint32_t o, uint32_t d);
void q32x_window_write16(uint32_t o, uint32_t d);
// The system registers, 68000 side.
uint32_t q32x_reg_read16(uint32_t a);
void q32x_reg_write8(uint32_t a, uint32_t d);
void q32x_reg_write16(uint32_t a, uint32_t d);
// VDP register writes from the 68000 (sh2 NULL) or an SH-2.
void q32x_vdp_write8(uint32_t a, uint32_t d, Sh2Context *sh2);
void q32x_vdp_write16(uint32_t a, uint32_t d, Sh2Context *sh2);
uint32_t q32x_vdp_read16(uint32_t a);
void dreq0_write(uint32_t d);
// The DREQ FIFO's other side: the words channel 0 may take now (whole blocks, or all once
// the length has run out), and up to max words taken into out, oldest first (only those
// with whole_blocks, else any); the last word taken is what an empty FIFO reads. Taking
// gives a write held on a full FIFO its room. Returns the words taken.
uint32_t q32x_dreq_ready(void);
uint32_t q32x_dreq_take(uint16_t *out, uint32_t max, int whole_blocks);
// A write held on a full FIFO is dropped and the 68000 goes on (reset, shutdown, a state).
void q32x_dreq_release(void);

// The 0xA1xxxx page with the 32X on, and its I/O write variants.
uint32_t LumoRead8_32x_on(uint32_t a);
uint32_t LumoRead16_32x_on(uint32_t a);
void LumoWrite8_32x_on(uint32_t a, uint32_t d);
void LumoWrite16_32x_on(uint32_t a, uint32_t d);
void LumoWrite8_32x_on_io(uint32_t a, uint32_t d);
void LumoWrite16_32x_on_io(uint32_t a, uint32_t d);
void LumoWrite8_32x_on_io_cd(uint32_t a, uint32_t d);
void LumoWrite16_32x_on_io_cd(uint32_t a, uint32_t d);
void LumoWrite8_32x_on_io_ssf2(uint32_t a, uint32_t d);
void LumoWrite16_32x_on_io_ssf2(uint32_t a, uint32_t d);
// The Z80's 68000 bank window while the 32X is on.
void z80_md_bank_write_32x(uint16_t a, uint8_t d);

// SH-2 side.
uint32_t q32x_sh2reg_read16(uint32_t a, Sh2Context *sh2);
void q32x_sh2reg_write8(uint32_t a, uint32_t d, Sh2Context *sh2);
void q32x_sh2reg_write16(uint32_t a, uint32_t d, Sh2Context *sh2);
// The poll FIFO: what a reader (sh2, or NULL for the 68000) sees of register offset a, and
// a write recorded; t is 68000 time.
uint32_t sh2_poll_read(uint32_t a, uint32_t value, uint32_t t, Sh2Context *sh2);
void sh2_poll_write(uint32_t a, uint32_t value, uint32_t t, Sh2Context *sh2);
void sh2_poll_reset(int fill);
// The SH-2 maps and boot programs (called by Lumo32xMemSetup).
void Lumo32xSh2MemSetup(void);
// Bulk copy for the DMA controller: count units of size bytes; count, or 0 when either
// range is not wholly inside host memory of its region.
uint32_t q32x_sh2_memcpy(uint32_t dst, uint32_t src, uint32_t count, uint32_t size, Sh2Context *sh2);

// Both SH-2s' frame-buffer entries point at buf.
void lumo32x_sh2_map_dram(uint16_t *buf);
// The built-in first 256 bytes of the 68000's boot area, big-endian.
const uint8_t *q32x_m68k_boot(void);
// The boot programs as host-order words (2 KB master, 1 KB slave); with cd_delay the
// master's start-up delay is the one for a cartridge with the Mega CD attached.
void q32x_build_sh2_boot(uint16_t *master, uint16_t *slave, int cd_delay);
