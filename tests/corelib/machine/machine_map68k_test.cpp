// The main 68000's view of the Mega Drive: ROM, save RAM, open bus, the Z80 area, the
// control area and the VDP pages.
#include "machine_fixture.h"
#include "sound.h"
#include "test_cases.h"

namespace {

// The word that an unmapped read returns for a generator value n: 0x41 gives 0x41 ^ 0x0820 ^
// 0x4100 = 0x4961.
uint32_t open_bus(uint8_t n) { return (n ^ (n << 5) ^ (n << 8)) & 0xFFFF; }

class Map68k : public MachineTest {
protected:
    // The 68000 owns the Z80's bus: reset released, bus requested, the Z80 stopped.
    void take_z80_bus()
    {
        m68k_write16(0xA11200, 0x100);
        m68k_write16(0xA11100, 0x100);
        // The Z80 gives up its bus a few cycles after the request, so time is moved past that
        // point.
        set_now(Lumo.m68k_cycles + 100);
    }
};

struct OpenBusCase {
    const char *name;
    uint16_t hardware;
    uint32_t address;
    bool open;  // else 0
};
VANTREL_PRINT_CASE_BY_NAME(OpenBusCase)

const OpenBusCase open_bus_cases[] = {
    {"above the ROM area", 0, 0x400000, true},
    {"with the Mega CD", HW_MCD, 0x400000, false},
    {"below 0x400000 past the ROM", 0, 0x300000, false},
    {"an unmapped VDP page", 0, 0xC10000, true},
};

class OpenBus : public Map68k, public ::testing::WithParamInterface<OpenBusCase> {};

TEST_P(OpenBus, WordRead)
{
    make_image(0x100000);
    insert();
    LumoIn.hardware = GetParam().hardware;
    // The value is taken before the read, because an open bus read first adds 0x41 to the
    // generator and then forms its result.
    uint8_t n = Lumo.m.noise;
    EXPECT_EQ(m68k_read16(GetParam().address), GetParam().open ? open_bus((uint8_t)(n + 0x41)) : 0u);
}
INSTANTIATE_TEST_SUITE_P(Unmapped, OpenBus, ::testing::ValuesIn(open_bus_cases), case_name<OpenBusCase>);

TEST_F(Map68k, SuccessiveOpenBusReadsStepTheGenerator)
{
    make_image(0x10000);
    insert();
    uint8_t n = Lumo.m.noise;
    // Both reads are at an odd address and return the low byte of the word. The generator steps by
    // 0x41 each time, modulo 256, so the second result is formed from n + 0x82.
    uint8_t first = m68k_read8(0x500001), second = m68k_read8(0x500001);
    EXPECT_EQ(first, open_bus((uint8_t)(n + 0x41)) & 0xFF);
    EXPECT_EQ(second, open_bus((uint8_t)(n + 0x82)) & 0xFF);
    EXPECT_NE(first, second);
}

TEST_F(Map68k, BusRequestBitStaysUntilTheZ80Stops)
{
    make_image(0x10000);
    insert();
    set_now(1000);
    m68k_write16(0xA11200, 0x100);  // reset released
    m68k_write16(0xA11100, 0x000);  // the Z80 runs
    EXPECT_TRUE(m68k_read16(0xA11100) & 0x100);
    set_now(3000);
    m68k_write16(0xA11100, 0x100);  // request: the Z80 runs up to now and stops 6 cycles on
    // The stop time is in Z80 cycles, while the bus request is read at a time in 68000 cycles.
    uint32_t stop = lumo_z80_time_of(3000) + 6;
    EXPECT_EQ(Lumo.z80_cycles, stop);
    // Looks for the first 68000 cycle at which the Z80 has reached its stop, so the bit can be
    // checked on both sides of the change, at m - 1 and at m.
    uint32_t m = 3000;
    while (lumo_z80_time_of(m) < stop) m++;
    set_now(m - 1);
    EXPECT_TRUE(m68k_read16(0xA11100) & 0x100);
    EXPECT_TRUE(m68k_read8(0xA11100) & 1);
    set_now(m);
    EXPECT_FALSE(m68k_read16(0xA11100) & 0x100);
    EXPECT_FALSE(m68k_read8(0xA11100) & 1);
}

TEST_F(Map68k, OnlyOddByteWritesReachTheIoChip)
{
    make_image(0x10000);
    insert();
    // Each I/O register sits at an odd address, so 0xA10003 is register 1 and the even byte beside
    // it has no effect.
    m68k_write8(0xA10002, 0x40);
    EXPECT_EQ(LumoMem.ioports[1], 0xFF);
    m68k_write8(0xA10003, 0x40);
    EXPECT_EQ(LumoMem.ioports[1], 0x40);
    m68k_write16(0xA10004, 0x1234);  // a word writes its low byte
    EXPECT_EQ(LumoMem.ioports[2], 0x34);
    // A word read returns the register's byte in both halves.
    EXPECT_EQ(m68k_read16(0xA10000), (uint32_t)(Lumo.m.version << 8 | Lumo.m.version));
}

TEST_F(Map68k, TwelveMegabyteRomStopsBelowTheZ80Area)
{
    make_image(0xC00000);
    put_words(0x9FFFFE, {0xCAFE});
    // The image is long enough to cover this address, but the page belongs to the Z80 area, so
    // 0xBEEF must not be reachable there.
    put_words(0xA00000, {0xBEEF});
    insert();
    EXPECT_EQ(m68k_read16(0x9FFFFE), 0xCAFE);
    EXPECT_EQ(LumoCpuFM68k.fetch_pages[0x9F], (uintptr_t)Lumo.rom);
    EXPECT_EQ(LumoCpuFM68k.fetch_pages[0xA0], 0u);
    EXPECT_TRUE(lumo_map_is_handler(m68k_read16_map[0xA0]));
}

TEST_F(Map68k, SaveRamOverTheRomAppearsAtTheSwitch)
{
    // A 4 MB ROM also covers 0x200000, where the header puts the save RAM, so the two compete for
    // the same addresses.
    make_image(0x400000);
    put_text(0x1B0, "RA");
    image[0x1B2] = 0xF8;
    // Bit 6 is clear, so insert sets up plain save RAM and not an EEPROM.
    image[0x1B3] = 0x20;
    put_long(0x1B4, 0x200000);
    put_long(0x1B8, 0x20FFFF);
    put_words(0x200000, {0xBEEF});
    insert();
    Lumo.sram.data[0] = 0x12;
    Lumo.sram.data[1] = 0x34;
    EXPECT_EQ(m68k_read16(0x200000), 0xBEEF);
    EXPECT_EQ(m68k_read8(0x200001), 0xEF);
    m68k_write8(0x200001, 0x99);  // ignored while unmapped
    EXPECT_EQ(Lumo.sram.data[1], 0x34);
    // Bit 0 of this register puts the save RAM in place of the ROM. The word write to 0xA130F0
    // further down reaches the same register with its low byte.
    m68k_write8(0xA130F1, 1);
    EXPECT_EQ(m68k_read16(0x200000), 0x1234);
    m68k_write16(0x200000, 0x5678);
    EXPECT_EQ(Lumo.sram.data[0], 0x56);
    EXPECT_EQ(Lumo.sram.data[1], 0x78);
    EXPECT_EQ(Lumo.sram.changed, 1);
    m68k_write16(0xA130F0, 0);
    EXPECT_EQ(m68k_read16(0x200000), 0xBEEF);
}

TEST_F(Map68k, VdpPagesAndThePsg)
{
    make_image(0x10000);
    insert();
    ono_sn.registers[1] = 0;
    m68k_write8(0xC10011, 0x9F);
    EXPECT_EQ(ono_sn.registers[1], 0);  // not a PSG page
    // 0x9F is a latch byte: bits 4 to 6 select register 1, and the low four bits give it 0xF. In
    // the same way 0xB5 below selects register 3 and stores 5.
    m68k_write8(0xC80011, 0x9F);
    EXPECT_EQ(ono_sn.registers[1], 0xF);
    m68k_write16(0xD80010, 0x00B5);
    EXPECT_EQ(ono_sn.registers[3], 5);
}

TEST_F(Map68k, LongAccessesAtAPageEndTakeTheNextPage)
{
    make_image(0x10000);
    put_words(0, {0x00FF, 0xFE00});
    insert();
    m68k_write32(0xFFFFFE, 0x11223344);  // the low word wraps to the ROM (ignored)
    EXPECT_EQ(LumoMem.ram[0x7FFF], 0x1122);
    // The address wraps after 0xFFFFFF, so the long joins the last word of RAM, 0x1122, and the
    // first word of the ROM, 0x00FF.
    EXPECT_EQ(m68k_read32(0xFFFFFE), 0x112200FFu);
    EXPECT_EQ(m68k_read32(0x00FFFE), 0u);  // page 1 is unmapped below 0x400000
    take_z80_bus();
    uint32_t v = Lumo.m.version;
    uint32_t l = m68k_read32(0xA0FFFE);  // the Z80 area's open bus, then the I/O chip
    EXPECT_EQ(l & 0xFFFF, v << 8 | v);
    // A word read in the Z80 area repeats one byte, so the top two bytes must match whatever the
    // open bus returned.
    EXPECT_EQ(l >> 24, (l >> 16) & 0xFF);
}

TEST_F(Map68k, Z80AreaWithAndWithoutTheBus)
{
    make_image(0x10000);
    insert();
    LumoMem.zram[0x10] = 0x77;
    m68k_read8(0xA00010);  // held in reset: refused
    EXPECT_EQ(logged("68k z80 read with no bus! [a00010]"), LUMO_ACCESS_LOG ? 1 : 0);
    m68k_write8(0xA00010, 0x11);
    EXPECT_EQ(LumoMem.zram[0x10], 0x77);
    EXPECT_EQ(logged("68k z80 write with no bus or reset!"), LUMO_ACCESS_LOG ? 1 : 0);
    take_z80_bus();
    // Both counters go up by 10, so the present, which is the cycle count less cycles_left, stays
    // where take_z80_bus put it and the bus is still free.
    LumoCpuFM68k.cycles_left = 10;
    Lumo.m68k_cycles += 10;
    // The Z80's memory is eight bits wide, so a word read returns its byte twice.
    EXPECT_EQ(m68k_read16(0xA00010), 0x7777);
    EXPECT_EQ(LumoCpuFM68k.cycles_left, 9);  // one cycle per access
    m68k_write16(0xA02010, 0x3300);          // the mirror, the high byte
    EXPECT_EQ(LumoMem.zram[0x10], 0x33);
    m68k_read8(0xA07000);
    EXPECT_EQ(logged("68k bad read [a07000]"), LUMO_ACCESS_LOG ? 1 : 0);
    // The bank register takes one bit per write, lowest first. Ones in places 0, 7 and 8 give
    // 0x001 + 0x080 + 0x100 = 0x181.
    for (int bit : {1, 0, 0, 0, 0, 0, 0, 1, 1}) m68k_write8(0xA06000, (uint8_t)bit);
    EXPECT_EQ(Lumo.m.z80_bank, 0x181);
    LumoCpuFM68k.cycles_left = 0;
}

TEST_F(Map68k, MarsRegistersOnlyWithThe32xAllowed)
{
    make_image(0x10000);
    insert();
    LumoIn.option_word &= ~OPT_32X;
    EXPECT_EQ(m68k_read16(0xA130EC), 0u);
    LumoIn.option_word |= OPT_32X;
    // The two words spell "MARS" in ASCII: 0x4D41 is "MA" and 0x5253 is "RS".
    EXPECT_EQ(m68k_read16(0xA130EC), 0x4D41u);
    EXPECT_EQ(m68k_read16(0xA130EE), 0x5253u);
    EXPECT_EQ(m68k_read8(0xA130EF), 'S');
    // Only the two lowest bits of this register can be written, so 0xFFFF reads back as 3. At
    // 0xA1510B it is bit 0 that stays clear, and 0xFF reads back as 0xFE.
    m68k_write16(0xA15102, 0xFFFF);
    EXPECT_EQ(m68k_read16(0xA15102), 3u);
    m68k_write8(0xA1510B, 0xFF);
    EXPECT_EQ(m68k_read8(0xA1510B), 0xFEu);
    // An even address is the high half of a big-endian word, so 0xAB shows up as 0xAB00.
    m68k_write8(0xA15120, 0xAB);
    EXPECT_EQ(m68k_read16(0xA15120), 0xAB00u);
    m68k_write8(0xA15101, 0x01);  // the adapter starts
    EXPECT_EQ(m68k_read16(0xA15100) & 3, 1u);
}

}  // namespace
