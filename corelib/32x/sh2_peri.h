// The SH-2s' on-chip modules: the register block at 0xFE000000-0xFFFFFFFF (its low nine
// address bits), the DMA channels the DREQ FIFO feeds and the watchdog's timing.
#pragma once

#include <cstdint>

#include "sh2.h"

uint32_t sh2_peripheral_read8(uint32_t a, Sh2Context* sh2);
uint32_t sh2_peripheral_read16(uint32_t a, Sh2Context* sh2);
uint32_t sh2_peripheral_read32(uint32_t a, Sh2Context* sh2);
void sh2_peripheral_write8(uint32_t a, uint32_t d, Sh2Context* sh2);
void sh2_peripheral_write16(uint32_t a, uint32_t d, Sh2Context* sh2);
void sh2_peripheral_write32(uint32_t a, uint32_t d, Sh2Context* sh2);
// The block cleared, then the reset values.
void sh2_peripheral_reset(Sh2Context* sh2);
// The DREQ FIFO holds a multiple of four words: channel 0 of each SH-2 that is ready.
void q32x_dreq0_trigger(void);
// The watchdog's overflow event recomputed from its registers.
void q32x_timer_recalc(Sh2Context* sh2);

// The register byte at block offset a (big-endian numbering) in host-order words.
inline uint8_t& sh2_peri_byte(Sh2Context* sh2, uint32_t a)
{
    return reinterpret_cast<uint8_t*>(sh2->peri_regs)[(a & 0x1FF) ^ 3];
}
