// Bank installers of the Mega Drive family's memory map: the handlers of one 64 KB bank
// of the main 68000, and what the Z80 finds there through its bank window. A null
// handler means direct access to the bank's memory; the bank's base is left as it is.
// The handlers of a bank where nothing answers are here too, for every layer that maps one.
#pragma once

#include <cstdint>

#include "cpu_68000/cpu68k.h"
#include "machine_globals.h"

inline void bus_set_68k_bank(uint32_t bank, uint32_t (*read8)(uint32_t), uint32_t (*read16)(uint32_t),
                             void (*write8)(uint32_t, uint32_t), void (*write16)(uint32_t, uint32_t))
{
    Cpu68kMapEntry &e = cpu68k_main_state.memory_map[bank & 0xFF];
    e.read8 = read8;
    e.read16 = read16;
    e.write8 = write8;
    e.write16 = write16;
}

inline void bus_set_bank(uint32_t bank, uint32_t (*read8)(uint32_t), uint32_t (*read16)(uint32_t),
                         void (*write8)(uint32_t, uint32_t), void (*write16)(uint32_t, uint32_t), Z80BankHandler z80)
{
    bus_set_68k_bank(bank, read8, read16, write8, write16);
    z80_bank_map[bank & 0xFF] = z80;
}

// The byte of a 16-bit bus word on an address's lane (the high byte at even addresses).
inline uint32_t byte_of(uint32_t word, uint32_t address)
{
    return (address & 1) ? (word & 0xFF) : ((word >> 8) & 0xFF);
}

// The main 68000's open bus: the word at its PC, and that word's byte on the
// address's lane.
inline uint32_t bus_open_bus_word(void)
{
    const uint32_t pc = cpu68k_main_state.pc & 0xFFFFFF;
    const uint16_t *base = cpu68k_main_state.memory_map[pc >> 16].base;
    return base ? base[(pc & 0xFFFF) >> 1] : 0xFFFF;
}

inline uint32_t bus_open_bus_byte(uint32_t address) { return byte_of(bus_open_bus_word(), address); }

// A bank where nothing answers: the 68000 reads its open bus and its writes are lost; the
// Z80's bank window reads $FF.
uint32_t mem68k_read8_open_bus(uint32_t address);
uint32_t mem68k_read16_open_bus(uint32_t address);
void mem68k_write8_unused(uint32_t address, uint32_t data);
void mem68k_write16_unused(uint32_t address, uint32_t data);
uint32_t zbank_read_unused(uint32_t address);
void zbank_write_unused(uint32_t address, uint32_t data);
