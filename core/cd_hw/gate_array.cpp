// The sub CPU's side of the gate array: the register file at $FF8000 with its side
// effects, the interrupts, timer, stopwatch and font registers, and the word RAM switching.
#include "gate_array.h"

#include <algorithm>

#include "cd_controller.h"
#include "cd_drive.h"
#include "cpu_68000/cpu68k.h"
#include "gfx_asic.h"
#include "megacd.h"
#include "megacd_hw.h"
#include "megacd_maps.h"
#include "megacd_pcm.h"
#include "megacd_regs.h"
#include "megacd_sched.h"

namespace {

// Offsets $180 to $1FF fold onto $100 to $17F, so $FF8184 becomes 0x104. The result never exceeds
// 0x17F.
uint32_t reg_offset(uint32_t address)
{
    uint32_t a = address & 0x1FF;
    return a >= 0x180 ? a - 0x80 : a;  // the subcode buffer shows twice
}

// Stopwatch: 12-bit count of 1,536-unit ticks.
uint32_t stopwatch_read(void)
{
    // The register holds the count at the base time and is not updated while the watch runs; the
    // elapsed ticks are added here on every read.
    const int32_t ticks = (mcd_sub_time() - megacd_hw.stopwatch_base) / (int32_t)MEGACD_TIMER_STEP;
    return (uint32_t)(ticks + megacd_hw.regs[MCD_REG_STOPWATCH]) & 0xFFF;
}
void stopwatch_reset(void)
{
    // The base moves by whole ticks only, so a tick already under way keeps its progress. With
    // 4,000 units elapsed it advances by 3,072 and the remaining 928 count towards the next tick.
    const int32_t ticks = (mcd_sub_time() - megacd_hw.stopwatch_base) / (int32_t)MEGACD_TIMER_STEP;
    megacd_hw.stopwatch_base += ticks * (int32_t)MEGACD_TIMER_STEP;
    megacd_hw.regs[MCD_REG_STOPWATCH] = 0;
}

void timer_write(uint32_t n)
{
    mcd_set_reg_low(MCD_REG_TIMER, n);
    n &= 0xFF;
    // The count is relative to megacd_hw.cycles, so the time the sub CPU has already run beyond
    // that point is added. A value of n lasts n + 1 steps: 1 gives 3,072 units, while 0 stops the
    // timer.
    megacd_hw.timer_count = n ? (mcd_sub_time() - megacd_hw.cycles) + (int32_t)((n + 1) * MEGACD_TIMER_STEP) : 0;
}

// Mask bit 2 is mirrored into IEN2 of the reset register. Clearing bit 1 also discards a pending
// level 1 interrupt; the other pending levels stay recorded and are merely held back by the mask.
// The update must come last because both the mask and the pending set may have changed.
void irq_mask_write(uint32_t mask)
{
    mask &= 0xFF;
    mcd_set_reg_low(MCD_REG_IRQ_MASK, mask);
    uint16_t &w0 = megacd_hw.regs[MCD_REG_RESET];
    w0 = (uint16_t)((w0 & ~MCD_IEN2) | ((mask & 4) ? (uint32_t)MCD_IEN2 : 0u));
    if (!(mask & 2)) megacd_hw.irq_pending &= (uint8_t)~2;
    mcd_update_irq();
}

// Font data word j: four pixels from font bits 15-4j down to 12-4j.
uint32_t font_word(uint32_t j)
{
    const uint32_t bits = megacd_hw.regs[MCD_REG_FONT_BITS];
    const uint32_t colour = mcd_reg_low(MCD_REG_FONT_COLOUR);
    uint32_t w = 0;
    for (uint32_t p = 0; p < 4; p++) {
        // A set bit takes the high nibble of the colour register and a clear bit the low one. Font
        // bits 0xA000 with colour 0x5C give 0x5C5C for word 0.
        const uint32_t bit = (bits >> (15 - 4 * j - p)) & 1;
        w = (w << 4) | (bit ? colour >> 4 : colour & 0xF);
    }
    return w;
}

// $04: destination change; the DMA so far is finished first.
void cdc_mode_changed(void)
{
    // Both callers have already stored the new mode, so the transfer is brought up to date before
    // cdc_transfer_setup acts on it. The DMA address then starts again from 0.
    cd_controller_dma_update((uint32_t)mcd_sub_time());
    cdc_transfer_setup();
    megacd_hw.regs[MCD_REG_DMA_ADDRESS] = 0;
}

// Only a write with bit 0 clear resets. The reset is done within the write, and a byte read of $01
// gives 1 at any time.
void peripherals_reset_write(uint32_t bit0)
{
    if (!(bit0 & 1)) megacd_reset(0);
}

// 2M word RAM back to the main CPU (RET 1).
void word_ram_to_main(uint32_t s, uint32_t r)
{
    MegaCdHardware &hw = megacd_hw;
    // Lines due by now are drawn while the register still shows the old state. Once it reads RET 1
    // in 2M mode, gfx_update only moves its clock and draws nothing, so the register is written
    // last.
    if (hw.regs[MCD_REG_GFX] & MCD_GFX_BUSY) gfx_update(mcd_sub_time());
    // A DMA into 2M word RAM is run up to the present, then its writer is parked in dma_suspended,
    // as the memory is about to leave the sub CPU.
    if (hw.cdc.dma_writer == cd_controller_dma_word_ram_2m) {
        cd_controller_dma_update((uint32_t)mcd_sub_time());
        hw.cdc.dma_suspended = hw.cdc.dma_writer;
        hw.cdc.dma_writer = nullptr;
    }
    hw.dmna_request = 0;
    mcd_maps_word_ram_2m_main();
    // Bits 5 to 7 come from the old value s, and the mask 0x1D drops DMNA: s 0x42 with r 0x09
    // gives 0x49.
    mcd_set_reg_low(MCD_REG_MEMORY, (s & 0xE0) | (r & 0x1D));
}

}  // namespace

// Has to follow any change to irq_pending or the mask. The shift puts level 1 in bit 0: pending
// 0x06 with mask 0x04 passes on 2, which is level 2 alone.
void mcd_update_irq(void)
{
    cpu68k_sub_set_irq_from_pending((megacd_hw.irq_pending & mcd_reg_low(MCD_REG_IRQ_MASK)) >> 1);
}

// A masked request is lost, except for level 4, which stays pending and is delivered when
// irq_mask_write enables it.
void mcd_raise_irq(int level)
{
    const uint8_t bit = (uint8_t)(1u << level);
    const bool enabled = (mcd_reg_low(MCD_REG_IRQ_MASK) & bit) != 0;
    if (enabled || level == 4) megacd_hw.irq_pending |= bit;
    if (enabled) mcd_update_irq();
}

// Scales by the line lengths of the two clocks and rounds down. The product is 32-bit, so the
// argument must be small enough for it not to wrap.
uint32_t mcd_main_to_sub(uint32_t main_clocks)
{
    return main_clocks * (uint32_t)megacd_hw.cycles_per_line / MCLOCKS_PER_LINE;
}
// Also rounds down, so a time converted there and back can come out smaller than it began.
uint32_t mcd_sub_to_main(uint32_t units) { return units * MCLOCKS_PER_LINE / (uint32_t)megacd_hw.cycles_per_line; }

// Acknowledging level 2 also clears IFL2, the request flag in the reset register. The update then
// offers whichever other level is still pending and enabled.
int megacd_sub_irq_ack(int level)
{
    megacd_hw.irq_pending &= (uint8_t) ~(1u << (level & 7));
    if (level == 2) megacd_hw.regs[MCD_REG_RESET] &= (uint16_t)~MCD_IFL2;
    mcd_update_irq();
    return -1;
}

void mcd_sub_memory_mode_write(uint32_t v)
{
    MegaCdHardware &hw = megacd_hw;
    // The register is read into s only after this call, so a change made to it by the main CPU
    // during the call is taken into account.
    mcd_sub_sync_main(MCD_POLL_MEMORY);
    v &= 0xFF;
    const uint32_t s = mcd_reg_low(MCD_REG_MEMORY);
    // With RET and the mode unchanged no memory moves; only the priority bits 3 and 4 take new
    // values, and DMNA is kept.
    if (!((v ^ s) & (MCD_RET | MCD_MODE_1M))) {
        mcd_set_reg_low(MCD_REG_MEMORY, (s & 0xE3) | (v & 0x1C));
        return;
    }
    // The contents are converted only on entry from 2M; a write that is already in 1M just swaps
    // the banks according to RET. The main CPU's request is dropped only when RET is 1.
    if (v & MCD_MODE_1M) {
        if (!(s & MCD_MODE_1M)) mcd_word_ram_2m_to_1m();
        mcd_maps_word_ram_1m(v & MCD_RET);
        if (v & MCD_RET) hw.dmna_request = 0;
        mcd_set_reg_low(MCD_REG_MEMORY, (s & 0xE0) | (v & 0x1D));
        return;
    }
    uint32_t r = v;
    // Back in 2M, the owner depends on the request as well as on RET. From 0x04, a write of 0
    // without a request ends as 0x01, main CPU; with a request it ends as 0x02, sub CPU.
    if (s & MCD_MODE_1M) {
        mcd_word_ram_1m_to_2m();
        if (!hw.dmna_request) r |= MCD_RET;
        if (!(r & MCD_RET)) {  // the main CPU asked for word RAM to go to the sub CPU
            mcd_maps_word_ram_2m_sub();
            mcd_set_reg_low(MCD_REG_MEMORY, (s & 0xE0) | ((r | MCD_DMNA) & 0x1F));
            return;
        }
    } else if (!(v & MCD_RET)) {
        // The sub CPU cannot take word RAM by clearing RET.
        mcd_set_reg_low(MCD_REG_MEMORY, (s & 0xE3) | (v & 0x1C));
        return;
    }
    word_ram_to_main(s, r);
}

uint32_t mcd_sub_reg_read8(uint32_t address)
{
    // With address bit 15 clear the PCM chip answers on odd bytes, so $2001 is its address 0x1000.
    // Even bytes give the high byte of the word from mcd_sub_pc_word.
    if (!(address & 0x8000))
        return (address & 1) ? megacd_pcm_read((address >> 1) & 0x1FFF, mcd_sub_time()) & 0xFF : mcd_sub_pc_word() >> 8;
    const uint32_t a = reg_offset(address);
    switch (a) {
    case 0x00: return mcd_reg_high(MCD_REG_LED);
    case 0x01: return 1;
    // Bits 5 to 7 are kept by the write handler but read as 0.
    case 0x03: mcd_sub_poll_detect(MCD_POLL_MEMORY); return mcd_reg_low(MCD_REG_MEMORY) & 0x1F;
    case 0x04: mcd_sub_poll_detect(MCD_POLL_CDC); return mcd_reg_high(MCD_REG_CDC_MODE);
    case 0x07: return cdc_register_read();
    case 0x0E: mcd_sub_poll_detect(MCD_POLL_MAIN_FLAGS); return mcd_reg_high(MCD_REG_FLAGS);
    case 0x58: mcd_sub_poll_detect(MCD_POLL_GFX); return mcd_reg_high(MCD_REG_GFX);
    default: break;
    }
    if (a >= 0x10 && a < 0x20) mcd_sub_poll_detect(mcd_comm_byte_group(a - 0x10));
    else if (a >= 0x50 && a < 0x58)
        return (a & 1) ? font_word((a - 0x50) >> 1) & 0xFF : font_word((a - 0x50) >> 1) >> 8;
    return mcd_reg_byte(a);
}

uint32_t mcd_sub_reg_read16(uint32_t address)
{
    if (!(address & 0x8000)) return megacd_pcm_read((address >> 1) & 0x1FFF, mcd_sub_time()) & 0xFF;
    const uint32_t a = reg_offset(address) & ~1u;
    switch (a) {
    case 0x00: return megacd_hw.regs[MCD_REG_LED];
    case 0x02:
        mcd_sub_poll_detect(MCD_POLL_MEMORY);
        return (uint32_t)(mcd_reg_high(MCD_REG_MEMORY) << 8) | (mcd_reg_low(MCD_REG_MEMORY) & 0x1F);
    case 0x06: return cdc_register_read();
    case 0x08: return cd_controller_host_read(MEGACD_CPU_SUB) & 0xFFFF;
    case 0x0C: return stopwatch_read();
    default: break;
    }
    if (a >= 0x10 && a < 0x20) {
        mcd_sub_catch_main();
        mcd_sub_poll_detect(mcd_comm_word_group(a - 0x10));
    } else if (a >= 0x50 && a < 0x58) {
        return font_word((a - 0x50) >> 1);
    }
    return megacd_hw.regs[a >> 1];
}

void mcd_sub_reg_write8(uint32_t address, uint32_t data)
{
    data &= 0xFF;
    if (!(address & 0x8000)) {
        if (address & 1) megacd_pcm_write((address >> 1) & 0x1FFF, data, mcd_sub_time());
        return;
    }
    const uint32_t a = reg_offset(address);
    switch (a) {
    case 0x00: mcd_set_reg_high(MCD_REG_LED, data); return;
    case 0x01: peripherals_reset_write(data); return;
    case 0x02:
    case 0x03: mcd_sub_memory_mode_write(data); return;
    case 0x04:
        mcd_set_reg_high(MCD_REG_CDC_MODE, data & 7);
        cdc_mode_changed();
        return;
    case 0x05: mcd_set_reg_low(MCD_REG_CDC_MODE, data & megacd_hw.cdc.reg_mask); return;
    case 0x07: cdc_register_write(data); return;
    case 0x0A:
    // The 68000 drives a byte on both halves of its data bus, so a word-wide register takes it
    // twice: 0x12 is stored as 0x1212.
    case 0x0B: megacd_hw.regs[MCD_REG_DMA_ADDRESS] = (uint16_t)(data | (data << 8)); return;
    case 0x0C:
    case 0x0D: stopwatch_reset(); return;
    case 0x0E:
    case 0x0F:
        // The main CPU is synchronised before the flag changes, not after. Either byte address
        // sets the sub CPU's low half; the high half is left alone.
        mcd_sub_sync_main(MCD_POLL_SUB_FLAGS);
        mcd_set_reg_low(MCD_REG_FLAGS, data);
        return;
    case 0x31: timer_write(data); return;
    case 0x33: irq_mask_write(data); return;
    case 0x34:
    case 0x35:
        megacd_hw.regs[MCD_REG_FADER] = (uint16_t)(data | (data << 8));
        megacd_hw.drive.fader = cd_drive_fader_from_register(megacd_hw.regs[MCD_REG_FADER]);
        return;
    case 0x4C:
    case 0x4D: mcd_set_reg_low(MCD_REG_FONT_COLOUR, data); return;
    default: break;
    }
    // The sub CPU cannot write the main CPU's communication words at $10 to $1F or the computed
    // font data at $50 to $57.
    if ((a >= 0x06 && a < 0x0A) || (a >= 0x10 && a < 0x20) || (a >= 0x50 && a < 0x58)) return;
    if (a >= 0x20 && a < 0x30) {
        mcd_sub_sync_main(mcd_comm_byte_group(a - 0x20));
        mcd_set_reg_byte(a, data);
        return;
    }
    if (a == 0x58)  // GRON is the ASIC's own
        return;
    if (a == 0x59) {
        gfx_register_write(MCD_REG_GFX, data);
        return;
    }
    if (a >= 0x5A && a < 0x68) {
        // Each half of an ASIC register passes the byte on as a full word, including the start of
        // an operation when the word is the trace register.
        gfx_register_write(a >> 1, data | (data << 8));
        return;
    }
    mcd_set_reg_byte(a, data);
}

void mcd_sub_reg_write16(uint32_t address, uint32_t data)
{
    data &= 0xFFFF;
    if (!(address & 0x8000)) {
        megacd_pcm_write((address >> 1) & 0x1FFF, data & 0xFF, mcd_sub_time());
        return;
    }
    const uint32_t a = reg_offset(address) & ~1u;
    switch (a) {
    case 0x00:
        mcd_set_reg_high(MCD_REG_LED, data >> 8);
        peripherals_reset_write(data);
        return;
    case 0x02: mcd_sub_memory_mode_write(data & 0xFF); return;
    case 0x04:
        // Bits outside the three mode bits and reg_mask are stored as 0. Unlike a byte write to
        // $05, this also restarts the transfer setup.
        megacd_hw.regs[MCD_REG_CDC_MODE] = (uint16_t)(data & (0x0700u | megacd_hw.cdc.reg_mask));
        cdc_mode_changed();
        return;
    case 0x06: cdc_register_write(data & 0xFF); return;
    // A write has the same effect on the controller as a read; the data written and the word
    // returned are both dropped.
    case 0x08: cd_controller_host_read(MEGACD_CPU_SUB); return;
    case 0x0C: stopwatch_reset(); return;
    case 0x0E:
        mcd_sub_sync_main(MCD_POLL_SUB_FLAGS);
        mcd_set_reg_low(MCD_REG_FLAGS, data);
        return;
    case 0x30: timer_write(data & 0xFF); return;
    case 0x32: irq_mask_write(data & 0xFF); return;
    case 0x34:
        megacd_hw.regs[MCD_REG_FADER] = (uint16_t)data;
        megacd_hw.drive.fader = cd_drive_fader_from_register(data);
        return;
    case 0x36:
        megacd_hw.regs[MCD_REG_CDD_CONTROL] =
            (uint16_t)((megacd_hw.regs[MCD_REG_CDD_CONTROL] & 0xFF00) | (data & MCD_HOCK));
        return;
    case 0x4A:
        // Index 0x25 is $4A itself. The written value is not kept: the write only serves to send
        // the command.
        megacd_hw.regs[0x25] = 0;
        cd_drive_command();
        return;
    case 0x4C: mcd_set_reg_low(MCD_REG_FONT_COLOUR, data); return;
    default: break;
    }
    if ((a >= 0x10 && a < 0x20) || (a >= 0x50 && a < 0x58)) return;
    if (a >= 0x20 && a < 0x30) {
        mcd_sub_sync_main(mcd_comm_word_group(a - 0x20));
        megacd_hw.regs[a >> 1] = (uint16_t)data;
        return;
    }
    if (a >= 0x58 && a < 0x68) {
        gfx_register_write(a >> 1, data);
        return;
    }
    megacd_hw.regs[a >> 1] = (uint16_t)data;
}
