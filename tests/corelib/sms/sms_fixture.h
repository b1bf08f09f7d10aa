// The Master System family started as cartridge insertion starts it: a generated ROM in a
// cartridge block followed by an inaccessible guard page, 32 KB of save RAM, power-on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cz80.h"
#include "lumo.h"
#include "platform_log_capture.h"
#include "sms.h"

class SmsTest : public ::testing::Test {
protected:
    std::vector<uint8_t> image;  // the cartridge in file order
    LogCapture log;

    void SetUp() override;
    void TearDown() override;

    // size bytes; every byte holds the number of its 8 KB bank (16 KB bank b: 2b, 2b + 1).
    void make_banked(uint32_t size);
    void put(uint32_t offset, const std::vector<uint8_t> &bytes);
    // The 16-byte header at at; the product word's top nibble is the region code.
    void put_header(uint32_t at, uint32_t product, uint16_t checksum = 0);
    // Copies image into a cartridge block (a power of two, at least 64 KB) with a guard page
    // after it, allocates the save RAM and powers on with the hardware flags given.
    void insert(uint16_t hardware = HW_SMS);
    // Loads an assembled program from the build tree as the image.
    void load_program(const char *path);

    // The moving-picture program in bank 0 of a 64 KB Sega-mapper cartridge of numbered
    // banks, inserted on hardware, drawing into the internal frame buffer.
    void insert_demo(uint16_t hardware);
    // The picture of rows 24-215 of the internal frame buffer (the left margins left out:
    // they keep what earlier lines left there).
    static uint32_t picture_hash(void);

    // What the Z80 reads at an address now.
    static uint8_t peek(uint16_t a);
    // A Z80 store through the write map.
    static void poke(uint16_t a, uint8_t v);
    // Runs the Z80 from the current PC for a budget of cycles, the line time starting at 0.
    static void run(int32_t cycles);
    int logged(const std::string &text) const;

private:
    uint8_t *block = nullptr;
    size_t block_size = 0;
    void release();
};
