// The Mega Drive boot ROM image read at start-up: 2 KB with "GENESIS OS" at 0x120,
// byte-swapped into host word order and repeated over the 64 KB boot-ROM buffer.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t BOOT_ROM_IMAGE_BYTES = 2048;
constexpr size_t BOOT_ROM_BUFFER_BYTES = 0x10000;
constexpr uint8_t BOOT_ROM_LOADED = 0x80;

enum BootRomResult { BOOT_ROM_MISSING = 0, BOOT_ROM_ACCEPTED = 1, BOOT_ROM_NOT_GENESIS = 2, BOOT_ROM_SHORT = 3 };

// Fills rom (64 KB) and bios_state from the first got bytes of image (null when the
// file is missing). A short image leaves the buffer 0xFF; one without the header
// keeps the bytes read but is not used.
BootRomResult boot_rom_fill(uint8_t *rom, uint8_t *bios_state, const uint8_t *image, size_t got);
