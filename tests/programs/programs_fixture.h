// Shared by the assembled-program tests: starting a program through the core with core
// settings, running frames, and reading the results a program leaves in RAM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core.h"

// The folder the build assembles the programs into.
#ifndef VANTREL_PROGRAMS
#error VANTREL_PROGRAMS must name the folder of the assembled programs
#endif

const uint32_t FRAME_NTSC = 262 * 3420;  // master clocks
const uint32_t FRAME_PAL = 313 * 3420;

// Loads the program (a file of the programs' folder) with the given core settings; false
// (with a test failure) when it cannot be started.
bool start(const char *file, const std::vector<std::string> &settings = {});
// Loads a game file by its full path with default settings; false with a test failure.
bool start_path(const std::string &path);
void run(int frames, uint16_t pad = 0);

// Z80 work RAM of the 8-bit consoles at Z80 address address ($C000-$DFFF).
uint8_t ram8(uint32_t address);
uint16_t ram8_word(uint32_t address);
// The Mega Drive's Z80 RAM.
uint16_t z80_ram_word(uint32_t address);

// Mean loop passes per frame of the words table[first..last].
double mean_passes(uint16_t (*word)(uint32_t), uint32_t table, int first, int last);

// The bytes of an assembled program; empty when it cannot be read.
std::vector<uint8_t> read_program(const char *file);
// Writes data to a file of the test's temporary folder; its full path in path.
bool write_temp(const std::string &name, const std::vector<uint8_t> &data, std::string *path);
