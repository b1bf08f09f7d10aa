// Battery RAM detection and the plain-RAM handlers.
#include "backup_ram.h"

#include <cstring>

#include "base/machine_globals.h"
#include "md_cart.h"

// Decides from the ROM header whether a cartridge has save memory, of which kind and at which
// addresses, and serves plain RAM to the bus. backup_ram_init resets the shared backup_ram record,
// follows an RA or FL tag at 0x1B0 if there is one, and otherwise turns to apply_exceptions, which
// goes by title, checksum and ROM size. The ROM buffer and rom_header_info, checksums included,
// must be filled beforehand. The data is wiped as well, so saved contents have to be put in
// afterwards.
BackupRam backup_ram;

namespace {

// A byte of the cartridge at address a; the ROM buffer holds host-order words.
uint8_t rom_byte(uint32_t a)
{
    if (a >= cart_rom_size()) return 0xFF;
    // Byte 0x1B0 is found at index 0x1B1; the 0xFF returned past the end matches no tag letter.
    return cart_rom_buffer()[a ^ 1];
}

uint32_t rom_be32(uint32_t a)
{
    return (uint32_t(rom_byte(a)) << 24) | (uint32_t(rom_byte(a + 1)) << 16) | (uint32_t(rom_byte(a + 2)) << 8) |
           rom_byte(a + 3);
}

bool contains(const char *field, const char *text) { return std::strstr(field, text) != nullptr; }

bool product_has(const char *text) { return contains(rom_header_info.product_code, text); }

void set_range(uint32_t start, uint32_t end)
{
    // kind and detected stay as backup_ram_init left them: plain RAM, not declared by the header.
    backup_ram.on = 1;
    backup_ram.start = start;
    backup_ram.end = end;
}

// Titles whose headers say nothing (or the wrong thing) about their battery RAM.
void apply_exceptions(void)
{
    const RomHeaderInfo &h = rom_header_info;
    // Codes are matched as substrings, and one as short as 001 can turn up inside others, so the
    // SF type must agree too.
    const bool sf = contains(h.type, "SF");
    // The first match wins, so titles must stand before the size rule near the end, which gives 64
    // KB at 0x200000 to a ROM of up to 2 MB.
    if (product_has("T-50086") || product_has("T-50286")) {
        set_range(0x200001, 0x203FFF);
    } else if (product_has("ACLD007")) {
        set_range(0x200001, 0x200FFF);
    } else if ((h.computed_checksum == 0xAEAA || h.computed_checksum == 0x8DBA) && h.header_checksum == 0x8104) {
        set_range(0x400001, 0x40FFFF);
    } else if (h.header_checksum == 0 && h.computed_checksum == 0x1F7F && rom_byte(0x801B0) == 'R' &&
               rom_byte(0x801B1) == 'A') {
        set_range(0x200001, 0x203FFF);
    } else if (sf && product_has("001")) {
        if (h.header_checksum == 0x3E08) set_range(0x3C0001, 0x3CFFFF);
        else set_range(0x400001, 0x40FFFF);
    } else if (sf && product_has("004")) {
        set_range(0x200001, 0x203FFF);
    } else if (contains(h.overseas_name, "SONIC & KNUCKLES")) {
        if (cart_rom_size() == 0x400000) set_range(0x200001, 0x203FFF);
    } else if (contains(h.overseas_name, "COLOCODX")) {
        set_range(0x7E0000, 0x7FFFFF);
        backup_ram.kind = BACKUP_KIND_FLASH + 1;
    } else if (product_has("T-113016") || contains(h.overseas_name, "SONIC THE HEDGEHOG 2")) {
        backup_ram.on = 0;
    } else if (cart_rom_size() <= 0x200000) {
        set_range(0x200000, 0x20FFFF);
    } else {
        backup_ram.on = 0;
    }
}

}  // namespace

void backup_ram_init(void)
{
    const RomHeaderInfo &h = rom_header_info;
    backup_ram.detected = 0;
    backup_ram.on = 0;
    backup_ram.kind = BACKUP_KIND_RAM;
    backup_ram.start = 0;
    backup_ram.end = 0;
    std::memset(backup_ram.data, contains(h.overseas_name, "Sonic 1 Remastered") ? 0x00 : 0xFF, sizeof backup_ram.data);

    const uint8_t tag0 = rom_byte(0x1B0), tag1 = rom_byte(0x1B1);
    if (tag0 == 'R' && tag1 == 'A') {
        backup_ram.detected = 1;
        backup_ram.on = 1;
        backup_ram.start = rom_be32(0x1B4) & 0xFFFFFF;
        backup_ram.end = rom_be32(0x1B8) & 0xFFFFFF;
        if (product_has("T-26013")) {
            backup_ram.start = 0x200001;
            backup_ram.end = 0x203FFF;
            return;
        }
        const uint16_t hc = h.header_checksum, cc = h.computed_checksum;
        if (product_has("00000000-00") &&
            ((hc == 0xCDF5 && cc == 0x603A) || (hc == 0x6BD5 && cc == 0x1FEA) || (hc == 0x45C1 && cc == 0xC613))) {
            backup_ram.kind = BACKUP_KIND_FLASH + 1;
            backup_ram.start = 0x3F0000;
            backup_ram.end = 0x3FFFFF;
            return;
        }
        // Tested before bit 23, which 0xFF0000 also has set. This address is the console's work
        // RAM, so nothing is mapped there, though detected stays 1.
        if (backup_ram.start == 0xFF0000) {
            backup_ram.on = 0;
        } else if (backup_ram.start & 0x800000) {
            backup_ram.start = 0x200000;
            backup_ram.end = 0x20FFFF;
        } else if (backup_ram.end < backup_ram.start || backup_ram.end - backup_ram.start > 0xFFFF) {
            // data holds 64 KB, so the range is cut to that: 0x200001 to 0x3FFFFF becomes 0x200001
            // to 0x210000.
            backup_ram.end = backup_ram.start + 0xFFFF;
        }
        return;
    }
    if (tag0 == 'F' && tag1 == 'L') {
        backup_ram.detected = 1;
        backup_ram.on = 1;
        backup_ram.kind = BACKUP_KIND_FLASH + 1;
        backup_ram.start = rom_be32(0x1B4) & 0xFFFFFF;
        backup_ram.end = rom_be32(0x1B8) & 0xFFFFFF;
        return;
    }
    apply_exceptions();
}

uint8_t *backup_ram_data(void) { return backup_ram.on ? backup_ram.data : nullptr; }

void backup_ram_range(uint32_t *start, uint32_t *end)
{
    *start = backup_ram.start;
    *end = backup_ram.end;
}

// The index is the low 16 bits of the address, not the distance from start: 0x200001 reads
// data[1].
uint32_t sram_read8(uint32_t address) { return backup_ram.data[address & 0xFFFF]; }

uint32_t sram_read16(uint32_t address)
{
    // Clearing bit 0 keeps a + 1 within the array, at 0xFFFF at most.
    const uint32_t a = address & 0xFFFE;
    return (uint32_t(backup_ram.data[a]) << 8) | backup_ram.data[a + 1];
}

void sram_write8(uint32_t address, uint32_t data) { backup_ram.data[address & 0xFFFF] = uint8_t(data); }

void sram_write16(uint32_t address, uint32_t data)
{
    const uint32_t a = address & 0xFFFE;
    backup_ram.data[a] = uint8_t(data >> 8);
    backup_ram.data[a + 1] = uint8_t(data);
}
