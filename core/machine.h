// The machine's own globals and entry points inside the core; what a program may use of
// them is in core.h.
#pragma once

#include <cstdint>

#include "core.h"

// The video chip's width and interlace describe the frame bitmap again (after a reset).
void picture_from_machine(void);

// Entry points around a loaded game.
void bus_setup_memory_maps(void);
void bus_reset(int hard);

// Mega Drive Z80 bus arbitration: the writer's master-clock time in cycles.
void z80_busreq_write(uint32_t request, uint32_t cycles);
void z80_reset_write(uint32_t release, uint32_t cycles);
void z80_bank_write(uint32_t bit);

// Bit 0 of a byte write to $A14101: 1 maps the cartridge into bank $00, 0 the boot ROM.
void boot_rom_select(uint32_t bit);
// 1 cartridge in bank $00, 0 boot ROM, 0xFF no boot ROM loaded.
uint32_t boot_rom_status(void);

uint32_t z80_irq_ack_default(int line);

// The debugger's installed access hook; the video chip reports its accesses through it.
extern CpuDebugHook debug_access_hook;
