// Stand-in until the SH-2 on-chip modules land: every register is plain storage, the
// DMA channels never run and the watchdog is counted only by the 32X frame's end.
#include "lumo32x.h"
#include "sh2_peri.h"

#include <cstring>

uint32_t sh2_peripheral_read8(uint32_t a, Sh2Context* sh2)
{
    return sh2_peri_byte(sh2, a);
}

uint32_t sh2_peripheral_read16(uint32_t a, Sh2Context* sh2)
{
    return (uint32_t)sh2_peri_byte(sh2, a & ~1u) << 8 | sh2_peri_byte(sh2, a | 1);
}

uint32_t sh2_peripheral_read32(uint32_t a, Sh2Context* sh2)
{
    return sh2->peri_regs[(a & 0x1FC) >> 2];
}

void sh2_peripheral_write8(uint32_t a, uint32_t d, Sh2Context* sh2)
{
    sh2_peri_byte(sh2, a) = (uint8_t)d;
}

void sh2_peripheral_write16(uint32_t a, uint32_t d, Sh2Context* sh2)
{
    sh2_peri_byte(sh2, a & ~1u) = (uint8_t)(d >> 8);
    sh2_peri_byte(sh2, a | 1) = (uint8_t)d;
}

void sh2_peripheral_write32(uint32_t a, uint32_t d, Sh2Context* sh2)
{
    sh2->peri_regs[(a & 0x1FC) >> 2] = d;
}

void sh2_peripheral_reset(Sh2Context* sh2)
{
    std::memset(sh2->peri_regs, 0, sizeof sh2->peri_regs);
    sh2_peri_byte(sh2, 0x001) = 0xFF;  // BRR
    sh2_peri_byte(sh2, 0x003) = 0xFF;  // TDR
    sh2_peri_byte(sh2, 0x004) = 0x84;  // SSR
    sh2_peri_byte(sh2, 0x010) = 0x01;  // TIER
    sh2_peri_byte(sh2, 0x017) = 0xE0;  // TOCR
}

void q32x_dreq0_trigger(void) {}
void q32x_timer_recalc(Sh2Context*) {}
