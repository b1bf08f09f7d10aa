// Main 68000 memory handlers: open bus, lock-ups, the Z80 area, the $A1xxxx control
// page, the video chip's ports with their mirrors and the Sega Pico's I/O area.
#include "bus.h"

#include "bus_vdp.h"
#include "cartridge/md_cart.h"
#include "cartridge/svp.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "io_chip.h"
#include "host.h"
#include "sound_chips/soundchips.h"
#include "machine.h"
#include "cd_hw/megacd_regs.h"
#include "vdp.h"

// Answers the main 68000's reads and writes in the Z80 area, the $A1xxxx control page, the video
// chip's ports and the Pico's I/O. Each handler decodes a few address bits, then passes the access
// to the chip concerned or falls back on the open bus. Accesses that need a time take it from the
// main CPU's cycle counter, so clock charges come before them. Bad addresses go through
// bus_lockup_68k, and a read still has to return a value afterwards. Byte accesses to the control
// page that the Z80 makes too are left to ctrl_io_read8 and ctrl_io_write8.
uint8_t pico_page;

namespace {

Cpu68kState &cpu(void) { return cpu68k_main_state; }

// One 68000 clock, scaled like every other amount of 68000 time.
void charge_68k_clock(void) { cpu().cycles += (uint32_t)(((int64_t)7 * (int64_t)cpu().speed_ratio) >> 20); }

// With no FM read function installed the status reads as 0xFF.
uint32_t fm_status(uint32_t time, uint32_t address) { return fm_read ? (fm_read(time, address) & 0xFF) : 0xFF; }

void fm_data(uint32_t time, uint32_t address, uint32_t data) { soundchips_fm_write(time, address, data & 0xFF); }

// The Z80 area as the 68000 sees it while it holds the Z80 bus. Decoded by address
// bits 13-14; $A08000-$A0FFFF repeats the lower half.
void z80_area_write_byte(uint32_t address, uint32_t data)
{
    // Bit 15 takes no part: $A0C000 gives 0xC000 >> 13 = 6, and 6 & 3 = 2, the FM chip, just as
    // $A04000 does.
    switch ((address >> 13) & 3) {
    case 0:
    case 1: z80_ram[address & 0x1FFF] = (uint8_t)data; return;
    case 2: fm_data(cpu().cycles, address & 3, data); return;
    default:
        // Masking with 0x7F drops address bit 15 here too, so $A0E000 (0xE0 & 0x7F = 0x60) reaches
        // the bank register like $A06000.
        switch ((address >> 8) & 0x7F) {
        case 0x60: z80_bank_write(data & 1); return;
        case 0x7F:  // the video chip is not reachable from here
            bus_lockup_68k();
            return;
        default: return;
        }
    }
}

// SVP registers: XST at $A15000-$A15003, its status word at $A15004-$A15005.
// Without an SVP cartridge the page is open bus and ignores writes.
uint32_t svp_page_read16(uint32_t address)
{
    SvpRecord *s = svp();
    uint32_t offset = address & 0xFF;
    if (!s || offset > 5) return bus_open_bus_word();
    // The register's 16-bit value sits in the upper half of gr, hence the shift; both words at
    // offsets 0-3 show the same register.
    if (offset < 4) return s->ssp.gr[SSP_XST] >> 16;
    // Copied before bit 0 is cleared below, so the read that acknowledges the write still reports
    // it; the next read shows 0 there unless it has been set again.
    uint32_t status = s->ssp.gr[SSP_PM0] >> 16;
    s->ssp.gr[SSP_PM0] &= ~(1u << 16);  // reading the status acknowledges the DSP's write
    return status;
}

void svp_page_write16(uint32_t address, uint32_t data)
{
    SvpRecord *s = svp();
    uint32_t offset = address & 0xFF;
    if (!s || (offset != 0 && offset != 2)) return;
    // Only the upper half is replaced; the lower 16 bits of the register keep their value.
    s->ssp.gr[SSP_XST] = (s->ssp.gr[SSP_XST] & 0xFFFF) | ((data & 0xFFFF) << 16);
    // Bit 17 is bit 1 of the status word and marks the 68000's write, the counterpart of bit 0
    // that a status read clears. The wait flag is then lifted, so the DSP is no longer held for
    // this word.
    s->ssp.gr[SSP_PM0] |= 2u << 16;
    s->ssp.emu_status &= ~SSP_WAIT_XST;
}

// Byte and word views of one Pico I/O register pair.
uint32_t pico_io_byte(uint32_t address)
{
    switch (address & 0xFF) {
    case 0x01: return (region_bits >> 1) & 0xFF;
    // Inverted: a bit set in the pad state reads as 0.
    case 0x03: return ~input_state.pad[0] & 0xFF;
    // The cast to 16 unsigned bits keeps a negative value from smearing its sign: -2 becomes
    // 0xFFFE, read as 0xFF here and 0xFE at 0x07.
    case 0x05: return ((uint16_t)input_state.analog[0][0] >> 8) & 0xFF;
    case 0x07: return (uint16_t)input_state.analog[0][0] & 0xFF;
    case 0x09: return ((uint16_t)input_state.analog[0][1] >> 8) & 0xFF;
    case 0x0B: return (uint16_t)input_state.analog[0][1] & 0xFF;
    // Sets as many low bits as the page number: page 3 gives (1 << 3) - 1 = 7, page 0 gives 0. The
    // mask limits the page to 7, which reads 0x7F.
    case 0x0D: return ((1u << (pico_page & 7)) - 1) & 0xFF;
    case 0x10:
    case 0x11: return 0xFF;
    case 0x12: return 0x80;
    default: return bus_open_bus_byte(address);
    }
}

}  // namespace

void bus_lockup_68k(void)
{
    // With lock-ups off the caller simply carries on, so the value a read handler returns after
    // this call is what the program sees.
    if (core_config.no_lock_ups) return;
    cpu68k_main_halt();  // which also ends the slice at once
}

void bus_psg_write(uint32_t time, uint32_t data) { soundchips_psg_write(time, (uint8_t)data); }

// Lock-ups -----------------------------------------------------------------------

uint32_t mem68k_read8_lockup(uint32_t address)
{
    bus_lockup_68k();
    return bus_open_bus_byte(address);
}

uint32_t mem68k_read16_lockup(uint32_t address)
{
    bus_lockup_68k();
    return bus_open_bus_word();
}

void mem68k_write8_lockup(uint32_t address, uint32_t data) { bus_lockup_68k(); }
void mem68k_write16_lockup(uint32_t address, uint32_t data) { bus_lockup_68k(); }

// Z80 area ------------------------------------------------------------------------

uint32_t mem68k_read8_z80(uint32_t address)
{
    // Charged before the decode, so the FM status is read at the later time. At a speed_ratio of 1
    // << 20 the charge is 7 cycles.
    charge_68k_clock();
    switch ((address >> 13) & 3) {
    case 0:
    case 1: return z80_ram[address & 0x1FFF];
    case 2: return fm_status(cpu().cycles, address & 3);
    default:
        if (((address >> 8) & 0xFF) == 0x7F) {
            bus_lockup_68k();
            return bus_open_bus_byte(address);
        }
        return 0xFF;
    }
}

uint32_t mem68k_read16_z80(uint32_t address)
{
    charge_68k_clock();
    uint32_t b;
    switch ((address >> 13) & 3) {
    case 0:
    case 1: b = z80_ram[address & 0x1FFF]; break;
    case 2: b = fm_status(cpu().cycles, address & 3); break;
    default:
        if (((address >> 8) & 0xFF) != 0x7F) return 0xFFFF;
        bus_lockup_68k();
        // Only the high byte of the open bus is kept and then doubled below: 0x4E71 reads as
        // 0x4E4E.
        b = bus_open_bus_word() >> 8;
        break;
    }
    // The 8-bit bus supplies one byte, which appears in both halves of the word: 0x5A reads as
    // 0x5A5A.
    return b | (b << 8);
}

void mem68k_write8_z80(uint32_t address, uint32_t data)
{
    charge_68k_clock();
    z80_area_write_byte(address, data);
}

// The Z80 bus is 8 bits wide: a word write stores its high byte.
void mem68k_write16_z80(uint32_t address, uint32_t data)
{
    charge_68k_clock();
    // A word written to the bank register therefore contributes its bit 8: 0x0100 arrives as 0x01.
    z80_area_write_byte(address, (data >> 8) & 0xFF);
}

// Control area $A10000-$A1FFFF ---------------------------------------------------------

uint32_t mem68k_read8_ctrl_io(uint32_t address)
{
    CtrlIoPage page = ctrl_io_page(address, false);
    switch (page) {
    case CTRL_IO_BUSREQ:
        if (address & 1) return bus_open_bus_byte(address);
        // Bit 0 reads 0 once the Z80 bus is granted.
        return (bus_open_bus_byte(address) & 0xFE) | (z80_bus_state == Z80_BUS_GRANTED ? 0 : 1);
    case CTRL_IO_BOOT_ROM:
        // Only bit 0 comes from the boot ROM switch; the other seven bits come from the high byte
        // of the open bus word, even though the address is odd.
        if ((core_config.bios & 1) && (address & 1))
            return ((bus_open_bus_word() >> 8) & 0xFE) | (boot_rom_status() & 1);
        return bus_open_bus_byte(address);
    case CTRL_IO_SVP:
        // A byte read goes through the word read, so reading either half of the status at offsets
        // 4 and 5 also acknowledges it.
        if (svp() && (address & 0xFF) < 6) return byte_of(svp_page_read16(address), address);
        return bus_open_bus_byte(address);
    case CTRL_IO_MEGACD:  // open bus without a Mega CD
        return megacd_regs_read8(address) & 0xFF;
    case CTRL_IO_LOCKUP: return mem68k_read8_lockup(address);
    default: {
        // The result is signed so that -1, an undriven bus, stays distinct from a register that
        // reads 0xFF.
        int value = ctrl_io_read8(page, address);
        return value >= 0 ? (uint32_t)value : bus_open_bus_byte(address);
    }
    }
}

uint32_t mem68k_read16_ctrl_io(uint32_t address)
{
    switch (ctrl_io_page(address, false)) {
    case CTRL_IO_PORTS:
        if ((address & 0xFF) < 0x20) {
            // One register per word: $A10002 gives 2 >> 1 = 1. The 8-bit value is repeated in both
            // halves.
            uint32_t v = io_read((address >> 1) & 0xF) & 0xFF;
            return v | (v << 8);
        }
        return bus_open_bus_word();
    // Bit 8 of the word is bit 0 of the even byte, so this agrees with the byte read: 0 once the
    // bus is granted.
    case CTRL_IO_BUSREQ: return (bus_open_bus_word() & ~0x100u) | (z80_bus_state == Z80_BUS_GRANTED ? 0 : 0x100);
    case CTRL_IO_TIME:
        if (md_cart.hw.time_read) return md_cart.hw.time_read(address) & 0xFFFF;
        return bus_open_bus_word();
    case CTRL_IO_SVP: return svp_page_read16(address);
    case CTRL_IO_MEGACD: return megacd_regs_read16(address) & 0xFFFF;
    case CTRL_IO_LOCKUP: return mem68k_read16_lockup(address);
    // The reset, boot ROM and quiet pages have no word value of their own.
    default: return bus_open_bus_word();
    }
}

void mem68k_write8_ctrl_io(uint32_t address, uint32_t data)
{
    CtrlIoPage page = ctrl_io_page(address, false);
    // These two pages are taken here because ctrl_io_write8 does nothing for them. It also ignores
    // the SVP page, so SVP registers change by word writes only.
    if (page == CTRL_IO_MEGACD) megacd_regs_write8(address, data & 0xFF);
    else if (page == CTRL_IO_LOCKUP) bus_lockup_68k();
    else ctrl_io_write8(page, address, data, cpu().cycles);
}

void mem68k_write16_ctrl_io(uint32_t address, uint32_t data)
{
    data &= 0xFFFF;
    switch (ctrl_io_page(address, false)) {
    case CTRL_IO_PORTS:
        // The I/O chip takes the low byte, the one at the odd address.
        if ((address & 0xFF) < 0x20) io_write((address >> 1) & 0xF, data & 0xFF);
        return;
    // Bit 8 is bit 0 of the byte at the even address, the same bit a byte write to $A11100 uses;
    // the reset below works alike.
    case CTRL_IO_BUSREQ: z80_busreq_write((data >> 8) & 1, cpu().cycles); return;
    case CTRL_IO_RESET: z80_reset_write((data >> 8) & 1, cpu().cycles); return;
    case CTRL_IO_TIME: md_cart.hw.time_write(address, data); return;
    case CTRL_IO_SVP: svp_page_write16(address, data); return;
    case CTRL_IO_MEGACD: megacd_regs_write16(address, data); return;
    case CTRL_IO_LOCKUP: bus_lockup_68k(); return;
    default: return;
    }
}

// Video chip ports: only address bits 0-7 are decoded --------------------------------

namespace {

// The main 68000's side of the video chip's ports.
struct MainCpuSide {
    static uint32_t time(void) { return cpu().cycles; }
    static uint32_t open_byte(uint32_t address) { return bus_open_bus_byte(address); }
    static void lockup(void) { bus_lockup_68k(); }
};

}  // namespace

uint32_t mem68k_read8_vdp(uint32_t address) { return vdp_bus_read8<MainCpuSide>(address); }

uint32_t mem68k_read16_vdp(uint32_t address)
{
    switch (address & 0xFF) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: return vdp.read_data_68k() & 0xFFFF;
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: {
        uint32_t open = bus_open_bus_word();
        // With 0x4E71 on the bus and a status of 0x3688, the result is 0x4C00 | 0x288 = 0x4E88.
        return (open & 0xFC00) | (vdp_read_status_68k(cpu().cycles) & 0x3FF);
    }
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F: return vdp_read_hv_counter(cpu().cycles) & 0xFFFF;
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F: return bus_open_bus_word();
    // Reached by the PSG's addresses $10-$17, which cannot be read, and by everything above $1F.
    default: return mem68k_read16_lockup(address);
    }
}

void mem68k_write8_vdp(uint32_t address, uint32_t data) { vdp_bus_write8<MainCpuSide>(address, data); }

void mem68k_write16_vdp(uint32_t address, uint32_t data)
{
    data &= 0xFFFF;
    switch (address & 0xFF) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: vdp.write_data_68k(data); return;
    case 0x04:
    case 0x05:
    case 0x06:
    // This call can move the CPU's cycle counter, and for a recognized Paprium it limits the cost
    // to 16, so a time read earlier may be stale afterwards.
    case 0x07: paprium_vdp_control_write(data); return;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16:
    // The PSG gets the low byte of the word, whichever address in the range is used.
    case 0x17: bus_psg_write(cpu().cycles, data & 0xFF); return;
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F: return;
    default: bus_lockup_68k(); return;
    }
}

// Sega Pico I/O ---------------------------------------------------------------------

uint32_t mem68k_read8_pico_io(uint32_t address) { return pico_io_byte(address); }

uint32_t mem68k_read16_pico_io(uint32_t address)
{
    uint32_t even = address & ~1u;
    // Where a pair has a register only at its odd address, the high byte is open bus: the word at
    // 0x04 carries the register at 0x05 in its low byte.
    return (pico_io_byte(even) << 8) | pico_io_byte(even | 1);
}
