// The library's SH-2 over a flat 64 KB test memory: every region of the read maps points
// at it through the masks of a 64 KB area, the write tables store into it, and the
// acknowledge answers as the 32X's does. Memory holds 16-bit words in host order, as the
// maps expect; programs are loaded from big-endian binaries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sh2.h"

class Sh2Test : public ::testing::Test {
public:
    enum : uint32_t { MEMORY_SIZE = 0x10000, CODE = 0x1000, STACK = 0xF000 };

    static Sh2Test *current;
    alignas(4) static uint8_t memory[MEMORY_SIZE];
    Sh2Context *sh2 = &sh2s[0];
    std::vector<std::pair<int, uint32_t>> hooks;

    void SetUp() override;
    void TearDown() override;

    // Memory as the SH-2 sees it (big-endian values).
    static void put8(uint32_t a, uint32_t v);
    static void put16(uint32_t a, uint32_t v);
    static void put32(uint32_t a, uint32_t v);
    static uint32_t get8(uint32_t a);
    static uint32_t get16(uint32_t a);
    static uint32_t get32(uint32_t a);
    // Opcodes from address a on.
    static void code(uint32_t a, std::initializer_list<uint16_t> ops);
    // A big-endian binary at address a; false when it cannot be read.
    static bool load(const std::string &path, uint32_t a);
    // Points the read maps of one 32 MB region at another 64 KB block (writes still go to
    // the test memory).
    static void map_region(uint32_t region, uint8_t *block);
    // Records (cpu, address) of every call of the CPU hook.
    void record_hooks();
    int32_t run(int32_t cycles) { return sh2_execute_interpreter(sh2, cycles); }
};
