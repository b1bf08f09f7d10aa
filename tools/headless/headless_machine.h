// A console run without the program's window: core options, game loading, frames,
// the picture, the frame sound and memory dumps. Used by vantrel_headless and by the
// tests that run assembled programs and demo ROMs in-process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "headless_files.h"

enum : int {
    HEADLESS_MAX_SETTINGS = 64,
    HEADLESS_SAMPLE_RATE = 44100,
    HEADLESS_FRAME_WIDTH = 720,  // the frame bitmap the core draws into
    HEADLESS_FRAME_HEIGHT = 576,
};

// Core options given as settings-file keys, applied before a game loads.
struct HeadlessSettings {
    int count;
    char section[HEADLESS_MAX_SETTINGS][32];  // empty: any section
    char key[HEADLESS_MAX_SETTINGS][48];
    long value[HEADLESS_MAX_SETTINGS];
    uint8_t used[HEADLESS_MAX_SETTINGS];  // set when the core's reader asked for it
};

extern HeadlessSettings headless_settings;

// Clears the collected settings.
void headless_settings_clear(void);

// Adds "KEY=VALUE" or "SECTION.KEY=VALUE" (VALUE a decimal or 0x hexadecimal integer).
// Returns 1, or 0 with a message in error for a malformed assignment or a full list.
int headless_settings_add(const char *assignment, char *error, size_t error_size);

// Fills core_config from its defaults and the collected settings. Returns 1, or 0 with
// the first key the core does not know in error.
int headless_settings_apply(char *error, size_t error_size);

// Loads a game through the core loader and builds and resets the machine with the
// options applied before. Returns 1, or 0 with the loader's reason in error.
int headless_load(const char *path, char *error, size_t error_size);

// Runs one frame with player 1's pad word (bits: 0 Up, 1 Down, 2 Left, 3 Right, 4 B,
// 5 C, 6 A, 7 Start, 8 Z, 9 Y, 10 X, 11 Mode) and collects the frame's sound.
void headless_run_frame(uint16_t pad);
// The same with player 2's pad word on port B.
void headless_run_frame_pads(uint16_t player1, uint16_t player2);
// Builds and resets the machine again for the loaded game. 1 done.
int headless_restart(void);

// The visible picture of the last frame (borders included, both fields of a doubled
// interlaced frame).
HeadlessPicture headless_picture(void);

// headless_crc_of_picture of the last frame.
uint32_t headless_picture_crc(void);

// The stereo samples of the last frame (left, right interleaved) and their count in frames.
const int16_t *headless_frame_sound(int32_t *frames);

// Work RAM as the console sees it: 64 KB of 68000 RAM as big-endian bytes on the Mega
// Drive family, the 8 KB Z80 RAM on the 8-bit consoles. Returns the size written (out
// holds at least 64 KB).
size_t headless_work_ram(uint8_t *out);

// The 64 KB of video RAM in the video chip's byte order (big-endian words on the Mega
// Drive family). Returns the size written.
size_t headless_vram(uint8_t *out);

// One byte of Mega Drive 68000 work RAM at 68000 address address ($FF0000-$FFFFFF).
uint8_t headless_md_ram_byte(uint32_t address);
uint16_t headless_md_ram_word(uint32_t address);
