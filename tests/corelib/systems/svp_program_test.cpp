// An assembled 68000 program and a hand-assembled DSP program hand a sum over through DRAM
// and the mailbox, each releasing the other's idle wait, run line by line as the frame loop
// runs them.
#include <fstream>
#include <iterator>
#include <vector>

#include "carthw_fixture.h"
#include "cpu_glue.h"
#include "svp.h"

namespace {

constexpr uint16_t ldi(int d) { return (uint16_t)(0x0800 | d << 4); }
constexpr uint16_t ld(int d, int s) { return (uint16_t)(d << 4 | s); }

TEST_F(CartHwTest, The68000AndTheDspHandASumOver)
{
    std::ifstream f(SVP_M68K, std::ios::binary);
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(f)), {});
    ASSERT_GT(program.size(), 0x200u);
    ASSERT_LT(program.size(), 0x800u);

    std::vector<uint16_t> dsp = {
        ld(SSP_A, SSP_PM0),  // 0x400: waits for the 68000's mailbox word
        ldi(SSP_ST),
        0x60,
        ldi(SSP_PMC),
        0x2000,
        ldi(SSP_PMC),
        0x0800,
        ld(SSP_GR0, SSP_PM1),
        ldi(SSP_A),
        0,
        0x8009,
        0x8009,
        0x8009,
        0x8009,  // add A, PM1: four ROM words
        0x0E00,  // ld RAM[0], A
        ldi(SSP_PMC),
        0x0000,
        ldi(SSP_PMC),
        0x0018,
        ld(SSP_PM2, SSP_GR0),
        ld(SSP_PM2, SSP_A),
        ldi(SSP_PMC),
        0x7F04,
        ldi(SSP_PMC),
        0x0018,
        ld(SSP_GR0, SSP_PM4),  // PM4 reads DRAM 0x7F04
        0x4C00,
        0x042A,  // bra 0x42A
    };
    dsp.resize(0x2A, 0);
    const std::vector<uint16_t> rest = {
        ld(SSP_A, SSP_PM4),  // 0x42A: 0 in 0x30FE08, so it waits for the 68000
        ldi(SSP_ST),        0, 0x0600, ld(SSP_XST, SSP_A), 0x4C00, 0x042F,
    };
    dsp.insert(dsp.end(), rest.begin(), rest.end());

    make_rom(0x80000);
    for (size_t i = 0; i < program.size(); i++) reinterpret_cast<uint8_t *>(Lumo.rom)[i ^ 1] = program[i];
    for (size_t i = 0; i < dsp.size(); i++) Lumo.rom[0x400 + i] = dsp[i];
    const uint16_t table[4] = {1000, 2000, 3000, 4000};
    for (int i = 0; i < 4; i++) Lumo.rom[0x2000 + i] = table[i];
    insert(LumoSVPStartup);

    bool waited_pm0 = false, waited_go = false;
    for (int line = 0; line < 60 && !reinterpret_cast<const uint8_t *>(LumoMem.ram)[4 ^ 1]; line++) {
        Lumo.m68k_target += 488;
        SekExecM68k((int)(Lumo.m68k_target - Lumo.m68k_cycles));
        LumoSVPLine();
        waited_pm0 |= (svp->ssp.emu_status & SSP_WAIT_PM0) != 0;
        waited_go |= (svp->ssp.emu_status & SSP_WAIT_30FE08) != 0;
    }
    EXPECT_EQ(LumoMem.ram[0], 10000);  // from DRAM
    EXPECT_EQ(LumoMem.ram[1], 10000);  // through the mailbox
    EXPECT_TRUE(waited_go);
    EXPECT_FALSE(waited_pm0);  // the 68000's word came first
    EXPECT_EQ(svp->ssp.gr[SSP_PC] >> 16, 0x42Fu);
}

}  // namespace
