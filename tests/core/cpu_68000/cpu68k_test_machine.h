// Small machine for the 68000 core tests: flat RAM behind both instances, a bank
// with handlers that can call back into the core, and a recorder of hook reports.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cpu68k.h"

struct HookReport {
    uint32_t kind, size, address, value;
    bool operator==(const HookReport &o) const
    {
        return kind == o.kind && size == o.size && address == o.address && value == o.value;
    }
};

// Main RAM (16 MB, flat) and sub RAM (16 MB, flat); bank 0xC0 of the main map and
// bank 0x08 of the sub map carry handlers that run the hooks below; word reads of
// main bank 0xC0 answer 0xBEEF.
struct TestMachine {
    std::vector<uint16_t> main_ram, sub_ram;
    std::vector<HookReport> reports;
    void (*main_io_write)(uint32_t address, uint32_t value) = nullptr;
    bool sub_wait = false;  // sub bank 0x08 aborts the instruction while set
    int io_reads = 0;       // word reads of main bank 0xC0 (which answer 0xBEEF)

    void init();
    void poke(std::vector<uint16_t> &ram, uint32_t address, std::initializer_list<uint16_t> words);
    void poke_main(uint32_t address, std::initializer_list<uint16_t> words) { poke(main_ram, address, words); }
    void poke_sub(uint32_t address, std::initializer_list<uint16_t> words) { poke(sub_ram, address, words); }
    void poke32_main(uint32_t address, uint32_t v) { poke_main(address, {(uint16_t)(v >> 16), (uint16_t)v}); }
    void poke32_sub(uint32_t address, uint32_t v) { poke_sub(address, {(uint16_t)(v >> 16), (uint16_t)v}); }
    uint16_t peek_main(uint32_t address) const { return main_ram[(address & 0xFFFFFF) >> 1]; }
    uint32_t peek32_main(uint32_t address) const { return (uint32_t)peek_main(address) << 16 | peek_main(address + 2); }
    uint16_t peek_sub(uint32_t address) const { return sub_ram[(address & 0xFFFFFF) >> 1]; }
    void record_hook(bool on);
    std::vector<HookReport> data_reports() const;  // kinds 2 and 4 only
};

extern TestMachine test_machine;

// Vectors and handlers every test program finds.
enum : uint32_t {
    TEST_SSP = 0x10000,
    TEST_START = 0x400,
    TEST_ADDRESS_ERROR = 0x2000,
    TEST_ILLEGAL = 0x2400,
    TEST_LEVEL4 = 0x3400,
    TEST_LEVEL6 = 0x3000,
    TEST_UNINITIALISED = 0x3800,
};
