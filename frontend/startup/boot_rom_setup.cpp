/*
 * Checks a boot ROM image, swaps its bytes and repeats it through the buffer.
 */
#include "boot_rom_setup.h"

#include <cstring>

BootRomResult boot_rom_fill(uint8_t *rom, uint8_t *bios_state, const uint8_t *image, size_t got)
{
    std::memset(rom, 0xFF, BOOT_ROM_BUFFER_BYTES);
    *bios_state = 0;
    if (!image) return BOOT_ROM_MISSING;
    if (got < BOOT_ROM_IMAGE_BYTES) return BOOT_ROM_SHORT;
    std::memcpy(rom, image, BOOT_ROM_IMAGE_BYTES);
    // Compared before the swap, while the text is still in file order.
    if (std::memcmp(rom + 0x120, "GENESIS OS", 10) != 0) return BOOT_ROM_NOT_GENESIS;
    *bios_state = BOOT_ROM_LOADED;
    for (size_t i = 0; i < BOOT_ROM_IMAGE_BYTES; i += 2) {
        uint8_t t = rom[i];
        rom[i] = rom[i + 1];
        rom[i + 1] = t;
    }
    // Runs after the swap so that the copies are swapped too: rom[0x0801] takes rom[0x001].
    for (size_t i = BOOT_ROM_IMAGE_BYTES; i < BOOT_ROM_BUFFER_BYTES; i++) rom[i] = rom[i & 0x7FF];
    return BOOT_ROM_ACCEPTED;
}
