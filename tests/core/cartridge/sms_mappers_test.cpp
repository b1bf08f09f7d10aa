// 8-bit mappers, slot switching and the cartridge state block.
#include <cstring>

#include "backup_ram.h"
#include "cart8_fixture.h"
#include "config.h"
#include "eeprom.h"
#include "machine.h"
#include "md_cart.h"

namespace {
// Both are offsets as offset_of() reports them: BIOS is where a loaded BIOS image begins, and
// FF_PAGE is the filler page shown where nothing is mapped, as with an empty cartridge slot.
const int64_t BIOS = 0x400000;
const int64_t FF_PAGE = 0x510400;
}  // namespace

TEST_F(Cart8Test, PlainRomMirrorsItsTailAndWritesLandInTheSink)
{
    // 40 KB is 32 KB plus an 8 KB tail at 0x8000, so $A000 repeats the tail and $BC00 shows
    // 0x9C00. The test image marks its 1 KB pages with their numbers, which is why $8400 reads 33.
    start(40 * 1024);
    EXPECT_EQ(eightbit_cart_hw.mapper, 0x00);
    EXPECT_EQ(eightbit_cart_hw.pages, 40);
    EXPECT_EQ(offset_of(0x8000), 0x8000);
    EXPECT_EQ(offset_of(0x9FFF), 0x9FFF);
    EXPECT_EQ(offset_of(0xA000), 0x8000);
    EXPECT_EQ(offset_of(0xBC00), 0x9C00);
    EXPECT_EQ(rd(0x8400), 33);
    wr(0x0400, 0x55);
    EXPECT_EQ(rd(0x0400), 1);
    EXPECT_EQ(cart8_buffer()[0x400], 1);

    // Up to 32 KB the ROM also answers at $8000-$BFFF, which shows what $0000-$3FFF shows.
    const struct {
        uint32_t size;
    } small[] = {{32 * 1024}, {16 * 1024}, {8 * 1024}};
    for (auto &c : small) {
        cart8_reset_fakes();
        start(c.size);
        // Steps through the 16 pages of the window. With 8 KB, $A000 is 0x2000 past $8000, and
        // 0x2000 % 0x2000 = 0, so the ROM starts again there.
        for (uint32_t a = 0x8000; a < 0xC000; a += 0x400)
            EXPECT_EQ(offset_of(a), (a - 0x8000) % c.size) << std::hex << a << " of " << c.size;
        const uint8_t shown = rd(0xA123);
        EXPECT_EQ(shown, rd(0x2123 % c.size));
        wr(0xA123, uint8_t(shown + 1));  // the write lands in the sink
        EXPECT_EQ(rd(0xA123), shown);
    }
}

TEST_F(Cart8Test, SmallRomRepeatsBelow8000)
{
    start(8 * 1024);
    EXPECT_EQ(offset_of(0x2000), 0);
    EXPECT_EQ(offset_of(0x7C00), 0x1C00);
}

TEST_F(Cart8Test, WorkRamMirrorsByConsoleModel)
{
    const struct {
        uint8_t model;
        uint32_t mirror;
    } cases[] = {{MODEL_SG1000, 0x400}, {MODEL_SG1000_II, 0x800}, {MODEL_SMS, 0x2000}};
    for (auto &c : cases) {
        cart8_reset_fakes();
        console_model = c.model;
        start(0x8000);
        // Written once and read back one mirror length higher; on the Master System that is $C010
        // and $E010, both backed by work_ram[0x10].
        wr(0xC010, 0x5A);
        EXPECT_EQ(rd(0xC010 + c.mirror), 0x5A) << int(c.model);
        EXPECT_EQ(work_ram[0x10], 0x5A);
    }
}

TEST_F(Cart8Test, MasterSystemStartWithoutBiosMarksWorkRam)
{
    start(0x8000);
    EXPECT_EQ(work_ram[0], 0xA8);
}

// Cartridge RAM kinds: where the RAM sits and how large its mirror is.
TEST_F(Cart8Test, CartridgeRamKinds)
{
    // state_size is 4 register bytes plus the RAM: 4 + 0x800 = 2052 and 4 + 0x2000 = 8196. A
    // mirror of 0 marks the kind whose RAM does not repeat; there $4005 is ROM page 16, which
    // reads 0x10.
    const struct {
        uint32_t crc;
        uint32_t addr;
        uint32_t mirror;
        uint32_t state_size;
    } cases[] = {{0xAF4F14BC, 0x8000, 0x800, 2052}, {0x092F29D6, 0x8000, 0x2000, 8196}, {0x16F240D3, 0x2000, 0, 8196}};
    for (auto &c : cases) {
        cart8_reset_fakes();
        start(0x8000, c.crc);
        wr(c.addr + 5, 0x77);
        // Cartridge RAM is kept in work_ram from 0x2000 on, behind the console's own 8 KB.
        EXPECT_EQ(work_ram[0x2005], 0x77) << std::hex << c.crc;
        EXPECT_EQ(rd(c.addr + 5), 0x77) << std::hex << c.crc;
        if (c.mirror) EXPECT_EQ(rd(c.addr + 5 + c.mirror), 0x77) << std::hex << c.crc;
        else EXPECT_EQ(rd(c.addr + 5 + 0x2000), 0x10) << "ROM above the RAM";
        // The 16 spare bytes and the 0xEE fill show whether saving writes past the size it
        // returns.
        std::vector<uint8_t> block(EIGHTBIT_STATE_MAX + 16, 0xEE);
        EXPECT_EQ(eightbit_cart_save_state(block.data()), c.state_size);
        EXPECT_EQ(block[4 + 5], 0x77);
        EXPECT_EQ(block[c.state_size], 0xEE);
        work_ram[0x2005] = 0;
        EXPECT_EQ(eightbit_cart_load_state(block.data(), c.state_size), c.state_size);
        EXPECT_EQ(work_ram[0x2005], 0x77);
    }
}

TEST_F(Cart8Test, SegaMapperBankOffsetBits)
{
    start(0x80000, 0xC9DD4E5F);  // 32 banks
    ASSERT_EQ(eightbit_cart_hw.mapper, 0x10);
    wr(0xFFFC, 0x01);
    // $FFFC = 1 adds 24 to the bank number, and the sum wraps at 32 banks: 5 gives 29, 8 gives 32
    // and so 0, 0xFF gives 279, which is 23.
    const struct {
        uint8_t value;
        uint32_t bank;
    } cases[] = {{0, 24}, {5, 29}, {8, 0}, {40, 0}, {0xFF, 31 + 24 - 32}};
    for (auto &c : cases) {
        wr(0xFFFF, c.value);
        EXPECT_EQ(offset_of(0x8000), c.bank * 0x4000) << int(c.value);
        EXPECT_EQ(offset_of(0xBC00), c.bank * 0x4000 + 0x3C00) << int(c.value);
    }
    wr(0xFFFC, 0x00);
    wr(0xFFFF, 5);
    EXPECT_EQ(offset_of(0x8000), 5 * 0x4000);
    EXPECT_EQ(eightbit_cart_hw.regs[3], 5);
    EXPECT_EQ(work_ram[0x1FFF], 5);  // the register write also lands in RAM
}

TEST_F(Cart8Test, SegaMapperBatteryRam)
{
    start(0x40000, 0xC9DD4E5F);
    // Bit 3 of $FFFC puts battery RAM at $8000 and bit 2 picks its second 16 KB, so with 0x0C
    // $BFFF is 0x3FFF + 0x4000 = 0x7FFF.
    wr(0xFFFC, 0x08);
    wr(0x8001, 0x11);
    EXPECT_EQ(backup_ram.data[1], 0x11);
    EXPECT_EQ(rd(0x8001), 0x11);
    wr(0xFFFF, 3);  // no remap while the RAM is on
    EXPECT_EQ(rd(0x8001), 0x11);
    EXPECT_EQ(eightbit_cart_hw.regs[3], 3);
    wr(0xFFFC, 0x0C);
    wr(0xBFFF, 0x22);
    EXPECT_EQ(backup_ram.data[0x7FFF], 0x22);
    wr(0xFFFC, 0x00);  // back to ROM, register 3's bank
    EXPECT_EQ(offset_of(0x8000), 3 * 0x4000);
    // Bit 4 puts the same RAM at $C000 in place of work RAM. $E001 reads backup byte 0x2001, so
    // the 8 KB work RAM mirror is gone as well.
    wr(0xFFFC, 0x10);
    EXPECT_EQ(rd(0xC001), 0x11);
    wr(0xC100, 0x33);
    EXPECT_EQ(backup_ram.data[0x100], 0x33);
    EXPECT_EQ(rd(0xE001), backup_ram.data[0x2001]);
}

TEST_F(Cart8Test, FirstKilobyteIsBankedFromCodemastersKindOn)
{
    // For the kinds with page0_banked false, $0000-$03FF stays on ROM page 0 and only $0400
    // upwards follows the register. Value 3 gives 3 * 0x4000 = 0xC000, so the two outcomes cannot
    // be confused.
    const struct {
        uint32_t crc;
        uint32_t reg;
        bool page0_banked;
    } cases[] = {{0xC9DD4E5F, 0xFFFD, false},
                 {0x23BAC434, 0xFFFD, false},
                 {0x36EBCD6D, 0xFFFD, false},
                 {0x6CAA625B, 0x0000, true},
                 {0x01A2D595, 0xFFFD, true}};
    for (auto &c : cases) {
        cart8_reset_fakes();
        start(0x40000, c.crc);
        wr(c.reg, 3);
        EXPECT_EQ(offset_of(0x0000), c.page0_banked ? 3 * 0x4000 : 0) << std::hex << c.crc;
        EXPECT_EQ(offset_of(0x0400), 3 * 0x4000 + 0x400) << std::hex << c.crc;
    }
}

TEST_F(Cart8Test, CodemastersRamAtA000)
{
    start(0x40000, 0x6CAA625B);
    wr(0x8000, 5);
    // Bit 7 of the $4000 register turns the RAM on at $A000, while the low bits still choose the
    // bank. A RAM byte is found at its address less $8000: $A010 is 0x2010.
    wr(0x4000, 0x80 | 2);
    EXPECT_EQ(offset_of(0x4000), 2 * 0x4000);
    wr(0xA010, 0x44);
    EXPECT_EQ(backup_ram.data[0x2010], 0x44);
    wr(0x8000, 6);
    EXPECT_EQ(offset_of(0x8000), 6 * 0x4000);
    EXPECT_EQ(offset_of(0x9C00), 6 * 0x4000 + 0x1C00);
    EXPECT_EQ(rd(0xA010), 0x44);
    wr(0x4000, 2);  // RAM off: $A000 shows register 3's bank again
    EXPECT_EQ(offset_of(0xA000), 6 * 0x4000 + 0x2000);
}

TEST_F(Cart8Test, MultiGameFffeSelectsPairAndHidesThe8000Window)
{
    start(0x80000, 0xEDB13847);
    // 0x45 splits into 0x45 >> 5 = 2 for regs[0] and bank 5 from the low bits. With 2, banks 4 and
    // 5 appear as a pair, $8000-$BFFF reads 0xFF, and RAM at $FFFE holds 0x04, not the byte
    // written.
    wr(0xFFFE, 0x45);
    EXPECT_EQ(eightbit_cart_hw.regs[0], 2);
    EXPECT_EQ(offset_of(0x0000), 4 * 0x4000);
    EXPECT_EQ(offset_of(0x4000), 5 * 0x4000);
    EXPECT_EQ(work_ram[0x1FFE], 0x04);
    EXPECT_EQ(rd(0x8000), 0xFF);
    EXPECT_EQ(rd(0xBFFF), 0xFF);
    wr(0xFFFE, 0x26);  // r0 = 1: single bank 6, $8000 shows $4000 with halves swapped
    EXPECT_EQ(offset_of(0x0000), 0);
    EXPECT_EQ(offset_of(0x4000), 6 * 0x4000);
    EXPECT_EQ(offset_of(0x8000), 6 * 0x4000 + 0x2000);
    EXPECT_EQ(offset_of(0xA000), 6 * 0x4000);
}

// Register writes of several kinds and where $0000, $4000, $8000 and $A000 end up.
struct BankCase {
    const char *name;
    uint32_t crc;
    uint32_t rom_size;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    int64_t at0000, at4000, at8000, atA000;
};

TEST_F(Cart8Test, BankRegistersOfTheKinds)
{
    const uint32_t B16 = 0x4000, B8 = 0x2000, B32 = 0x8000;
    // A bank can depend on several writes. In "4pak" the 3 becomes 0x13 because it takes its upper
    // part from an earlier register; in "fff0" the 4 sets a base of 8, and 0x12 and 3 give 8 + 2
    // and 8 + 3. In "8k address" the address chooses the window, so 5 written to $0200 lands at
    // $A000 and 6 written to $0100 at $4000. "32k ffff" has 8 banks of 32 KB, so 9 wraps to 1.
    const BankCase cases[] = {
        {"4pak",
         0xA67F2A5C,
         0x100000,
         {{0x3FFE, 0x11}, {0x7FFF, 0x12}, {0xBFFF, 3}},
         0x11 * B16,
         0x12 * B16,
         0x13 * B16,
         0x13 * B16 + B8},
        {"sega without offset bits",
         0x23BAC434,
         0x80000,
         {{0xFFFC, 1}, {0xFFFD, 2}, {0xFFFF, 5}},
         0,
         B16,
         5 * B16,
         5 * B16 + B8},
        {"codemasters and sega",
         0x01A2D595,
         0x80000,
         {{0x4000, 3}, {0x8000, 4}, {0xFFFD, 2}},
         2 * B16,
         3 * B16,
         4 * B16,
         4 * B16 + B8},
        {"a000", 0x89B79E77, 0x40000, {{0xA000, 9}}, 0, B16, 9 * B16, 9 * B16 + B8},
        {"bffc mode0", 0xA841C0B7, 0x100000, {{0xBFFC, 0x05}}, 4 * B16, 5 * B16, FF_PAGE, FF_PAGE},
        {"bffc mode2", 0xA841C0B7, 0x100000, {{0xBFFC, 0x85}}, 0x20 * B16, 5 * B16, FF_PAGE, FF_PAGE},
        {"bffc mode3", 0xA841C0B7, 0x100000, {{0xBFFC, 0xC5}}, 0x20 * B16, 5 * B16, 5 * B16 + B8, 5 * B16},
        {"bfef",
         0xC0AC6956,
         0x100000,
         {{0xBFE5, 3}, {0xBFEE, 0x13}, {0xBFEF, 0x02}},
         6 * B16,
         9 * B16,
         8 * B16,
         8 * B16 + B8},
        {"fff0",
         0x919B4B6E,
         0x100000,
         {{0xFFF0, 4}, {0xFFFE, 0x12}, {0xFFFF, 3}},
         8 * B16,
         10 * B16,
         11 * B16,
         11 * B16 + B8},
        {"0000", 0x7CD51467, 0x100000, {{0x0000, 0xD0}}, 0, 4 * B16, 5 * B16, 5 * B16 + B8},
        {"0000 zero", 0x7CD51467, 0x100000, {{0x0000, 0xF0}}, 0, B16, B16, B16 + B8},
        {"2000", 0x1B3E032E, 0x100000, {{0x2000, 1}}, 0, 3 * B16, 4 * B16, 4 * B16 + B8},
        {"korean 8000", 0x5E7B18C8, 0x100000, {{0x9123, 7}}, 0, 0, 7 * B16, 7 * B16 + B8},
        {"8k 0000", 0x445525E2, 0x100000, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}, 0, 6 * B8, 4 * B8, 5 * B8},
        {"8k fixed", 0xE316C06D, 0x100000, {{2, 6}}, 0x1E000, 6 * B8, 0, 0},
        {"8k address",
         0x38B3A72F,
         0x100000,
         {{0x0000, 4}, {0x0200, 5}, {0x0100, 6}, {0x0300, 7}},
         0,
         6 * B8,
         4 * B8,
         5 * B8},
        {"8k xor 2000", 0xBA5EC0E3, 0x100000, {{0x2000, 0x00}}, 0, 0x1F * B8, 0x1D * B8, 0x1C * B8},
        {"32k 2000", 0x4342DB9D, 0x100000, {{0x2000, 3}}, 3 * B32, 3 * B32 + B16, 3 * B32, 3 * B32 + B8},
        {"32k ffff", 0x98AF0236, 0x40000, {{0xFFFF, 9}}, 1 * B32, 1 * B32 + B16, 1 * B32, 1 * B32 + B8},
    };
    for (const BankCase &c : cases) {
        // A fresh start for each row keeps bank registers from carrying over to the next kind.
        cart8_reset_fakes();
        start(c.rom_size, c.crc);
        for (auto &w : c.writes) wr(w.first, w.second);
        EXPECT_EQ(offset_of(0x0000), c.at0000) << c.name;
        EXPECT_EQ(offset_of(0x4000), c.at4000) << c.name;
        EXPECT_EQ(offset_of(0x8000), c.at8000) << c.name;
        EXPECT_EQ(offset_of(0xA000), c.atA000) << c.name;
    }
}

TEST_F(Cart8Test, XorMapperAt8000AfterReset)
{
    start(0x40000, 0xE6C9C046);  // 32 banks of 8 KB
    EXPECT_EQ(eightbit_cart_hw.regs[0], 3);
    wr(0x8000, 0x80);
    // One write fills several registers with the byte XORed by different small numbers: 0x80 ^ 1 =
    // 0x81 in regs[2], 0x80 ^ 0 in regs[3].
    EXPECT_EQ(eightbit_cart_hw.regs[2], 0x81);
    EXPECT_EQ(eightbit_cart_hw.regs[3], 0x80);
    EXPECT_EQ(offset_of(0x8000), 3 * 0x2000);
    EXPECT_EQ(offset_of(0xA000), 2 * 0x2000);
    EXPECT_EQ(offset_of(0x0000), 3 * 0x2000);
    EXPECT_EQ(offset_of(0x2000), 2 * 0x2000);
    EXPECT_EQ(offset_of(0x4000), 1 * 0x2000);
    wr(0x8000, 0x01);  // bit 7 clear: $0000-$3FFF fall back to bank 60
    // 60 lies past the 32 banks and wraps to 28, offset 0x38000; both 8 KB halves show that same
    // bank.
    EXPECT_EQ(offset_of(0x0000), (60 % 32) * 0x2000);
    EXPECT_EQ(offset_of(0x2000), (60 % 32) * 0x2000);
}

TEST_F(Cart8Test, ThirtyTwoKilobyteLayouts)
{
    const uint32_t END8 = 0x1FE000, END16 = 0x1FC000, MB = 0x100000;
    // These rows change only the top three bits of $FFFC, which select the layout. 0x20 is tested
    // on its own further down, since there the bank number matters.
    const struct {
        uint8_t fffc;
        int64_t at0000, at4000, at8000, atA000;
    } cases[] = {
        {0x00, 0, 0, END8, END8},
        {0x60, MB, END16, 0, 0x2000},
        {0x80, MB, 0, 0x2000, 0},
        {0xA0, MB, 0, 0x4000, 0x6000},
        {0xC0, END8, END8 + 0x0000, END8, END8},
        {0xE0, END8, END8, END8, END8},
    };
    for (auto &c : cases) {
        cart8_reset_fakes();
        start(0x200000, 0x1B8956D1);
        wr(0xFFFC, c.fffc);
        EXPECT_EQ(offset_of(0x0000), c.at0000) << int(c.fffc);
        // Where $0000 shows the last 8 KB of the 2 MB, $2000 repeats it; in the other layouts
        // $2000 carries on with the next 8 KB.
        EXPECT_EQ(offset_of(0x2000), c.at0000 + ((c.at0000 == END8) ? 0 : 0x2000)) << int(c.fffc);
        EXPECT_EQ(offset_of(0x4000), c.at4000) << int(c.fffc);
        EXPECT_EQ(offset_of(0x8000), c.at8000) << int(c.fffc);
        EXPECT_EQ(offset_of(0xA000), c.atA000) << int(c.fffc);
    }
    // $FFF3 picks the 32 KB bank from bits 1-5; $FFFC's bit 4 adds bit 5.
    cart8_reset_fakes();
    start(0x200000, 0x1B8956D1);
    wr(0xFFFC, 0x20);  // mode 2, bank bit 5 clear
    wr(0xFFF3, 0x0A);  // bank 5, mode bit 0 clear
    EXPECT_EQ(offset_of(0x0000), 5 * 0x8000);
    EXPECT_EQ(offset_of(0x4000), 5 * 0x8000 + 0x4000);
    EXPECT_EQ(work_ram[0x1FF3], 5);  // the bank is stored, not the byte
}

TEST_F(Cart8Test, BitReversedReads)
{
    rom = cart8_page_rom(0x40000);
    start(0x40000, 0x192949D5);
    const uint8_t *buf = cart8_buffer();
    wr(0x8000, 0x81);  // bank 1, reversal on
    // The buffer is patched after start(), when the CRC has already chosen the kind. Reversed,
    // 0x01 is 0x80 and 0x36 (00110110) is 0x6C (01101100).
    cart8_buffer()[0x2000 + 0x10] = 0x01;
    EXPECT_EQ(rd(0x8010), 0x80);
    cart8_buffer()[0x2000 + 0x11] = 0x36;
    EXPECT_EQ(rd(0x8011), 0x6C);
    wr(0x8000, 0x01);
    EXPECT_EQ(rd(0x8010), 0x01);
    wr(0x4000, 0x82);
    // The multiply, mask and % 1023 reverse the bits of one byte. Bank 2 begins with page number
    // 16, so 0x10 comes out as 0x08.
    EXPECT_EQ(rd(0x4000), (uint8_t)(((buf[0x4000] * 0x0202020202ULL & 0x010884422010ULL) % 1023)));
    wr(0xFFFF, 2);  // $8000 and $A000 from banks 4 and 5
    EXPECT_EQ(offset_of(0x8000), 4 * 0x2000);
    EXPECT_EQ(offset_of(0xA000), 5 * 0x2000);
}

TEST_F(Cart8Test, DrawingTablet)
{
    start(0x8000, 0xDD4A661B);
    EXPECT_EQ(md_cart.special & 2, 2);
    // The 16-bit tablet value is split over two addresses: the high byte at $8000, the low byte at
    // $A000.
    cart8.tablet_value = 0x81C4;
    EXPECT_EQ(rd(0x8000), 0x81);
    EXPECT_EQ(rd(0xA000), 0xC4);
    EXPECT_EQ(rd(0x8001), 0xFF);
    wr(0x6000, 0x01);
    EXPECT_EQ(cart8.tablet_axis, 1);
}

TEST_F(Cart8Test, SerialEepromWindow)
{
    start(0x40000, 0x36EBCD6D);
    EXPECT_EQ(cart8.eeprom_inits, 1);
    wr(0x8000, 0x07);  // disabled: a plain write
    EXPECT_TRUE(cart8.eeprom_writes.empty());
    // This write does two things: it initialises the EEPROM again, raising the count from 1 to 2,
    // and enables it. From here on $8000 talks to the chip instead of the ROM.
    wr(0xFFFC, 0x88);
    EXPECT_EQ(cart8.eeprom_inits, 2);
    EXPECT_EQ(eeprom93c.enabled, 1);
    wr(0x8000, 0x06);
    ASSERT_EQ(cart8.eeprom_writes.size(), 1u);
    EXPECT_EQ(cart8.eeprom_writes[0], 0x06);
    EXPECT_EQ(rd(0x8000), 0x03);
    wr(0xFFFC, 0x00);
    EXPECT_EQ(offset_of(0x8000), 0);  // ROM bank 0 again
    wr(0xFFFF, 5);
    EXPECT_EQ(offset_of(0x8000), 5 * 0x4000);
}

TEST_F(Cart8Test, EveryBankWriteReappliesCheats)
{
    start(0x80000, 0xC9DD4E5F);
    // Taken after start(), so calls made while starting up do not enter the sum. The two bank
    // writes add one call each; a plain RAM write at $C000 adds none.
    int before = cart8.cheat_calls;
    wr(0xFFFE, 2);
    wr(0xFFFF, 3);
    EXPECT_EQ(cart8.cheat_calls, before + 2);
    wr(0xC000, 1);
    EXPECT_EQ(cart8.cheat_calls, before + 2);
}

// BIOS and slot switching ------------------------------------------------------------

TEST_F(Cart8Test, GameGearOneKilobyteBios)
{
    console_model = MODEL_GAME_GEAR;
    core_config.bios = 3;
    cart8.bios_size = 0x400;
    start(0x8000);
    EXPECT_EQ(eightbit_bios_hw.pages, 1);
    EXPECT_EQ(offset_of(0x0000), BIOS);
    // The BIOS covers a single 1 KB page, so $0400 shows the cartridge even while the BIOS is
    // selected.
    EXPECT_EQ(offset_of(0x0400), 0x400);
    eightbit_cart_memory_control(0x48);  // both on: the cartridge slot is mapped
    EXPECT_EQ(offset_of(0x0000), 0);
    eightbit_cart_memory_control(0x08);  // cartridge off, BIOS on
    EXPECT_EQ(offset_of(0x0000), BIOS);
    EXPECT_EQ(offset_of(0x0400), 0x400);
    eightbit_cart_memory_control(0x40);
    EXPECT_EQ(offset_of(0x0000), 0);
}

TEST_F(Cart8Test, BiosBootsAloneUnlessTheCartridgeIsKept)
{
    core_config.bios = 1;
    cart8.bios_size = 0x2000;
    start(0x8000);
    // With bios at 1 the cartridge slot is left empty; with 3, as in the Game Gear test, the
    // cartridge stays available beside the BIOS.
    EXPECT_EQ(eightbit_cart_hw.pages, 0);
    EXPECT_EQ(offset_of(0x0000), BIOS);
    eightbit_cart_memory_control(0x40);  // an empty cartridge slot maps nothing
    EXPECT_EQ(offset_of(0x0000), FF_PAGE);

    cart8_reset_fakes();
    core_config.bios = 0;
    bios_state = 0x61;
    cart8.bios_size = 0x2000;
    start(0x8000);
    EXPECT_EQ(bios_state, 0x01);
    EXPECT_EQ(offset_of(0x0000), 0);

    cart8_reset_fakes();
    core_config.bios = 3;
    cart8.bios_size = 0x40000;
    start(0x8000);
    EXPECT_EQ(eightbit_bios_hw.mapper, 0x10);
    // Pages are counted in the unit of the kind: this 256 KB BIOS has 16 pages of 16 KB, while a
    // plain image counts in 1 KB. The $FFFF write below reaches the BIOS slot's registers because
    // that slot is active after the start.
    EXPECT_EQ(eightbit_bios_hw.pages, 16);
    wr(0xFFFF, 3);
    EXPECT_EQ(offset_of(0x8000), BIOS + 3 * 0x4000);
    EXPECT_EQ(eightbit_bios_hw.regs[3], 3);
}

TEST_F(Cart8Test, BothSlotsOffReadOpenBus)
{
    core_config.bios = 3;
    cart8.bios_size = 0x2000;
    start(0x8000);
    eightbit_cart_memory_control(0x00);
    z80_bus.open_bus = 0x5C;
    EXPECT_EQ(rd(0x0000), 0x5C);
    EXPECT_EQ(rd(0xBFFF), 0x5C);
    // The read page holds 0xFF while rd() returns 0x5C, so with both slots off the value comes
    // from open_bus and not from the page.
    EXPECT_EQ(z80_bus.read_pages[0][0], 0xFF);
    wr(0xC000, 0x12);
    EXPECT_EQ(rd(0xC000), 0x12);
    wr(0xFFFF, 3);  // no mapper: the write is plain RAM
    EXPECT_EQ(rd(0xFFFF), 3);
}

TEST_F(Cart8Test, GameWithoutBiosKeepsRunningFromTheBiosPlace)
{
    start(0x40000, 0xC9DD4E5F);
    wr(0xFFFF, 6);
    // With no BIOS loaded, switching the cartridge off would take the running game away. Instead
    // its image and registers move to the BIOS slot, and the cartridge slot is left with 0 pages.
    eightbit_cart_memory_control(0x08);  // cartridge off, BIOS on
    EXPECT_EQ(eightbit_cart_hw.pages, 0);
    EXPECT_EQ(eightbit_bios_hw.pages, 16);
    EXPECT_EQ(eightbit_bios_hw.regs[3], 6);
    EXPECT_EQ(rd(0x8000), 6 * 16);
    // A second call finds the game already moved and must leave the mapping as it is.
    eightbit_cart_memory_control(0x08);
    EXPECT_EQ(offset_of(0x8000), BIOS + 6 * 0x4000);
    EXPECT_EQ(rd(0x8000), 6 * 16);

    cart8_reset_fakes();
    start(0x100400);  // over 1 MB: no relocation
    eightbit_cart_memory_control(0x08);
    EXPECT_EQ(eightbit_bios_hw.pages, 0);
    EXPECT_EQ(offset_of(0x0000), 0);
}

// State block ----------------------------------------------------------------------------

TEST_F(Cart8Test, StateBlockRoundTrip)
{
    start(0x80000, 0xC9DD4E5F);
    wr(0xFFFE, 7);
    wr(0xFFFF, 9);
    uint8_t block[EIGHTBIT_STATE_MAX];
    ASSERT_EQ(eightbit_cart_save_state(block), 4u);
    // The block begins with the registers in order, so $FFFE is byte 2 and $FFFF byte 3. This kind
    // has no cartridge RAM to add, hence 4 bytes.
    EXPECT_EQ(block[2], 7);
    EXPECT_EQ(block[3], 9);
    eightbit_cart_reset();
    EXPECT_EQ(offset_of(0x4000), 0x4000);
    ASSERT_EQ(eightbit_cart_load_state(block, sizeof block), 4u);
    // Loading fills the slot in use and puts register 3 of the other slot back to 2.
    EXPECT_EQ(eightbit_bios_hw.regs[3], 2);
    // The banks are checked after this call, which maps the slot. In its argument a set bit means
    // on: ~0xAB is 0x54, with bit 6 set for the cartridge and bit 3 clear for the BIOS.
    eightbit_cart_memory_control((uint8_t)~0xAB);
    EXPECT_EQ(offset_of(0x4000), 7 * 0x4000);
    EXPECT_EQ(offset_of(0x8000), 9 * 0x4000);
}

TEST_F(Cart8Test, StateBlockOfTheBiosSlot)
{
    core_config.bios = 3;
    cart8.bios_size = 0x40000;
    start(0x40000, 0xC9DD4E5F);
    wr(0xFFFF, 5);  // into the BIOS slot
    // The port byte works the other way round from the memory control argument: a set bit 6 means
    // the cartridge is off, so saving and loading take the BIOS slot.
    io_registers[0x0E] = 0x40;
    uint8_t block[4];
    ASSERT_EQ(eightbit_cart_save_state(block), 4u);
    EXPECT_EQ(block[3], 5);
    eightbit_cart_hw.regs[3] = 9;
    eightbit_bios_hw.regs[3] = 0;
    eightbit_cart_load_state(block, sizeof block);
    EXPECT_EQ(eightbit_bios_hw.regs[3], 5);
    EXPECT_EQ(eightbit_cart_hw.regs[3], 2);
}

// Arbitrary register bytes from a damaged block still map every page inside the ROM.
TEST_F(Cart8Test, DamagedStateBlockStaysInsideTheRom)
{
    const uint32_t crcs[] = {0xC9DD4E5F, 0x6CAA625B, 0xEDB13847, 0xA841C0B7, 0x192949D5,
                             0xE6C9C046, 0x1B8956D1, 0x98AF0236, 0xA67F2A5C};
    for (uint32_t crc : crcs) {
        for (uint8_t fill : {0x00, 0x7F, 0xFF}) {
            cart8_reset_fakes();
            // 0x24000 bytes are 9 banks of 16 KB or 18 of 8 KB. As neither count is a power of
            // two, masking a bank number is not enough to stay inside; it has to be brought below
            // the real count.
            start(0x24000, crc);
            // The registers, and the cartridge RAM of the kinds that have it.
            std::vector<uint8_t> block(EIGHTBIT_STATE_MAX, fill);
            ASSERT_NE(eightbit_cart_load_state(block.data(), (uint32_t)block.size()), 0u);
            eightbit_cart_memory_control(0x40);
            for (uint32_t a = 0; a < 0xC000; a += 0x400) {
                int64_t off = offset_of(a);
                const uint8_t *p = z80_bus.read_pages[a >> 10];
                bool in_rom = off >= 0 && off + 0x400 <= 0x200000;  // fixed layouts reach 2 MB
                bool in_ram = p >= backup_ram.data && p < backup_ram.data + sizeof backup_ram.data;
                EXPECT_TRUE(in_rom || in_ram || off == FF_PAGE) << std::hex << crc << " " << a;
                // Kind 0x41 is held only to the 2 MB limit; for the others the last allowed page
                // starts at 0x23C00.
                if (in_rom && eightbit_cart_hw.mapper != 0x41) {
                    EXPECT_LE(off + 0x400, 0x24000) << std::hex << crc;
                }
            }
        }
    }
}

// The Z80 fetches through the read pages and writes through the mapper's handler.
TEST_F(Cart8Test, Z80ProgramSwitchesBanks)
{
    std::vector<uint8_t> image = cart8_page_rom(0x40000);
    const uint8_t program[] = {
        0x3E, 0x05,        // ld a,5
        0x32, 0xFF, 0xFF,  // ld ($ffff),a
        0x3A, 0x00, 0x80,  // ld a,($8000)
        0x32, 0x00, 0xC0,  // ld ($c000),a
        0x3E, 0x08,        // ld a,8
        0x32, 0xFC, 0xFF,  // ld ($fffc),a   battery RAM at $8000
        0x3E, 0x99,        // ld a,$99
        0x32, 0x10, 0x80,  // ld ($8010),a
        0x76,              // halt
    };
    memcpy(image.data() + 0x100, program, sizeof program);
    image[0] = 0xC3;  // jp $0100
    image[1] = 0x00;
    image[2] = 0x01;
    image.resize(image.size() - 4);
    // The CRC is forced after the program and the jump are in place, because a later change to the
    // image would alter it and miss the database row that selects the mapper.
    cart8_force_crc(image, 0xC9DD4E5F);
    cart8_load_rom(image);
    eightbit_cart_init();
    eightbit_cart_reset();
    z80_core_init(nullptr, [](int) -> uint32_t { return 0xFF; });
    z80_core_reset();
    // The program ends in halt, so the budget only has to be large enough to reach it. Bank 5
    // starts at page 5 * 16 = 80, the byte the program copies from $8000 to $C000.
    z80_execute_until(z80_state.cycles + 5000);
    EXPECT_EQ(work_ram[0], 5 * 16);
    EXPECT_EQ(backup_ram.data[0x10], 0x99);
    EXPECT_EQ(cart8_buffer()[0x10], 0x00);  // ROM untouched
}
