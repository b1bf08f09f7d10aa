// Start-up, reset and the console's region.
#include "io_chip.h"
#include "machine_fixture.h"
#include "test_cases.h"
#include "vdp_fifo.h"

namespace {

// In version, 0x80 is set for USA and Europe, 0x40 for PAL and 0x20 when there is no Mega CD.
// Europe is therefore 0xE0, and USA with a Mega CD is 0x80.
struct RegionCase {
    const char *name;
    const char *field;  // header bytes 0x1F0-0x1F3 (and on)
    uint16_t hardware;
    uint16_t override_region;
    // Region codes, one per hex digit, tried from the lowest: 0x184 tries 4 (USA), 8 (Europe),
    // then 1 (Japan), so JUE gives USA, while 0x481 gives Japan.
    uint16_t order;
    uint8_t version;
    uint8_t pal;
};
VANTREL_PRINT_CASE_BY_NAME(RegionCase)

const RegionCase region_cases[] = {
    {"JUE and a space choose USA", "JUE ", 0, 0, 0x184, 0xA0, 0},
    {"with the Mega CD no bit 5", "JUE ", HW_MCD, 0, 0x184, 0x80, 0},
    {"a lower-case letter ends the scan", "J  e", 0, 0, 0x184, 0xE0, 1},
    {"four spaces give USA", "    ", 0, 0, 0x184, 0xA0, 0},
    {"Europe spelt out", "EUROPE", 0, 0, 0x184, 0xE0, 1},
    {"a hex digit is a mask", "   4", 0, 0, 0x184, 0xA0, 0},
    {"order picks Japan first", "JUE ", 0, 0, 0x481, 0x20, 0},
    {"override 2 is Japan PAL", "U   ", 0, 2, 0x184, 0x60, 1},
    {"override 8 is Europe", "J   ", 0, 8, 0x184, 0xE0, 1},
    {"no order takes the mask", "J   ", 0, 0, 0, 0x20, 0},
};

class Region : public MachineTest, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(Region, VersionAndPal)
{
    const RegionCase &c = GetParam();
    make_image(0x10000);
    std::memset(&image[0x1F0], ' ', 16);
    put_text(0x1F0, c.field);
    image[0x1F0 + std::strlen(c.field)] = 0;
    insert();
    // Set after insert, so the region is detected again by hand; the call must both return the
    // version and store it with the PAL flag.
    LumoIn.hardware = c.hardware;
    LumoIn.region_override = c.override_region;
    LumoIn.region_order = c.order;
    EXPECT_EQ(LumoDetectRegion(), c.version);
    EXPECT_EQ(Lumo.m.version, c.version);
    EXPECT_EQ(Lumo.m.pal, c.pal);
}
INSTANTIATE_TEST_SUITE_P(Header, Region, ::testing::ValuesIn(region_cases), case_name<RegionCase>);

using Start = MachineTest;

// A reset leaves a queue of pseudo-random length, drawn from a seed that each reset steps on and
// power-on puts back to 1. The test runs the same generator beside it: seed 1 steps to 0x41C67EA6,
// whose bits 16-28 give 454 slots, and the next step gives 5758.
TEST_F(Start, ResetsQueueDifferentFifoPhasesAndPowerOnStartsAgain)
{
    make_image(0x10000);
    insert();  // power-on: seed 1, one reset
    uint32_t seed = 1u * 0x41C64E6D + 0x3039;
    // One plain write entry of that many slots, and the read-wait bit.
    auto queued = [] {
        EXPECT_EQ(VdpFIFO.fifo_qx, 1u);
        EXPECT_EQ(VdpFIFO.fifo_queue[VdpFIFO.fifo_ql] & 7, 0u);
        EXPECT_NE(Lumo.video.status & VDP_ST_READ_WAITS, 0u);
        // The kind is in the low three bits and the slot count above them: 454 slots of kind 0 are
        // stored as 3632.
        return (int)(VdpFIFO.fifo_queue[VdpFIFO.fifo_ql] >> 3);
    };
    int first = queued();
    EXPECT_EQ(first, (int)((seed >> 16) & 0x1FFF));
    EXPECT_EQ(VdpFIFO.fifo_total, (uint32_t)first);
    LumoReset();
    int second = queued();
    EXPECT_NE(first, second);
    seed = seed * 0x41C64E6D + 0x3039;
    EXPECT_EQ(second, (int)((seed >> 16) & 0x1FFF));
    LumoPower();
    EXPECT_EQ(queued(), first);
}

TEST_F(Start, PowerOnSetsTheVdpAndTheCpus)
{
    make_image(0x10000);
    insert();
    EXPECT_EQ(Lumo.video.reg[0], 0x04);
    EXPECT_EQ(Lumo.video.reg[1], 0x04);
    EXPECT_EQ(Lumo.video.reg[12], 0x81);
    EXPECT_EQ(Lumo.video.reg[15], 0x02);
    EXPECT_EQ(Lumo.video.hint_irq, 4);
    EXPECT_EQ(LumoMem.ioports[1], 0xFF);
    EXPECT_EQ(LumoMem.ioports[3], 0xFF);
    EXPECT_EQ(LumoCpuFM68k.regs[15], 0xFFFE00u);
    EXPECT_EQ(LumoCpuFM68k.stored_pc, 0x200u);
    EXPECT_EQ(Lumo.m.z80_reset_held, 1);
    EXPECT_EQ(Cz80_Get_Reg(&CZ80, CZ80_SP), 0xFFFFu);
    EXPECT_EQ(Lumo.timer_a_next, 0x70000000);
    EXPECT_EQ(Lumo.timer_b_step, 0x4333800);
    EXPECT_EQ(idle_patch_count, 0);
    EXPECT_EQ(idle_start_frame, 360u);
    EXPECT_EQ(logged("sram: 200000 - 203fff; eeprom: 0"), 1);
}

struct SramMapCase {
    const char *name;
    uint32_t rom_size, start;
    uint8_t mapped;
};
VANTREL_PRINT_CASE_BY_NAME(SramMapCase)

const SramMapCase sram_map_cases[] = {
    {"outside the ROM always mapped", 0x100000, 0x200000, 1},
    {"inside the ROM waits for the switch", 0x400000, 0x200000, 0},
};

class SramMapped : public MachineTest, public ::testing::WithParamInterface<SramMapCase> {};

// The SRAM starts at 0x200000. A 1 MB ROM ends at 0xFFFFF, so the SRAM is mapped from reset; a 4
// MB ROM covers that address and keeps it until the switch.
TEST_P(SramMapped, AtReset)
{
    make_image(GetParam().rom_size);
    insert();
    EXPECT_EQ(Lumo.m.sram_control, GetParam().mapped);
}
INSTANTIATE_TEST_SUITE_P(Rom, SramMapped, ::testing::ValuesIn(sram_map_cases), case_name<SramMapCase>);

TEST_F(Start, LoopPrepareTakesTheOverrideRegion)
{
    make_image(0x10000);
    insert();
    LumoIn.region_override = 8;
    LumoLoopPrepare();
    EXPECT_EQ(Lumo.m.pal, 1);
    EXPECT_EQ(Lumo.vcount_adjust, 57);
    EXPECT_EQ(Lumo.vcount_wrap, 259);
    LumoIn.region_override = 1;
    LumoLoopPrepare();
    EXPECT_EQ(Lumo.vcount_adjust, 6);
    EXPECT_EQ(Lumo.vcount_wrap, 235);
    EXPECT_EQ(Lumo.m.palette_dirty, 1);
    EXPECT_EQ(Lumo.est.rendstatus_old, -1);
}

TEST_F(Start, LoopPrepareSetsTheMasterSystemLightGunBit)
{
    make_image(0x10000);
    insert();
    LumoIn.hardware = HW_SMS;
    Lumo.m.version = 0xA0;
    // port_type is global, so the kinds are kept here and put back at the end for the tests that
    // follow.
    const int kinds[3] = {port_type[0], port_type[1], port_type[2]};
    port_type[0] = PORT_PAD_3BTN;
    port_type[1] = PORT_MENACER;
    LumoLoopPrepare();
    // The gun adds 0x40 to 0xA0; once it is gone, the next call must clear the bit again.
    EXPECT_EQ(Lumo.m.version, 0xE0);
    port_type[1] = PORT_PAD_3BTN;
    port_type[2] = PORT_MENACER;  // only ports 1 and 2 count
    LumoLoopPrepare();
    EXPECT_EQ(Lumo.m.version, 0xA0);
    LumoIn.hardware = 0;  // the Mega Drive keeps its version
    port_type[0] = PORT_MENACER;
    LumoLoopPrepare();
    EXPECT_EQ(Lumo.m.version, 0xA0);
    for (int i = 0; i < 3; i++) port_type[i] = kinds[i];
}

TEST_F(Start, FrameCountsAndTheMegaCdRamCartridge)
{
    LumoIn.hardware = HW_MCD;
    LumoIn.option_word |= OPT_RAM_CART;
    LumoMemSetup();  // no cartridge
    LumoPower();
    ASSERT_NE(Lumo.sram.data, nullptr);
    EXPECT_EQ(Lumo.sram.start, 0u);
    LumoIn.option_word &= ~OPT_RAM_CART;
    // A reset looks at the option again, so the cartridge's memory goes without a new power-on.
    LumoReset();
    EXPECT_EQ(Lumo.sram.data, nullptr);
    EXPECT_EQ(idle_patch_count, -1);
    LumoFrame();
    LumoFrame();
    EXPECT_EQ(Lumo.m.frame_count, 2u);
}

}  // namespace
