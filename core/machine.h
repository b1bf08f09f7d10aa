// The machine's own globals and entry points inside the core; what a program may use of
// them is in core.h.
#pragma once

#include <cstdint>

#include "core.h"

// z80_bus_state bits, and the two whole states the machine tests for.
enum : uint8_t {
    Z80_RESET_RELEASED = 0x01,
    Z80_BUS_REQUESTED = 0x02,
    Z80_DMA_WAIT = 0x04,  // a DMA from the 68000's bus holds the Z80 until it ends
    Z80_RUNNING = Z80_RESET_RELEASED,
    Z80_BUS_GRANTED = Z80_RESET_RELEASED | Z80_BUS_REQUESTED,  // the 68000 reaches Z80 RAM
};

// One 68000 bank as the Mega Drive's Z80 sees it through its bank window.
// A null handler means direct access to the 68000 bank's memory.
struct Z80BankHandler {
    uint32_t (*read)(uint32_t address);
    void (*write)(uint32_t address, uint32_t data);
};

// Machine globals, static for the whole run (the rest are in core.h).
extern uint8_t z80_bus_state;      // bit 0 reset released, bit 1 bus requested, bit 2 DMA wait
extern uint32_t z80_bank;          // 68000 address bits 15-23 of the Z80 window
extern Z80BankHandler z80_bank_map[256];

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
