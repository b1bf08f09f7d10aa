// Game files, BIOS images, console and region detection.
#pragma once

#include <cstdint>

#include "core.h"

// Peripheral bits of RomHeaderInfo::peripherals, from the header's I/O support letters.
enum : uint16_t {
    PERIPH_PAD3 = 1 << 0,
    PERIPH_PAD6 = 1 << 1,
    PERIPH_KEYBOARD = 1 << 2,
    PERIPH_PRINTER = 1 << 3,
    PERIPH_BALL = 1 << 4,
    PERIPH_FLOPPY = 1 << 5,
    PERIPH_ACTIVATOR = 1 << 6,
    PERIPH_TEAM_PLAYER = 1 << 7,
    PERIPH_SMS_PAD = 1 << 8,
    PERIPH_SERIAL = 1 << 9,
    PERIPH_TABLET = 1 << 10,
    PERIPH_PADDLE = 1 << 11,
    PERIPH_CD_ROM = 1 << 12,
    PERIPH_MOUSE = 1 << 13,
    PERIPH_MENACER = 1 << 14,
};

// The smallest Mega Drive image: vectors and header. The smallest 8-bit image holds the
// Z80's reset code and its two interrupt entries ($38 and $66).
enum : uint32_t { ROM_MD_MIN_SIZE = 0x200, ROM_8BIT_MIN_SIZE = 0x100 };

// 1 loaded, 0 failed. On failure the machine's description (console, header, region,
// ROM size) is left as it was before, except that the ROM buffer no longer holds a game.
int rom_load_game(const char *path);

// Fills rom_header_info from size bytes at buffer for console_model.
void rom_parse_header(const uint8_t *buffer, uint32_t size);

// -1 already loaded for this region, 0 nothing loaded, otherwise bytes read.
int32_t rom_load_bios(uint8_t model);

// Remembers the port kinds in force the first time a game forces one; later loads put
// them back before applying their own.
void rom_remember_port_kinds(void);

// Folder of the last loaded game file (for the MP3-soundtrack cartridge).
extern char rom_game_folder[256];
