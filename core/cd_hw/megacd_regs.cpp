// Main-CPU side of the Mega CD gate array ($A12000-$A1203F).
#include "megacd_regs.h"

#include <algorithm>

#include "base/bus_banks.h"
#include "cd_controller.h"
#include "cpu_68000/cpu68k.h"
#include "megacd.h"
#include "megacd_poll.h"

// Decodes the main 68000's accesses to the gate array and applies their side effects on the sub
// CPU, the shared memories and the CD controller's DMA. The two CPUs run in turn, so a handler
// that depends on the sub side first runs the sub CPU up to the main CPU's present time, converted
// into sub units. Writes the sub may be waiting for go through the wake before the register
// changes; reads that spin are counted and can park the main CPU. Memory hand-overs are made by
// rewriting bank entries, mirrors included.
int megacd_poll_detection = 1;

namespace {

// A CPU that reads the same register from one instruction within this many master
// clocks of its previous read is taken to be polling.
constexpr uint32_t POLL_WINDOW = 840;
constexpr uint32_t STOPWATCH_TICK = MEGACD_TIMER_STEP;

// Group masks must leave bit 0 clear, because the polling record uses that bit to mark that a
// second read has been seen.
constexpr uint32_t GROUP_MEMORY = MCD_POLL_MEMORY;
constexpr uint32_t GROUP_MAIN_FLAGS = MCD_POLL_MAIN_FLAGS;
constexpr uint32_t GROUP_SUB_FLAGS = MCD_POLL_SUB_FLAGS;
constexpr uint32_t WAKE_ANY_PARK = CPU68K_POLL_PARKS;  // never STOP, HALT or an abort

bool is_mega_cd(void) { return console_model == MODEL_MEGA_CD; }

// Either 0 or 0x40, so with a boot cartridge the whole Mega CD area moves up by 64 banks of 64 KB.
uint32_t bank_offset(void) { return megacd_boot_cartridge() & 0x40; }

uint32_t sub_units(uint32_t main_clocks)
{
    // Multiplying before dividing keeps the precision; the product has to fit in 32 bits. The
    // result is rounded down.
    return main_clocks * (uint32_t)megacd_hw.cycles_per_line / MCLOCKS_PER_LINE;
}

uint8_t reg_high(uint32_t word) { return mcd_reg_high(word); }
uint8_t reg_low(uint32_t word) { return mcd_reg_low(word); }
void set_reg_high(uint32_t word, uint32_t v) { mcd_set_reg_high(word, v); }
void set_reg_low(uint32_t word, uint32_t v) { mcd_set_reg_low(word, v); }

// The H-INT vector the main CPU fetches lives in the BIOS image at $72.
uint16_t *hint_vector(void)
{
    // The base counts 16-bit words, so byte $72 is word 0x39. A bank without a base gives null,
    // and callers then read 0xFFFF or drop the write.
    uint16_t *base = cpu68k_main_state.memory_map[bank_offset()].base;
    return base ? base + (0x72 >> 1) : nullptr;
}

void main_bank_handlers(uint32_t rel, bool direct)
{
    // The null base keeps the bank's present pointer, so only the handlers change.
    if (direct) megacd_main_bank_direct(rel, nullptr);
    else megacd_main_bank_open_bus(rel);
}

// The banks of the Mega CD area that show bank rel: the PRG-RAM window's at the banks of
// the first 2 MB with bit 1 set, word RAM's every 256 KB above it.
bool mirrors(uint32_t rel, uint32_t r)
{
    // For example, bank 2 shows again at 6, 10, 14 and so on up to 30, and bank 3 at 7, 11 up to
    // 31.
    if (rel == 2 || rel == 3) return r >= 4 && r < 32 && (r & 2) && (r & 1) == (rel & 1);
    if (rel >= 32 && rel < 36) return r >= 36 && r < 64 && (r & 3) == (rel & 3);
    return false;
}

void level2_request(void)
{
    set_reg_high(MCD_REG_RESET, reg_high(MCD_REG_RESET) | 1);
    megacd_hw.irq_pending |= 4;
    // The shift turns mask bit n into bit n - 1: a lone level 2 request is 4, passed on as 2.
    cpu68k_sub_set_irq_from_pending((megacd_hw.irq_pending & reg_low(MCD_REG_IRQ_MASK)) >> 1);
}

bool level2_enabled(void) { return (reg_low(MCD_REG_IRQ_MASK) & 4) != 0; }

// $A12001: sub-CPU reset line (bit 0, 0 holds it in reset) and bus request (bit 1).
void sub_control_write(uint32_t v)
{
    Cpu68kState &sub = cpu68k_sub_state;
    const uint32_t old = sub.stopped;
    uint32_t r;
    if (v & 1) {
        // The register still holds the previous value here, so the CPU is reset only when the line
        // goes from 0 to 1. Writing 1 and then 3 just halts it.
        if (!(reg_low(MCD_REG_RESET) & 1)) cpu68k_sub_reset();
        if (v & 2) cpu68k_sub_halt();
        else cpu68k_sub_unhalt();
        r = v & 3;
    } else {
        cpu68k_sub_halt();
        // A CPU held in reset reads back as bus granted, whatever bit 1 of the write was.
        r = 2;
    }
    // A sub CPU in STOP does not grant its bus.
    if (sub.stopped & CPU68K_STOP) r &= ~2u;
    set_reg_low(MCD_REG_RESET, r);
    // With the stop state unchanged, the bank handlers and the DMA already match. Going from 0 to
    // 3, for instance, keeps the sub halted and the bus granted.
    if (sub.stopped == old) return;

    const bool granted = (r & 2) != 0;
    main_bank_handlers(2, granted);
    main_bank_handlers(3, granted);
    CdcState &cdc = megacd_hw.cdc;
    if (granted) {
        // The controller's DMA into PRG-RAM waits while the main CPU holds it.
        if (cdc.dma_writer == cd_controller_dma_prg_ram) {
            // Transfers due up to now are made before the writer is parked; afterwards there would
            // be no writer to make them.
            cd_controller_dma_update(megacd_present_sub_time());
            cdc.dma_suspended = cdc.dma_writer;
            cdc.dma_writer = nullptr;
        }
    } else if (cdc.dma_suspended == cd_controller_dma_prg_ram) {
        cdc.dma_writer = cdc.dma_suspended;
        cdc.dma_suspended = nullptr;
        // The DMA clock is moved up to the present so that the time spent suspended is not made up
        // as transfers.
        cdc.cycles = std::max(cdc.cycles, (int32_t)megacd_present_sub_time());
    }
}

// $A12003 (and the word at $A12002): PRG-RAM bank and the word RAM hand-over.
void memory_mode_write(uint32_t d, bool word)
{
    // This comes before the register changes, so the sub CPU runs up to the present with the old
    // value still in place.
    megacd_wake_sub(GROUP_MEMORY);

    megacd_main_prg_window((d >> 6) & 3);

    const uint32_t old = reg_low(MCD_REG_MEMORY);
    uint32_t now;
    bool to_sub = false;
    if (old & 4) {  // 1M: DMNA only asks; the sub side answers
        if (!(d & 2)) {
            // In 1M mode writing DMNA as 0 sets the bit: old 0x05 with data 0x40 gives 0x47.
            now = (d & 0xC0) | (old & 0x3D) | 2;
        } else {
            megacd_hw.dmna_request = 1;
            now = (old & 0x3F) | (d & 0xC0);
        }
    } else if (!(d & 2)) {
        // In 2M mode a 0 in DMNA hands nothing over; only the PRG-RAM bank bits change. Old 0x01
        // with data 0x80 gives 0x81.
        now = (old & 0x3F) | (d & 0xC0);
    } else {
        megacd_hw.dmna_request = 1;
        now = (old & 0x3C) | (d & 0xC2);  // RET 0, DMNA 1
        to_sub = true;
    }
    if (word) set_reg_high(MCD_REG_MEMORY, d >> 8);
    set_reg_low(MCD_REG_MEMORY, now);
    if (!to_sub) return;

    // 2M word RAM goes to the sub CPU at once.
    for (uint32_t rel = 32; rel < 36; rel++) main_bank_handlers(rel, false);
    // The sub's banks must be direct before the steps below, since a resumed instruction repeats
    // its word RAM access.
    megacd_sub_word_ram_direct();
    const uint32_t present = megacd_present_sub_time();
    Cpu68kState &sub = cpu68k_sub_state;
    if (sub.stopped & CPU68K_ABORTED) {  // aborted on a word RAM access: run it again
        sub.cycles = present;
        cpu68k_sub_resume_instruction();
    }
    // A running graphics operation continues from the hand-over: a clock at 5,000 with the present
    // at 8,000 moves to 8,000, while a later clock stays.
    if (megacd_hw.regs[MCD_REG_GFX] & MCD_GFX_BUSY)
        megacd_hw.gfx.cycles = std::max(megacd_hw.gfx.cycles, (int32_t)present);
    CdcState &cdc = megacd_hw.cdc;
    if (cdc.dma_suspended == cd_controller_dma_word_ram_2m) {
        cdc.dma_writer = cdc.dma_suspended;
        cdc.dma_suspended = nullptr;
        cdc.cycles = std::max(cdc.cycles, (int32_t)present);
    }
}

uint32_t comm_bit(uint32_t offset, uint32_t base) { return 1u << (16 + offset - base); }
uint32_t comm_bits(uint32_t offset, uint32_t base) { return 3u << (16 + offset - base); }

}  // namespace

void megacd_main_bank_set(uint32_t rel, uint16_t *base, uint32_t (*read8)(uint32_t), uint32_t (*read16)(uint32_t),
                          void (*write8)(uint32_t, uint32_t), void (*write16)(uint32_t, uint32_t), Z80BankHandler z80)
{
    const uint32_t b = bank_offset();
    Cpu68kMapEntry &e = cpu68k_main_state.memory_map[(b + rel) & 0xFF];
    if (base) e.base = base;
    // The handlers are set before the loop because the mirrors copy the finished entry, which e
    // refers to.
    bus_set_bank(b + rel, read8, read16, write8, write16, z80);
    for (uint32_t r = 4; r < 64; r++) {
        if (!mirrors(rel, r)) continue;
        cpu68k_main_state.memory_map[(b + r) & 0xFF] = e;
        z80_bank_map[(b + r) & 0xFF] = z80;
    }
}

void megacd_main_bank_direct(uint32_t rel, uint16_t *base)
{
    megacd_main_bank_set(rel, base, nullptr, nullptr, nullptr, nullptr, Z80BankHandler{nullptr, nullptr});
}

void megacd_main_bank_open_bus(uint32_t rel)
{
    megacd_main_bank_set(rel, nullptr, mem68k_read8_open_bus, mem68k_read16_open_bus, mem68k_write8_unused,
                         mem68k_write16_unused, Z80BankHandler{zbank_read_unused, zbank_write_unused});
}

void megacd_main_prg_window(uint32_t quarter)
{
    const uint32_t b = bank_offset();
    // Quarter 3 starts at byte 0x60000. The existing handlers are passed back in below, so moving
    // the window while the sub CPU owns PRG-RAM leaves the banks on the open bus.
    uint16_t *window = reinterpret_cast<uint16_t *>(megacd_hw.prg_ram + (quarter & 3) * 0x20000);
    for (uint32_t rel = 2; rel < 4; rel++) {
        Cpu68kMapEntry &e = cpu68k_main_state.memory_map[(b + rel) & 0xFF];
        megacd_main_bank_set(rel, window + (rel - 2) * 0x8000, e.read8, e.read16, e.write8, e.write16,
                             z80_bank_map[(b + rel) & 0xFF]);
    }
}

void megacd_sub_word_ram_direct(void)
{
    // Sixteen banks make 1 MB, so this covers banks 8-11, 0x18-0x1B and so on up to 0xF8-0xFB.
    // Null handlers select access through the base.
    for (uint32_t copy = 0; copy < 0x100; copy += 0x10) {
        for (uint32_t bank = 8; bank < 12; bank++) {
            Cpu68kMapEntry &e = cpu68k_sub_state.memory_map[copy + bank];
            e.base = reinterpret_cast<uint16_t *>(megacd_hw.word_ram_2m + (bank - 8) * 0x10000);
            e.read8 = nullptr;
            e.read16 = nullptr;
            e.write8 = nullptr;
            e.write16 = nullptr;
        }
    }
}

uint32_t megacd_present_sub_time(void) { return sub_units(cpu68k_main_state.cycles); }

void megacd_sync_sub(void)
{
    const Cpu68kState &sub = cpu68k_sub_state;
    // A nonzero run target means the sub CPU is in the middle of a run that led here, and it must
    // not be entered again.
    if (sub.stopped == 0 && sub.run_target == 0) cpu68k_sub_execute_until(megacd_present_sub_time());
}

void megacd_main_poll(uint32_t mask)
{
    if (megacd_poll_detection) mcd_poll_detect(cpu68k_main_state, mask, POLL_WINDOW);
}

void megacd_wake_sub(uint32_t mask)
{
    Cpu68kState &sub = cpu68k_sub_state;
    const uint32_t x = megacd_present_sub_time();
    if (sub.stopped == 0) {
        // The sub CPU is itself running and has called the main CPU, so it can be neither run nor
        // woken here. Clearing the group makes both CPUs count their polling reads afresh.
        if (sub.run_target != 0) {
            sub.poll.detected &= ~mask;
            cpu68k_main_state.poll.detected &= ~mask;
            return;
        }
        cpu68k_sub_execute_until(x);
    }
    // Tested after the catch-up, as the sub CPU may have gone to sleep on this group during that
    // run.
    if (sub.stopped & mask) {
        sub.stopped = 0;
        // The sub resumes after the main CPU's current instruction.
        sub.cycles = x + sub_units(cpu68k_main_op_cycles());
    }
    sub.poll.detected &= ~mask;
    cpu68k_main_state.poll.detected &= ~mask;
}

uint32_t megacd_regs_read8(uint32_t address)
{
    const uint32_t a = address & 0xFF;
    if (!is_mega_cd() || a >= 0x30) return mem68k_read8_open_bus(address);
    switch (a) {
    case 0x00: megacd_sync_sub(); return reg_high(MCD_REG_RESET);
    // Bits 3 to 5 are masked out and read as 0.
    case 0x03: megacd_main_poll(GROUP_MEMORY); return reg_low(MCD_REG_MEMORY) & 0xC7;
    case 0x04: megacd_sync_sub(); return reg_high(MCD_REG_CDC_MODE) & 0xC7;
    case 0x05: return 0;
    case 0x0F:
        megacd_sync_sub();
        megacd_main_poll(GROUP_SUB_FLAGS);
        return reg_low(MCD_REG_FLAGS);
    default: break;
    }
    if (a >= 0x20 && a < 0x30) megacd_main_poll(comm_bit(a, 0x20));
    return mcd_reg_byte(a);
}

uint32_t megacd_regs_read16(uint32_t address)
{
    const uint32_t a = address & 0xFE;
    if (!is_mega_cd() || a >= 0x30) return mem68k_read16_open_bus(address);
    switch (a) {
    case 0x02: megacd_main_poll(GROUP_MEMORY); return megacd_hw.regs[MCD_REG_MEMORY] & 0xFFC7;
    case 0x04: return (uint32_t)reg_high(MCD_REG_CDC_MODE) << 8;
    case 0x06: {
        const uint16_t *v = hint_vector();
        return v ? *v : 0xFFFF;
    }
    case 0x08:
        // The catch-up is needed only while bit 6 is clear, when the sub side may still set it.
        if (!(reg_high(MCD_REG_CDC_MODE) & 0x40)) megacd_sync_sub();
        return cd_controller_host_read(MEGACD_CPU_MAIN) & 0xFFFF;
    case 0x0C: {
        // The base can be negative after a frame's end, and the unsigned subtraction still gives
        // the elapsed time: 50 less -100 is 150. The sum wraps at 12 bits, so a stored 0xFFE plus
        // 5 ticks reads 0x003.
        const uint32_t ticks = (megacd_present_sub_time() - megacd_hw.stopwatch_base) / STOPWATCH_TICK;
        return (ticks + megacd_hw.regs[MCD_REG_STOPWATCH]) & 0xFFF;
    }
    default: break;
    }
    if (a >= 0x20 && a < 0x30) {
        megacd_sync_sub();
        megacd_main_poll(comm_bits(a, 0x20));
    }
    return megacd_hw.regs[a >> 1];
}

void megacd_regs_write8(uint32_t address, uint32_t data)
{
    if (!is_mega_cd()) return;
    const uint32_t a = address & 0xFF;
    data &= 0xFF;
    switch (a) {
    case 0x00:
        // With level 2 masked the request is dropped, not held until the sub CPU enables it.
        if ((data & 1) && level2_enabled()) {
            megacd_wake_sub(WAKE_ANY_PARK);
            level2_request();
        }
        return;
    case 0x01: sub_control_write(data); return;
    case 0x02: set_reg_high(MCD_REG_MEMORY, data); return;
    case 0x03: memory_mode_write(data, false); return;
    case 0x0E:
    case 0x0F:
        // The main CPU writes only its own flags; $A1200F belongs to the sub CPU.
        megacd_wake_sub(GROUP_MAIN_FLAGS);
        set_reg_high(MCD_REG_FLAGS, data);
        return;
    default: break;
    }
    if (a >= 0x10 && a < 0x20) {
        // The mask names the single byte: $A12013 is bit 19, which also lies in the mask of a word
        // poll at $A12012 (bits 18 and 19).
        megacd_wake_sub(comm_bit(a, 0x10));
        if (a & 1) set_reg_low(a >> 1, data);
        else set_reg_high(a >> 1, data);
    }
}

void megacd_regs_write16(uint32_t address, uint32_t data)
{
    if (!is_mega_cd()) return;
    const uint32_t a = address & 0xFE;
    data &= 0xFFFF;
    switch (a) {
    case 0x00:
        // The low byte goes first, so one word write can release the sub CPU from reset and then
        // request the interrupt.
        sub_control_write(data & 0xFF);
        if ((data & 0x100) && level2_enabled()) level2_request();
        return;
    case 0x02: memory_mode_write(data, true); return;
    case 0x06:
        if (uint16_t *v = hint_vector()) *v = (uint16_t)data;
        return;
    // A write has the same effect on the controller as a read; the value is discarded.
    case 0x08: cd_controller_host_read(MEGACD_CPU_MAIN); return;
    case 0x0E:
        megacd_wake_sub(GROUP_MAIN_FLAGS);
        // The low byte of the word lands in the main CPU's half: writing 0x1234 stores 0x34, and
        // the sub CPU's flags stay.
        set_reg_high(MCD_REG_FLAGS, data & 0xFF);
        return;
    default: break;
    }
    // Writes to $A12020-$A1202F fall through without effect, as the main CPU can only read those
    // words.
    if (a >= 0x10 && a < 0x20) {
        megacd_wake_sub(comm_bits(a, 0x10));
        megacd_hw.regs[a >> 1] = (uint16_t)data;
    }
}
