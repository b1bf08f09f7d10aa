// Fakes of the machine core around the 8-bit cartridge, and helpers to build ROMs.
#pragma once

#include <cstdint>
#include <vector>

struct Cart8Fakes {
    int32_t bios_size;  // what rom_load_bios answers
    int cheat_calls;
    uint32_t tablet_value;
    int tablet_axis;  // last byte given to cart_tablet_select_axis, -1 none
    std::vector<uint8_t> eeprom_writes;
    int eeprom_inits;
};

extern Cart8Fakes cart8;

// Every global the cartridge reads back to a known state; ROM buffer zeroed.
void cart8_reset_fakes(void);
// Copies rom into the cartridge buffer and sets the ROM size.
void cart8_load_rom(const std::vector<uint8_t> &rom);
// A ROM of size bytes where every byte tells its 1 KB page: byte = (offset >> 10) & 0xFF,
// except the second byte of each page, which holds the page number's high byte.
std::vector<uint8_t> cart8_page_rom(uint32_t size);
// Appends four bytes so that the whole image's CRC-32 becomes crc.
void cart8_force_crc(std::vector<uint8_t> &rom, uint32_t crc);
uint8_t *cart8_buffer(void);
