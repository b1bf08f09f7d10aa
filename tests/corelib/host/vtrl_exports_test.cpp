// The debugger's and mixer's exports: levels and muting, memories, registers, VDP pokes,
// the FM shadow rebuilt from the chip and the sound state replayed through the log.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <tuple>
#include <vector>

#include "lumo.h"
#include "lumo32x.h"
#include "pwm.h"
#include "boundary_fixture.h"
#include "sn76496.h"
#include "sound.h"
#include "vdp.h"
#include "vtrl_exports.h"
#include "ym2612.h"

// Puts back the globals these tests change, since they outlive a test. The 32X is unloaded while
// its hardware bit is still set, as that bit decides whether there is anything to unload, and the
// base fixture is torn down last.
class VtrlExportsTest : public BoundaryTest {
protected:
    void TearDown() override
    {
        vtrl_snd_log = nullptr;
        vtrl_cpu_hook = nullptr;
        vtrl_fm_pct = vtrl_psg_pct = vtrl_pwm_pct = 100;
        if (LumoIn.hardware & HW_32X) LumoUnload32x();
        LumoIn.hardware = 0;
        BoundaryTest::TearDown();
    }
};

TEST_F(VtrlExportsTest, LevelsAreHeldAndMutingSwitchesTheChipsOff)
{
    EXPECT_EQ(vtrl_version(), 2);
    // Levels are percentages held between 0 and 400: -5 becomes 0 and 1000 becomes 400, while the
    // 250 given to the PWM below is in range and kept.
    EXPECT_EQ(vtrl_set_levels(-5, 1000), 0);
    EXPECT_EQ(vtrl_fm_pct, 0);
    EXPECT_EQ(vtrl_psg_pct, 400);
    EXPECT_EQ(vtrl_set_pwm(250), 0);
    EXPECT_EQ(vtrl_pwm_pct, 250);
    // The first argument mutes the FM and the second the PSG. The returned word is the option word
    // already in force, with the muted chip's bit cleared; unmuting sets the bit again.
    const uint32_t w = vtrl_set_mute(1, 0);
    EXPECT_EQ(w, LumoIn.option_word);
    EXPECT_FALSE(w & OPT_FM);
    EXPECT_TRUE(w & OPT_PSG);
    EXPECT_TRUE(vtrl_set_mute(0, 0) & OPT_FM);
}

TEST_F(VtrlExportsTest, MemoryRegionsGiveTheMachinesMemories)
{
    // Region 2 is the 32X's SDRAM, so without a 32X it answers like an unknown region: a null
    // pointer and a size of 0.
    const struct {
        int region;
        const void *p;
        size_t size;
    } cases[] = {
        {0, Lumo.rom, 0x10000},     {1, LumoMem.ram, 0x10000}, {2, nullptr, 0},
        {3, LumoMem.vram, 0x10000}, {4, LumoMem.cram, 128},    {5, LumoMem.vsram, 128},
        {6, &Lumo.video, 32},       {7, nullptr, 0},           {-1, nullptr, 0},
    };
    for (const auto &c : cases) {
        // Starting from 99 shows that a refused region really writes 0 to the size and does not
        // just leave it alone.
        size_t size = 99;
        EXPECT_EQ(vtrl_memory(c.region, &size), c.p) << c.region;
        EXPECT_EQ(size, c.size) << c.region;
    }
    EXPECT_EQ(vtrl_memory(1, nullptr), (void *)LumoMem.ram);
}

TEST_F(VtrlExportsTest, RegistersNeedRoomAndTheirCpu)
{
    LumoCpuFM68k.regs[0] = 0x11223344;
    LumoCpuFM68k.regs[15] = 0xFFFE00;
    std::vector<uint32_t> out(24, 0xAAAAAAAA);
    // The 68000 needs 18 values, so room for 17 is refused before anything is stored; a partial
    // set is never given.
    EXPECT_EQ(vtrl_regs(0, out.data(), 17), -1);
    EXPECT_EQ(out[0], 0xAAAAAAAAu);  // nothing written
    EXPECT_EQ(vtrl_regs(0, out.data(), 18), 18);
    EXPECT_EQ(out[0], 0x11223344u);
    EXPECT_EQ(out[15], 0xFFFE00u);
    EXPECT_EQ(out[16], 0x200u);
    EXPECT_EQ(out[17], (uint32_t)LumoCpuFM68k.stored_sr);
    EXPECT_EQ(vtrl_regs(1, out.data(), 18), 18);
    EXPECT_EQ(out[0], Cz80_Get_Reg(&CZ80, CZ80_PC));
    // With room for 24 values, space cannot be the reason for these refusals; numbers 3 and 4 do
    // answer once the 32X has started.
    for (int cpu : {2, 3, 4, 5, -1}) EXPECT_EQ(vtrl_regs(cpu, out.data(), 24), -1) << cpu;  // no 32X
    EXPECT_EQ(vtrl_pwm_state(nullptr), 0);
}

TEST_F(VtrlExportsTest, PokesReplaceOneByteAndKeepTheCaches)
{
    // An even address is the high byte of a word. 0xFF there gives 0xFF00, and the colour mask
    // 0x0EEE leaves 0x0E00; the odd address then fills the low byte, giving 0x0EEE.
    vtrl_vdp_poke(4, 0, 0xFF);
    EXPECT_EQ(LumoMem.cram[0], 0x0E00u);  // the low byte kept, masked to the colour bits
    vtrl_vdp_poke(4, 1, 0xFF);
    EXPECT_EQ(LumoMem.cram[0], 0x0EEEu);
    vtrl_vdp_poke(5, 3, 0xFF);
    EXPECT_EQ(LumoMem.vsram[1], 0x00FFu);
    // The high byte joins the low byte already there to make 0xFFFF, which is cut to eleven bits,
    // 0x07FF.
    vtrl_vdp_poke(5, 2, 0xFF);
    EXPECT_EQ(LumoMem.vsram[1], 0x07FFu);

    vtrl_vdp_reg(5, 0x7C);  // sprite table at 0xF800
    ASSERT_EQ(Lumo.video.reg[5], 0x7C);
    LumoMem.vram[0xF808 >> 1] = 0x1234;
    vtrl_vdp_poke(3, 0xF809, 0xAB);
    EXPECT_EQ(LumoMem.vram[0xF808 >> 1], 0x12ABu);
    // Address 0xF808 is eight bytes, or four words, into the sprite table, so entry 4 of the cache
    // must follow the poke as well as video memory.
    EXPECT_EQ(VdpSATCache[4], 0x12ABu);
    vtrl_vdp_poke(3, 0x100, 0x56);
    EXPECT_EQ(LumoMem.vram[0x80] >> 8, 0x56u);
    vtrl_vdp_poke(7, 0, 0x56);  // nothing
}

namespace vtrl_exports_test {

// One write as the sound log reports it: chip 1 is the FM, 2 the PSG and 3 the PWM. For the FM,
// reg is the port, 0 and 1 being address and data of part 1, 2 and 3 those of part 2.
struct Write {
    int chip, reg, value, when;
    bool operator==(const Write &o) const
    {
        return std::tie(chip, reg, value, when) == std::tie(o.chip, o.reg, o.value, o.when);
    }
};
// It must stay in the namespace of Write, because GoogleTest finds it by argument-dependent lookup
// when it prints a mismatch.
void PrintTo(const Write &w, std::ostream *os)
{
    *os << "(" << w.chip << ", " << w.reg << ", 0x" << std::hex << w.value << std::dec << ", " << w.when << ")";
}
// The log callback carries no user pointer, so the writes gather in a global. Clear it before
// installing keep_write, as installing replays the sound state at once.
std::vector<Write> logged_writes;
void keep_write(int chip, int reg, int value, int when) { logged_writes.push_back({chip, reg, value, when}); }

// A register takes two writes: its number to the even port, then its value to the odd port next to
// it. Part 1 uses ports 2 and 3.
void fm(int part, int reg, int value)
{
    YM2612Write_((uint32_t)(2 * part), (uint32_t)reg);
    YM2612Write_((uint32_t)(2 * part + 1), (uint32_t)value);
}

// A tone on channel 2 of part 1 and on channel 1 of part 2, the LFO and both PSG tones.
void tone_program(void)
{
    const int op[][2] = {{0x30, 0x71}, {0x40, 0x23}, {0x50, 0x5F}, {0x60, 0x85},
                         {0x70, 0x02}, {0x80, 0x1A}, {0x90, 0x0B}};
    for (const auto &r : op) {
        fm(0, r[0] + 1, r[1]);
        // Flipping the lowest bit gives the second part values of its own, so mixing up the parts
        // would show: 0x71 goes to 0x31 and 0x70 to 0x134.
        fm(1, r[0] + 4, r[1] ^ 0x01);
    }
    fm(0, 0xA5, 0x22);
    fm(0, 0xA1, 0x69);
    fm(0, 0xB1, 0x32);
    fm(0, 0xB5, 0xE5);
    fm(1, 0xA4, 0x1A);
    fm(1, 0xA0, 0x44);
    fm(0, 0x22, 0x0B);
    fm(0, 0x27, 0x40);
    fm(0, 0x2B, 0x80);
    // The low bits of register 0x28 choose the channel and the high nibble its operators: 0xF1
    // keys all four on channel 1, and 0x34 keys two on channel 4, the first of part 2.
    fm(0, 0x28, 0xF1);
    fm(0, 0x28, 0x34);
    // A byte with its top bit set picks a PSG register and gives its low four bits; a plain byte
    // adds the upper bits. So 0x8E, 0x0F make period 0x0FE, and 0xA5, 0x12 make 0x125.
    for (uint32_t b : {0x8Eu, 0x0Fu, 0x93u, 0xA5u, 0x12u, 0xB0u, 0xE5u, 0xF7u}) SN76496Write(b);
}

// Gives the first match or -1, so a caller comparing two positions should also know that one of
// them was found.
int index_of(const std::vector<Write> &w, Write x)
{
    for (size_t i = 0; i < w.size(); i++)
        if (w[i] == x) return (int)i;
    return -1;
}

}  // namespace vtrl_exports_test

TEST_F(VtrlExportsTest, TheShadowIsRebuiltFromTheChip)
{
    vtrl_exports_test::tone_program();
    // With the shadow emptied, the values read below can come only from the chip itself.
    vtrl_ym_shadow_clear();
    uint8_t regs[512], keyon[8], volumes[4], noise = 0;
    uint32_t periods[3];
    EXPECT_EQ(vtrl_sound_state(regs, keyon, periods, volumes, &noise), 5);
    // Registers of the second part sit 0x100 higher in the shadow, so its 0x34 is found at 0x134.
    const int want[][2] = {{0x31, 0x71},  {0x41, 0x23},  {0x51, 0x5F},  {0x61, 0x85},  {0x71, 0x02},
                           {0x81, 0x1A},  {0x91, 0x0B},  {0xA5, 0x22},  {0xA1, 0x69},  {0xB1, 0x32},
                           {0xB5, 0xE5},  {0x134, 0x70}, {0x144, 0x22}, {0x154, 0x5E}, {0x164, 0x84},
                           {0x1A4, 0x1A}, {0x1A0, 0x44}, {0x22, 0x0B},  {0x27, 0x40},  {0x2B, 0x80}};
    for (const auto &w : want) {
        EXPECT_EQ(regs[w[0]], w[1]) << std::hex << w[0];
        EXPECT_EQ(vtrl_ym_set[w[0]], 1) << std::hex << w[0];
    }
    EXPECT_EQ(keyon[1], 0xF);
    EXPECT_EQ(keyon[4], 0x3);
    EXPECT_EQ(noise, 5);
    EXPECT_EQ(periods[0], 0x0FEu);
    EXPECT_EQ(periods[1], 0x125u);
    EXPECT_EQ(volumes[0], 3);
    EXPECT_EQ(volumes[3], 7);
}

TEST_F(VtrlExportsTest, TheLogStartsWithAReplayThatRecreatesTheChips)
{
    using vtrl_exports_test::Write;
    vtrl_exports_test::tone_program();
    vtrl_exports_test::logged_writes.clear();
    vtrl_set_sound_log(vtrl_exports_test::keep_write);
    // A copy is needed because the list is cleared and filled again by the second replay below.
    const std::vector<Write> first = vtrl_exports_test::logged_writes;
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(first[0], (Write{1, 0, 0x30, 0}));
    // Each frequency's high byte just before its low byte (the chip latches one high byte
    // for all of them); the key-ons after the registers; the PSG last.
    const int high = vtrl_exports_test::index_of(first, {1, 0, 0xA5, 0});
    const int low = vtrl_exports_test::index_of(first, {1, 0, 0xA1, 0});
    EXPECT_GE(high, 0);
    // Each register is an address write and a data write, so two places further on is the very
    // next register.
    EXPECT_EQ(high + 2, low);
    EXPECT_EQ(vtrl_exports_test::index_of(first, {1, 2, 0xA4, 0}) + 2,
              vtrl_exports_test::index_of(first, {1, 2, 0xA0, 0}));
    // This finds the data write of the first key-on; two places later comes the data of the
    // second, after its own address write.
    const int key = vtrl_exports_test::index_of(first, {1, 1, 0xF1, 0});
    EXPECT_GT(key, low);
    EXPECT_EQ(first[(size_t)key + 2], (Write{1, 1, 0x34, 0}));
    EXPECT_EQ(vtrl_exports_test::index_of(first, {1, 1, 0x40, 0}) - 1,
              vtrl_exports_test::index_of(first, {1, 0, 0x27, 0}));
    // Eleven bytes set the whole PSG: two for each of three periods, one for each of four volumes
    // and one for the noise.
    const std::vector<Write> psg(first.end() - 11, first.end());
    EXPECT_EQ(psg.front(), (Write{2, 0, 0x8E, 0}));
    EXPECT_EQ(psg.back(), (Write{2, 0, 0xF7, 0}));

    // The replay on chips made again gives the same state.
    vtrl_snd_log = nullptr;
    YM2612ResetChip_();
    // The PSG is cleared by hand: periods and noise to 0, and each volume to 15, which is silence,
    // so nothing of the old tone can pass for replayed state.
    for (uint32_t b : {0x80u, 0x00u, 0xA0u, 0x00u, 0xC0u, 0x00u, 0xE0u, 0x9Fu, 0xBFu, 0xDFu, 0xFFu}) SN76496Write(b);
    for (const Write &w : first) {
        if (w.chip == 1) YM2612Write_((uint32_t)w.reg, (uint32_t)w.value);
        else SN76496Write((uint32_t)w.value);
    }
    vtrl_exports_test::logged_writes.clear();
    vtrl_set_sound_log(vtrl_exports_test::keep_write);
    // The sizes must agree before the loop, which uses the first list's length to index the
    // second.
    ASSERT_EQ(vtrl_exports_test::logged_writes.size(), first.size());
    for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(vtrl_exports_test::logged_writes[i], first[i]) << i;
    EXPECT_EQ(vtrl_snd_log, vtrl_exports_test::keep_write);
}

TEST_F(VtrlExportsTest, TheLogOfA32xGameStartsWithThePwm)
{
    using vtrl_exports_test::Write;
    Lumo32xStartup();
    ASSERT_TRUE(LumoIn.hardware & HW_32X);
    Lumo32x.regs[24] = 0xF105;
    Lumo32x.regs[25] = 0x0421;
    vtrl_exports_test::logged_writes.clear();
    vtrl_set_sound_log(vtrl_exports_test::keep_write);
    ASSERT_GT(vtrl_exports_test::logged_writes.size(), 4u);
    const std::vector<Write> pwm(vtrl_exports_test::logged_writes.begin(),
                                 vtrl_exports_test::logged_writes.begin() + 4);
    // The control register is logged as its low twelve bits, 0xF105 becoming 0x105. Both channels
    // then start at the middle of the cycle: 0x421 halved and rounded down is 0x210.
    EXPECT_EQ(pwm, (std::vector<Write>{{3, 0, 0x105, 0}, {3, 1, 0x421, 0}, {3, 2, 0x210, 0}, {3, 3, 0x210, 0}}));
    EXPECT_EQ(vtrl_exports_test::logged_writes[4], (Write{1, 0, 0x30, 0}));
    size_t size = 0;
    EXPECT_EQ(vtrl_memory(2, &size), (void *)Lumo32xMem->sdram);
    EXPECT_EQ(size, 0x40000u);
    // The second SH2 answers as processor 3, with its general registers first, so r[3] comes out
    // at index 3.
    sh2s[1].r[3] = 0x06001234;
    std::vector<uint32_t> out(23);
    EXPECT_EQ(vtrl_regs(3, out.data(), 23), 23);
    EXPECT_EQ(out[3], 0x06001234u);
    EXPECT_EQ(vtrl_regs(4, out.data(), 1), 1);
}

// The PWM as the mixer reads it: the registers, the outputs widened with their sign, the
// FIFO levels and the periods left to the interrupt; nothing without the 32X.
TEST_F(VtrlExportsTest, PwmStateAnswersWhileThe32xRuns)
{
    VtrlPwmState s;
    // A filled structure shows that without the 32X the call returns 0 and writes nothing.
    std::memset(&s, 0xA5, sizeof s);
    EXPECT_EQ(vtrl_pwm_state(&s), 0);
    EXPECT_EQ(s.control, 0xA5A5A5A5u);  // untouched
    Lumo32xStartup();
    ASSERT_TRUE(LumoIn.hardware & HW_32X);
    // The start-up count is the interval of TM: 0 means 16.
    ASSERT_EQ(vtrl_pwm_state(&s), 1);
    EXPECT_EQ(s.irq_count[0], 16u);
    EXPECT_EQ(s.irq_count[1], 16u);
    Lumo32x.regs[24] = 0x0305;
    // The cycle also keeps twelve bits, so 0xF3FF must read as 0x3FF.
    Lumo32x.regs[25] = 0xF3FF;
    // The lowest 16-bit value tests the sign: widened to 32 bits it must be 0xFFFF8000, not
    // 0x8000.
    pwm.current_left = -32768;
    pwm.current_right = 32703;
    // The two levels differ, so swapped channels would be noticed.
    Lumo32x.pwm_fifo_level[0] = 3;
    Lumo32x.pwm_fifo_level[1] = 1;
    Lumo32x.pwm_irq_count = 2;
    ASSERT_EQ(vtrl_pwm_state(&s), 1);
    EXPECT_EQ(s.control, 0x0305u);
    EXPECT_EQ(s.cycle, 0x3FFu);
    EXPECT_EQ(s.out_left, 0xFFFF8000u);
    EXPECT_EQ(s.out_right, 32703u);
    EXPECT_EQ(s.fifo_left, 3u);
    EXPECT_EQ(s.fifo_right, 1u);
    EXPECT_EQ(s.irq_count[0], 2u);
    EXPECT_EQ(s.irq_count[1], 2u);
    EXPECT_EQ(vtrl_pwm_state(nullptr), 0);
}
