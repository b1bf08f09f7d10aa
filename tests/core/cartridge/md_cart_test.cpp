// Cartridge set-up: mirroring, $A130xx registers, database and header tests,
// reset and the state block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "backup_ram.h"
#include "cart_fakes.h"
#include "config.h"
#include "cart_entry.h"
#include "md_cart.h"
#include "mp3_cart.h"
#include "flash.h"
#include "svp.h"
#include "audio_mix.h"
#include "sound_chips/bandbuf.h"

namespace {

// Reads a byte as the 68000 would: through the bank's handler if it has one, else straight from
// its base. The XOR with 1 is needed because the ROM buffer holds host-order words, so the byte at
// an even address is stored second.
uint32_t bus_read8(uint32_t a)
{
    const Cpu68kMapEntry &e = cpu68k_main_state.memory_map[(a >> 16) & 0xFF];
    if (e.read8) return e.read8(a) & 0xFF;
    return reinterpret_cast<const uint8_t *>(e.base)[(a & 0xFFFF) ^ 1];
}

// The write counterpart of bus_read8. A bank without a write handler is writable memory here,
// which is how the tests see whether ROM writes are enabled.
void bus_write8(uint32_t a, uint32_t v)
{
    Cpu68kMapEntry &e = cpu68k_main_state.memory_map[(a >> 16) & 0xFF];
    if (e.write8) e.write8(a, v);
    else reinterpret_cast<uint8_t *>(e.base)[(a & 0xFFFF) ^ 1] = uint8_t(v);
}

// Turns a bank's base back into an offset in the ROM buffer. The result means something only while
// the bank points into md_cart.rom, not into RAM or the boot ROM.
uint32_t bank_offset(uint32_t bank)
{
    return uint32_t(reinterpret_cast<uint8_t *>(cpu68k_main_state.memory_map[bank].base) - md_cart.rom);
}

// A ROM whose every 64 KiB bank starts with its own number.
void make_rom(uint32_t size)
{
    fake_cart_reset(size);
    core_config.lock_on = 0;
    // Bank 5, for instance, starts with 05 5A, so a byte read at the start of a window tells which
    // 64 KiB of the image it shows. Smaller images get marks only in the banks they reach.
    for (uint32_t b = 0; b * 0x10000 < size; ++b) {
        const char mark[2] = {char(b), char(0x5A)};
        fake_rom_put(b * 0x10000, mark, 2);
    }
}

// Writes the header's save-RAM marker and address range. It belongs after make_rom, which resets
// the ROM, and before mdcart_hw_init, which reads the header.
void put_ram_block(uint32_t start, uint32_t end)
{
    fake_rom_put(0x1B0, "RA", 2);
    fake_rom_put_be32(0x1B4, start);
    fake_rom_put_be32(0x1B8, end);
}

TEST(MdCart, MirroringOfOddSizes)
{
    struct Case {
        const char *name;
        uint32_t size;
        bool lock_on_title;
        // Expected mask: the size rounded up to a power of two, less one, and at least 64 KiB, so
        // 1.5M gives 0x1FFFFF. A lock-on title gets the full 4 MiB whatever its size.
        uint32_t mask;
    } cases[] = {
        {"40K", 40 * 1024, false, 0xFFFF},
        {"64K", 0x10000, false, 0xFFFF},
        {"1.5M", 0x180000, false, 0x1FFFFF},
        {"3M", 0x300000, false, 0x3FFFFF},
        {"2M lock-on title", 0x200000, true, 0x3FFFFF},
        {"40K lock-on title", 40 * 1024, true, 0x3FFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make_rom(c.size);
        if (c.lock_on_title) std::strcpy(rom_header_info.overseas_name, "SONIC & KNUCKLES");
        mdcart_hw_init();
        EXPECT_EQ(md_cart.rom_mask, c.mask);
        // Filler past the image up to the mirror size.
        if (c.size <= c.mask) {
            EXPECT_EQ(bus_read8(c.size), 0xFFu);
            EXPECT_EQ(bus_read8(c.mask), 0xFFu);
        }
        // Every ROM bank of $00-$3F lies inside the mirror (small games have RAM at $20).
        for (uint32_t b = 0; b < 0x40; ++b) {
            // A null read handler means the bank shows memory directly; banks taken over by RAM
            // have no ROM offset to compare.
            if (cpu68k_main_state.memory_map[b].read8 == nullptr) {
                EXPECT_EQ(bank_offset(b), (b * 0x10000) & c.mask) << b;
            }
        }
    }
    make_rom(40 * 1024);
    fake_rom_put(0x123, "\x77", 1);
    mdcart_hw_init();
    // Bank $3F folds onto bank 0, so $3F0123 reads the byte placed at 0x123. The next address
    // folds to 0xA000, the first byte past the 40K image, and reads filler.
    EXPECT_EQ(bus_read8(0x3F0123), 0x77u);
    EXPECT_EQ(bus_read8(0x3FA000), 0xFFu);
}

TEST(MdCart, HighBanksReadOpenBus)
{
    make_rom(0x100000);
    mdcart_hw_init();
    fake_open_bus_value = 0x4E;
    EXPECT_EQ(bus_read8(0x400000), 0x4Eu);
    EXPECT_EQ(bus_read8(0x7FFFFF), 0x4Eu);
    // The Z80's view of the same bank gives 0xFF, not the open-bus value the 68000 gets.
    EXPECT_EQ(z80_bank_map[0x40].read(0x400000), 0xFFu);
}

TEST(MdCart, BatteryRamSwitchAtA130F1)
{
    make_rom(0x400000);
    put_ram_block(0x200001, 0x20FFFF);
    mdcart_hw_init();
    ASSERT_EQ(md_cart.hw.time_write, cart_time_write_default);
    // The image reaches over $200000, so it keeps the bank until the register switches the RAM in;
    // 0x20 is the bank's own mark.
    EXPECT_EQ(bus_read8(0x200000), 0x20u);  // ROM at first
    md_cart.hw.time_write(0xA130F1, 1);
    bus_write8(0x200001, 0x42);
    EXPECT_EQ(bus_read8(0x200001), 0x42u);
    EXPECT_EQ(backup_ram.data[1], 0x42);
    // Bit 0 keeps the RAM mapped and bit 1 blocks writes, so the 0x43 is lost and 0x42 remains.
    md_cart.hw.time_write(0xA130F1, 3);  // write protect
    bus_write8(0x200001, 0x43);
    EXPECT_EQ(bus_read8(0x200001), 0x42u);
    md_cart.hw.time_write(0xA130F1, 0);
    EXPECT_EQ(bus_read8(0x200000), 0x20u);
    EXPECT_EQ(bank_offset(0x20), 0x200000u);
    bus_write8(0x200001, 0x44);  // ROM writes are ignored
    // 0x5A is the second byte of the bank's mark, still in place after the attempted write.
    EXPECT_EQ(bus_read8(0x200001), 0x5Au);
}

TEST(MdCart, SmallRomGetsItsRamMappedAtStart)
{
    make_rom(0x100000);
    put_ram_block(0x200001, 0x203FFF);
    mdcart_hw_init();
    // Unlike the 4 MiB image, a 1 MiB one doesn't reach $200000, so the RAM is mapped without a
    // register write. Switching it off leaves ROM bank 0 there by mirroring.
    EXPECT_EQ(cpu68k_main_state.memory_map[0x20].read8, sram_read8);
    EXPECT_EQ(md_cart.hw.regs[0], 0);  // ROM mask 1 MiB: bank $00 returns there
    md_cart.hw.time_write(0xA130F1, 0);
    EXPECT_EQ(bank_offset(0x20), 0u);
}

TEST(MdCart, PageRegisters)
{
    struct Case {
        const char *console;
        uint32_t address, data;
        uint32_t first_bank, offset;
    } cases[] = {
        {"SEGA MEGA DRIVE", 0xA130F3, 2, 0x08, 0x100000},
        {"SEGA MEGA DRIVE", 0xA130FF, 7, 0x38, 0x380000},
        {"SEGA SSF", 0xA130F1, 1, 0x00, 0x080000},
        {"SEGA SSF", 0xA130F3, 0x15, 0x08, 0x280000},  // page masked to the image
    };
    // A page is 512 KiB, or eight banks, and register $A130F1 + 2n serves the window at bank 8n.
    // The last row asks for page 0x15: 0x15 * 0x80000 = 0xA80000, masked by 0x3FFFFF to 0x280000.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.console);
        make_rom(0x400000);
        std::strcpy(rom_header_info.console, c.console);
        mdcart_hw_init();
        md_cart.hw.time_write(c.address, c.data);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(bank_offset(c.first_bank + i), c.offset + i * 0x10000);
        // The byte read is the bank's mark, which equals the offset divided by 64 KiB; this checks
        // the bytes seen as well as the pointer.
        EXPECT_EQ(bus_read8(c.first_bank << 16), c.offset >> 16);
    }
}

TEST(MdCart, SsfRemapsOnResetAndSsf2IgnoresFirstSlot)
{
    make_rom(0x400000);
    std::strcpy(rom_header_info.console, "SEGA SSF");
    mdcart_hw_init();
    // Page 3 starts at 3 * 0x80000 = 0x180000. This mapper can move the first window, the one with
    // the reset vectors, so a reset has to bring page 0 back.
    md_cart.hw.time_write(0xA130F1, 3);
    EXPECT_EQ(bank_offset(0), 0x180000u);
    mdcart_hw_reset(0);
    EXPECT_EQ(bank_offset(0), 0u);

    make_rom(0x400000);
    std::strcpy(rom_header_info.domestic_name, "SUPER STREET FIGHTER2");
    mdcart_hw_init();
    EXPECT_EQ(md_cart.hw.time_write, mapper_ssf2_write);
    md_cart.hw.time_write(0xA130F1, 3);
    // The SSF2 mapper leaves the first window fixed, so the same write changes nothing, while
    // $A130F5 still moves the window at bank $10.
    EXPECT_EQ(bank_offset(0), 0u);
    md_cart.hw.time_write(0xA130F5, 3);
    EXPECT_EQ(bank_offset(0x10), 0x180000u);
}

// The extended SSF cartridge: 16-bit registers at $A130F0-$A130FE only; words, and bytes
// into the half their address names.
void ssf_cart(uint32_t size)
{
    make_rom(size);
    std::strcpy(rom_header_info.console, "SEGA SSF");
    mdcart_hw_init();
}

// The 512 KiB page that a window shows, judged by its first bank alone. Pages count from the start
// of the image, so an untouched window n gives n.
uint32_t window_page(uint32_t window) { return bank_offset(window * 8) / 0x80000; }

TEST(MdCartSsf, RegisterDecode)
{
    const uint32_t SAME = 0xFF;  // every window shows its own page
    struct Case {
        const char *name;
        bool byte;
        uint32_t address, data;
        uint32_t window, page;
    } cases[] = {
        {"SPI data port", false, 0xA130E0, 0x0005, 0, SAME},
        {"USB data port", false, 0xA130E2, 0x0005, 0, SAME},
        {"status port", false, 0xA130E4, 0x0005, 0, SAME},
        {"configuration port", false, 0xA130E6, 0x0005, 0, SAME},
        {"configuration port, byte", true, 0xA130E7, 0x05, 0, SAME},
        {"below the ports", false, 0xA13000, 0x0005, 0, SAME},
        {"window 1, word", false, 0xA130F2, 0x0105, 1, 5},
        {"window 7, word", false, 0xA130FE, 0x0002, 7, 2},
        {"window 1, low byte", true, 0xA130F3, 0x05, 1, 5},
        {"window 1, high byte", true, 0xA130F2, 0x05, 0, SAME},
        {"window 0, low byte", true, 0xA130F1, 0x02, 0, 2},
        {"window 0, high byte (control)", true, 0xA130F0, 0x82, 0, SAME},
        {"window 0, word with the control bits", false, 0xA130F0, 0xA003, 0, 3},
        {"window 0, word without the unlock", false, 0xA130F0, 0x2003, 0, 3},
    };
    // Each row starts with a fresh cartridge, and all eight windows are checked, so a port write
    // decoded as the wrong register would show up wherever it landed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ssf_cart(0x400000);
        // Byte writes go through cart_time_write8, since the half of the register they reach
        // depends on the address being odd or even. Words go directly to the mapper.
        if (c.byte) cart_time_write8(c.address, c.data);
        else md_cart.hw.time_write(c.address, c.data);
        for (uint32_t w = 0; w < 8; ++w)
            EXPECT_EQ(window_page(w), c.page != SAME && w == c.window ? c.page : w) << "window " << w;
    }
}

TEST(MdCartSsf, RomWritesFollowTheControlBits)
{
    struct Step {
        const char *name;
        bool byte;
        uint32_t data;
        bool writes;
    } steps[] = {
        {"at start", false, 0, false},
        {"ROM write without the unlock", false, 0x2000, false},
        {"unlock and ROM write", false, 0xA000, true},
        {"a high byte without the unlock changes nothing", true, 0x00, true},
        {"the unlock alone", true, 0x80, false},
        {"unlock and ROM write, byte", true, 0xA0, true},
    };
    // One cartridge serves all the steps, and the control bits carry over from each to the next,
    // so the order of the rows matters. The fourth row still expects writes because the third
    // enabled them.
    ssf_cart(0x400000);
    uint8_t value = 0x40;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // The first row writes no register; it checks the state straight after set-up.
        if (&s != steps) {
            if (s.byte) cart_time_write8(0xA130F0, s.data);
            else md_cart.hw.time_write(0xA130F0, s.data);
        }
        const uint32_t before = bus_read8(0x090001);
        // The value goes up at each step, so a write that lands always differs from the byte left
        // by an earlier one.
        bus_write8(0x090001, ++value);
        EXPECT_EQ(bus_read8(0x090001), s.writes ? value : before);
        // A null handler lets the Z80 write straight into the image; while ROM writes are off a
        // handler stands in the way.
        EXPECT_EQ(z80_bank_map[0x09].write == nullptr, s.writes) << "the Z80's writes alike";
    }
    mdcart_hw_reset(0);
    bus_write8(0x090001, 0x11);
    EXPECT_NE(bus_read8(0x090001), 0x11u) << "reset clears the control bits";
}

TEST(MdCartSsf, LastPageIsTheBatteryRam)
{
    ssf_cart(0x400000);
    ASSERT_NE(backup_ram_data(), nullptr) << "a game without its own battery RAM keeps the cartridge's";
    // Page 31 is the last number in the five-bit range and selects the battery RAM instead of ROM,
    // through the RAM handlers in all eight banks of the window.
    md_cart.hw.time_write(0xA130FE, 31);
    for (uint32_t b = 0x38; b < 0x40; ++b) EXPECT_EQ(cpu68k_main_state.memory_map[b].read8, sram_read8) << b;
    backup_ram.data[0x0003] = 0x77;
    // Only the low 16 address bits reach the RAM, so $3A0003 gives byte 3.
    EXPECT_EQ(bus_read8(0x3A0003), 0x77u) << "64 KiB repeated through the window";
    bus_write8(0x380004, 0x12);
    // 0xFF is what the byte held before the write. The RAM in this window obeys the same
    // write-enable bit as the ROM.
    EXPECT_EQ(backup_ram.data[4], 0xFF) << "ROM writes off";
    md_cart.hw.time_write(0xA130F0, 0xA000);
    bus_write8(0x380004, 0x12);
    EXPECT_EQ(backup_ram.data[4], 0x12);
    EXPECT_EQ(z80_bank_map[0x38].write, sram_write8);

    // The state keeps the window and the control bits.
    uint8_t block[128];
    // 64 bytes for banks $00-$3F and four more, the first of which is regs[0]; no chip adds a
    // block of its own here.
    ASSERT_EQ(mdcart_hw_save_state(block), 68u);
    // Bit 15 unlocks the control bits and the clear bit 13 turns ROM writes off. Together with
    // page 7 this undoes what was saved, so the load has something to restore.
    md_cart.hw.time_write(0xA130F0, 0x8000);
    md_cart.hw.time_write(0xA130FE, 7);
    EXPECT_EQ(cpu68k_main_state.memory_map[0x38].read8, nullptr);
    EXPECT_EQ(bus_read8(0x380000), 0x38u);
    ASSERT_EQ(mdcart_hw_load_state(block, sizeof block), 68u);
    EXPECT_EQ(bus_read8(0x3A0003), 0x77u);
    bus_write8(0x380005, 0x34);
    EXPECT_EQ(backup_ram.data[5], 0x34);
    // A state taken with ROM writes off keeps the RAM's bytes.
    md_cart.hw.time_write(0xA130F0, 0x8000);
    ASSERT_EQ(mdcart_hw_save_state(block), 68u);
    md_cart.hw.time_write(0xA130F0, 0xA000);
    ASSERT_EQ(mdcart_hw_load_state(block, sizeof block), 68u);
    bus_write8(0x380006, 0x56);
    EXPECT_EQ(backup_ram.data[6], 0xFF);

    // Reset brings the window's own page back.
    mdcart_hw_reset(0);
    EXPECT_EQ(cpu68k_main_state.memory_map[0x38].read8, nullptr);
    EXPECT_EQ(bus_read8(0x380000), 0x38u);
}

TEST(MdCartSsf, LastPageStaysRomWhereTheImageOrAnotherSaveHasIt)
{
    struct Case {
        const char *name;
        uint32_t size;
        bool eeprom;
    } cases[] = {
        {"16 MiB image", 0x1000000, false},
        {"EEPROM save", 0x400000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make_rom(c.size);
        std::strcpy(rom_header_info.console, "SEGA SSF");
        if (c.eeprom) {
            put_ram_block(0x200001, 0x200001);  // a two-wire EEPROM by the header
            fake_rom_put(0x1B2, "\xE8", 1);
        }
        mdcart_hw_init();
        ASSERT_EQ(backup_ram.kind, c.eeprom ? BACKUP_KIND_I2C : BACKUP_KIND_RAM);
        // The same page number as in the test before, but now it must show ROM: 31 * 0x80000 =
        // 0xF80000, which a 16 MiB image really has and which the 4 MiB mask folds to 0x380000.
        md_cart.hw.time_write(0xA130FE, 31);
        EXPECT_NE(cpu68k_main_state.memory_map[0x38].read8, sram_read8);
        EXPECT_EQ(bank_offset(0x38), (31u * 0x80000) & md_cart.rom_mask);
    }
}

TEST(MdCart, DatabaseRowIsFollowedByHeaderTests)
{
    make_rom(0x400000);
    rom_header_info.header_checksum = 0x0000;
    rom_header_info.computed_checksum = 0xF9D1;  // the ROM write-enable row
    std::strcpy(rom_header_info.console, "SEGA SSF");
    mdcart_hw_init();
    // The checksums alone would select the write-enable handler. The header's console name is
    // tested after the database and replaces it, so the order of those two steps decides the
    // result.
    EXPECT_EQ(md_cart.hw.time_write, mapper_ssf_ext_write);
}

TEST(MdCart, BootBlockRowStartsFromItsCopy)
{
    make_rom(0x100000);
    // The boot block is the 8 KiB at 0x7E000. Set-up copies it to 0x400000 in the ROM buffer, and
    // after a reset each of the banks $00-$3F shows that copy.
    fake_rom_put(0x7E000, "\xB0\x07", 2);
    rom_header_info.computed_checksum = 0x06AB;
    mdcart_hw_init();
    EXPECT_EQ(md_cart.hw.boot_block, 1);
    mdcart_hw_reset(1);
    for (uint32_t b = 0; b < 0x40; ++b) EXPECT_EQ(bank_offset(b), 0x400000u);
    EXPECT_EQ(bus_read8(0x000000), 0xB0u);
    // 0xE000 is the start of the eighth 8 KiB copy in the 64 KiB bank.
    EXPECT_EQ(bus_read8(0x00E000), 0xB0u);  // eight copies fill the bank
    // Writes at $40xxxx choose the mapping once.
    Cpu68kMapEntry &reg = cpu68k_main_state.memory_map[0x40];
    // The writes at $402000 and $404000 give the values that the write at $400000 puts into
    // effect. The second round changes one value and tries again, and the map must not move.
    reg.write8(0x402000, 1);
    reg.write8(0x404000, 3);
    reg.write8(0x400000, 1);
    EXPECT_EQ(bank_offset(0), 2u * 0x10000);  // (0 & ~2 & 7) | (2 & 6)
    reg.write8(0x402000, 0);
    reg.write8(0x400000, 1);  // locked
    EXPECT_EQ(bank_offset(0), 2u * 0x10000);
}

TEST(MdCart, StateBlockRestoresBankMap)
{
    make_rom(0x400000);
    put_ram_block(0x200001, 0x20FFFF);
    mdcart_hw_init();
    md_cart.hw.time_write(0xA130F1, 1);
    // Page 5 at the second window makes bank $08 show ROM bank 5 * 8 = 0x28, the number expected
    // in the block below.
    md_cart.hw.time_write(0xA130F3, 5);
    uint8_t block[128];
    ASSERT_EQ(mdcart_hw_save_state(block), 68u);
    // A ROM bank is stored as its number in the image; 0xFF stands for one served from the save
    // memory.
    EXPECT_EQ(block[0x20], 0xFF);
    EXPECT_EQ(block[0x08], 0x28);
    EXPECT_EQ(block[64], 0x20);
    // Switch the RAM off and page back, then load.
    md_cart.hw.time_write(0xA130F1, 0);
    // The map and the register are changed by hand so that none of the checks after the load can
    // pass on leftovers.
    md_cart.hw.time_write(0xA130F3, 1);
    md_cart.hw.regs[0] = 0;
    ASSERT_EQ(mdcart_hw_load_state(block, sizeof block), 68u);
    EXPECT_EQ(cpu68k_main_state.memory_map[0x20].read8, sram_read8);
    EXPECT_EQ(cpu68k_main_state.memory_map[0x20].write8, sram_write8);
    EXPECT_EQ(bank_offset(0x08), 0x280000u);
    EXPECT_EQ(md_cart.hw.regs[0], 0x20);
    // A bank that showed the RAM becomes ROM again when the state says so.
    block[0x20] = 0x20;
    mdcart_hw_load_state(block, sizeof block);
    EXPECT_EQ(cpu68k_main_state.memory_map[0x20].read8, nullptr);
    EXPECT_EQ(bus_read8(0x200000), 0x20u);
    // The boot ROM has its own id.
    cpu68k_main_state.memory_map[0].base = reinterpret_cast<uint16_t *>(boot_rom);
    mdcart_hw_save_state(block);
    EXPECT_EQ(block[0], 0xFE);
}

TEST(MdCart, SonicAndKnucklesLockOn)
{
    make_rom(0x200000);
    std::vector<uint8_t> sk(0x200000, 0x11), chip(0x40000, 0x22);
    // The file needs its own title at 0x120, the overseas name in a cartridge header. The two
    // different bytes at its start show whether the loaded image was put into the buffer's word
    // order.
    std::memcpy(sk.data() + 0x120, "SONIC & KNUCKLES", 16);
    sk[0] = 0xAA;
    sk[1] = 0xBB;
    fake_files["BIOS\\sk.bin"] = sk;
    fake_files["BIOS\\sk2chip.bin"] = chip;
    core_config.lock_on = 3;
    mdcart_hw_init();
    EXPECT_TRUE(md_cart.special & CART_SPECIAL_LOCK_ON);
    EXPECT_EQ(bus_read8(0x000000), 0xAAu);
    EXPECT_EQ(bus_read8(0x000001), 0xBBu);
    md_cart.hw.time_write(0xA130F1, 1);
    // The second file sits at 0x600000 and is 256 KiB long, so in banks $30-$37 it appears twice:
    // bank $37 shows its fourth bank, 0x630000.
    EXPECT_EQ(bank_offset(0x30), 0x600000u);
    EXPECT_EQ(bank_offset(0x37), 0x630000u);
    // A short second file leaves the game alone.
    fake_files["BIOS\\sk2chip.bin"].resize(0x3FFFF);
    mdcart_hw_init();
    EXPECT_FALSE(md_cart.special & CART_SPECIAL_LOCK_ON);
    EXPECT_EQ(bank_offset(0), 0u);
    fake_files.clear();
    core_config.lock_on = 0;
}

}  // namespace

namespace {

TEST(MdCartAddOn, MegaSdBitAndItsSoundBuffers)
{
    struct Case {
        const char *name;
        uint8_t model;
        uint8_t add_on;
        int disc;
        uint32_t size;
        bool megasd;
    } cases[] = {
        {"forced MegaSD", MODEL_MEGA_DRIVE, 2, 0, 0x100000, true},
        {"auto with a disc", MODEL_MEGA_DRIVE, 0, 2, 0x100000, true},
        {"auto without a disc", MODEL_MEGA_DRIVE, 0, 0, 0x100000, false},
        {"Mega CD chosen", MODEL_MEGA_DRIVE, 1, 2, 0x100000, false},
        {"Pico", MODEL_PICO, 2, 0, 0x100000, false},
        {"too large", MODEL_MEGA_DRIVE, 2, 0, 0x800001, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs empty buffer slots, since buffers that already exist are kept and would
        // hide a row that should create none.
        fake_audio_reset();
        core_audio_state.sample_rate = 48000;
        make_rom(c.size);
        console_model = c.model;
        core_config.add_on = c.add_on;
        fake_disc_loaded = c.disc;
        mdcart_hw_init();
        EXPECT_EQ((md_cart.special & CART_SPECIAL_MEGASD) != 0, c.megasd);
        EXPECT_EQ(core_audio_state.buffers[1] != nullptr, c.megasd);
        EXPECT_EQ(core_audio_state.buffers[2] != nullptr, c.megasd);
        if (c.megasd) {
            // A tenth of a second of samples: 48000 / 10 = 4800.
            EXPECT_EQ(core_audio_state.buffers[1]->size, 4800);
            mdcart_hw_init();  // existing buffers are kept
            // The count covers both set-ups, so two means that the second one created nothing.
            EXPECT_EQ(fake_bandbuf_created, 2);
        }
    }
    // These globals outlive the test, and later ones rely on a Mega Drive with no add-on or disc.
    console_model = MODEL_MEGA_DRIVE;
    core_config.add_on = 0;
    fake_disc_loaded = 0;
    fake_audio_reset();
}

TEST(MdCartAddOn, AudioInitPassesFailureThrough)
{
    fake_audio_reset();
    make_rom(0x100000);
    core_config.add_on = 2;
    // The cartridge is set up before the output rate is known, so its buffers have to wait for
    // addon_audio_init. That call makes them only once the audio set-up beneath it has succeeded.
    mdcart_hw_init();  // no output rate yet: no buffers
    EXPECT_EQ(core_audio_state.buffers[1], nullptr);
    fake_audio_init_result = -1;
    EXPECT_EQ(addon_audio_init(44100, 60.0), -1);
    EXPECT_EQ(core_audio_state.buffers[1], nullptr);
    fake_audio_init_result = 0;
    EXPECT_EQ(addon_audio_init(44100, 60.0), 0);
    ASSERT_NE(core_audio_state.buffers[1], nullptr);
    EXPECT_EQ(core_audio_state.buffers[2]->size, 4410);
    core_config.add_on = 0;
    fake_audio_reset();
}

}  // namespace

namespace {

TEST(MdCartFlash, HeaderFlashBanksAndTheirStateBlock)
{
    make_rom(0x400000);
    fake_rom_put(0x1B0, "FL", 2);
    fake_rom_put_be32(0x1B4, 0x3E0000);
    fake_rom_put_be32(0x1B8, 0x3FFFFF);
    mdcart_hw_init();
    const Cpu68kMapEntry *m = cpu68k_main_state.memory_map;
    // The handlers cover bank 0 as well as the data banks, so command cycles sent to low addresses
    // also reach the chip. Bank $20 stays plain ROM.
    EXPECT_EQ(m[0x00].read8, flash_bus_read8);
    EXPECT_EQ(m[0x3E].read16, flash_bus_read16);
    EXPECT_EQ(m[0x3F].write16, flash_bus_write16);
    // The data window starts at the first bank of the header's range, so bank $3E is in backup_ram
    // and $3F still in the ROM buffer.
    EXPECT_EQ(m[0x3E].base, reinterpret_cast<uint16_t *>(backup_ram.data));
    EXPECT_EQ(bank_offset(0x3F), 0x3F0000u);
    EXPECT_EQ(m[0x20].read8, nullptr);
    // Byte offsets 0xAAA and 0x554 are word addresses 0x555 and 0x2AA, the unlock pair; 0x90 then
    // enters autoselect.
    m[0x3E].write16(0x3E0AAA, 0xAA);
    m[0x3E].write16(0x3E0554, 0x55);
    m[0x3E].write16(0x3E0AAA, 0x90);
    uint8_t block[128];
    // The 68 common bytes are followed by the flash chip's 12, whose byte 8 is the mode.
    ASSERT_EQ(mdcart_hw_save_state(block), 80u);
    EXPECT_EQ(block[0x3E], 0xFF);
    EXPECT_EQ(block[68 + 8], 2);  // autoselect mode
    // Leaves autoselect before the load, so the ID word read below can only come from the restored
    // mode.
    m[0x3E].write16(0x3E0000, 0xF0);
    ASSERT_EQ(mdcart_hw_load_state(block, sizeof block), 80u);
    EXPECT_EQ(m[0x3E].read16(0x3E0000), 0x0001u);
    EXPECT_EQ(m[0x3E].read8, flash_bus_read8);
    // The data window follows the state: a window moved to $3F goes back to $3E.
    m[0x3E].write16(0x3E0000, 0xF0);
    backup_ram.data[0] = 0x12;
    backup_ram.data[1] = 0x34;
    // Moving the window writes its bytes back into the image and loads bank $3F. The load has to
    // move it back to $3E, or the saved map and the bytes in backup_ram would disagree.
    flash_move_window(0x3F);
    EXPECT_EQ(m[0x3F].base, reinterpret_cast<uint16_t *>(backup_ram.data));
    mdcart_hw_load_state(block, sizeof block);
    EXPECT_EQ(m[0x3E].base, reinterpret_cast<uint16_t *>(backup_ram.data));
    EXPECT_EQ(bank_offset(0x3F), 0x3F0000u);
    EXPECT_EQ(m[0x3E].read16(0x3E0000), 0x0001u);  // still in autoselect
    // With autoselect ended, the array word shows that the data came back along with the window.
    m[0x3E].write16(0x3E0000, 0xF0);
    EXPECT_EQ(m[0x3E].read16(0x3E0000), 0x1234u);
}

}  // namespace

namespace {

TEST(MdCartSvp, ChipIsFoundAndItsMemoriesTravelInTheStateBlock)
{
    make_rom(0x200000);
    mdcart_hw_init();
    // Without the "SV" marker at $1C8 no record is allocated, so a null svp_record means that the
    // game has no chip.
    EXPECT_EQ(svp_record, nullptr);
    fake_rom_put(0x1C8, "SV", 2);
    mdcart_hw_init();
    ASSERT_NE(svp_record, nullptr);
    mdcart_hw_reset(1);
    // The chip's part is 0x800 bytes of program memory, 0x20000 of DRAM and 0x500 of DSP record,
    // 134400 in all. The 16 spare bytes make the buffer longer than the state, so the returned
    // length is not merely the buffer's size.
    std::vector<uint8_t> block(68 + 134400 + 16);
    svp()->dram[0x1234] = 0xBEEF;
    svp()->program[5] = 0x1111;
    ASSERT_EQ(mdcart_hw_save_state(block.data()), 68u + 134400u);
    // Both words are cleared between save and load, so finding them again proves that the block
    // carried them.
    svp()->dram[0x1234] = 0;
    svp()->program[5] = 0;
    ASSERT_EQ(mdcart_hw_load_state(block.data(), (uint32_t)block.size()), 68u + 134400u);
    EXPECT_EQ(svp()->dram[0x1234], 0xBEEF);
    EXPECT_EQ(svp()->program[5], 0x1111);
    EXPECT_EQ(cpu68k_main_state.memory_map[0x30].base, svp()->dram);
    make_rom(0x200000);
    mdcart_hw_init();  // the next game has no chip
    EXPECT_EQ(svp_record, nullptr);
}

// The DSP's record follows the memories, its fields in their places: registers, pointers,
// stack and memory set-ups of every value save the bytes the record holds in memory
// (with a fixed CRC), the reserved tail as zeros; a load into a scrambled record
// restores every field.
TEST(MdCartSvp, TheDspRecordHoldsEveryFieldInItsPlace)
{
    make_rom(0x200000);
    fake_rom_put(0x1C8, "SV", 2);
    mdcart_hw_init();
    ASSERT_NE(svp_record, nullptr);
    mdcart_hw_reset(1);
    Ssp1601State &ssp = svp()->ssp;
    // The C++ standard fixes this generator's output for a given seed, so the record has the same
    // contents on each run and can be held to one CRC.
    std::mt19937 rng(1601);
    for (uint16_t &w : ssp.ram) w = uint16_t(rng());
    for (uint32_t &r : ssp.gr) r = rng();
    for (uint8_t &r : ssp.r) r = uint8_t(rng());
    for (uint16_t &w : ssp.stack) w = uint16_t(rng());
    for (uint32_t &s : ssp.pm_read) s = rng();
    for (uint32_t &s : ssp.pm_write) s = rng();
    ssp.emu_status = SSP_WAIT_30FE08 | SSP_PMC_SET;
    // The DSP record comes last: after the 68 common bytes, the program memory (0x800) and the
    // DRAM (0x20000).
    const uint32_t at = 68 + 0x800 + 0x20000;
    std::vector<uint8_t> block(at + 0x500);
    ASSERT_EQ(mdcart_hw_save_state(block.data()), at + 0x500);
    EXPECT_EQ(crc32(0, &block[at], 0x500), 0xFA8FB96Au);
    EXPECT_EQ(std::memcmp(&block[at], &ssp, sizeof ssp), 0);

    // No field may keep its old value by luck: the whole record is overwritten before the load.
    std::memset(&ssp, 0xA5, sizeof ssp);
    ASSERT_EQ(mdcart_hw_load_state(block.data(), (uint32_t)block.size()), at + 0x500);
    std::vector<uint8_t> again(block.size());
    mdcart_hw_save_state(again.data());
    EXPECT_EQ(again, block);
}

}  // namespace

namespace {

// Banks $00-$3F after one handler call, on a 4 MiB image.
struct MapperCase {
    const char *name;
    void (*act)(void);
    uint32_t bank;
    uint32_t offset;
};

// Two rows share $A13008 because the page is ORed with the bank number, not added: 4 | 1 = 5 gives
// 0x50000, but 4 | 4 is still 4 and gives 0x40000. For T-5740, page 2 puts bank $2B at 2 * 0x80000
// + 3 * 0x10000 = 0x130000.
const MapperCase mapper_cases[] = {
    {"multi-game by read address", [] { mapper_multi_read_addr(0xA13008); }, 1, 0x50000},
    {"multi-game by read address, OR", [] { mapper_multi_read_addr(0xA13008); }, 4, 0x40000},
    {"multi-game by data bits", [] { mapper_multi_write_data(0x080000, 0x41); }, 0, 0x140000},
    {"multi-game by address bits", [] { EXPECT_EQ(mapper_multi_read_bits(0xA13024), 3u); }, 0, 0xA0000},
    {"16-bank page", [] { mapper_16bank_write(0x600000, 3); }, 0x0F, 0x30000},
    {"16-bank below its window", [] { mapper_16bank_write(0x5FFFFF, 3); }, 0x0F, 0xF0000},
    {"32K copy", [] { mapper_32k_copy_write(0x700000, 1); }, 2, 0x420000},
    {"T-5740 page", [] { mapper_t5740_write(0xA13003, 2); }, 0x2B, 0x130000},
    {"T-5740 ignores slot 1", [] { mapper_t5740_write(0xA13001, 2); }, 0x00, 0x000000},
    {"SF-002 high", [] { mapper_sf002_write(0, 0x80); }, 0x21, 0x010000},
    {"SF-002 low", [] { mapper_sf002_write(0, 0x00); }, 0x21, 0x210000},
    {"upper half", [] { mapper_upper_half_write(0xA13002, 0); }, 0x01, 0x210000},
    {"upper half ignores others", [] { mapper_upper_half_write(0xA13004, 0); }, 0x01, 0x010000},
    {"selector below $A13060", [] { cart_time_write_default(0xA13005, 0); }, 0x3F, 0x040000},
};

TEST(MdCartMappers, BankMapAfterWrite)
{
    for (const MapperCase &c : mapper_cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each row, because a mapper may change banks that the next row expects in
        // their own places.
        make_rom(0x400000);
        mdcart_hw_init();
        c.act();
        EXPECT_EQ(bank_offset(c.bank), c.offset);
    }
}

// With the mode on, each bank shows its own upper 32 KiB twice. Since bases are per 64 KiB bank,
// this is done with a prepared copy at 0x400000 in the buffer; writing 0 points the banks back at
// the image.
TEST(MdCartMappers, ThirtyTwoKCopyTakesBothHalves)
{
    make_rom(0x400000);
    // Marks the upper halves of banks 0 and 1, at 0x8000 and 0x18000. A bank that took the wrong
    // half would show its number instead.
    fake_rom_put(0x08000, "\x81", 1);
    fake_rom_put(0x18000, "\x82", 1);
    mdcart_hw_init();
    mapper_32k_copy_write(0x700000, 1);
    EXPECT_EQ(bus_read8(0x000000), 0x81u);  // first half from page 1
    EXPECT_EQ(bus_read8(0x008000), 0x81u);  // second half from the same bank's upper half
    EXPECT_EQ(bus_read8(0x010000), 0x82u);
    mapper_32k_copy_write(0x700000, 0);
    EXPECT_EQ(bank_offset(1), 0x10000u);
}

TEST(MdCartMappers, SelectorRemapsOnReset)
{
    make_rom(0x400000);
    mdcart_hw_init();
    cart_time_write_default(0xA13005, 0);
    // The selector moves the banks that hold the reset vectors, so it leaves a flag for
    // mdcart_hw_reset, which puts the linear map back.
    EXPECT_EQ(md_cart.hw.remap_on_reset, 1);
    mdcart_hw_reset(0);
    EXPECT_EQ(bank_offset(0), 0u);
    EXPECT_EQ(bank_offset(0x3F), 0x3F0000u);
}

TEST(MdCartMappers, RomWriteEnable)
{
    make_rom(0x400000);
    rom_header_info.computed_checksum = 0xF9D1;
    mdcart_hw_init();
    ASSERT_EQ(md_cart.hw.time_write, cart_rom_write_enable);
    // The sense is inverted here: 0 opens the ROM for writing and 1 closes it. The byte written
    // while it was open stays afterwards.
    md_cart.hw.time_write(0xA130F1, 0);
    bus_write8(0x000101, 0x99);
    EXPECT_EQ(bus_read8(0x000101), 0x99u);
    md_cart.hw.time_write(0xA130F1, 1);
    bus_write8(0x000101, 0x11);
    EXPECT_EQ(bus_read8(0x000101), 0x99u);
}

TEST(MdCartMappers, ArcadeInputsAndRam)
{
    make_rom(0x100000);
    rom_header_info.header_checksum = 0xFFFF;
    rom_header_info.computed_checksum = 0x3632;
    mdcart_hw_init();
    Cpu68kMapEntry &e = cpu68k_main_state.memory_map[0x20];
    ASSERT_EQ(e.read8, arcade_io_read);
    struct Case {
        // A set bit in pad is a pressed button, while the board's ports are active low. With
        // nothing pressed $200047 reads 0xFF, and pad 0x0080 clears bit 5 of $200043, giving 0xDF.
        uint16_t pad;
        uint32_t address, want;
    } cases[] = {
        {0x0050, 0x200043, 0x6F}, {0x0080, 0x200043, 0xDF}, {0x0003, 0x200045, 0xE7}, {0x0008, 0x200047, 0xFC},
        {0x0000, 0x200047, 0xFF}, {0x0004, 0x200049, 0xFC}, {0x0020, 0x200049, 0xFE},
    };
    for (const Case &c : cases) {
        input_state.pad[0] = c.pad;
        EXPECT_EQ(e.read8(c.address), c.want) << std::hex << c.address << " pad " << c.pad;
    }
    input_state.pad[0] = 0;
    e.write8(0x202001, 0x5A);
    // The RAM is indexed by the low 16 address bits, so $202001 is byte 0x2001, held in swapped
    // order at 0x2000.
    EXPECT_EQ(backup_ram.data[0x2000], 0x5A);
    EXPECT_EQ(e.read8(0x202001), 0x5Au);
    e.write8(0x201001, 0x77);  // below the RAM: ignored
    EXPECT_EQ(backup_ram.data[0x1000], 0xFF);
}

}  // namespace

namespace {

TEST(MdCartMappers, Sf001Register)
{
    make_rom(0x400000);
    std::strcpy(rom_header_info.type, "SF");
    std::strcpy(rom_header_info.product_code, "001");
    mdcart_hw_init();
    ASSERT_EQ(backup_ram.start, 0x400001u);
    Cpu68kMapEntry *m = cpu68k_main_state.memory_map;
    ASSERT_EQ(m[0].write8, mapper_sf001_write);
    m[0].write8(0x000D00, 0x80);  // not its register
    EXPECT_EQ(bank_offset(0), 0u);
    // Bit 7 replaces the first four banks with the 256 KiB at 0x380000 and leaves bank 4 onward
    // linear.
    m[0].write8(0x000E00, 0x80);
    EXPECT_EQ(bank_offset(0), 0x380000u);
    EXPECT_EQ(bank_offset(3), 0x3B0000u);
    EXPECT_EQ(bank_offset(4), 0x040000u);
    EXPECT_EQ(bank_offset(0x3F), 0x3F0000u);  // RAM at $40xxxx lies above every ROM bank
    EXPECT_EQ(m[0x3F].read8, nullptr);
    m[0].write8(0x000E00, 0x40);  // ROM off
    fake_open_bus_value = 0x4E;
    EXPECT_EQ(bus_read8(0x000000), 0x4Eu);
    // With the ROM off, reads of bank 0 give open bus, but its write handler must stay, or the
    // register could not be reached to turn the ROM on again.
    EXPECT_EQ(m[0].write8, mapper_sf001_write);
    m[0].write8(0x000E00, 0x20);  // linear again, then locked
    EXPECT_EQ(bus_read8(0x010000), 0x01u);
    // Bit 5 locks the mapper by replacing bank 0's write handler, so later writes no longer reach
    // the register.
    EXPECT_EQ(m[0].write8, mem68k_write8_unused);
}

TEST(MdCartMappers, HighWindowPages)
{
    make_rom(0x100000);
    fake_rom_put(0x000008, "\x60\x00\x01\xF6", 4);
    rom_header_info.computed_checksum = 0xF894;
    mdcart_hw_init();
    Cpu68kMapEntry *m = cpu68k_main_state.memory_map;
    EXPECT_EQ(bank_offset(0x0A), 0x20000u);
    EXPECT_EQ(bank_offset(0x60), 0xF0000u);
    // The page is the data divided by four, taken within the upper 512 KiB: 4 * 3 selects bank 8 +
    // 3, offset 0xB0000. Until the mode is set, the window stays on the last bank, 0xF0000.
    m[0x60].write16(0x600002, 4 * 3);  // mode not set yet: ignored
    EXPECT_EQ(bank_offset(0x61), 0xF0000u);
    m[0x60].write16(0x600000, 7);
    m[0x60].write16(0x600002, 4 * 3);
    EXPECT_EQ(bank_offset(0x61), 0xB0000u);
    // The window repeats every eight banks, so $69 follows $61.
    EXPECT_EQ(bank_offset(0x69), 0xB0000u);
    // The same registers are reached through other banks of the window; page 2 then gives 8 + 2,
    // offset 0xA0000.
    m[0x61].write16(0x610002, 0x80);
    m[0x67].write16(0x670000, 4 * 2);
    EXPECT_EQ(bank_offset(0x60), 0xA0000u);
    EXPECT_EQ(bank_offset(0x68), 0xA0000u);
}

}  // namespace

namespace {

TEST(MdCartMappers, Sf004Registers)
{
    make_rom(0x400000);
    std::strcpy(rom_header_info.type, "SF");
    std::strcpy(rom_header_info.product_code, "004");
    mdcart_hw_init();
    Cpu68kMapEntry *m = cpu68k_main_state.memory_map;
    ASSERT_EQ(md_cart.hw.time_read, mapper_sf004_time_read);
    // Bank 5 folds to bank 1, because four banks repeat at start.
    EXPECT_EQ(bank_offset(0x05), 0x10000u);  // first 256 KiB repeated
    EXPECT_EQ(m[0x20].read8, mem68k_read8_open_bus);
    // Bit 7 at $0D00 brings in the RAM, for banks $20-$2F only; $30 stays open bus.
    m[0].write8(0x000D00, 0x80);
    EXPECT_EQ(m[0x2F].read8, sram_read8);
    EXPECT_EQ(m[0x30].read8, mem68k_read8_open_bus);
    m[0].write8(0x000F00, 0x20);
    // Here 0x20 selects the third 256 KiB, 2 * 0x40000 = 0x80000. That block still repeats, so
    // bank 7 shows its fourth bank, and the read at $A13000 gives 32, the same number as was
    // written.
    EXPECT_EQ(bank_offset(0x00), 0x80000u);
    EXPECT_EQ(bank_offset(0x07), 0xB0000u);
    EXPECT_EQ(md_cart.hw.time_read(0xA13000), 32u);
    m[0].write8(0x000E00, 0x40);
    EXPECT_EQ(bank_offset(0x01), 0x90000u);
    // The larger window runs on from the chosen block: 0x80000 + 0x13 * 0x10000 = 0x1B0000. It
    // ends there, and bank $14 is open bus.
    EXPECT_EQ(bank_offset(0x13), 0x1B0000u);
    EXPECT_EQ(m[0x14].read8, mem68k_read8_open_bus);
    EXPECT_EQ(m[0].write8, mem68k_write8_unused);  // bit 7 clear locks the registers
}

}  // namespace

TEST(MdCartAddOn, TheTwoSoundtrackCartridgesAttachTheirPlayer)
{
    struct Case {
        const char *name;
        uint16_t header, computed;
        bool mp3;
    } cases[] = {
        {"first cartridge", 0x45C1, 0xC613, true},
        {"second cartridge", 0x2284, 0x8DCF, true},
        {"other checksums", 0x2284, 0x8DCE, false},
    };
    // The third row differs from the second by one in the computed checksum, so it shows that a
    // partial match attaches no player.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_audio_reset();
        core_audio_state.sample_rate = 44100;
        make_rom(0x400000);
        console_model = MODEL_MEGA_DRIVE;
        // With this setting the MegaSD isn't picked, so the player's buffer and state are looked
        // at without that add-on's.
        core_config.add_on = 1;
        std::strcpy(rom_header_info.type, "GM");
        std::strcpy(rom_header_info.product_code, "00000000-00");
        rom_header_info.header_checksum = c.header;
        rom_header_info.computed_checksum = c.computed;
        mdcart_hw_init();
        const uint32_t base = mdcart_hw_state_size();
        EXPECT_EQ((md_cart.special & CART_SPECIAL_MP3) != 0, c.mp3);
        EXPECT_EQ(md_cart.hw.time_write == mp3_cart_time_write, c.mp3);
        EXPECT_EQ(core_audio_state.buffers[3] != nullptr, c.mp3);
        if (c.mp3) {
            EXPECT_EQ(core_audio_state.buffers[3]->size, 4410);
            // Clears the flag by hand and measures the state again; the difference is the player's
            // share, whatever else the cartridge stores.
            md_cart.special &= uint8_t(~CART_SPECIAL_MP3);
            EXPECT_EQ(base - mdcart_hw_state_size(), MP3_CART_STATE_BYTES) << "the player's 30 bytes";
        }
    }
    // The type, product code and checksums would otherwise stay behind and could attach the player
    // in a later test.
    rom_header_info = RomHeaderInfo{};
    fake_audio_reset();
}
