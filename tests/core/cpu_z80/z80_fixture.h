// A flat 64 KB machine around the Z80 core that records every data and port
// access, for the Z80 tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "z80.h"

struct Z80Access {
    char kind;  // 'r' read, 'w' write, 'i' port in, 'o' port out
    uint32_t address;
    uint8_t value;
    uint8_t f;  // F when the access happened
    bool operator==(const Z80Access &o) const { return kind == o.kind && address == o.address && value == o.value; }
};

struct Z80TestBus {
    uint8_t memory[0x10000];
    std::vector<Z80Access> log;
    uint8_t port_value = 0;
    uint32_t ack_value = 0xFFFFFFFFu;
    int ack_calls = 0;
};

extern Z80TestBus z80_test_bus;

class Z80Test : public ::testing::Test {
protected:
    void SetUp() override;

    // Places bytes at an address (wrapping at 64 KB).
    void poke(uint32_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) z80_test_bus.memory[address++ & 0xFFFF] = b;
    }
    uint8_t peek(uint32_t address) const { return z80_test_bus.memory[address & 0xFFFF]; }

    // Runs one instruction (or one interrupt acceptance) and returns its cost
    // in master clocks.
    uint32_t step()
    {
        uint32_t before = z80_state.cycles;
        z80_execute_until(before + 1);
        return z80_state.cycles - before;
    }

    std::vector<Z80Access> &log() { return z80_test_bus.log; }
    uint8_t a() const { return (uint8_t)(z80_state.af >> 8); }
    uint8_t f() const { return (uint8_t)z80_state.af; }
};

enum : uint32_t { T = Z80_MCLOCKS_PER_TSTATE };
