// Whole machines for the save-state tests: a small program (or a demo ROM) is loaded as
// a game file and run frame by frame; frames are told apart by a CRC of the picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A Mega Drive program that keeps every part busy: the 68000 counts in work RAM and,
// on each frame interrupt, writes a new backdrop colour and a PSG byte; the Z80 (loaded
// from the cartridge) keys the FM chip on and rewrites a PSG tone in a loop. With
// hold_z80_bus the 68000 keeps the Z80 bus and never releases it. pico gives the image
// a Sega Pico header.
std::vector<uint8_t> state_md_program(bool hold_z80_bus, bool pico);

// An 8-bit program for the Master System and Game Gear (mode4) or the SG-1000: counts
// in work RAM, and on each frame interrupt changes the backdrop register and a PSG
// volume.
std::vector<uint8_t> state_8bit_program(bool mode4);

// Writes the image to a temporary file named with ext, loads, builds and resets the
// machine (as the console forced_console names, 0 the detected one). False when the
// loader refuses it.
bool state_machine_load(const std::vector<uint8_t> &image, const char *ext, uint8_t forced_console = 0);
// Loads a file of the shared test data (relative to its folder).
bool state_machine_load_testdata(const char *name);
// Runs n frames as the shell does (frame, then its sound mix) and returns a CRC of
// each frame's picture and sound.
std::vector<uint32_t> state_machine_run(int frames);
// The running machine's state.
std::vector<uint8_t> state_machine_save(void);

// The Mega CD block the tests link in place of the Mega CD hardware's: the marker
// "MCDB", a 32-bit value and padding, 8 bytes shorter in a 1.7.5 stream (as the older
// CD drive block is); the loader refuses another marker, or any block while refuse is
// set, and remembers the signature it was given.
struct MegaCdBlockFake {
    uint32_t value;
    bool refuse;
    int loads;
    uint8_t signature[16];
};
extern MegaCdBlockFake mcd_block;
enum : uint32_t { MCD_BLOCK_SIZE = 32 };
