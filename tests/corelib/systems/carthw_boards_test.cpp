// sf001, sf002, sf004, lk3, SMW64 and the J-Cart on generated ROMs.
#include <cstring>

#include "carthw_fixture.h"
#include "test_cases.h"

using CartBoards = CartHwTest;

TEST_F(CartBoards, Sf001LocksWithBit5AndKeepsWritesInsideTheImage)
{
    make_rom(0x200000);  // smaller than the 0x380000 the board shows
    insert(carthw_sf001_startup);
    m68k_write8(0x1E01, 0x80);
    EXPECT_EQ(unit_at(0x000000), 0x180u);  // 0x380000 within the 2 MB ROM
    Lumo.m.sram_control |= SRAM_CTL_MAPPED;
    m68k_write8(0x3C0011, 0x5A);  // the save memory's byte 0x11
    EXPECT_EQ(Lumo.sram.data[0x11], 0x5A);
    EXPECT_EQ(m68k_read8(0x3C0011), 0x5Au);

    m68k_write8(0x0E01, 0x20);  // linear, and locked
    EXPECT_EQ(unit_at(0x000000), 0x000u);
    m68k_write8(0x0E01, 0x80);
    EXPECT_EQ(unit_at(0x000000), 0x000u);
    EXPECT_EQ(carthw_sf00x_reg, 0x20u);

    // Bit 7 clear: 0x3C0000 is the image itself, here the ROM's 0x1C0000.
    m68k_write16(0x3C0000, 0x1234);
    EXPECT_EQ(Lumo.rom[0x1C0000 / 2], 0x1234);
    EXPECT_EQ(Lumo.rom[0x200000 / 2], GUARD);

    LumoReset();  // unlocks
    m68k_write8(0x0E01, 0x80);
    EXPECT_EQ(unit_at(0x000000), 0x180u);
    const uint32_t saved = 0;
    restore(64, &saved, sizeof saved);
    EXPECT_EQ(unit_at(0x000000), 0x000u);
}

TEST_F(CartBoards, Sf002ShowsTheRomStartAt0x200000)
{
    make_rom(0x400000);
    insert(carthw_sf002_startup);
    EXPECT_EQ(unit_at(0x200000), 0x200u);
    m68k_write16(0x0E00, 0x80);
    EXPECT_EQ(unit_at(0x200000), 0x000u);
    EXPECT_EQ(unit_at(0x3B0000), 0x1B0u);
    m68k_write8(0x0D01, 0x00);  // not a control address
    EXPECT_EQ(unit_at(0x200000), 0x000u);
    LumoReset();
    EXPECT_EQ(unit_at(0x200000), 0x200u);
    const uint32_t saved = 0x80;
    restore(64, &saved, sizeof saved);
    EXPECT_EQ(unit_at(0x3B0000), 0x1B0u);
}

TEST_F(CartBoards, Sf004IgnoresWritesWhileByte1Bit7IsClear)
{
    make_rom(0x200000);
    insert(carthw_sf004_startup);
    for (uint32_t w = 0; w < 8; w++)
        EXPECT_EQ(unit_at(w * 0x40000 + 0x30000), 0x30u) << w;  // the first 256 KB everywhere

    m68k_write8(0x0F01, 0x10);  // bank 1
    EXPECT_EQ(unit_at(0x1C0000), 0x40u);
    EXPECT_EQ(m68k_read8(0xA13000), 0x10u);
    m68k_write8(0x0E01, 0xC0);  // windows in order from bank 1
    EXPECT_EQ(unit_at(0x000000), 0x40u);
    EXPECT_EQ(unit_at(0x1C0000), 0x000u);  // bank 8 & 7 = 0
    m68k_write8(0x0D01, 0x80);
    EXPECT_EQ(Lumo.m.sram_control & SRAM_CTL_MAPPED, SRAM_CTL_MAPPED);

    m68k_write8(0x0E01, 0x00);  // byte 1 bit 7 clear: the rest is ignored
    m68k_write8(0x0F01, 0x70);
    m68k_write8(0x0D01, 0x00);
    EXPECT_EQ(m68k_read16(0xA13000), 0x10u);
    EXPECT_EQ(Lumo.m.sram_control & SRAM_CTL_MAPPED, SRAM_CTL_MAPPED);

    const uint32_t saved = 0x00C020u;  // bank 2 in order, save memory off
    restore(64, &saved, sizeof saved);
    EXPECT_EQ(unit_at(0x000000), 0x80u);
    EXPECT_EQ(unit_at(0x040000), 0xC0u);
    EXPECT_EQ(Lumo.m.sram_control & SRAM_CTL_MAPPED, 0);
}

struct Lk3Case {
    const char *name;
    uint8_t bank;
    uint32_t addr;
    uint32_t unit;  // the ROM's unit (a | base) >> 12, mirrored within the 1.5 MB ROM
};
VANTREL_PRINT_CASE_BY_NAME(Lk3Case)
static const Lk3Case lk3_cases[] = {
    {"buffer first half", 1, 0x000000, 0x008},     {"buffer second half", 1, 0x008000, 0x008},
    {"buffer next page", 1, 0x014000, 0x01C},      {"direct page", 2, 0x020000, 0x030},
    {"overlapping page", 2, 0x018000, 0x018},      {"high base direct", 0x20, 0x010000, 0x110},
    {"high base mirrored", 0x20, 0x080000, 0x080},
};

class CartLk3 : public CartHwTest, public ::testing::WithParamInterface<Lk3Case> {};

TEST_P(CartLk3, PagesReadTheRomAtAddressOrBase)
{
    const Lk3Case &c = GetParam();
    make_rom(0x180000);
    insert(carthw_lk3_startup);
    m68k_write8(0x700000, 3);  // another base first, so each case refills the buffer
    m68k_write8(0x7FFFFF, c.bank);
    EXPECT_EQ(unit_at(c.addr), c.unit);
}
INSTANTIATE_TEST_SUITE_P(Banks, CartLk3, ::testing::ValuesIn(lk3_cases), case_name<Lk3Case>);

TEST_F(CartBoards, Lk3RefusesLargeBasesAndRestoresCheckedOnes)
{
    make_rom(0x180000);
    insert(carthw_lk3_startup);
    m68k_write8(0x700000, 1);
    m68k_write8(0x700000, 0x2F);  // 0x178000 + 0x10000 passes the ROM's end
    EXPECT_EQ(unit_at(0x000000), 0x008u);
    m68k_write8(0x700000, 2);
    m68k_write8(0x700000, 1);  // the buffer slot is refilled for the base again
    EXPECT_EQ(unit_at(0x010000), 0x018u);

    const uint32_t saved[2] = {0x178000, 0};  // what no bank write could give
    restore(64, saved, sizeof saved);
    EXPECT_EQ(unit_at(0x010000), 0x010u);
    const uint32_t good[2] = {0x10000, 0};
    restore(64, good, sizeof good);
    EXPECT_EQ(unit_at(0x000000), 0x010u);
    LumoCartUnloadHook();
}

TEST_F(CartBoards, Smw64Windows)
{
    make_rom(0xC0000);  // under the 1 MB the windows reach
    insert(carthw_smw64_startup);
    EXPECT_EQ(unit_at(0x080000), 0x000u);

    m68k_write8(0x670001, 7);  // control bit 7 clear: remembered only
    EXPECT_TRUE(lumo_map_is_handler(m68k_read16_map[0x60]));
    m68k_write8(0x610003, 0x80);
    m68k_write16(0x670000, 7);  // 0x90000
    EXPECT_EQ(unit_at(0x600000), 0x090u);
    m68k_write8(0x670001, 0x1C);  // 0xF0000, past the block: mirrored
    EXPECT_EQ(unit_at(0x600000), 0x070u);
    m68k_write8(0x670000, 7);  // even addresses change nothing
    EXPECT_EQ(unit_at(0x600000), 0x070u);

    m68k_write8(0x600003, 4);  // mode not 7 yet
    EXPECT_TRUE(lumo_map_is_handler(m68k_read16_map[0x61]));
    m68k_write8(0x600001, 7);
    m68k_write8(0x600003, 4);
    EXPECT_EQ(unit_at(0x610000), 0x090u);

    uint8_t saved[32] = {};
    saved[2] = 0x0A;  // base 0xA0000
    saved[6] = 0x0B;  // 0xB0000
    saved[5] = 0x01;  // 0xB0100: no write gives it
    restore(64, saved, sizeof saved);
    EXPECT_EQ(unit_at(0x600000), 0x0A0u);
    EXPECT_EQ(unit_at(0x610000), 0x090u);
}

TEST_F(CartBoards, JcartTalksThePadProtocolOnTh)
{
    make_rom(0x80000);
    insert(carthw_jcart_startup);
    LumoIn.latched_pads[2] = 0x01 | 0x10;  // port 3: Up, B
    LumoIn.latched_pads[3] = 0x40 | 0x80;  // port 4: A, Start
    Lumo.m.sram_control = 0;
    EXPECT_EQ(m68k_read8(0x380000), 0x32u);  // TH 0: Down, A, Start released
    EXPECT_EQ(m68k_read8(0x380001), 0x03u);
    m68k_write8(0x380000, 1);
    EXPECT_EQ(m68k_read8(0x380000), 0x6Eu);
    EXPECT_EQ(m68k_read8(0x380001), 0x7Fu);
    EXPECT_EQ(m68k_read16(0x380000), 0x7F6Eu);  // port 4 high, port 3 low
    m68k_write16(0x3FFFFE, 0);
    EXPECT_EQ(m68k_read16(0x380000), 0x0332u);
    const uint8_t saved = 0x40;
    restore(64, &saved, sizeof saved);
    EXPECT_EQ(m68k_read8(0x380000), 0x6Eu);
}
