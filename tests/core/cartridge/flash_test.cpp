// Flash chip: identification, CFI, program, erase, the moving data window, state block.
#include <gtest/gtest.h>

#include <cstring>

#include "backup_ram.h"
#include "cart_fakes.h"
#include "flash.h"

namespace {

// Addresses here count words, as the chip sees them, while the flash_bus handlers take byte
// addresses: word 0x555 is byte 0xAAA.
void cycle(uint32_t a, uint32_t d) { flash_command(a, d); }
// The two-cycle prefix that most commands need. Erase needs it twice, once before 0x80 and again
// before the final cycle.
void unlock(void)
{
    cycle(0x555, 0xAA);
    cycle(0x2AA, 0x55);
}

// Banks $3E and $3F are flash; $3F starts as the data window.
class Flash : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_cart_reset(0x400000);
        std::memset(&backup_ram, 0, sizeof backup_ram);
        for (uint32_t b = 0x3E; b <= 0x3F; ++b) {
            Cpu68kMapEntry &e = cpu68k_main_state.memory_map[b];
            e.read8 = flash_bus_read8;
            e.read16 = flash_bus_read16;
            e.write8 = flash_bus_write8;
            e.write16 = flash_bus_write16;
        }
        // Only bank $3F reads from backup_ram, whose bytes are in big-endian order; bank $3E still
        // points at the ROM buffer, which holds host-order words.
        cpu68k_main_state.memory_map[0x3F].base = reinterpret_cast<uint16_t *>(backup_ram.data);
        flash_init(1, nullptr);
    }
    static uint32_t word(uint32_t address) { return (address >> 1); }
};

TEST_F(Flash, AutoselectWordsRepeatByIdMask)
{
    // The return value is the mask for ID addresses: 15 repeats the ID words every 16 words, so
    // word 17 gives word 1 again. The second chip's mask is 3, which turns word 5 into word 1.
    EXPECT_EQ(flash_init(1, nullptr), 15u);
    unlock();
    cycle(0x555, 0x90);
    const uint32_t base = word(0x3F0000);
    EXPECT_EQ(flash_read(base + 0), 0x0001u);
    EXPECT_EQ(flash_read(base + 1), 0x227Eu);
    EXPECT_EQ(flash_read(base + 14), 0x2210u);
    EXPECT_EQ(flash_read(base + 15), 0x2200u);
    EXPECT_EQ(flash_read(base + 16 + 1), 0x227Eu);
    // Leaving autoselect uncovers the array again, where bytes 0x12, 0x34 read as the word 0x1234.
    cycle(0x000, 0xF0);
    backup_ram.data[2] = 0x12;
    backup_ram.data[3] = 0x34;
    EXPECT_EQ(flash_read(base + 1), 0x1234u);

    EXPECT_EQ(flash_init(0, nullptr), 3u);
    unlock();
    cycle(0x555, 0x90);
    EXPECT_EQ(flash_read(0), 0x0020u);
    EXPECT_EQ(flash_read(5), 0x2257u);
}

TEST_F(Flash, CfiQuery)
{
    // The query needs no unlock cycles. Words 0x10 to 0x12 then spell "QRY" in ASCII, and a byte
    // read gets such a character at the odd address: 0x21 >> 1 = 0x10.
    cycle(0x55, 0x98);
    const uint32_t base = word(0x3F0000);
    EXPECT_EQ(flash_read(base + 0x10), 0x51u);
    EXPECT_EQ(flash_read(base + 0x11), 0x52u);
    EXPECT_EQ(flash_read(base + 0x12), 0x59u);
    EXPECT_EQ(flash_read(base + 0x50), 0x01u);
    EXPECT_EQ(flash_read(base + 0x51), 0u);
    EXPECT_EQ(flash_read(base + 0x0F), 0u);
    EXPECT_EQ(flash_bus_read8(0x3F0021), 0x51u);
    EXPECT_EQ(flash_bus_read8(0x3F0020), 0x00u);
    cycle(0, 0xF0);
    EXPECT_EQ(flash_chip.mode, FLASH_READ_ARRAY);
}

TEST_F(Flash, ProgramOnlyClearsBits)
{
    backup_ram.data[0x10] = 0xF0;
    backup_ram.data[0x11] = 0xF0;
    unlock();
    cycle(0x555, 0xA0);
    // Programming ANDs the data into the cell: 0xF0F0 & 0x00FF = 0x00F0. It also uses up the
    // command, so a further program needs a new unlock.
    flash_bus_write16(0x3F0010, 0x00FF);
    EXPECT_EQ(flash_bus_read16(0x3F0010), 0x00F0u);
    EXPECT_EQ(flash_chip.mode, FLASH_READ_ARRAY);
    flash_bus_write16(0x3F0010, 0x0000);  // not a program cycle any more
    EXPECT_EQ(flash_bus_read16(0x3F0010), 0x00F0u);
}

TEST_F(Flash, ProgramAtBankZeroDoesNothing)
{
    uint8_t *rom = cart_rom_buffer();
    rom[0x10] = 0x0F;
    unlock();
    cycle(0x555, 0xA0);
    // Word 8 is byte 0x10 of bank 0. The program cycle is used up, yet neither the byte nor the
    // bank's base may change.
    flash_command(0x8, 0x0000);
    EXPECT_EQ(rom[0x10], 0x0F);
    EXPECT_EQ(flash_chip.mode, FLASH_READ_ARRAY);
    EXPECT_EQ(cpu68k_main_state.memory_map[0].base, reinterpret_cast<uint16_t *>(rom));
}

TEST_F(Flash, ProgramInAnotherBankMovesTheWindow)
{
    backup_ram.data[0] = 0xAB;  // word 0xABCD at $3F0000
    backup_ram.data[1] = 0xCD;
    fake_rom_put(0x3E0004, "\x12\x34", 2);
    unlock();
    cycle(0x555, 0xA0);
    // Programming bank $3E while the window is at $3F first writes the window back into the ROM
    // image, then loads bank $3E's bytes into backup_ram and repoints both bases.
    flash_bus_write16(0x3E0006, 0x5A5A);
    Cpu68kMapEntry *map = cpu68k_main_state.memory_map;
    EXPECT_EQ(map[0x3E].base, reinterpret_cast<uint16_t *>(backup_ram.data));
    EXPECT_EQ(map[0x3F].base, reinterpret_cast<uint16_t *>(cart_rom_buffer() + 0x3F0000));
    // The old window's bytes are back in the ROM image, in the image's byte order.
    EXPECT_EQ(fake_rom_get(0x3F0000), 0xAB);
    EXPECT_EQ(fake_rom_get(0x3F0001), 0xCD);
    EXPECT_EQ(flash_bus_read16(0x3F0000), 0xABCDu);
    EXPECT_EQ(backup_ram.data[4], 0x12);
    EXPECT_EQ(backup_ram.data[5], 0x34);
    EXPECT_EQ(flash_bus_read16(0x3E0004), 0x1234u);
    EXPECT_EQ(flash_bus_read16(0x3E0006), 0x0000u);  // ROM held 0, programming clears only
}

TEST_F(Flash, SectorAndChipErase)
{
    fake_rom_put(0x3E0100, "\x01\x02", 2);
    backup_ram.data[0x200] = 0x11;
    // Sector erase of bank $3E through its ROM base.
    unlock();
    cycle(0x555, 0x80);
    unlock();
    // The sector cycle goes to an address within the sector to be erased. The window at $3F must
    // keep its 0x11.
    flash_bus_write16(0x3E0000, 0x30);
    EXPECT_EQ(flash_chip.mode, FLASH_READ_ARRAY);
    EXPECT_EQ(flash_bus_read16(0x3E0100), 0xFFFFu);
    EXPECT_EQ(backup_ram.data[0x200], 0x11);
    // Chip erase fills the first flash bank.
    cpu68k_main_state.memory_map[0x3E].write16 = mem68k_write16_unused;
    unlock();
    cycle(0x555, 0x80);
    unlock();
    cycle(0x555, 0x10);
    EXPECT_EQ(backup_ram.data[0x200], 0xFF);
    EXPECT_EQ(backup_ram.data[0xFFFF], 0xFF);
    // A stray cycle after the erase unlock cancels it.
    backup_ram.data[0x200] = 0x22;
    unlock();
    cycle(0x555, 0x80);
    unlock();
    // Neither a sector nor a chip erase cycle, so the sequence is dropped and the 0x10 that
    // follows has nothing to complete.
    cycle(0x123, 0x44);
    EXPECT_EQ(flash_chip.mode, FLASH_READ_ARRAY);
    cycle(0x555, 0x10);
    EXPECT_EQ(backup_ram.data[0x200], 0x22);
}

TEST_F(Flash, SecuredSectorIgnoresResetAndLeavesByExitSequence)
{
    uint8_t block[256];
    // The block is read low byte first, so bytes 2 and 3 make 0x0302. It is 128 words long and
    // repeats from word 0x80.
    for (int i = 0; i < 256; ++i) block[i] = uint8_t(i);
    flash_init(1, block);
    unlock();
    cycle(0x555, 0x88);
    EXPECT_EQ(flash_read(1), 0x0302u);
    EXPECT_EQ(flash_read(0x80 + 1), 0x0302u);
    // 0xF0 ends autoselect and CFI mode but not this one; it takes the unlock, 0x90, then a 0x00
    // cycle, whose address doesn't matter here.
    cycle(0, 0xF0);
    EXPECT_EQ(flash_chip.mode, FLASH_SECURED);
    unlock();
    cycle(0x555, 0x90);
    cycle(0x777, 0x00);
    EXPECT_EQ(flash_chip.mode, FLASH_READ_ARRAY);
}

TEST_F(Flash, ByteAccessHandlers)
{
    backup_ram.data[0x20] = 0xC3;
    backup_ram.data[0x21] = 0x3C;
    EXPECT_EQ(flash_bus_read8(0x3F0020), 0xC3u);
    EXPECT_EQ(flash_bus_read8(0x3F0021), 0x3Cu);
    // Were this write taken, the 0x55 after it would complete the unlock. The odd address 0xAAB
    // does reach word 0x555, and 0x555 >> 1 is 0x2AA.
    flash_bus_write8(0x3F0AAA, 0xAA);  // even byte writes are ignored
    flash_bus_write8(0x3F0555, 0x55);
    EXPECT_EQ(flash_chip.mode, FLASH_READ_ARRAY);
    flash_bus_write8(0x3F0AAB, 0xAA);
    flash_bus_write8(0x3F0555, 0x55);
    EXPECT_EQ(flash_chip.mode, FLASH_UNLOCKED);
}

TEST_F(Flash, StateBlockRoundTrip)
{
    unlock();
    cycle(0x555, 0x90);
    uint8_t buf[FLASH_STATE_SIZE];
    // The block holds the last address low byte first (0x0555), the last data at byte 4 and the
    // mode at byte 8.
    EXPECT_EQ(flash_save_state(buf), 12u);
    EXPECT_EQ(buf[0], 0x55);
    EXPECT_EQ(buf[1], 0x05);
    EXPECT_EQ(buf[4], 0x90);
    EXPECT_EQ(buf[8], FLASH_AUTOSELECT);
    cycle(0, 0xF0);
    EXPECT_EQ(flash_state_size(), 12u);
    EXPECT_EQ(flash_load_state(buf, sizeof buf - 1), 0u);  // short: nothing changes
    EXPECT_EQ(flash_chip.mode, FLASH_READ_ARRAY);
    EXPECT_EQ(flash_load_state(buf, sizeof buf), 12u);
    EXPECT_EQ(flash_chip.mode, FLASH_AUTOSELECT);
    buf[8] = 0xEE;  // damaged mode
    // A mode the chip doesn't know falls back to plain array reads instead of being kept.
    flash_load_state(buf, sizeof buf);
    EXPECT_EQ(flash_chip.mode, FLASH_READ_ARRAY);
}

}  // namespace
