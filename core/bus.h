// The 68000-side and Z80-side bus handlers the memory maps install, and the helpers
// they share (the open bus and the empty banks' handlers are in base/bus_banks.h).
#pragma once

#include <cstdint>

#include "base/bus_banks.h"
#include "core.h"

// A bad 68000 access: halts the main CPU until the next reset and ends its slice
// (nothing happens with lock-ups switched off).
void bus_lockup_68k(void);

// A bad Z80 access on the Mega Drive: the Z80 stops until its reset is released again.
void bus_lockup_z80(void);

// Charges a Z80 bank-window access to the 68000 bus, waiting out a DMA from that bus.
void z80_window_wait(void);

// PSG data write of the core's ports.
void bus_psg_write(uint32_t time, uint32_t data);

// The pages of the $A1xxxx control area, by address bits 8-15. The Mega CD's gate array
// and the SVP answer the 68000 only: to the Z80's bank window their pages are quiet, and
// $A113, quiet to the 68000, locks the Z80 up.
enum CtrlIoPage : uint8_t {
    CTRL_IO_LOCKUP,    // no page: the CPU locks up
    CTRL_IO_QUIET,     // $A110, $A140, $A144: open bus, writes ignored
    CTRL_IO_PORTS,     // $A100: the I/O chip's registers
    CTRL_IO_BUSREQ,    // $A111: the Z80's bus request
    CTRL_IO_RESET,     // $A112: the Z80's reset
    CTRL_IO_MEGACD,    // $A120: the Mega CD's gate array
    CTRL_IO_TIME,      // $A130: the cartridge's time registers
    CTRL_IO_BOOT_ROM,  // $A141: the boot ROM switch
    CTRL_IO_SVP,       // $A150: the SVP's registers
};
CtrlIoPage ctrl_io_page(uint32_t address, bool from_z80);
// A byte read both CPUs make alike (the I/O chip's registers, the time registers); -1
// where the bus is left open.
int ctrl_io_read8(CtrlIoPage page, uint32_t address);
// A byte write both CPUs make alike, with the writer's time: the I/O chip's odd registers,
// the bus request and the reset at even addresses, the time registers, and the boot ROM
// switch at odd addresses with the BIOS option. Other pages take nothing.
void ctrl_io_write8(CtrlIoPage page, uint32_t address, uint32_t data, uint32_t time);

// 68000-side bus handlers ------------------------------------------------------
uint32_t mem68k_read8_lockup(uint32_t address);
uint32_t mem68k_read16_lockup(uint32_t address);
void mem68k_write8_lockup(uint32_t address, uint32_t data);
void mem68k_write16_lockup(uint32_t address, uint32_t data);
uint32_t mem68k_read8_vdp(uint32_t address);
uint32_t mem68k_read16_vdp(uint32_t address);
void mem68k_write8_vdp(uint32_t address, uint32_t data);
void mem68k_write16_vdp(uint32_t address, uint32_t data);
uint32_t mem68k_read8_pico_io(uint32_t address);
uint32_t mem68k_read16_pico_io(uint32_t address);
uint32_t mem68k_read8_ctrl_io(uint32_t address);
uint32_t mem68k_read16_ctrl_io(uint32_t address);
void mem68k_write8_ctrl_io(uint32_t address, uint32_t data);
void mem68k_write16_ctrl_io(uint32_t address, uint32_t data);
uint32_t mem68k_read8_z80(uint32_t address);
uint32_t mem68k_read16_z80(uint32_t address);
void mem68k_write8_z80(uint32_t address, uint32_t data);
void mem68k_write16_z80(uint32_t address, uint32_t data);

// Z80-side bank-window and bus handlers -----------------------------------------
uint32_t zbank_read_lockup(uint32_t address);
void zbank_write_lockup(uint32_t address, uint32_t data);
uint32_t zbank_read_vdp(uint32_t address);
void zbank_write_vdp(uint32_t address, uint32_t data);
uint32_t zbank_read_ctrl_io(uint32_t address);
void zbank_write_ctrl_io(uint32_t address, uint32_t data);
uint8_t z80_md_read_memory(uint32_t address);
void z80_md_write_memory(uint32_t address, uint8_t data);
uint8_t z80_md_read_port(uint32_t port);
void z80_md_write_port(uint32_t port, uint8_t data);
uint8_t z80_sg_read_port(uint32_t port);
void z80_sg_write_port(uint32_t port, uint8_t data);
uint8_t z80_m3_read_port(uint32_t port);
void z80_m3_write_port(uint32_t port, uint8_t data);
uint8_t z80_sms_read_port(uint32_t port);
void z80_sms_write_port(uint32_t port, uint8_t data);
uint8_t z80_gg_read_port(uint32_t port);
void z80_gg_write_port(uint32_t port, uint8_t data);
uint8_t z80_pbc_read_port(uint32_t port);
void z80_pbc_write_port(uint32_t port, uint8_t data);
