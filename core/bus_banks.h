// Bank installers of the Mega Drive family's memory map: the handlers of one 64 KB bank
// of the main 68000, and what the Z80 finds there through its bank window. A null
// handler means direct access to the bank's memory; the bank's base is left as it is.
#pragma once

#include <cstdint>

#include "cpu_68000/cpu68k.h"
#include "machine.h"

inline void bus_set_68k_bank(uint32_t bank, uint32_t (*read8)(uint32_t), uint32_t (*read16)(uint32_t),
                             void (*write8)(uint32_t, uint32_t), void (*write16)(uint32_t, uint32_t))
{
    Cpu68kMapEntry& e = cpu68k_main_state.memory_map[bank & 0xFF];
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
