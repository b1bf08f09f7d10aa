// The SVP with hand-assembled SSP1601 programs in the ROM at word 0x400 (where the DSP
// starts), seen from the DSP and from the 68000.
#include <cstring>
#include <vector>

#include "carthw_fixture.h"
#include "frame_loop.h"
#include "svp.h"

namespace svp_test {

namespace {

// SSP1601 words.
constexpr uint16_t ldi(int d) { return (uint16_t)(0x0800 | d << 4); }
constexpr uint16_t ld(int d, int s) { return (uint16_t)(d << 4 | s); }
constexpr uint16_t add_reg(int s) { return (uint16_t)(0x8000 | s); }
constexpr uint16_t CALL_ALWAYS = 0x4800;
constexpr uint16_t BRA_ALWAYS = 0x4C00;
constexpr uint16_t LD_A_P = 0x0037;

class Svp : public CartHwTest {
protected:
    Ssp1601 *s = nullptr;

    // A 1 MB ROM with the program at word 0x400 and table words at word 0x2000.
    void start(const std::vector<uint16_t> &program, const std::vector<uint16_t> &table = {})
    {
        make_rom(0x100000);
        for (size_t i = 0; i < program.size(); i++) Lumo.rom[0x400 + i] = program[i];
        for (size_t i = 0; i < table.size(); i++) Lumo.rom[0x2000 + i] = table[i];
        insert(LumoSVPStartup);
        ASSERT_NE(svp, nullptr);
        s = &svp->ssp;
    }
    uint32_t reg(int r) const { return s->gr[r] >> 16; }
    // One instruction at a time: a budget of 1 runs exactly one.
    void step(int n = 1)
    {
        for (int i = 0; i < n; i++) ssp1601_run(1);
    }
};

TEST_F(Svp, StartsAtWord0x400WithRegister0ReadingFfff)
{
    start({ld(SSP_X, SSP_GR0)});
    EXPECT_EQ(logged("SVP startup"), 1);
    EXPECT_EQ(LumoIn.hardware & HW_SVP, HW_SVP);
    EXPECT_EQ(LumoLineHook, LumoSVPLine);
    EXPECT_EQ(reg(SSP_PC), 0x400u);
    step();
    EXPECT_EQ(reg(SSP_X), 0xFFFFu);
    EXPECT_EQ(reg(SSP_PC), 0x401u);
}

TEST_F(Svp, WithoutRoomToGrowTheCartridgeItStaysOff)
{
    make_rom(0x80000);
    Lumo.rom_alloc_size = 0;  // a buffer the library did not make
    LumoSVPStartup();
    EXPECT_EQ(logged("OOM for SVP data"), 1);
    EXPECT_EQ(svp, nullptr);
    EXPECT_EQ(LumoIn.hardware & HW_SVP, 0);
    EXPECT_EQ(LumoLineHook, nullptr);
}

TEST_F(Svp, LoadAFromPGivesTwiceXTimesY)
{
    start({ldi(SSP_X), 3, ldi(SSP_Y), 4, LD_A_P});
    step(3);
    EXPECT_EQ(s->gr[SSP_A], 24u);
}

TEST_F(Svp, RomReadModeStreamsSuccessiveWordsWithinTheRom)
{
    start({ldi(SSP_ST), 0x60, ldi(SSP_PMC), 0x2000, ldi(SSP_PMC), 0x0800, ld(SSP_GR0, SSP_PM1), ld(SSP_A, SSP_PM1),
           ld(SSP_A, SSP_PM1), ld(SSP_A, SSP_PM1)},
          {0x1111, 0x2222, 0x3333});
    step(4);
    EXPECT_EQ(s->pmac_read[1], 0x08002000u);
    step();
    EXPECT_EQ(reg(SSP_A), 0x1111u);
    step(2);
    EXPECT_EQ(reg(SSP_A), 0x3333u);
    EXPECT_EQ(s->gr[SSP_PMC], 0x08002003u);

    s->pmac_read[1] = 0x08082000;  // past the 1 MB ROM: the ROM repeats
    s->gr[SSP_PC] = 0x409u << 16;
    step();
    EXPECT_EQ(reg(SSP_A), 0x1111u);
}

TEST_F(Svp, DramWriteModesStepAndOverwriteNibbles)
{
    start({ldi(SSP_ST),
           0x60,
           ldi(SSP_PMC),
           0x0100,
           ldi(SSP_PMC),
           0x4018,
           ld(SSP_PM2, SSP_GR0),
           ldi(SSP_PM2),
           1,
           ldi(SSP_PM2),
           2,
           ldi(SSP_PM2),
           3,
           ldi(SSP_PM2),
           4,
           ldi(SSP_PM2),
           5,
           ldi(SSP_PMC),
           0x0050,
           ldi(SSP_PMC),
           0x0418,
           ld(SSP_PM2, SSP_GR0),
           ldi(SSP_PM2),
           0x0F00});
    svp->dram[0x50] = 0x1234;
    step(13);
    const uint32_t addrs[] = {0x100, 0x101, 0x120, 0x121, 0x140};
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(svp->dram[addrs[i]], i + 1) << std::hex << addrs[i];
    EXPECT_EQ(svp->dram[0x50], 0x1F34);
}

TEST_F(Svp, ACallWithAFullStackRestartsItAtEntry0)
{
    start({CALL_ALWAYS, 0x500});
    s->gr[SSP_STACK] = 6u << 16;
    step();
    EXPECT_EQ(reg(SSP_PC), 0x500u);
    EXPECT_EQ(reg(SSP_STACK), 1u);
    EXPECT_EQ(s->stack[0], 0x402);
}

TEST_F(Svp, PmcReadTwiceGivesTheAddressThenItRotated)
{
    start({ld(SSP_A, SSP_PMC), ld(SSP_X, SSP_PMC)});
    s->gr[SSP_PMC] = 0x1234;
    step(2);
    EXPECT_EQ(reg(SSP_A), 0x1234u);
    EXPECT_EQ(reg(SSP_X), 0x2343u);
    EXPECT_EQ(s->emu_status & 3, SSP_PMC_SET);
}

// The DSP sums four ROM words through PM1 into DRAM word 0, leaves programmable mode and
// posts the sum in XST, then spins; the 68000 reads it in DRAM and through the mailbox.
TEST_F(Svp, ADspProgramSumsARomTableForThe68000)
{
    start({ldi(SSP_ST),
           0x60,
           ldi(SSP_PMC),
           0x2000,
           ldi(SSP_PMC),
           0x0800,
           ld(SSP_GR0, SSP_PM1),
           ldi(SSP_A),
           0,
           add_reg(SSP_PM1),
           add_reg(SSP_PM1),
           add_reg(SSP_PM1),
           add_reg(SSP_PM1),
           ldi(SSP_PMC),
           0x0000,
           ldi(SSP_PMC),
           0x0018,
           ld(SSP_PM2, SSP_GR0),
           ld(SSP_PM2, SSP_A),
           ldi(SSP_ST),
           0,
           ld(SSP_XST, SSP_A),
           BRA_ALWAYS,
           0x416},
          {100, 200, 300, 400});
    LumoSVPLine();
    EXPECT_EQ(m68k_read16(0x300000), 1000u);
    EXPECT_EQ(m68k_read8(0x300001), 1000u & 0xFF);
    EXPECT_EQ(m68k_read16(0xA15000), 1000u);
    EXPECT_EQ(m68k_read16(0xA15004) & 1, 1u);  // a word from the DSP was waiting...
    EXPECT_EQ(m68k_read16(0xA15004) & 1, 0u);  // ...and the read took it
    EXPECT_EQ(m68k_read8(0xA15000), 1000u >> 8);
}

TEST_F(Svp, IdleWaitsEndWithThe68000sWrites)
{
    // Word 0x400: a plain PM0 read with nothing from the 68000 waits for it.
    start({ld(SSP_A, SSP_PM0), ldi(SSP_X), 7});
    LumoSVPLine();
    EXPECT_EQ(s->emu_status & SSP_WAIT_PM0, SSP_WAIT_PM0);
    EXPECT_EQ(reg(SSP_PC), 0x401u);
    m68k_write16(0xA15002, 0x55);
    EXPECT_EQ(s->emu_status & SSP_WAIT_PM0, 0u);
    EXPECT_EQ(reg(SSP_XST), 0x55u);
    step();
    EXPECT_EQ(reg(SSP_X), 7u);
    EXPECT_EQ(reg(SSP_PM0) & 2, 2u);

    // Word 0x42A: a PM4 read giving 0 waits for the 68000's word at 0x30FE08.
    s->gr[SSP_PC] = 0x42Au << 16;
    svp->iram_rom[0x42A] = ld(SSP_A, SSP_PM4);
    s->pmac_read[4] = 0x00180000u | 0x7F04;  // DRAM word 0x7F04 (0x30FE08), zero
    step();
    EXPECT_EQ(s->emu_status & SSP_WAIT_30FE08, SSP_WAIT_30FE08);
    m68k_write16(0x30FE08, 0);
    EXPECT_EQ(s->emu_status & SSP_WAIT_30FE08, SSP_WAIT_30FE08);
    m68k_write16(0x30FE08, 1);
    EXPECT_EQ(s->emu_status & SSP_WAIT_30FE08, 0u);
    EXPECT_EQ(svp->dram[0x7F04], 1);
}

TEST_F(Svp, DmaSourcesStartOneWordEarlier)
{
    start({});
    const uint16_t *base = nullptr;
    uint32_t mask = 0;
    uint32_t w = LumoSVPDma(0x000010, 4, &base, &mask);
    EXPECT_EQ(base, Lumo.rom);
    EXPECT_EQ(mask, 0x1FFFFu);
    EXPECT_EQ(w & 0xFFFF, 0x0007u);  // byte 0x00000E
    w = LumoSVPDma(0x320010, 4, &base, &mask);
    EXPECT_EQ(w, 0u);
    w = LumoSVPDma(0x300000, 4, &base, &mask);
    EXPECT_EQ(base, svp->dram);
    EXPECT_EQ(w & 0xFFFF, 0xFFFFu);
}

TEST_F(Svp, TileWindowsRearrangeDram)
{
    start({});
    for (uint32_t i = 0; i < 0x10000; i++) svp->dram[i] = (uint16_t)i;
    const uint32_t a = 0x390000 + 0x1246;
    uint32_t w = (a & 0x1FFFE) >> 1;
    EXPECT_EQ(m68k_read16(a), (((w & 0x3E) << 6) | ((a >> 6) & 0x7E) | (w & 0x7001)) & 0xFFFF);
    EXPECT_EQ(m68k_read16(0x3A0002), (((1u & 0x1E) << 6) | ((0x3A0002u >> 5) & 0x7E) | (1u & 0x7801)));
    m68k_write16(0x310004, 0xBEEF);  // the upper half takes word writes directly
    EXPECT_EQ(svp->dram[0x8002], 0xBEEF);
}

TEST_F(Svp, ChunksRestoreTheContextWithTheStackHeld)
{
    start({});
    Ssp1601 ctx;
    std::memcpy(&ctx, s, sizeof ctx);
    ctx.gr[SSP_STACK] = 40u << 16;
    ctx.gr[SSP_PC] = 0x123u << 16;
    restore(66, &ctx, 0x488);
    EXPECT_EQ(reg(SSP_STACK), 6u);
    EXPECT_EQ(reg(SSP_PC), 0x123u);
    std::vector<uint8_t> iram(0x800, 0x5A);
    restore(64, iram.data(), (uint32_t)iram.size());
    EXPECT_EQ(svp->iram_rom[0x3FF], 0x5A5A);
}

}  // namespace

}  // namespace svp_test
