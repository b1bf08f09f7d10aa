// Shared by the whole-machine tests and test tools: game images built byte by byte, the
// machine's settings, pads and frame buffer set up as the program sets them before a game
// loads, and a frame run as the program runs it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "config.h"
#include "frame_loops.h"
#include "input_devices.h"
#include "machine.h"

inline void rom_put16(std::vector<uint8_t> &rom, uint32_t at, uint16_t v)
{
    rom[at] = (uint8_t)(v >> 8);
    rom[at + 1] = (uint8_t)v;
}

inline void rom_put32(std::vector<uint8_t> &rom, uint32_t at, uint32_t v)
{
    rom_put16(rom, at, (uint16_t)(v >> 16));
    rom_put16(rom, at + 2, (uint16_t)v);
}

inline void rom_put_words(std::vector<uint8_t> &rom, uint32_t at, const std::vector<uint16_t> &words)
{
    for (uint16_t w : words) {
        rom_put16(rom, at, w);
        at += 2;
    }
}

inline void rom_put_bytes(std::vector<uint8_t> &rom, uint32_t at, const std::vector<uint8_t> &bytes)
{
    std::memcpy(rom.data() + at, bytes.data(), bytes.size());
}

// A Mega Drive image's vectors and header: the stack at $FFFE00, the start at $200, the
// frame interrupt (level 6) at $300 and every other vector at $340 (an rte the image
// holds); the 16-character console name at $100 and the regions "JUE".
inline void rom_put_md_header(std::vector<uint8_t> &rom, const char *console_name)
{
    rom_put32(rom, 0, 0x00FFFE00);
    rom_put32(rom, 4, 0x200);
    for (uint32_t v = 2; v < 64; v++) rom_put32(rom, v * 4, 0x340);
    rom_put32(rom, 30 * 4, 0x300);
    std::memcpy(rom.data() + 0x100, console_name, 16);
    std::memcpy(rom.data() + 0x1F0, "JUE", 3);
}

// Default settings, a pad in each port, no pause pressed, and a 720 x 576 frame buffer.
inline void test_machine_prepare(uint16_t *bitmap)
{
    CoreConfig config;
    core_config_set_defaults(&config);
    core_config_set(&config);
    std::memset(&input_state, 0, sizeof input_state);
    input_state.system[0] = input_state.system[1] = PORT_PAD;
    std::memset(input_state.dev, DEVICE_NONE, sizeof input_state.dev);
    frame_pause_edge = 0;
    frame_bitmap.data = bitmap;
    frame_bitmap.width = 720;
    frame_bitmap.height = 576;
    frame_bitmap.pitch = 720 * 2;
}

// One frame through the runner of the loaded console; skip nonzero draws no line.
inline void test_machine_run_frame(int skip)
{
    if (console_model == MODEL_MEGA_CD) core_run_frame_mcd(skip);
    else if (model_is_md_family(console_model)) core_run_frame_md(skip);
    else core_run_frame_8bit(skip);
}
