// A whole machine for the frame-loop tests: a small program is loaded as a game file,
// the core is built and reset, and frames are run through the model's runner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A Mega Drive program: loads the Z80 with a program that counts its interrupts at
// Z80 RAM $1F00, writes the VDP register words (high byte $80 + register), enables
// interrupts and idles. V-int counts at $FF0000, H-int at $FF0004.
std::vector<uint8_t> frame_md_rom(const std::vector<uint16_t> &vdp_words);

// A Master System program: writes the VDP registers, enables interrupts (mode 1) and
// halts. Frame interrupts count at $C020, line interrupts at $C021 (each one stores
// the V counter at the byte that $C030 points to, from $C100), pause NMIs at $C022.
// At $A0 a di precedes an endless halt.
std::vector<uint8_t> frame_sms_rom(const std::vector<uint8_t> &vdp_pairs);

struct FrameMachineOptions {
    uint8_t region = 0;    // core_config.region: 0 auto, 1 USA, 2 Europe
    uint8_t overscan = 0;  // core_config.overscan
};

// Writes the image to a temporary file named with ext, loads and resets it. False when
// the loader refuses it.
bool frame_machine_load(const std::vector<uint8_t> &image, const char *ext, const FrameMachineOptions &options);
void frame_machine_run(int skip);
// Work RAM as the program sees it: 68000 byte address (Mega Drive) or Z80 $C000 + offset.
uint32_t frame_md_long(uint32_t address);
uint8_t frame_sms_byte(uint32_t address);

// The frame picture: 720 x 576 RGB565, filled with FRAME_UNWRITTEN before each check.
enum : uint16_t { FRAME_UNWRITTEN = 0xDEAD };
void frame_bitmap_fill(uint16_t value);
// Rows holding at least one written pixel.
std::vector<int> frame_bitmap_written_rows(void);
