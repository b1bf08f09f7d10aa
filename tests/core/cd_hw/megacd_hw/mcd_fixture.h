// The whole machine forced to the Mega CD, with an idle main program in the BIOS area and
// the sub CPU held until a test gives it a program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cd_hw/gate_array.h"
#include "cd_hw/megacd_hw.h"

class MegaCdMachine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The sub program (words) at $200 of PRG-RAM, its vectors, and the sub CPU released.
void mcd_start_sub(const std::vector<uint16_t> &program);
// A PRG-RAM word by byte address.
uint16_t &mcd_prg_word(uint32_t address);
// A word access of the sub CPU through its map, as the 68000 makes it.
uint32_t mcd_sub_read16(uint32_t address);
void mcd_sub_write16(uint32_t address, uint32_t data);
// Runs megacd_run over n lines from the start of a frame.
void mcd_run_lines(int n);
// Writes an ISO of the given sectors (each word: sector number, offset) and opens it as
// the disc; false with a failure.
bool mcd_open_iso(int sectors);
// The pattern byte j of sector s in mcd_open_iso's image.
uint8_t mcd_iso_byte(int s, int j);
// A file of the test's temporary folder.
std::string mcd_temp_path(const char *name);
