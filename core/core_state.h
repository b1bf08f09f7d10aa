// The machine core's save state: the whole running machine as one little-endian byte
// stream, written between frames and read back with every handler re-installed.
#pragma once

#include <cstdint>

#include "core.h"

enum : uint32_t {
    CORE_STATE_SIGNATURE_SIZE = 16,
    CORE_STATE_MD_PREFIX = 73765,   // signature, work RAM, Z80 RAM and bus, I/O registers
    CORE_STATE_8BIT_PREFIX = 8224,  // signature, 8 KB work RAM, I/O registers
};

// "CALDRTH-QX 1.7.6", the signature every state is written with.
extern const char core_state_signature[CORE_STATE_SIGNATURE_SIZE + 1];

// 1 when the first 16 bytes are the product word and a version of 1.7.5 or later,
// each of its three digits compared on its own.
int core_state_signature_ok(const uint8_t *buffer);

// The main 68000's block (Mega Drive family only), at these offsets: D0-D7 and A0-A7
// (A7 the active stack pointer) and the PC as 32 bits each, the status register in 16,
// USP, SSP, the cycle count, the pending interrupt level and the stop word.
enum : uint32_t {
    CPU68K_STATE_D0 = 0,
    CPU68K_STATE_A0 = 32,
    CPU68K_STATE_PC = 64,
    CPU68K_STATE_SR = 68,
    CPU68K_STATE_USP = 70,
    CPU68K_STATE_SSP = 74,
    CPU68K_STATE_CYCLES = 78,
    CPU68K_STATE_INT_LEVEL = 82,
    CPU68K_STATE_STOPPED = 86,
    CPU68K_STATE_SIZE = 90,
};

// The loader masks the interrupt level and keeps only the stop bits this machine can
// have; it returns 0 and changes nothing when length is short of the block.
uint32_t main68k_state_size(void);
uint32_t main68k_save_state(uint8_t *buffer);
uint32_t main68k_load_state(const uint8_t *buffer, uint32_t length);
