// The library's machine started as the host starts it, with a cartridge image put in as the
// end of the cartridge insertion does (save RAM from the header, the map, power-on).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_glue.h"
#include "cz80.h"
#include "lumo.h"
#include "memmap.h"
#include "platform_log_capture.h"

class MachineTest : public ::testing::Test {
protected:
    std::vector<uint8_t> image;  // the cartridge in file order
    std::vector<uint16_t> rom;   // the machine's copy, host word order, whole 64 KB pages
    LogCapture log;

    void SetUp() override;
    void TearDown() override;

    // An image of size bytes: the reset vectors (SP 0xFFFE00, PC 0x200) and "SEGA".
    void make_image(uint32_t size);
    void put_text(uint32_t offset, const char *text);
    void put_long(uint32_t offset, uint32_t v);
    void put_words(uint32_t offset, const std::vector<uint16_t> &words);
    // Makes image the running cartridge and powers on.
    void insert();

    // The 68000's present, as the machine counts it, set between slices.
    static void set_now(uint32_t m68k_cycles)
    {
        Lumo.m68k_cycles = m68k_cycles;
        LumoCpuFM68k.cycles_left = 0;
    }
    // Log lines containing text.
    int logged(const std::string &text) const;
};
