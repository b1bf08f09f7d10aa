// The $A1xxxx control area: one decode by address bits 8-15 for the 68000 and the Z80's
// bank window, and the accesses both CPUs make alike.
#include "bus.h"

#include "bus_vdp.h"
#include "cartridge/md_cart.h"
#include "config.h"
#include "io_chip.h"
#include "machine.h"

// Sorts a control-area address into a page, then performs the byte accesses that are the same for
// both CPUs. A caller decodes first and deals with lock-ups and its own pages itself, since for
// those the shared read returns -1 and the shared write does nothing. Each writer passes its own
// clock, which goes on to the bus request and reset as the time of the change.
CtrlIoPage ctrl_io_page(uint32_t address, bool from_z80)
{
    switch ((address >> 8) & 0xFF) {
    case 0x00: return CTRL_IO_PORTS;
    case 0x10:
    case 0x40:
    case 0x44: return CTRL_IO_QUIET;
    case 0x11: return CTRL_IO_BUSREQ;
    case 0x12: return CTRL_IO_RESET;
    case 0x13: return from_z80 ? CTRL_IO_LOCKUP : CTRL_IO_QUIET;
    case 0x20: return from_z80 ? CTRL_IO_QUIET : CTRL_IO_MEGACD;
    case 0x30: return CTRL_IO_TIME;
    case 0x41: return CTRL_IO_BOOT_ROM;
    case 0x50: return from_z80 ? CTRL_IO_QUIET : CTRL_IO_SVP;
    default: return CTRL_IO_LOCKUP;
    }
}

int ctrl_io_read8(CtrlIoPage page, uint32_t address)
{
    switch (page) {
    case CTRL_IO_PORTS:
        // Both bytes of a word read the same register: $A10002 and $A10003 each give 1.
        if ((address & 0xFF) < 0x20) return (int)(io_read((address >> 1) & 0xF) & 0xFF);
        return -1;
    case CTRL_IO_TIME:
        if (md_cart.hw.time_read) return (int)byte_of(md_cart.hw.time_read(address), address);
        return -1;
    default: return -1;
    }
}

void ctrl_io_write8(CtrlIoPage page, uint32_t address, uint32_t data, uint32_t time)
{
    data &= 0xFF;
    switch (page) {
    case CTRL_IO_PORTS:
        // Unlike the read, a write needs the odd address; $A10002 is dropped.
        if ((address & 1) && (address & 0xFF) < 0x20) io_write((address >> 1) & 0xF, data);
        return;
    case CTRL_IO_BUSREQ:
        if (!(address & 1)) z80_busreq_write(data & 1, time);
        return;
    case CTRL_IO_RESET:
        if (!(address & 1)) z80_reset_write(data & 1, time);
        return;
    case CTRL_IO_TIME: cart_time_write8(address, data); return;
    case CTRL_IO_BOOT_ROM:
        if ((core_config.bios & 1) && (address & 1)) boot_rom_select(data & 1);
        return;
    default: return;
    }
}
