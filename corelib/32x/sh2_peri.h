// The SH-2s' on-chip modules: the register block at 0xFE000000-0xFFFFFFFF (its low nine
// address bits), the two DMA channels (memory to memory, DREQ0 from the 68000's FIFO,
// DREQ1 to the PWM), the watchdog as interval timer, the serial link between the two
// processors and the division unit. Every other register is plain storage.
#pragma once

#include <cstdint>

#include "sh2.h"

uint32_t sh2_peripheral_read8(uint32_t a, Sh2Context *sh2);
uint32_t sh2_peripheral_read16(uint32_t a, Sh2Context *sh2);
uint32_t sh2_peripheral_read32(uint32_t a, Sh2Context *sh2);
void sh2_peripheral_write8(uint32_t a, uint32_t d, Sh2Context *sh2);
void sh2_peripheral_write16(uint32_t a, uint32_t d, Sh2Context *sh2);
void sh2_peripheral_write32(uint32_t a, uint32_t d, Sh2Context *sh2);
// The block cleared, then the reset values.
void sh2_peripheral_reset(Sh2Context *sh2);
// After a state load: the watchdogs counted from the frame's target time again.
void sh2_peripheral_state_loaded(void);

// The DREQ FIFO holds a multiple of four words: channel 0 of each SH-2 that is ready,
// master first.
void q32x_dreq0_trigger(void);
// The PWM asks for one unit: channel 1 of each SH-2 that is ready.
void q32x_dreq1_trigger(void);
// Starts a ready channel (0 or 1).
void dmac_trigger(Sh2Context *sh2, int chan);
// An auto-request transfer longer than one go goes on (the scheduler calls it for each
// processor before each slice); the processor stays held until it ends.
void sh2_dma_continue(Sh2Context *sh2);

// The watchdog counter brought up to a 68000 time (while it runs), its overflow event
// recomputed, and the overflow itself (the event handler).
void q32x_timer_do(Sh2Context *sh2, uint32_t m68k_time);
void q32x_timer_recalc(Sh2Context *sh2);
void q32x_timer_irq(Sh2Context *sh2, uint32_t m68k_time);

// The register byte at block offset a (big-endian numbering) in host-order words.
inline uint8_t &sh2_peri_byte(Sh2Context *sh2, uint32_t a)
{
    return reinterpret_cast<uint8_t *>(sh2->peri_regs)[(a & 0x1FF) ^ 3];
}
// The 32-bit register at block offset a.
inline uint32_t &sh2_peri_long(Sh2Context *sh2, uint32_t a) { return sh2->peri_regs[(a & 0x1FC) >> 2]; }
