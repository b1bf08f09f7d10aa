// The machine the fuzz targets drive: a game image served as a file from memory and
// loaded the way the shell loads one, then frames run with their sound mixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_corpus.h"

// The cycle-exact FM chips for the next load (the table-driven ones otherwise).
extern bool fuzz_machine_fm_exact;

// Loads the image as a game file named with ext, on a forced console when console is not
// 0; builds and resets the machine.
bool fuzz_machine_load(const uint8_t *image, size_t size, const char *ext, uint8_t console = 0);
void fuzz_machine_run(int frames);

// Small programs of each console family that keep the chips busy.
std::vector<uint8_t> fuzz_md_program(void);
std::vector<uint8_t> fuzz_8bit_program(void);
