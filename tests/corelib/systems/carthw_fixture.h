// A machine with a generated cartridge: each 4 KB of the ROM holds its own number (the
// word at offset o reads o >> 12, so a 64 KB page p reads p << 4 up to p << 4 | 15), and a
// guard page after the cartridge block reads GUARD, so a window that overruns the block
// shows it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "carthw.h"
#include "carthw_mappers.h"
#include "fm68k.h"
#include "lumo.h"
#include "memmap.h"
#include "platform_log_capture.h"

class CartHwTest : public ::testing::Test {
protected:
    static constexpr uint16_t GUARD = 0xDEAD;
    LogCapture log;

    void SetUp() override;
    void TearDown() override;

    // Makes a ROM of size bytes (the block is size rounded up to 64 KB) the cartridge.
    void make_rom(uint32_t size);
    // Insertion with a module: its start-up, the machine's map, the module's, power-on.
    void insert(CarthwStartup startup);
    // The cartridge inserted as the loader inserts it, with a carthw.cfg of the given text.
    void insert_with_database(const std::string &text);
    // The 4 KB unit of the ROM a 68000 address shows.
    static uint32_t unit_at(uint32_t a) { return m68k_read16(a); }
    // Restores a module chunk as a state load does and runs the after-load hook.
    void restore(int id, const void *data, uint32_t len);
    static void set_now(uint32_t m68k_cycles)
    {
        Lumo.m68k_cycles = m68k_cycles;
        LumoCpuFM68k.cycles_left = 0;
    }
    int logged(const std::string &text) const;

private:
    void *block = nullptr;
    size_t block_size = 0;
    uint32_t block_cart = 0;  // the cartridge's part of the block
};
