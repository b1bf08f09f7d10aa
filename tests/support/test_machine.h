// Shared by the whole-machine tests: game images built byte by byte, and the machine's
// settings, pads and frame buffer set up as the program sets them before a game loads.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "config.h"
#include "frame_loops.h"
#include "input_devices.h"
#include "machine.h"

inline void rom_put16(std::vector<uint8_t>& rom, uint32_t at, uint16_t v) {
    rom[at] = (uint8_t)(v >> 8);
    rom[at + 1] = (uint8_t)v;
}

inline void rom_put32(std::vector<uint8_t>& rom, uint32_t at, uint32_t v) {
    rom_put16(rom, at, (uint16_t)(v >> 16));
    rom_put16(rom, at + 2, (uint16_t)v);
}

inline void rom_put_words(std::vector<uint8_t>& rom, uint32_t at, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
        rom_put16(rom, at, w);
        at += 2;
    }
}

inline void rom_put_bytes(std::vector<uint8_t>& rom, uint32_t at, const std::vector<uint8_t>& bytes) {
    std::memcpy(rom.data() + at, bytes.data(), bytes.size());
}

// Default settings, a pad in each port, no pause pressed, and a 720 x 576 frame buffer.
inline void test_machine_prepare(uint16_t* bitmap) {
    core_config_set_defaults(&core_config);
    std::memset(&input_state, 0, sizeof input_state);
    input_state.system[0] = input_state.system[1] = PORT_PAD;
    std::memset(input_state.dev, DEVICE_NONE, sizeof input_state.dev);
    frame_pause_edge = 0;
    frame_bitmap.data = bitmap;
    frame_bitmap.width = 720;
    frame_bitmap.height = 576;
    frame_bitmap.pitch = 720 * 2;
}
