// The machine core's save state: the whole running machine as one little-endian byte
// stream, written between frames and read back with every handler re-installed.
#pragma once

#include <cstdint>

enum : uint32_t {
    CORE_STATE_SIGNATURE_SIZE = 16,
    CORE_STATE_MAX_SIZE = 0x13D000,  // room the caller gives for the largest machine
    CORE_STATE_MD_PREFIX = 73765,    // signature, work RAM, Z80 RAM and bus, I/O registers
    CORE_STATE_8BIT_PREFIX = 8224,   // signature, 8 KB work RAM, I/O registers
    CORE_STATE_68K_SIZE = 90,
    CORE_STATE_Z80_SIZE = 88,
};

// "CALDRTH-QX 1.7.6", the signature every state is written with.
extern const char core_state_signature[CORE_STATE_SIGNATURE_SIZE + 1];

// Writes the running machine's state into buffer (CORE_STATE_MAX_SIZE bytes of room);
// returns the number of bytes written.
int32_t core_state_save(uint8_t* buffer);

// Checks the whole stream against length first; a stream that is refused (bad
// signature, a block longer than what is left, no Mega CD marker) returns 0 and leaves
// the machine exactly as it was. Otherwise resets the machine, restores it and returns
// the number of bytes read. The stream must come from the same machine set-up and game.
int32_t core_state_load(const uint8_t* buffer, uint32_t length);

// 1 when the first 16 bytes are the product word and a version of 1.7.5 or later,
// each of its three digits compared on its own.
int core_state_signature_ok(const uint8_t* buffer);

// Neighbours of the Mega CD hardware: its block after the "SCD!" marker. The loader
// gets the stream's signature (older versions lay the block out differently) and
// returns the bytes it used, or 0 when the block does not fit the loaded disc.
uint32_t megacd_save_state(uint8_t* buffer);
uint32_t megacd_load_state(const uint8_t* buffer, const uint8_t* signature);
