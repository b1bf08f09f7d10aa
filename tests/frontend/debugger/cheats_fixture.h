// A running game as the cheat engine sees it, set up in the machine's globals: the
// console kind, a ROM in the cartridge buffer and cheats switched on; the log in a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class CheatsTest : public ::testing::Test {
protected:
    std::string log_file;
    void SetUp() override;
    void TearDown() override;
    // A game of the console kind whose ROM holds size bytes: byte i is i & 0xFF in the
    // buffer's own order.
    void start(uint8_t model, uint32_t size);
    std::string log_text() const;
    uint16_t rom_word(uint32_t address) const;  // Mega Drive family: the word at address & ~1
};
