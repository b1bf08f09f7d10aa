// A flat 64 KB memory for the library's Z80: every data page and every fetch page on it,
// code at 0x1000, the stack at 0x8000, port accesses recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cz80.h"

// Gives each Z80 test a newly initialised CPU over one flat 64 KB array. SetUp clears the array,
// maps it, installs port functions that record each access, and sets PC and SP; a test then loads
// code, sets registers, calls run and compares the results. The CPU, page maps and array are
// global, so tests rely on SetUp to undo the one before.
struct Cz80PortAccess {
    bool out;
    uint16_t port;
    uint8_t value;
    bool operator==(const Cz80PortAccess &o) const { return out == o.out && port == o.port && value == o.value; }
};

class Cz80Test : public ::testing::Test {
protected:
    enum : uint16_t { CODE = 0x1000, STACK = 0x8000 };

    static Cz80Test *current;
    alignas(1024) static uint8_t memory[0x10000];
    std::vector<Cz80PortAccess> ports;
    uint8_t port_value = 0xFF;

    void SetUp() override
    {
        current = this;
        std::memset(memory, 0, sizeof memory);
        // Init drops any fetch mapping, so it precedes Set_Fetch; Reset zeroes PC, so it precedes
        // the PC write.
        Cz80_Init(&CZ80);
        map_all(memory);
        Cz80_Set_Fetch(&CZ80, 0x0000, 0xFFFF, memory);
        Cz80_Set_INPort(&CZ80, port_in);
        Cz80_Set_OUTPort(&CZ80, port_out);
        Cz80_Reset(&CZ80);
        set(CZ80_PC, CODE);
        set(CZ80_SP, STACK);
    }

    static void map_all(uint8_t *block)
    {
        // Pages share one base because the whole address is added on access: 0x3005 reaches
        // block[0x3005].
        for (int p = 0; p < CZ80_PAGES; p++) {
            z80_read_map[p] = lumo_map_memory(block, 0);
            z80_write_map[p] = lumo_map_memory(block, 0);
        }
    }

    static uint8_t port_in(uint16_t port)
    {
        current->ports.push_back({false, port, current->port_value});
        return current->port_value;
    }
    static void port_out(uint16_t port, uint8_t value) { current->ports.push_back({true, port, value}); }

    void load(uint16_t at, const std::vector<uint8_t> &bytes)
    {
        for (size_t n = 0; n < bytes.size(); n++) memory[(at + n) & 0xFFFF] = bytes[n];
    }
    static void set(int32_t reg, uint32_t value) { Cz80_Set_Reg(&CZ80, reg, value); }
    static uint32_t get(int32_t reg) { return Cz80_Get_Reg(&CZ80, reg); }
    static int32_t run(int32_t cycles) { return Cz80_Exec(&CZ80, cycles); }
    // AF 0x3412 gives A 0x12 and F 0x34.
    static uint8_t a() { return (uint8_t)CZ80.af; }
    static uint8_t f() { return (uint8_t)(CZ80.af >> 8); }
    uint16_t word_at(uint16_t at) const { return (uint16_t)(memory[at] | memory[(at + 1) & 0xFFFF] << 8); }
};
