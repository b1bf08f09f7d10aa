// A loaded 8-bit cartridge on the fake machine, read and written through the Z80 bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cart8_fakes.h"
#include "io_chip.h"
#include "sms_mappers.h"
#include "z80.h"

class Cart8Test : public ::testing::Test {
protected:
    void SetUp() override { cart8_reset_fakes(); }

    // Loads a page-numbered ROM of size bytes, its CRC forced to crc when not 0, then
    // runs the cartridge set-up and reset.
    void start(uint32_t size, uint32_t crc = 0)
    {
        rom = cart8_page_rom(size);
        if (crc) {
            rom.resize(size - 4);
            cart8_force_crc(rom, crc);
        }
        cart8_load_rom(rom);
        eightbit_cart_init();
        eightbit_cart_reset();
    }

    uint8_t rd(uint32_t a) { return z80_bus.read_memory(a); }
    void wr(uint32_t a, uint8_t v) { z80_bus.write_memory(a, v); }

    // Offset inside the ROM buffer that the read page table shows at address a.
    int64_t offset_of(uint32_t a) { return (z80_bus.read_pages[a >> 10] + (a & 0x3FF)) - cart8_buffer(); }

    std::vector<uint8_t> rom;
};
