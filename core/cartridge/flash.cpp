// Flash chip: command decoding, identification, CFI, program and erase.
#include "flash.h"

#include <cstring>

#include "backup_ram.h"
#include "base/bus_banks.h"
#include "base/state_io.h"
#include "cpu68k.h"
#include "md_cart.h"

// Emulates a flash chip whose banks are read through the 68000 memory map. Bus writes reach
// flash_command, which follows the unlock sequences by comparing each write with the previous one
// and changes mode; flash_read then answers with array data, identification, CFI or the secured
// block according to that mode. Programming goes through a single 64 KiB window in
// backup_ram.data, which is moved to the bank being written. flash_init has to run first, as it
// sets the table pointers that reads use.
FlashChipState flash_chip;

namespace {

const uint16_t flash_ids[2][16] = {
    {0x0020, 0x2257, 0x0000, 0x0000},
    {0x0001, 0x227E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2210, 0x2200},
};
const uint8_t flash_id_masks[2] = {3, 15};

const uint8_t flash_cfi[2][65] = {
    {0x51, 0x52, 0x59, 0x02, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x27, 0x36, 0xB5, 0xC5, 0x04, 0x00,
     0x0A, 0x00, 0x04, 0x00, 0x03, 0x00, 0x16, 0x02, 0x00, 0x00, 0x00, 0x02, 0x07, 0x00, 0x20, 0x00, 0x3E,
     0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x52, 0x49,
     0x31, 0x30, 0x00, 0x02, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00, 0xB5, 0xC5, 0x02, 0x00},
    {0x51, 0x52, 0x59, 0x02, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x27, 0x36, 0x00, 0x00, 0x07, 0x07,
     0x0A, 0x00, 0x03, 0x05, 0x04, 0x00, 0x17, 0x02, 0x00, 0x05, 0x00, 0x02, 0x07, 0x00, 0x20, 0x00, 0x7E,
     0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x52, 0x49,
     0x31, 0x33, 0x00, 0x02, 0x01, 0x00, 0x08, 0x00, 0x00, 0x02, 0xB5, 0xC5, 0x02, 0x01},
};

uint16_t *data_window(void) { return reinterpret_cast<uint16_t *>(backup_ram.data); }

// A bank is 64 KiB, or 0x8000 words, so word address 0x8000 is the first word of bank 1.
uint32_t bank_of(uint32_t word_address) { return (word_address >> 15) & 0xFF; }

// The ROM image holds host-order words and the data window cartridge-order bytes,
// so moving a bank between them swaps each word's bytes.
void copy_swapped(uint8_t *dst, const uint8_t *src)
{
    for (uint32_t i = 0; i < 0x10000; i += 2) {
        dst[i] = src[i + 1];
        dst[i + 1] = src[i];
    }
}

// Makes backup_ram.data the storage of the given bank. Whichever bank held the window before gets
// its contents copied back to its place in the ROM image, so programmed data survives the move.
void move_window_to(uint32_t bank)
{
    if (cpu68k_main_state.memory_map[bank].base == data_window()) return;
    Cpu68kMapEntry *map = cpu68k_main_state.memory_map;
    uint8_t *rom = cart_rom_buffer();
    for (uint32_t b = 127; b >= 1; --b) {
        if (map[b].base == data_window()) {
            uint8_t *home = rom + b * 0x10000;
            // This copy must come before the window is refilled below, or the old bank's changes
            // would be lost.
            copy_swapped(home, backup_ram.data);
            map[b].base = reinterpret_cast<uint16_t *>(home);
            break;
        }
    }
    if (map[bank].base) copy_swapped(backup_ram.data, reinterpret_cast<const uint8_t *>(map[bank].base));
    map[bank].base = data_window();
}

void fill_bank(uint32_t bank)
{
    uint16_t *base = cpu68k_main_state.memory_map[bank].base;
    // Works on the window and the ROM image alike, since a fill with equal bytes does not depend
    // on byte order.
    if (base) std::memset(base, 0xFF, 0x10000);
}

void program_word(uint32_t word_address, uint32_t data)
{
    const uint32_t bank = bank_of(word_address);
    // Bank 0 is never programmed, and the search in move_window_to relies on it never holding the
    // window.
    if (bank == 0) return;
    if (cpu68k_main_state.memory_map[bank].base != data_window()) move_window_to(bank);
    const uint32_t offset = (word_address * 2) & 0xFFFF;
    // Programming can only clear bits, hence the AND: 0xF0 written over 0x3C leaves 0x30. Getting
    // a 1 back takes an erase.
    backup_ram.data[offset] &= uint8_t(data >> 8);
    backup_ram.data[offset + 1] &= uint8_t(data);
}

void erase_chip(void)
{
    for (uint32_t bank = 1; bank < 128; ++bank) {
        if (cpu68k_main_state.memory_map[bank].write16 != mem68k_write16_unused) {
            fill_bank(bank);
            return;
        }
    }
}

bool previous_is(uint32_t address, uint32_t data)
{
    return flash_chip.last_address == address && flash_chip.last_data == data;
}

// True on the second write of the unlock pair, 0xAA to 0x555 and then 0x55 to 0x2AA. A write in
// between breaks the pair, because flash_command records every write.
bool unlock_cycle(uint32_t a, uint32_t d) { return previous_is(0x555, 0xAA) && a == 0x2AA && d == 0x55; }

}  // namespace

void flash_move_window(uint32_t bank)
{
    if (bank >= 1 && bank <= 127) move_window_to(bank);
}

uint32_t flash_init(uint32_t kind, const uint8_t *secured_block)
{
    // Any kind other than 1 selects the first set of tables.
    const uint32_t k = kind == 1 ? 1 : 0;
    std::memset(&flash_chip, 0, sizeof flash_chip);
    flash_chip.cfi = flash_cfi[k];
    flash_chip.ids = flash_ids[k];
    flash_chip.id_mask = flash_id_masks[k];
    // The block must be at least as long as the secured field; without one the field stays zero.
    if (secured_block) std::memcpy(flash_chip.secured, secured_block, sizeof flash_chip.secured);
    return flash_chip.id_mask;
}

void flash_command(uint32_t word_address, uint32_t data)
{
    FlashChipState &f = flash_chip;
    // Checked before everything else because this write carries data: a value of 0xF0 here must be
    // stored, not taken as the reset command. The full address is needed too, so it is used before
    // the cut to 12 bits.
    if (f.mode == FLASH_PROGRAM) {
        program_word(word_address, data);
        f.mode = FLASH_READ_ARRAY;
        f.last_address = word_address;
        f.last_data = data;
        return;
    }
    const uint32_t a = word_address & 0xFFF;
    const uint32_t d = data & 0xFF;
    // This comparison depends on the order of the mode values, so a new mode must be placed with
    // care.
    if (f.mode <= FLASH_CFI_QUERY && d == 0xF0) {
        f.mode = FLASH_READ_ARRAY;
    } else {
        switch (f.mode) {
        case FLASH_READ_ARRAY:
        case FLASH_AUTOSELECT:
        case FLASH_CFI_QUERY:
            // The first unlock write changes no mode; it is only remembered below. A program
            // command thus runs 0x555/0xAA, 0x2AA/0x55, 0x555/0xA0 and then the data word.
            if (unlock_cycle(a, d)) f.mode = FLASH_UNLOCKED;
            else if (a == 0x55 && d == 0x98) f.mode = FLASH_CFI_QUERY;
            break;
        case FLASH_UNLOCKED:
            if (a == 0x555) {
                if (d == 0x80) f.mode = FLASH_ERASE_SETUP;
                else if (d == 0x88) f.mode = FLASH_SECURED;
                else if (d == 0x90) f.mode = FLASH_AUTOSELECT;
                else if (d == 0xA0) f.mode = FLASH_PROGRAM;
            }
            break;
        case FLASH_ERASE_SETUP:
            if (unlock_cycle(a, d)) f.mode = FLASH_ERASE_UNLOCKED;
            break;
        case FLASH_ERASE_UNLOCKED:
            if (a == 0x555 && d == 0x10) {
                erase_chip();
                f.mode = FLASH_READ_ARRAY;
            } else if (d == 0x30) {
                // The sector is named by the full address, not the cut command address.
                const uint32_t bank = bank_of(word_address);
                if (bank != 0) fill_bank(bank);
                f.mode = FLASH_READ_ARRAY;
            } else {
                f.mode = FLASH_READ_ARRAY;
            }
            break;
        case FLASH_SECURED:
            if (unlock_cycle(a, d)) f.mode = FLASH_SECURED_EXIT_UNLOCKED;
            break;
        case FLASH_SECURED_EXIT_UNLOCKED:
            // Leaving the secured block takes an unlock pair, 0x90 to 0x555, then a zero to any
            // address. The 0x90 write matches nothing here and is only recorded for this test.
            if (d == 0 && previous_is(0x555, 0x90)) f.mode = FLASH_READ_ARRAY;
            break;
        default: f.mode = FLASH_READ_ARRAY; break;
        }
    }
    f.last_address = a;
    f.last_data = d;
}

uint32_t flash_read(uint32_t word_address)
{
    const FlashChipState &f = flash_chip;
    switch (f.mode) {
    // The mask repeats the identification words through the address space: with mask 3, word
    // address 5 returns entry 1.
    case FLASH_AUTOSELECT: return f.ids[word_address & f.id_mask];
    case FLASH_CFI_QUERY: {
        // CFI answers at the same offsets in every bank of the chip.
        const uint32_t a = word_address & 0x7FFF;
        // Offsets 0x10 to 0x50 map to the 65 table entries; anything outside reads as 0.
        return (a < 0x10 || a > 0x50) ? 0 : f.cfi[a - 0x10];
    }
    case FLASH_SECURED:
    case FLASH_SECURED_EXIT_UNLOCKED: {
        const uint32_t i = (word_address & 0x7F) * 2;
        // The secured block is stored low byte first, 128 words in all, and repeats every 128 word
        // addresses.
        return uint32_t(f.secured[i]) | (uint32_t(f.secured[i + 1]) << 8);
    }
    default: break;
    }
    const uint16_t *base = cpu68k_main_state.memory_map[bank_of(word_address)].base;
    const uint32_t offset = (word_address * 2) & 0xFFFF;
    // The window holds the high byte first, so the word is built by hand; ROM banks already hold
    // host-order words and are read directly.
    if (base == data_window()) return (uint32_t(backup_ram.data[offset]) << 8) | backup_ram.data[offset + 1];
    if (!base) return 0xFFFF;
    return base[offset >> 1];
}

uint32_t flash_state_size(void) { return FLASH_STATE_SIZE; }

// Saving and loading share this list, which keeps their field order the same. The table pointers
// and the secured block are not included, so flash_init must have set them before a load.
static void flash_state_fields(StateIO &io, FlashChipState &chip)
{
    state_le32(io, chip.last_address);
    state_le32(io, chip.last_data);
    state_le32(io, chip.mode);
}

uint32_t flash_save_state(uint8_t *buffer)
{
    StateIO io = state_writer(buffer);
    flash_state_fields(io, flash_chip);
    return io.pos;
}

uint32_t flash_load_state(const uint8_t *buffer, uint32_t length)
{
    // A missing or short buffer returns 0 and leaves the chip state untouched.
    if (!buffer || length < FLASH_STATE_SIZE) return 0;
    StateIO io = state_reader(buffer);
    flash_state_fields(io, flash_chip);
    // A mode from a damaged state falls back to array reads.
    if (flash_chip.mode > FLASH_SECURED_EXIT_UNLOCKED) flash_chip.mode = FLASH_READ_ARRAY;
    return io.pos;
}

uint32_t flash_bus_read16(uint32_t address) { return flash_read(address >> 1); }

uint32_t flash_bus_read8(uint32_t address)
{
    const uint32_t w = flash_read(address >> 1);
    return (address & 1) ? (w & 0xFF) : (w >> 8);
}

void flash_bus_write16(uint32_t address, uint32_t data) { flash_command(address >> 1, data & 0xFFFF); }

void flash_bus_write8(uint32_t address, uint32_t data)
{
    // Only odd bytes reach the chip. The byte is copied into both halves, so 0xAA arrives as
    // 0xAAAA and the command decoder finds it in the low byte.
    if (address & 1) flash_command(address >> 1, (data & 0xFF) * 0x101);
}
