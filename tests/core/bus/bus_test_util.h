// Machine set-up and bus access helpers for the bus handler tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bus.h"
#include "cartridge/md_cart.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "machine.h"

// The word the 68000's PC points at while a test runs; the open bus shows it.
enum : uint32_t { TEST_PC = 0xFF1000, TEST_OPEN_WORD = 0xA5C3 };

// Builds and hard-resets a machine of the given model over a blank cartridge, then
// parks the 68000's PC on TEST_OPEN_WORD in work RAM.
void bus_test_machine(uint8_t model, uint8_t region = REGION_USA);

// 68000 accesses through the main map, as the CPU makes them.
uint32_t m68k_r8(uint32_t address);
uint32_t m68k_r16(uint32_t address);
void m68k_w8(uint32_t address, uint32_t data);
void m68k_w16(uint32_t address, uint32_t data);

inline bool m68k_halted(void) { return (cpu68k_main_state.stopped & CPU68K_HALT) != 0; }

// Records the FM chip's accesses in place of the sound glue's hooks.
struct FmCall {
    uint32_t time, address, data;
};
struct FmRecorder {
    FmRecorder();
    ~FmRecorder();
    std::vector<FmCall> writes;
    std::vector<FmCall> reads;
    void (*saved_write)(uint32_t, uint32_t, uint32_t);
    uint32_t (*saved_read)(uint32_t, uint32_t);
};
