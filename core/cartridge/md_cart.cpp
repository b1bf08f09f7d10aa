// Mega Drive cartridge set-up: mirroring, default maps, battery RAM mapping, the
// mapper database and header tests, lock-on, reset and the state block.
#include "md_cart.h"

#include <cstring>

#include "adaptors.h"
#include "backup_ram.h"
#include "base/bus_banks.h"
#include "base/config.h"
#include "base/host.h"
#include "base/machine_globals.h"
#include "base/state_io.h"
#include "cart_entry.h"
#include "cd_hw/cd_drive.h"
#include "cpu68k.h"
#include "eeprom.h"
#include "flash.h"
#include "megasd.h"
#include "mp3_cart.h"
#include "svp.h"

// Builds the cartridge's view of the address space by giving 64 KiB banks a base pointer into the
// ROM buffer or backup RAM plus a set of access handlers. mdcart_hw_init pads the image, lays down
// default banks, adds backup RAM, then lets the checksum table and header tests install mapper
// handlers. After that the game drives the map, since its accesses reach those handlers, which
// move bases or swap handlers. mdcart_hw_init must run before mdcart_hw_reset and the state
// functions, which depend on the handlers and flags it chose. All of them share md_cart and the
// two CPUs' bank maps.
MdCartridge md_cart;

uint32_t spi_eeprom_read_bit_handler(uint32_t) { return spi_eeprom_read_bit(); }

uint8_t *cart_rom_buffer(void) { return md_cart.rom; }
uint32_t cart_rom_size(void) { return md_cart.rom_size; }
// The clamp keeps rom_size inside the ROM buffer, which mirror_rom relies on when it fills from
// rom_size upwards.
void cart_set_rom_size(uint32_t size) { md_cart.rom_size = size <= MD_ROM_CAPACITY ? size : MD_ROM_CAPACITY; }
uint16_t **cart_saved_bank0(void) { return &md_cart.saved_bank0; }

namespace {

Cpu68kMapEntry *map(void) { return cpu68k_main_state.memory_map; }
// Offsets past the buffer wrap to its start, so a mapper page number cannot yield a pointer
// outside it.
uint16_t *rom_at(uint32_t offset) { return reinterpret_cast<uint16_t *>(md_cart.rom + (offset % MD_ROM_CAPACITY)); }
uint16_t *sram_base(void) { return reinterpret_cast<uint16_t *>(backup_ram.data); }
bool shows_sram(uint32_t bank) { return map()[bank].base == sram_base(); }
// Meaningful only while the bank's base lies in the ROM buffer. Where a bank may show backup RAM,
// test shows_sram first.
uint32_t rom_offset_of(uint32_t bank) { return uint32_t(reinterpret_cast<uint8_t *>(map()[bank].base) - md_cart.rom); }

// Null read handlers make reads go straight to the base, while writes are dropped. Use this rather
// than show when a bank leaves backup RAM or open bus, because show would leave the old handlers
// in place.
void rom_bank(uint32_t bank, uint32_t offset)
{
    map()[bank].base = rom_at(offset);
    bus_set_bank(bank, nullptr, nullptr, mem68k_write8_unused, mem68k_write16_unused,
                 Z80BankHandler{nullptr, zbank_write_unused});
}

// The base still points at the bank's own ROM offset although reads go to the open-bus handlers,
// so rom_offset_of and the saved bank table get a real page number for it.
void open_bus_bank(uint32_t bank)
{
    map()[bank].base = rom_at(bank * MD_BANK);
    bus_set_bank(bank, mem68k_read8_open_bus, mem68k_read16_open_bus, mem68k_write8_unused, mem68k_write16_unused,
                 Z80BankHandler{zbank_read_unused, zbank_write_unused});
}

// Each bank mapped this way has the same base, the start of backup_ram.data, so a run of them
// repeats one 64 KiB block. shows_sram depends on that shared base.
void sram_bank(uint32_t bank)
{
    map()[bank].base = sram_base();
    bus_set_bank(bank, sram_read8, sram_read16, sram_write8, sram_write16, Z80BankHandler{sram_read8, sram_write8});
}

// Leaves the base alone: the caller points one bank at backup RAM as the data window and the
// others at ROM. Bank 0 must be among the flash banks, since the state functions look at its read8
// handler to tell whether a flash chip is fitted.
void flash_bank(uint32_t bank)
{
    bus_set_bank(bank, flash_bus_read8, flash_bus_read16, flash_bus_write8, flash_bus_write16,
                 Z80BankHandler{flash_bus_read8, flash_bus_write8});
}

// Only the base moves: the bank keeps its handlers.
void show(uint32_t bank, uint32_t offset) { map()[bank].base = rom_at(offset); }

// The same function serves 68000 bytes, 68000 words and Z80 writes, so a mapper installed here
// cannot tell the access width. Reads keep their current handlers.
void set_bank_writes(uint32_t bank, void (*w)(uint32_t, uint32_t))
{
    map()[bank].write8 = w;
    map()[bank].write16 = w;
    z80_bank_map[bank].write = w;
}

bool contains(const char *field, const char *text) { return std::strstr(field, text) != nullptr; }

// The image is held with the two bytes of each 16-bit word exchanged, so the byte at cartridge
// address 0x150 sits at index 0x151.
uint8_t rom_byte(uint32_t a) { return md_cart.rom[a ^ 1]; }
uint16_t rom_word(uint32_t a) { return uint16_t((rom_byte(a) << 8) | rom_byte(a + 1)); }

// Turns a file in cartridge byte order into the exchanged order that rom_byte expects. An odd last
// byte stays where it is.
void swap_words(uint8_t *p, uint32_t size)
{
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        const uint8_t t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

// Mirrors the image to a power-of-two size (or 4 MiB for the lock-on title).
void mirror_rom(void)
{
    const uint32_t s = md_cart.rom_size;
    const bool lock_on_title = contains(rom_header_info.overseas_name, "SONIC & KNUCKLES");
    // Small images are padded with 0xFF to a full 64 KiB bank, giving a mask of 0xFFFF, so every
    // bank masked with it shows offset 0.
    if (s <= 0x10000) {
        const uint32_t top = lock_on_title ? 0x400000 : 0x10000;
        std::memset(md_cart.rom + s, 0xFF, top - s);
        md_cart.rom_mask = top - 1;
    } else {
        // Finds the first power of two that holds the image. For 0x180000 bytes p stops at
        // 0x200000, the mask becomes 0x1FFFFF and the gap is filled with 0xFF; bank 0x20 then
        // masks to offset 0 and repeats the image.
        uint32_t p = 0x20000;
        while (p < s) p <<= 1;
        if (lock_on_title) {
            md_cart.rom_mask = 0x3FFFFF;
            if (s < 0x400000) std::memset(md_cart.rom + s, 0xFF, 0x400000 - s);
        } else {
            md_cart.rom_mask = p - 1;
            // The next power of two above 0x4000000 is 0x8000000, so for images that large the
            // fill ends at the buffer's capacity instead.
            const uint32_t end = p > 0x5FFFFFF ? MD_ROM_CAPACITY : p;
            std::memset(md_cart.rom + s, 0xFF, end - s);
        }
    }
    // Cleared here, ahead of header_tests and the lock-on code, which add their own bits to it.
    md_cart.special = 0;
}

// Maps RAM that lies beyond the image at once. RAM that overlaps the ROM stays hidden, except for
// two product codes, until the game turns it on through its mapper register. With RAM at 0x200001,
// a 0x200000-byte image gets bank 0x20 as RAM here, while a 0x300000-byte image keeps ROM there.
void map_plain_backup_ram(void)
{
    if (!backup_ram.on || backup_ram.kind != BACKUP_KIND_RAM) return;
    const uint32_t b = backup_ram.start;
    const char *product = rom_header_info.product_code;
    if (b >= md_cart.rom_size) {
        // This title starts with ROM in the bank even though its RAM lies past the image;
        // cart_time_write_default brings the RAM in when bit 0 is written.
        if (!contains(rom_header_info.overseas_name, "SONIC THE HEDGEHOG 3")) sram_bank((b >> 16) & 0xFF);
        if (contains(product, "T-119186"))
            for (uint32_t bank = 0x21; bank <= 0x3F; ++bank) sram_bank(bank);
    } else if (contains(product, "T-172026") || contains(product, "T-172116")) {
        for (uint32_t bank = 0x20; bank <= 0x2F; ++bank) sram_bank(bank);
        // Padding is 0xFF, so another value at 0x200000 shows that the image has data there. That
        // part is then moved up to banks 0x30-0x3F, since RAM covers its natural place.
        if (rom_byte(0x200000) != 0xFF)
            for (uint32_t bank = 0x30; bank <= 0x3F; ++bank) show(bank, 0x200000 + (bank - 0x30) * MD_BANK);
    }
}

#define HW_PLAIN \
    {0, 0, 0, 0}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, { 0, 0, 0, 0 }
// The columns are the header checksum, the computed checksum, the first and last bank that get the
// register handlers, the boot-block and remap-on-reset flags, then the time read, time write,
// register read and register write handlers.
#define ROW(h, c, first, last, boot, remap, tr, tw, rr, rw)          \
    {                                                                \
        h, c, first, last, { HW_PLAIN, boot, remap, tr, tw, rr, rw } \
    }

// Both checksums must match, which keeps apart the many images whose header checksum is 0. A row
// with first bank 0x40 and last bank 0x00 describes an empty range, so its mapper is reached
// through the time handlers alone.
const MdCartHwEntry cart_db[] = {
    ROW(0x0000, 0x06AB, 0x40, 0x40, 1, 0, nullptr, mem68k_write8_unused, nullptr, mapper_bootblock_write),
    ROW(0xFFFF, 0xF863, 0x40, 0x40, 1, 0, nullptr, mem68k_write8_unused, nullptr, mapper_bootblock_write),
    ROW(0xFFFF, 0x44FB, 0x40, 0x40, 1, 0, nullptr, mem68k_write8_unused, nullptr, mapper_bootblock_write),
    ROW(0x0000, 0xC0CD, 0x40, 0x40, 1, 0, nullptr, mem68k_write8_unused, nullptr, mapper_bootblock_write),
    ROW(0x3296, 0x2370, 0x40, 0x00, 0, 1, mapper_multi_read_bits, mem68k_write8_unused, nullptr, nullptr),
    ROW(0xE43C, 0x886F, 0x08, 0x08, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_multi_write_data),
    ROW(0x0000, 0x2326, 0x40, 0x00, 0, 1, mapper_multi_read_addr, mem68k_write8_unused, nullptr, nullptr),
    ROW(0x24F4, 0xFC84, 0x40, 0x00, 0, 0, mapper_multi_read_addr, mem68k_write8_unused, nullptr, nullptr),
    ROW(0xD951, 0x78D0, 0x40, 0x00, 0, 0, mapper_multi_read_addr, mem68k_write8_unused, nullptr, nullptr),
    ROW(0x0000, 0x1F25, 0x40, 0x00, 0, 0, mapper_multi_read_addr, mem68k_write8_unused, nullptr, nullptr),
    ROW(0x1ADD, 0xA838, 0x40, 0x00, 0, 0, mapper_multi_read_addr, mem68k_write8_unused, nullptr, nullptr),
    ROW(0x104F, 0x32E9, 0x40, 0x00, 0, 0, mapper_multi_read_addr, mem68k_write8_unused, nullptr, nullptr),
    ROW(0x0000, 0x1F7F, 0x40, 0x00, 0, 0, mapper_multi_read_addr_sram, mem68k_write8_unused, nullptr, nullptr),
    ROW(0x9490, 0x8180, 0x40, 0x6F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_16bank_write),
    ROW(0x4EB9, 0x5D8B, 0x60, 0x7F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_32k_copy_write),
    ROW(0x00FF, 0x5D34, 0x60, 0x7F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_32k_copy_write),
    ROW(0x0404, 0x1B40, 0x60, 0x7F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_32k_copy_write),
    ROW(0x47F9, 0x17E5, 0x60, 0x7F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_32k_copy_write),
    ROW(0x0000, 0x507C, 0x60, 0x7F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_32k_copy_write),
    ROW(0x0000, 0x7D6E, 0x60, 0x7F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_32k_copy_write),
    ROW(0x0000, 0x16DC, 0x60, 0x7F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_32k_copy_write),
    ROW(0x0000, 0x6FF8, 0x60, 0x7F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_32k_copy_write),
    ROW(0x0000, 0x843C, 0x70, 0x7F, 0, 1, nullptr, mem68k_write8_unused, nullptr, mapper_32k_copy_write),
    ROW(0x0000, 0xF9D1, 0x40, 0x00, 0, 0, nullptr, cart_rom_write_enable, nullptr, nullptr),
    ROW(0xFFFF, 0x3632, 0x20, 0x20, 0, 0, nullptr, mem68k_write8_unused, arcade_io_read, arcade_ram_write),
};

// Replaces the whole register block, including the remap flag and the ROM page that mdcart_hw_init
// stored just before. A null register handler leaves that direction of the banks as it was.
void apply_db_row(const MdCartHwEntry &row)
{
    md_cart.hw = row.regs;
    for (uint32_t bank = row.first_bank; bank <= row.last_bank; ++bank) {
        if (row.regs.regs_read) {
            map()[bank].read8 = row.regs.regs_read;
            map()[bank].read16 = row.regs.regs_read;
            z80_bank_map[bank].read = row.regs.regs_read;
        }
        if (row.regs.regs_write) set_bank_writes(bank, row.regs.regs_write);
    }
}

// The first matching row wins. Default banks and backup RAM must already be mapped, because the
// row's handlers are laid over them.
bool lookup_database(void)
{
    for (const MdCartHwEntry &row : cart_db) {
        if (row.header_checksum == rom_header_info.header_checksum &&
            row.computed_checksum == rom_header_info.computed_checksum) {
            apply_db_row(row);
            return true;
        }
    }
    return false;
}

void rom_banks_40_7f(void)
{
    for (uint32_t bank = 0x40; bank <= 0x7F; ++bank) rom_bank(bank, bank * MD_BANK);
}

// The sample rate is passed on only if the buffer could be created; the special flag and the write
// handler are set either way.
void mp3_cartridge(void)
{
    md_cart.special |= CART_SPECIAL_MP3;
    md_cart.hw.time_write = mp3_cart_time_write;
    if (mp3_cart_create_buffer()) mp3_cart_set_rate(core_audio_state.sample_rate);
}

bool checksums_are(uint16_t h, uint16_t c)
{
    return rom_header_info.header_checksum == h && rom_header_info.computed_checksum == c;
}

void ssf_ext_battery_on(void);

// The tests form one chain in which the first match wins, so a narrow test has to stay ahead of a
// broader one. Those that install no time write handler receive cart_time_write_default afterwards
// from mdcart_hw_init.
void header_tests(void)
{
    const RomHeaderInfo &hi = rom_header_info;
    CartHardwareRegs &hw = md_cart.hw;
    const uint32_t s = md_cart.rom_size;
    const bool gm = contains(hi.type, "GM"), sf = contains(hi.type, "SF");
    if (contains(hi.overseas_name, "DEMONS OF ASTEBORG") || contains(hi.overseas_name, "ASTEBROS") ||
        contains(hi.domestic_name, "DAEMON CLAW") || contains(hi.domestic_name, "Real Bout Fatal Fury Genesis Lite")) {
        hw.time_write = cart_time_write_default;
    } else if (contains(hi.console, "SEGA SSF")) {
        hw.time_write = mapper_ssf_ext_write;
        // Sends a reset through ssf_ext_reset, without which the last pages the game chose would
        // survive it.
        hw.remap_on_reset = 1;
        ssf_ext_battery_on();
    } else if (contains(hi.console, "SEGA MEGASD") && s <= 0x400000) {
        md_cart.special |= CART_SPECIAL_MEGASD;
        hw.time_write = megasd_rom_write_enable;
    } else if (contains(hi.console, "SEGA MEGASD") && s <= 0x800000) {
        // Larger MegaSD images bank their ROM through the add-on's own mapper.
        md_cart.special |= CART_SPECIAL_MEGASD;
        hw.time_write = megasd_mapper_write;
        hw.remap_on_reset = 1;
    } else if (contains(hi.domestic_name, "SUPER STREET FIGHTER2")) {
        hw.time_write = mapper_ssf2_write;
        hw.remap_on_reset = 1;
    } else if (contains(hi.product_code, "T-5740")) {
        hw.remap_on_reset = 1;
        // Only byte reads of bank 1 are intercepted; 68000 word reads still go directly to the
        // ROM.
        map()[0x01].read8 = mapper_t5740_read8;
        z80_bank_map[0x01].read = mapper_t5740_read8;
        hw.time_read = spi_eeprom_read_bit_handler;
        hw.time_write = mapper_t5740_write;
        spi_eeprom_init();
    } else if (sf && contains(hi.product_code, "001")) {
        // A handler that drops writes is not null, so mdcart_hw_init does not put the default
        // mapper in its place. This cartridge's registers are reached by writes to bank 0.
        hw.time_write = mem68k_write8_unused;
        set_bank_writes(0x00, mapper_sf001_write);
        // map_plain_backup_ram may have put RAM in these banks, and the cartridge starts with ROM
        // there until mapper_sf001_write switches it.
        for (uint32_t bank = 0x3C; bank <= 0x3F; ++bank) rom_bank(bank, bank * MD_BANK);
    } else if (sf && contains(hi.product_code, "002")) {
        hw.time_write = mem68k_write8_unused;
        set_bank_writes(0x00, mapper_sf002_write);
    } else if (sf && contains(hi.product_code, "004")) {
        hw.time_read = mapper_sf004_time_read;
        hw.time_write = mem68k_write8_unused;
        set_bank_writes(0x00, mapper_sf004_write);
        // Starts in the repeating layout: the first 256 KiB appears eight times, so bank 5 shows
        // page 1. mapper_sf004_write recognises this layout by banks 0 and 4 having equal bases.
        for (uint32_t bank = 0x00; bank <= 0x1F; ++bank) show(bank, (bank & 3) * MD_BANK);
        for (uint32_t bank = 0x20; bank <= 0x3F; ++bank) {
            open_bus_bank(bank);
            if (bank <= 0x2F) map()[bank].base = sram_base();
        }
    } else if (gm && contains(hi.product_code, "00000000-42")) {
        flash_init(0, nullptr);
        flash_bank(0x00);
    } else if (gm && contains(hi.product_code, "00000000-00") &&
               (checksums_are(0xCDF5, 0x603A) || checksums_are(0x6BD5, 0x1FEA) || checksums_are(0x45C1, 0xC613))) {
        if (checksums_are(0x45C1, 0xC613)) mp3_cartridge();
        flash_init(1, nullptr);
        // Bank 0x3F is the chip's data window, so its base is backup RAM; bank 0 keeps its ROM
        // base and shares the flash handlers.
        map()[0x3F].base = sram_base();
        flash_bank(0x3F);
        flash_bank(0x00);
        if (checksums_are(0x45C1, 0xC613)) rom_banks_40_7f();
    } else if (gm && contains(hi.product_code, "00000000-00") && checksums_are(0x2284, 0x8DCF)) {
        mp3_cartridge();
        rom_banks_40_7f();
    } else if (contains(hi.overseas_name, "COLOCODX")) {
        uint8_t block[256];
        // Device identity: a fixed pattern; the rest of the sector is erased.
        for (int i = 0; i < 64; ++i) block[i] = uint8_t(0x56 + i * 7);
        // The loop fills 64 bytes with a pattern that wraps at 256, and these 192 bytes complete
        // the 256-byte block handed to flash_init.
        std::memset(block + 64, 0xFF, 192);
        flash_init(1, block);
        for (uint32_t bank = 0x40; bank <= 0x7D; ++bank) rom_bank(bank, bank * MD_BANK);
        rom_bank(0x7F, 0x7F * MD_BANK);
        map()[0x7E].base = sram_base();
        flash_bank(0x7E);
        flash_bank(0x7F);
        flash_bank(0x00);
    } else if (backup_ram.kind > BACKUP_KIND_93C46) {
        // The backup kind is turned into a chip index counted from BACKUP_KIND_FLASH.
        flash_init(backup_ram.kind - BACKUP_KIND_FLASH, nullptr);
        const uint32_t first = (backup_ram.start >> 16) & 0x7F, last = (backup_ram.end >> 16) & 0x7F;
        for (uint32_t n = 0; n <= 0x7F; ++n) {
            rom_bank(n, n * MD_BANK);
            // Bank 0 always takes flash commands, and so does each bank in the save range. With a
            // range of 0x200000-0x20FFFF, first and last are both 0x20, and that bank becomes the
            // data window. If the range begins at bank 0, no window is set here.
            if (n == 0 || (n >= first && n <= last)) {
                if (n == first && n != 0) map()[n].base = sram_base();
                flash_bank(n);
            }
        }
    } else if (s == 0x400000 && rom_byte(0x200150) == 'C' && rom_byte(0x200151) == 'A' && rom_byte(0x200152) == 'N' &&
               rom_byte(0x200153) == 'O' && rom_byte(0x200154) == 'N') {
        hw.time_write = mapper_upper_half_write;
        hw.remap_on_reset = 1;
        // map_plain_backup_ram has already run, so this RAM stays hidden until
        // mapper_upper_half_write maps it.
        backup_ram.on = 1;
        backup_ram.start = 0x200000;
        backup_ram.end = 0x201FFF;
    } else if (rom_word(8) == 0x6000 && rom_word(10) == 0x01F6 && hi.computed_checksum == 0xF894) {
        // The first 512 KiB is shown a second time in banks 0x08-0x0F.
        for (uint32_t bank = 0x08; bank <= 0x0F; ++bank) show(bank, (bank - 8) * MD_BANK);
        for (uint32_t bank = 0x10; bank <= 0x3F; ++bank) {
            open_bus_bank(bank);
            z80_bank_map[bank].read = mem68k_read8_open_bus;
        }
        for (uint32_t bank = 0x60; bank <= 0x6F; ++bank) {
            // All sixteen high banks start on the page at 0xF0000 and forward their writes to the
            // mapper, which later moves four of them.
            rom_bank(bank, 0xF0000);
            set_bank_writes(bank, mapper_high_window_write);
        }
    } else if (s > 0x400000) {
        // Gives the 68000 direct reads past 4 MiB, where open bus was mapped by default. Write
        // handlers are not changed here.
        for (uint32_t bank = 0x40; bank <= 0x9F; ++bank) {
            map()[bank].base = rom_at(bank * MD_BANK);
            map()[bank].read8 = nullptr;
            map()[bank].read16 = nullptr;
        }
    }
}

// Fails when the name does not resolve and when the read returns any length but the expected one,
// so a short file is not accepted.
bool read_exact(const char *name, uint8_t *dst, uint32_t size)
{
    char ext[4] = {0};
    const char *path = path_resolve(name);
    if (!path) return false;
    return game_file_read(path, dst, size, ext) == int32_t(size);
}

void attach_sonic_knuckles(void)
{
    if (md_cart.rom_size > 0x400000) return;
    uint8_t *sk = md_cart.rom + MD_LOCK_ON_OFFSET;
    uint8_t *chip2 = md_cart.rom + MD_SECOND_CHIP_OFFSET;
    // The title is compared before the byte swap, while the text is still in file order. If any
    // check fails the game keeps its normal map and the lock-on flag stays clear, although the
    // buffer areas may already hold data.
    if (!read_exact("BIOS\\sk.bin", sk, 0x200000) || std::memcmp(sk + 0x120, "SONIC & KNUCKLES", 16) != 0 ||
        !read_exact("BIOS\\sk2chip.bin", chip2, 0x40000))
        return;
    swap_words(sk, 0x200000);
    swap_words(chip2, 0x40000);
    // The lower 2 MiB now shows the lock-on image, and banks 0x20-0x3F keep what they had. For a 2
    // MiB game the mask is 0x1FFFFF, so bank 0x20 shows the game from its offset 0.
    for (uint32_t bank = 0x00; bank <= 0x1F; ++bank) show(bank, MD_LOCK_ON_OFFSET + bank * MD_BANK);
    md_cart.special |= CART_SPECIAL_LOCK_ON;
}

// Moves bases only, so a bank with RAM or open-bus handlers needs rom_bank first.
void map_rom_linear(void)
{
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) show(bank, (bank * MD_BANK) & md_cart.rom_mask);
}

// SSF-style write: eight banks from the register's slot show a 512 KiB page.
void ssf_page(uint32_t address, uint32_t data)
{
    // Address 0xA130F5 gives 0xF5 * 4 = 0x3D4, and masking with 0x38 leaves bank 0x10. Data 9
    // selects offset 0x480000; with a 4 MiB mask that wraps to 0x080000.
    const uint32_t first = (address * 4) & 0x38;
    const uint32_t page = ((data & 0xFF) * 0x80000) & md_cart.rom_mask;
    for (uint32_t i = 0; i < 8; ++i) show(first + i, page + i * MD_BANK);
}

// The extended SSF cartridge of flash-cart makers. Only $A130F0-$A130FF are bank
// registers, 16 bits wide: $A130F0 holds the control bits in its high byte above the page
// of window 0, $A130F2-$A130FE the pages of windows 1-7 (512 KiB each). $A130E0-$A130EF
// are the cartridge's SPI, USB, status and configuration ports. The cartridge's memory
// spans 32 pages; battery RAM backs the last one. regs[0] keeps the control byte, regs[1]
// one bit per window that shows the battery page. Of the control bits 0x40 (32X mode) and
// 0x10 (the LED) are only kept.
enum : uint32_t {
    SSF_CTRL_UNLOCK = 0x80,     // a control write takes effect only with this bit set
    SSF_CTRL_ROM_WRITE = 0x20,  // the cartridge's memory takes writes
    SSF_PAGE = 0x80000,
    SSF_BATTERY_PAGE = 31,
};

// Page 31 begins at 0xF80000. An image reaching past that point needs the page for itself, so the
// battery RAM gives way and the page shows ROM.
bool ssf_ext_battery_page(uint32_t page)
{
    return page == SSF_BATTERY_PAGE && md_cart.rom_size <= SSF_BATTERY_PAGE * SSF_PAGE && backup_ram.on &&
           backup_ram.kind == BACKUP_KIND_RAM;
}

// Both direct and dropped writes count as plain, because ssf_ext_apply_writes leaves a bank in one
// state or the other and must recognise it again on the next call.
bool plain_rom_bank(const Cpu68kMapEntry &e)
{
    return !e.read8 && (!e.write8 || e.write8 == mem68k_write8_unused) &&
           (!e.write16 || e.write16 == mem68k_write16_unused) && e.base != reinterpret_cast<uint16_t *>(boot_rom);
}

// With the ROM-write bit the image's pages take the 68000's and the Z80's writes directly
// and the battery page through its handlers; without it every write to $000000-$3FFFFF is
// lost. Banks with handlers of their own (header battery RAM, an adaptor, the boot ROM)
// keep theirs.
void ssf_ext_apply_writes(void)
{
    const bool on = (md_cart.hw.regs[0] & SSF_CTRL_ROM_WRITE) != 0;
    for (uint32_t bank = 0; bank < 0x40; ++bank) {
        Cpu68kMapEntry &e = map()[bank];
        // Bit n of regs[1] covers the eight banks of window n, so bank 0x3A is tested with bit 7.
        if (md_cart.hw.regs[1] & (1u << (bank >> 3))) {
            e.write8 = on ? sram_write8 : mem68k_write8_unused;
            e.write16 = on ? sram_write16 : mem68k_write16_unused;
            z80_bank_map[bank].write = on ? sram_write8 : zbank_write_unused;
        } else if (plain_rom_bank(e)) {
            e.write8 = on ? nullptr : mem68k_write8_unused;
            e.write16 = on ? nullptr : mem68k_write16_unused;
            z80_bank_map[bank].write = on ? nullptr : zbank_write_unused;
        }
    }
}

// Page 3 shows offset 0x180000, wrapped by the ROM mask. The bit in regs[1] must be right before
// the write rights are applied, since it decides which kind of handler the banks receive.
void ssf_ext_map(uint32_t window, uint32_t page)
{
    const uint32_t first = window * 8, bit = 1u << window;
    if (ssf_ext_battery_page(page)) {
        for (uint32_t i = 0; i < 8; ++i) sram_bank(first + i);
        md_cart.hw.regs[1] = uint8_t(md_cart.hw.regs[1] | bit);
    } else {
        const uint32_t offset = (page * SSF_PAGE) & md_cart.rom_mask;
        for (uint32_t i = 0; i < 8; ++i) {
            // A window leaving the battery page needs its RAM read handlers removed. Otherwise
            // only the base moves, so banks with handlers of their own keep them.
            if (md_cart.hw.regs[1] & bit) rom_bank(first + i, offset + i * MD_BANK);
            else show(first + i, offset + i * MD_BANK);
        }
        md_cart.hw.regs[1] = uint8_t(md_cart.hw.regs[1] & ~bit);
    }
    ssf_ext_apply_writes();
}

void ssf_ext_control(uint32_t value)
{
    if (!(value & SSF_CTRL_UNLOCK)) return;
    md_cart.hw.regs[0] = uint8_t(value);
    ssf_ext_apply_writes();
}

// A game without battery RAM of its own keeps the cartridge's as its save; the window
// given is where such games map the battery page.
void ssf_ext_battery_on(void)
{
    // RAM announced by the header and other backup kinds are left alone. Otherwise the range
    // becomes 0x380000-0x38FFFF.
    if (backup_ram.on || backup_ram.kind != BACKUP_KIND_RAM) return;
    backup_ram.on = 1;
    backup_ram.start = 7 * SSF_PAGE;
    backup_ram.end = backup_ram.start + 0xFFFF;
}

// Reset: the control byte is cleared and every window shows its own page.
void ssf_ext_reset(void)
{
    for (uint32_t window = 0; window < 8; ++window)
        if (md_cart.hw.regs[1] & (1u << window))
            for (uint32_t i = 0; i < 8; ++i) rom_bank(window * 8 + i, 0);
    md_cart.hw.regs[0] = md_cart.hw.regs[1] = 0;
    map_rom_linear();
    ssf_ext_apply_writes();
}

// After a state load: a window counts as showing the battery page only when its banks do.
void ssf_ext_after_load(void)
{
    // This can clear bits but never set them. Applying the rights afterwards matters because the
    // load maps RAM banks as writable, whatever the control byte says.
    for (uint32_t window = 0; window < 8; ++window)
        if (!shows_sram(window * 8)) md_cart.hw.regs[1] = uint8_t(md_cart.hw.regs[1] & ~(1u << window));
    ssf_ext_apply_writes();
}

}  // namespace

// The time write handler is set to one that drops writes rather than left null, because
// cart_time_write8 calls it without a check.
void mdcart_hw_clear(void)
{
    std::memset(&md_cart.hw, 0, sizeof md_cart.hw);
    md_cart.hw.time_write = mem68k_write8_unused;
    md_cart.special = 0;
    svp_record = nullptr;
}

void mdcart_hw_init(void)
{
    mirror_rom();
    // Needs the mask from mirror_rom, so an image under 4 MiB repeats through banks 0x00-0x3F.
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) rom_bank(bank, (bank * MD_BANK) & md_cart.rom_mask);
    for (uint32_t bank = 0x40; bank <= 0x7F; ++bank) open_bus_bank(bank);

    if (contains(rom_header_info.product_code, "00004054-01") && md_cart.rom_size == 0x80000 &&
        rom_header_info.header_checksum == 0xA4B3) {
        // Bit 4 of the bank number chooses the 256 KiB half and bits 0-1 the page in it. Bank 0x13
        // shows 0x70000, and bank 0x05 shows 0x10000.
        for (uint32_t n = 0; n <= 0x3F; ++n) show(n, ((n & 0x10) ? 0x40000 : 0) + ((n * MD_BANK) & 0x30000));
    }

    // Detection has to come before the RAM is mapped, and the mapping before the database and
    // header tests, which may replace those banks.
    backup_ram_init();
    i2c_eeprom_detect();
    map_plain_backup_ram();

    svp_record = nullptr;
    if (rom_word(0x1C8) == 0x5356)  // "SV"
        svp_init();

    std::memset(&md_cart.hw, 0, sizeof md_cart.hw);
    // Remembers the ROM page that RAM is covering, for when the game switches the RAM off. A 4 MiB
    // mask gives page 0x20; a 2 MiB mask gives 0, where bank 0x20 wraps to. It must follow the
    // memset, which would erase it.
    if (shows_sram(0x20)) md_cart.hw.regs[0] = uint8_t((md_cart.rom_mask >> 16) & 0x20);
    md_cart.hw.remap_on_reset = i2c_eeprom.remap_on_reset;

    const bool hit = lookup_database();
    // A boot-block match skips the header tests, but any other database match still goes through
    // them. The 8 KiB at 0x7E000 is copied eight times to fill one 64 KiB bank, which
    // mdcart_hw_reset then shows everywhere.
    if (hit && md_cart.hw.boot_block) {
        for (uint32_t i = 0; i < 8; ++i)
            std::memcpy(md_cart.rom + MD_LOCK_ON_OFFSET + i * 0x2000, md_cart.rom + 0x7E000, 0x2000);
    } else {
        header_tests();
    }
    // cart_time_write8 calls this pointer unchecked, so it must not stay null.
    if (!md_cart.hw.time_write) md_cart.hw.time_write = cart_time_write_default;

    // Both adaptors are shut down before the configured one is started, so changing the setting
    // between games leaves at most one of them initialised here.
    game_genie_shutdown();
    action_replay_shutdown();
    switch (core_config.lock_on) {
    case 1: game_genie_init(); break;
    case 2: action_replay_init(); break;
    case 3: attach_sonic_knuckles(); break;
    default: break;
    }

    if (md_cart.rom_size <= 0x800000 && console_model == MODEL_MEGA_DRIVE &&
        (core_config.add_on == ADD_ON_MEGASD || (core_config.add_on == ADD_ON_AUTO && cd_drive_disc_loaded() == 2)))
        md_cart.special |= CART_SPECIAL_MEGASD;
    // The flag may come from the header as well as from the settings, so the buffers are created
    // after both have been looked at.
    if (md_cart.special & CART_SPECIAL_MEGASD) cart_create_cd_buffers();
}

void mdcart_hw_reset(int hard)
{
    CartHardwareRegs &hw = md_cart.hw;
    if (hw.boot_block) {
        for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) show(bank, MD_LOCK_ON_OFFSET);
        // Clearing regs[0] releases the latch in mapper_bootblock_write; otherwise the game could
        // not choose a bank again after a reset.
        hw.regs[0] = hw.regs[1] = hw.regs[2] = 0;
    } else if (hw.remap_on_reset) {
        // The extended mapper needs its own reset, because battery windows carry handlers that
        // moving the bases would not remove.
        if (hw.time_write == mapper_ssf_ext_write) ssf_ext_reset();
        else map_rom_linear();
    }
    if (md_cart.special & CART_SPECIAL_MEGASD) megasd_reset();
    if (md_cart.special & CART_SPECIAL_MP3) mp3_cart_reset();
    if (svp_record) svp_reset();
    switch (core_config.lock_on) {
    case 2: action_replay_reset(hard); break;
    case 1: game_genie_reset(hard); break;
    case 3:
        // Returns the upper banks from the second chip to the game ROM, the same state as writing
        // 0 to the register of cart_time_write_default.
        if (md_cart.special & CART_SPECIAL_LOCK_ON)
            for (uint32_t bank = 0x30; bank <= 0x3F; ++bank) show(bank, (bank * MD_BANK) & md_cart.rom_mask);
        break;
    default: break;
    }
}

// The block: a byte per 64 KB bank of the cartridge area saying what it shows (a ROM
// offset in 64 KB units, 0xFE the boot ROM, 0xFF backup RAM), the four mapper
// registers, then the SVP's memories and registers and the flash chip where fitted.
const uint32_t MDCART_BANK_BYTES = 64 + 4;

// The optional parts counted here must match those of the save and load functions, which also walk
// them in the order MegaSD, flash, MP3.
uint32_t mdcart_hw_state_size(void)
{
    uint32_t size = MDCART_BANK_BYTES;
    if (svp()) size += SVP_STATE_BYTES;
    if (md_cart.special & CART_SPECIAL_MEGASD) size += megasd_state_size();
    if (map()[0].read8 == flash_bus_read8) size += flash_state_size();
    if (md_cart.special & CART_SPECIAL_MP3) size += MP3_CART_STATE_BYTES;
    return size;
}

// The bank table (the 64 KB ROM page of each bank; 0xFF battery RAM, 0xFE the boot ROM),
// the mapper registers and the SVP's memories and registers when the cartridge has one.
// A load applies the bank table itself, before the walk.
static void mdcart_hw_state_fields(StateIO &io, const uint8_t *banks)
{
    state_saved_only(io, banks, 0x40);
    state_bytes(io, md_cart.hw.regs, 4);
    if (SvpRecord *chip = svp()) svp_state_fields(io, *chip);
}

uint32_t mdcart_hw_save_state(uint8_t *buffer)
{
    uint8_t banks[0x40];
    for (uint32_t bank = 0; bank < 0x40; ++bank) {
        const uint16_t *base = map()[bank].base;
        // Backup RAM and the boot ROM are tested first because the ROM offset has no meaning for
        // their pointers. A bank at ROM offset 0x1A0000 is stored as 0x1A.
        if (base == sram_base()) banks[bank] = 0xFF;
        else if (base == reinterpret_cast<const uint16_t *>(boot_rom)) banks[bank] = 0xFE;
        else banks[bank] = uint8_t(rom_offset_of(bank) >> 16);
    }
    StateIO io = state_writer(buffer);
    mdcart_hw_state_fields(io, banks);
    uint32_t size = io.pos;
    if (md_cart.special & CART_SPECIAL_MEGASD) size += megasd_save_state(buffer + size);
    if (map()[0].read8 == flash_bus_read8) size += flash_save_state(buffer + size);
    if (md_cart.special & CART_SPECIAL_MP3) size += mp3_cart_save_state(buffer + size);
    return size;
}

uint32_t mdcart_hw_load_state(const uint8_t *buffer, uint32_t length)
{
    // The length and the MegaSD part are checked before anything changes, so a refused state
    // returns 0 and leaves the running cartridge untouched.
    if (!buffer || length < mdcart_hw_state_size()) return 0;
    const uint32_t megasd_at = MDCART_BANK_BYTES + (svp() ? SVP_STATE_BYTES : 0);
    if ((md_cart.special & CART_SPECIAL_MEGASD) && !megasd_state_fits(buffer + megasd_at, length - megasd_at)) return 0;
    for (uint32_t bank = 0; bank < 0x40; ++bank) {
        const uint8_t id = buffer[bank];
        // A flash bank keeps its handlers; only the data window moves, and the
        // other flash banks' bases follow from that.
        if (map()[bank].read16 == flash_bus_read16) {
            if (id == 0xFF) flash_move_window(bank);
            continue;
        }
        if (id == 0xFF) {
            sram_bank(bank);
            continue;
        }
        // A bank going from RAM to ROM must lose its RAM handlers. Other banks keep theirs and
        // only get a new base.
        if (shows_sram(bank)) rom_bank(bank, 0);
        map()[bank].base = id == 0xFE ? reinterpret_cast<uint16_t *>(boot_rom) : rom_at(id * MD_BANK);
    }
    StateIO io = state_reader(buffer);
    mdcart_hw_state_fields(io, buffer);
    // Must follow the register load and the bank table, because it compares the two.
    if (md_cart.hw.time_write == mapper_ssf_ext_write) ssf_ext_after_load();
    uint32_t size = io.pos;
    if (md_cart.special & CART_SPECIAL_MEGASD) size += megasd_load_state(buffer + size, length - size);
    if (map()[0].read8 == flash_bus_read8) size += flash_load_state(buffer + size, length - size);
    if (md_cart.special & CART_SPECIAL_MP3) size += mp3_cart_load_state(buffer + size, length - size);
    return size;
}


// Handlers --------------------------------------------------------------------

void cart_time_write_default(uint32_t address, uint32_t data)
{
    address &= 0xFFFFFF;
    if (address < 0xA13060) {
        // The low six address bits are the first page, counted modulo 64. A write to 0xA13010 puts
        // page 0x10 in bank 0 and page 0x05 in bank 0x35.
        for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) show(bank, (((address & 0x3F) + bank) & 0x3F) * MD_BANK);
        // Such a write moves the banks from their starting pages, so the next reset has to put
        // them back.
        md_cart.hw.remap_on_reset = 1;
    } else if (address > 0xA130F1) {
        ssf_page(address, data);
    } else if (data & 1) {
        if (backup_ram.on) {
            // The hidden ROM page is noted only when RAM is not already showing, since a repeated
            // write would otherwise measure the RAM pointer as a ROM offset.
            if (!shows_sram(0x20)) md_cart.hw.regs[0] = uint8_t(rom_offset_of(0x20) >> 16);
            sram_bank(0x20);
            if (data & 2) {  // write protect
                map()[0x20].write8 = mem68k_write8_unused;
                map()[0x20].write16 = mem68k_write16_unused;
                z80_bank_map[0x20].write = zbank_write_unused;
            }
        }
        if (md_cart.special & CART_SPECIAL_LOCK_ON)
            for (uint32_t bank = 0x30; bank <= 0x3F; ++bank) show(bank, MD_SECOND_CHIP_OFFSET + (bank & 3) * MD_BANK);
    } else {
        // Goes back to the page kept in regs[0] and restores direct reads. If RAM was not showing,
        // bank 0x20 is left alone.
        if (shows_sram(0x20)) rom_bank(0x20, md_cart.hw.regs[0] * MD_BANK);
        if (md_cart.special & CART_SPECIAL_LOCK_ON)
            for (uint32_t bank = 0x30; bank <= 0x3F; ++bank) show(bank, (bank * MD_BANK) & md_cart.rom_mask);
    }
}

// A word at an even register; at an odd one, the low byte alone.
void mapper_ssf_ext_write(uint32_t address, uint32_t data)
{
    const uint32_t reg = address & 0xFF;
    if (reg < 0xF0) return;
    // Register 0xF4 gives 0x7A & 7, which is window 2. A word 0xA003 at 0xA130F0 sets the control
    // byte to 0xA0, with the unlock and ROM-write bits, and shows page 3 in window 0.
    const uint32_t window = (reg >> 1) & 7;
    if (!(reg & 1) && window == 0) ssf_ext_control((data >> 8) & 0xFF);
    ssf_ext_map(window, data & 0xFF);
}

// A byte at an even register is its high byte: the control bits of $A130F0; the high
// bytes of the other registers hold no page bits.
void mapper_ssf_ext_write8(uint32_t address, uint32_t data)
{
    const uint32_t reg = address & 0xFF;
    if (reg < 0xF0) return;
    if (reg & 1) mapper_ssf_ext_write(address, data & 0xFF);
    else if (reg == 0xF0) ssf_ext_control(data & 0xFF);
}

// The extended mapper gives the two halves of a register different meanings, so it needs to know
// that this is a byte. The other mappers take bytes and words through the same function.
void cart_time_write8(uint32_t address, uint32_t data)
{
    if (md_cart.hw.time_write == mapper_ssf_ext_write) mapper_ssf_ext_write8(address, data);
    else md_cart.hw.time_write(address, data);
}

void mapper_ssf2_write(uint32_t address, uint32_t data)
{
    // Registers 0xF0 and 0xF1 have none of these bits set, so the first 512 KiB window stays
    // fixed.
    if (address & 0x0E) ssf_page(address, data);
}

void mapper_bootblock_write(uint32_t address, uint32_t data)
{
    uint8_t *r = md_cart.hw.regs;
    switch (address & 0xFFFFFF) {
    case 0x402000: r[1] = uint8_t((data * 2) & 6); break;
    case 0x404000: r[2] = uint8_t((data * 2) & 6); break;
    case 0x400000:
        if ((data & 1) && r[0] == 0) {
            // r[1] marks the page bits taken from r[2]; the rest come from the bank number. With
            // r[1] = 4 and r[2] = 4, bank 1 shows page 5, and the pattern repeats every eight
            // banks. The first write with bit 0 set locks the choice until a reset.
            for (uint32_t n = 0; n <= 0x3F; ++n) show(n, (((n & ~uint32_t(r[1]) & 7) | (r[1] & r[2])) * MD_BANK));
            r[0] = uint8_t(data);
        }
        break;
    default: break;
    }
}

uint32_t mapper_multi_read_bits(uint32_t address)
{
    const uint32_t b = address & 0xFF;
    // Rearranges address bits 1, 2, 4 and 5 into bits 3, 2, 1 and 0. Address byte 0x12 gives e =
    // 10, so bank 0 shows page 20, and pages wrap at 4 MiB.
    const uint32_t e = ((b * 4) & 8) | ((b / 8) & 2) | (b & 4) | ((b / 32) & 1);
    for (uint32_t n = 0; n <= 0x3F; ++n) show(n, ((2 * e + n) * MD_BANK) & 0x3F0000);
    return 3;
}

void mapper_multi_write_data(uint32_t, uint32_t data)
{
    // Data bit 0 becomes bit 2, and bits 6-7 become bits 0-1. Data 0x41 gives v = 5, so bank 0
    // shows page 20.
    const uint32_t v = ((data * 4) & 4) | ((data / 64) & 3);
    for (uint32_t n = 0; n <= 0x3F; ++n) show(n, ((4 * v + n) * MD_BANK) & 0x3F0000);
}

uint32_t mapper_multi_read_addr(uint32_t address)
{
    // The page is combined by OR, not addition. Reading address byte 0x10 gives start page 8: bank
    // 3 shows page 11, while banks 0 and 8 both show page 8. The read itself does the switching,
    // so it must not be repeated or skipped.
    for (uint32_t n = 0; n <= 0x3F; ++n) show(n, (((address / 2) & 0x3F) | n) * MD_BANK);
    return 0xFFFF;
}

uint32_t mapper_multi_read_addr_sram(uint32_t address)
{
    // Bit 0 of the start page is masked off, so banks are chosen in pairs, and the upper 2 MiB
    // becomes backup RAM.
    for (uint32_t n = 0; n <= 0x1F; ++n) show(n, (((address / 2) & 0x3E) | n) * MD_BANK);
    for (uint32_t n = 0x20; n <= 0x3F; ++n) sram_bank(n);
    return 0xFFFF;
}

void mapper_16bank_write(uint32_t address, uint32_t data)
{
    if ((address & 0xFFFFFF) < 0x600000) return;
    for (uint32_t bank = 0; bank <= 0x0F; ++bank)
        show(bank, (data & 0xFF) == 0 ? bank * MD_BANK : (data & 15) * MD_BANK);
}

void mapper_32k_copy_write(uint32_t address, uint32_t data)
{
    if ((address & 0xFFFFFF) < 0x700000) return;
    data &= 0xFF;
    for (uint32_t k = 0; k <= 0x0F; ++k) {
        if (data == 0) {
            show(k, k * MD_BANK);
            continue;
        }
        // Bases move in 64 KiB steps, so a 32 KiB choice is built as a copy in the lock-on area,
        // leaving the original image intact. For bank 0, data 0x20 copies 0x100000 and 0x108000
        // into the two halves; data 0x21 copies 0x108000 into both.
        uint8_t *dst = md_cart.rom + MD_LOCK_ON_OFFSET + k * MD_BANK;
        std::memcpy(dst, md_cart.rom + ((k * MD_BANK) | ((data * 0x8000) & 0x1F8000)), 0x8000);
        std::memcpy(dst + 0x8000, md_cart.rom + ((k * MD_BANK) | ((data * 0x8000) & 0x1F0000) | 0x8000), 0x8000);
        show(k, MD_LOCK_ON_OFFSET + k * MD_BANK);
    }
}

void mapper_sf001_write(uint32_t address, uint32_t data)
{
    if (((address >> 8) & 0xF) != 0xE) return;
    if (data & 0x40) {
        for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) open_bus_bank(bank);
        // open_bus_bank has just replaced bank 0's write handler, and without this line the game
        // could not reach the register again.
        set_bank_writes(0x00, mapper_sf001_write);
    } else if (data & 0x80) {
        const uint32_t start_bank = (backup_ram.start >> 16) & 0xFF;
        // RAM may not begin below bank 4, because banks 0-3 are given to the pages at 0x380000.
        // With RAM at 0x3C0001 it fills banks 0x3C-0x3F.
        const uint32_t ram_bank = start_bank < 4 ? 4 : start_bank;
        for (uint32_t bank = 0; bank <= 3; ++bank) {
            show(bank, 0x380000 + bank * MD_BANK);
            map()[bank].read8 = map()[bank].read16 = nullptr;
        }
        for (uint32_t bank = 4; bank < ram_bank && bank <= 0x3F; ++bank) show(bank, 0x40000 + (bank - 4) * MD_BANK);
        for (uint32_t bank = ram_bank; bank <= 0x3F; ++bank) sram_bank(bank);
    } else {
        for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) rom_bank(bank, bank * MD_BANK);
        set_bank_writes(0x00, mapper_sf001_write);
    }
    // Handled last so that it overrides the handler installed above. Bank 0 then drops writes,
    // which locks this register.
    if (data & 0x20) {
        map()[0].write8 = mem68k_write8_unused;
        map()[0].write16 = mem68k_write16_unused;
        z80_bank_map[0].write = zbank_write_unused;
    }
}

void mapper_sf002_write(uint32_t, uint32_t data)
{
    // With bit 7 set, banks 0x20-0x3B repeat the lower 2 MiB, so bank 0x3B shows 0x1B0000;
    // otherwise they show their own offsets. Banks 0x3C-0x3F are left alone.
    for (uint32_t bank = 0x20; bank <= 0x3B; ++bank)
        show(bank, (data & 0x80) ? ((bank * MD_BANK) & 0x1F0000) : 0x200000 + (bank - 0x20) * MD_BANK);
}

void mapper_sf004_write(uint32_t address, uint32_t data)
{
    switch ((address >> 8) & 0xF) {
    case 0xD:
        for (uint32_t bank = 0x20; bank <= 0x2F; ++bank) {
            if (data & 0x80) {
                sram_bank(bank);
            } else {
                open_bus_bank(bank);
                map()[bank].base = sram_base();
            }
        }
        break;
    case 0xE: {
        if (data & 0x20) {
            // Only the read handlers change; the bases keep the chosen page for when reads are
            // turned on again.
            for (uint32_t bank = 0x00; bank <= 0x1F; ++bank) {
                map()[bank].read8 = mem68k_read8_open_bus;
                map()[bank].read16 = mem68k_read16_open_bus;
            }
        } else if (data & 0x40) {
            // Starts at the page bank 0 shows now and runs on for 1.25 MiB, wrapping at 2 MiB. The
            // page is read before the loop because the first show moves bank 0.
            const uint32_t page = rom_offset_of(0) & 0xFF0000;
            for (uint32_t n = 0x00; n <= 0x13; ++n) {
                show(n, (page + n * MD_BANK) & 0x1F0000);
                map()[n].read8 = map()[n].read16 = nullptr;
            }
            for (uint32_t n = 0x14; n <= 0x1F; ++n) {
                map()[n].read8 = mem68k_read8_open_bus;
                map()[n].read16 = mem68k_read16_open_bus;
            }
        } else {
            const uint32_t base0 = rom_offset_of(0);
            for (uint32_t n = 0x00; n <= 0x1F; ++n) {
                show(n, base0 + (n & 3) * MD_BANK);
                map()[n].read8 = map()[n].read16 = nullptr;
            }
        }
        // Bank 0 carries this register's write handler, so clearing bit 7 shuts off further mapper
        // writes through it.
        if (!(data & 0x80)) {
            map()[0].write8 = mem68k_write8_unused;
            map()[0].write16 = mem68k_write16_unused;
            z80_bank_map[0].write = zbank_write_unused;
        }
        break;
    }
    case 0xF: {
        // Data bits 4-6 choose a 256 KiB block: 0x30 gives page 12, offset 0xC0000. Equal bases in
        // banks 0 and 4 mean the repeating layout, so the current layout is kept while the block
        // changes.
        const uint32_t b = (data / 4) & 0x1C;
        if (map()[0].base == map()[4].base) {
            for (uint32_t n = 0x00; n <= 0x1F; ++n) show(n, (b + (n & 3)) * MD_BANK);
        } else {
            for (uint32_t n = 0x00; n <= 0x13; ++n) show(n, ((b + n) * MD_BANK) & 0x1F0000);
        }
        break;
    }
    default: break;
    }
}

// Reports the block in the bit positions it was written with, so offset 0xC0000 reads back as
// 0x30.
uint32_t mapper_sf004_time_read(uint32_t) { return (rom_offset_of(0) / 0x40000) * 16; }

void mapper_t5740_write(uint32_t address, uint32_t data)
{
    uint32_t first;
    switch (address & 0xFF) {
    case 3: first = 0x28; break;
    case 5: first = 0x30; break;
    case 7: first = 0x38; break;
    case 9: spi_eeprom_write(data); return;
    default: return;
    }
    // The low four data bits choose a 512 KiB page for the eight banks of the addressed window.
    // Register 3 with data 9 puts offset 0x480000 in bank 0x28.
    for (uint32_t bank = first; bank < first + 8; ++bank)
        show(bank, ((data * 0x80000) & 0x780000) + (bank & 7) * MD_BANK);
}

uint32_t mapper_t5740_read8(uint32_t address)
{
    address &= 0xFFFFFF;
    // This 256-byte range repeats the header area: 0x018150 reads the byte at 0x0150. The rest of
    // the bank reads the image at its own address.
    if ((address & 0xFFFF00) == 0x018100) return rom_byte(address & 0x7FFF);
    return rom_byte(address);
}

// The written value does not matter; touching address byte 2 or 3 makes the switch. No write here
// undoes it, and the ROM pages come back with the reset remap.
void mapper_upper_half_write(uint32_t address, uint32_t)
{
    const uint32_t low = address & 0xFF;
    if (low != 2 && low != 3) return;
    for (uint32_t bank = 0x00; bank <= 0x1F; ++bank) show(bank, 0x200000 + bank * MD_BANK);
    for (uint32_t bank = 0x20; bank <= 0x3F; ++bank) sram_bank(bank);
}

void cart_rom_write_enable(uint32_t address, uint32_t data)
{
    if ((address & 0xFF) != 0xF1) return;
    // Bit 0 set drops writes to all 64 banks. Clear, the null handlers let both CPUs write
    // straight into the memory behind each bank.
    for (uint32_t bank = 0x00; bank <= 0x3F; ++bank) {
        if (data & 1) {
            map()[bank].write8 = mem68k_write8_unused;
            map()[bank].write16 = mem68k_write16_unused;
            z80_bank_map[bank].write = zbank_write_unused;
        } else {
            map()[bank].write8 = nullptr;
            map()[bank].write16 = nullptr;
            z80_bank_map[bank].write = nullptr;
        }
    }
}

// Serves inputs below 0x202000 and backup RAM from there on. Inputs are active low: a pressed
// button clears its bits. Bits 0 and 1 of the pad pressed together make register 0x45 read 0xE7.
uint32_t arcade_io_read(uint32_t address)
{
    address &= 0xFFFFFF;
    if (address >= 0x202000) return backup_ram.data[(address & 0xFFFF) ^ 1];
    const uint32_t p = input_state.pad[0];
    switch (address & 0xFF) {
    case 0x43: {
        uint32_t v = 0xFF;
        if (p & 0x40) v &= ~0x80u;
        if (p & 0x10) v &= ~0x10u;
        if (p & 0x80) v &= ~0x20u;
        return v;
    }
    case 0x45: return 0xFF - (p & 3) * 8;
    case 0x47: return (p & 0x08) ? 0xFC : 0xFF;
    case 0x49: {
        uint32_t v = 0xFF;
        // One button pulls both low bits down and the other only bit 0, so with both pressed the
        // result is 0xFC.
        if (p & 0x04) v &= ~0x03u;
        if (p & 0x20) v &= ~0x01u;
        return v;
    }
    default: return mem68k_read8_open_bus(address);
    }
}

// Keeps one byte per write, even for a word access, and ignores writes to the input registers. The
// index is exchanged the same way as in arcade_io_read.
void arcade_ram_write(uint32_t address, uint32_t data)
{
    address &= 0xFFFFFF;
    if (address >= 0x202000) backup_ram.data[(address & 0xFFFF) ^ 1] = uint8_t(data);
}

namespace {
// Values latched by one write and tested by a later one, so the order of the game's writes
// matters.
uint8_t high_window_mode, high_window_control;
}

void mapper_high_window_write(uint32_t address, uint32_t data)
{
    address &= 0xFFFFFF;
    const bool odd_word = (address & 2) != 0;
    const uint32_t bank = address >> 16;
    // Data bits 2-4 choose one of eight pages from 0x80000: 0x14 gives page 5, offset 0xD0000.
    const uint32_t page = 0x80000 + ((data / 4) & 7) * MD_BANK;
    if (bank == 0x60 && !odd_word) {
        high_window_mode = uint8_t(data);
    } else if (bank == 0x60 && odd_word) {
        // The page moves only if the low three bits of the last mode write were all set. Banks
        // 0x61 and 0x69 move together, so the two stay mirrors of each other.
        if ((high_window_mode & 7) == 7) {
            show(0x61, page);
            show(0x69, page);
        }
    } else if (bank == 0x61 && odd_word) {
        high_window_control = uint8_t(data);
    } else if (bank == 0x67 && !odd_word) {
        // Banks 0x60 and 0x68 move as a pair too, but their enable is bit 7 of the control value,
        // which must have been written through bank 0x61 beforehand.
        if (high_window_control & 0x80) {
            show(0x60, page);
            show(0x68, page);
        }
    }
}
