// Runs single instructions of the arithmetic, logic, shift and BCD families on
// either 68000 instance of the test machine.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "cpu68k.h"
#include "cpu68k_test_machine.h"

namespace fam {

// Handlers of the division-by-zero and CHK exceptions (each spins on itself).
enum : uint32_t { ZERO_DIVIDE = 0x3C00, CHK_TRAP = 0x3D00, PRIVILEGE = 0x3E00 };

inline Cpu68kState &cpu(bool sub) { return sub ? cpu68k_sub_state : cpu68k_main_state; }
inline uint32_t mul(bool sub) { return sub ? 4 : 7; }

// Fresh machine; code at the start address of the chosen instance, which is reset
// in supervisor mode with the refresh stall out of the way.
inline void load(bool sub, std::initializer_list<uint16_t> code)
{
    test_machine.init();
    for (bool s : {false, true}) {
        auto &ram = s ? test_machine.sub_ram : test_machine.main_ram;
        test_machine.poke(ram, 20, {0, (uint16_t)ZERO_DIVIDE});
        test_machine.poke(ram, 24, {0, (uint16_t)CHK_TRAP});
        test_machine.poke(ram, 32, {0, (uint16_t)PRIVILEGE});
        for (uint32_t h : {ZERO_DIVIDE, CHK_TRAP, PRIVILEGE}) test_machine.poke(ram, h, {0x60FE});
    }
    if (sub) {
        test_machine.poke_sub(TEST_START, code);
        cpu68k_sub_reset();
    } else {
        test_machine.poke_main(TEST_START, code);
        cpu68k_main_reset();
    }
    cpu(sub).cycles = 0;
    cpu(sub).refresh_deadline = 0x7FFFFFFF;
}

// Runs exactly one instruction; returns the master clocks it took.
inline uint32_t step(bool sub)
{
    Cpu68kState &c = cpu(sub);
    uint32_t before = c.cycles;
    if (sub) cpu68k_sub_execute_until(before + 1);
    else cpu68k_main_execute_until(before + 1);
    return c.cycles - before;
}

inline uint32_t sr(bool sub)
{
    return sub ? cpu68k_sub_read_register(CPU68K_REG_SR) : cpu68k_main_read_register(CPU68K_REG_SR);
}
inline void set_sr(bool sub, uint32_t v)
{
    if (sub) cpu68k_sub_write_register(CPU68K_REG_SR, v);
    else cpu68k_main_write_register(CPU68K_REG_SR, v);
}
inline uint32_t ccr(bool sub) { return sr(sub) & 0x1F; }
// Supervisor, interrupts masked, the given condition codes.
inline void set_ccr(bool sub, uint32_t v) { set_sr(sub, 0x2700 | (v & 0x1F)); }

enum : uint32_t { C = 1, V = 2, Z = 4, N = 8, X = 16 };

}  // namespace fam
