// The cycle-exact OPLL on its own: tables, register interface, pitch, envelopes,
// rhythm, test bits and its raw context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "opll.h"
#include "opn2.h"
#include "peak_frequency.h"

namespace {

// One sample is 18 steps of 60 master clocks.
const double kSampleRate = 53693175.0 / 1080.0;

class Opll : public ::testing::Test {
protected:
    OpllChip chip;
    void SetUp() override { opll_reset(&chip, OPLL_TYPE_YM2413); }

    void steps(int n)
    {
        int32_t out[2];
        for (int i = 0; i < n; i++)
            opll_clock(&chip, out);
    }
    // Address, then data a few steps later as the bus timing wants, then a full sample so
    // a channel register reaches its step.
    void reg(int r, int v)
    {
        opll_write(&chip, 0, (uint8_t)r);
        steps(4);
        opll_write(&chip, 1, (uint8_t)v);
        steps(24);
    }
    // One sample: the music and rhythm outputs of its 18 steps summed.
    int32_t sample(int32_t *music = nullptr, int32_t *rhythm = nullptr)
    {
        int32_t m = 0, r = 0, out[2];
        for (int i = 0; i < 18; i++) {
            opll_clock(&chip, out);
            m += out[0];
            r += out[1];
        }
        if (music)
            *music = m;
        if (rhythm)
            *rhythm = r;
        return m + r;
    }
    std::vector<double> render(int n)
    {
        std::vector<double> x(n);
        for (int i = 0; i < n; i++)
            x[i] = sample();
        return x;
    }
    // The user instrument as a plain sine on the carrier: the modulator is at its
    // quietest, both operators attack at once and hold their level.
    void sine_patch(int mod_multi, int car_multi)
    {
        reg(0x00, 0x20 | mod_multi);
        reg(0x01, 0x20 | car_multi);
        reg(0x02, 0x3F);
        reg(0x03, 0x00);
        reg(0x04, 0xF0);
        reg(0x05, 0xF0);
        reg(0x06, 0x00);
        reg(0x07, 0x00);
    }
    void key(int ch, int fnum, int block, bool on, int inst = 0, int vol = 0)
    {
        reg(0x30 + ch, inst << 4 | vol);
        reg(0x10 + ch, fnum & 0xFF);
        reg(0x20 + ch, (on ? 0x10 : 0) | block << 1 | fnum >> 8);
    }
    // Slot numbers of a channel's two operators.
    static int modulator_slot(int ch)
    {
        for (int s = 0; s < 18; s++)
            if (opll_ch_offset[s] == ch && !(((s + 1) / 3) & 1))
                return s;
        return -1;
    }
    static double rms(const std::vector<double> &x, size_t from, size_t to)
    {
        double mean = 0, e = 0;
        for (size_t i = from; i < to; i++)
            mean += x[i];
        mean /= (double)(to - from);
        for (size_t i = from; i < to; i++)
            e += (x[i] - mean) * (x[i] - mean);
        return std::sqrt(e / (double)(to - from));
    }
};

}  // namespace

TEST_F(Opll, TableEnds)
{
    struct Case {
        const char *what;
        int value, expected;
    };
    const Case cases[] = {
        {"log-sine first", opn2_logsin_rom[0], 2137},
        {"log-sine last", opn2_logsin_rom[255], 0},
        {"exponent first", opll_exp_rom[0], 2042},
        {"exponent second", opll_exp_rom[1], 2037},
        {"exponent last", opll_exp_rom[255], 1024},
        {"KSL base first", opll_ksl_base[0], 0},
        {"KSL base second", opll_ksl_base[1], 32},
        {"KSL base last", opll_ksl_base[15], 64},
        {"multiple first", opll_multiple[0], 1},
        {"multiple 10", opll_multiple[10], 20},
        {"multiple 11", opll_multiple[11], 20},
        {"multiple last", opll_multiple[15], 30},
        {"instrument 1 TL", opll_patch_rom[0][OPLL_P_TL], 30},
        {"instrument 1 carrier RR", opll_patch_rom[0][OPLL_P_RR + 1], 7},
        {"instrument 15 modulator AR", opll_patch_rom[14][OPLL_P_AR], 15},
        {"bass drum 1 FB", opll_patch_rom[15][OPLL_P_FB], 7},
        {"cymbal carrier RR", opll_patch_rom[20][OPLL_P_RR + 1], 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value, c.expected) << c.what;
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(opll_exp_rom[i], 1024 + (int)std::lround((std::pow(2.0, (255 - i) / 256.0) - 1) * 1024)) << i;
    // Every channel has one modulator and, three steps later, its carrier.
    for (int ch = 0; ch < 9; ch++) {
        int m = modulator_slot(ch);
        ASSERT_GE(m, 0) << ch;
        EXPECT_EQ(opll_ch_offset[(m + 3) % 18], ch) << ch;
        EXPECT_TRUE((((m + 3) % 18 + 1) / 3) & 1) << ch;
    }
}

TEST_F(Opll, ResetState)
{
    for (int s = 0; s < 18; s++) {
        EXPECT_EQ(chip.eg_state[s], 3) << s;
        EXPECT_EQ(chip.eg_level[s], 127) << s;
    }
    EXPECT_EQ(chip.eg_out, 127);
    EXPECT_EQ(chip.rm_select, 6u);
    EXPECT_EQ(chip.patchrom, opll_patch_rom);
    // A reset chip is silent: every sample has the same level.
    std::vector<double> x = render(200);
    for (double v : x)
        ASSERT_EQ(v, x[0]);
}

TEST_F(Opll, ChannelRegistersAliasChannelsNineToFifteen)
{
    struct Case {
        int reg, value, ch;
    };
    const Case cases[] = {
        {0x10, 0xAB, 0}, {0x18, 0x12, 8}, {0x19, 0x34, 0}, {0x1C, 0x56, 3}, {0x1F, 0x78, 6},
        {0x20, 0x3F, 0}, {0x29, 0x2D, 0}, {0x2E, 0x17, 5}, {0x38, 0x9C, 8}, {0x39, 0x4A, 0},
        {0x3F, 0xE1, 6},
    };
    for (const Case &c : cases) {
        SetUp();
        reg(c.reg, c.value);
        for (int ch = 0; ch < 9; ch++) {
            bool hit = ch == c.ch;
            switch (c.reg & 0xF0) {
            case 0x10:
                EXPECT_EQ(chip.fnum[ch], hit ? c.value : 0) << std::hex << c.reg << " ch " << ch;
                break;
            case 0x20:
                EXPECT_EQ(chip.fnum[ch], hit ? (c.value & 1) << 8 : 0) << std::hex << c.reg << " ch " << ch;
                EXPECT_EQ(chip.block[ch], hit ? (c.value >> 1) & 7 : 0) << std::hex << c.reg;
                EXPECT_EQ(chip.kon[ch], hit ? (c.value >> 4) & 1 : 0) << std::hex << c.reg;
                EXPECT_EQ(chip.son[ch], hit ? (c.value >> 5) & 1 : 0) << std::hex << c.reg;
                break;
            default:
                EXPECT_EQ(chip.inst[ch], hit ? c.value >> 4 : 0) << std::hex << c.reg << " ch " << ch;
                EXPECT_EQ(chip.vol[ch], hit ? c.value & 15 : 0) << std::hex << c.reg << " ch " << ch;
                break;
            }
        }
    }
}

TEST_F(Opll, ModeRegistersFillTheUserPatch)
{
    reg(0x00, 0xDA);  // AM, vibrato, KSR, MUL 10
    reg(0x01, 0x2F);  // envelope type, MUL 15
    reg(0x02, 0x9B);  // KSL 2, TL 27
    reg(0x03, 0x5D);  // KSL 1, DC, DM, FB 5
    reg(0x04, 0xC3);
    reg(0x05, 0x7E);
    reg(0x06, 0x51);
    reg(0x07, 0xA9);
    const uint8_t expected[24] = {27, 1, 1, 5, 1, 0, 1, 0, 0, 1, 1, 0,
                                  10, 15, 2, 1, 12, 7, 3, 14, 5, 10, 1, 9};
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(chip.patch[i], expected[i]) << i;
    // Registers 0x40 and up are no address: the data that follows goes nowhere.
    uint8_t before[OPLL_CHIP_SIZE];
    memcpy(before, &chip, sizeof before);
    reg(0x40, 0x55);
    EXPECT_EQ(memcmp(before + offsetof(OpllChip, fnum), &chip.fnum, offsetof(OpllChip, unused_347) - offsetof(OpllChip, fnum)), 0);
    reg(0x0E, 0x3F);
    EXPECT_EQ(chip.rhythm, 0x3F);
    EXPECT_TRUE(chip.rm_enable & 0x80);
    reg(0x0F, 0xFF);
    EXPECT_EQ(chip.testmode, 15);
}

// The pitch follows F-number x 2^block x MUL / 2 x (sample rate) / 2^19. The modulator
// runs at another multiple, so a phase increment taken from the wrong slot shows.
TEST_F(Opll, PitchFollowsTheRegisterFormula)
{
    struct Case {
        int ch, fnum, block, mod_multi, car_multi;
    };
    const Case cases[] = {
        {0, 0x120, 4, 4, 1}, {1, 0x1A0, 3, 0, 2}, {4, 0x0C0, 5, 3, 1}, {5, 0x100, 2, 1, 4},
        {6, 0x155, 4, 8, 1}, {8, 0x0F0, 6, 0, 1}, {3, 0x1FF, 1, 2, 5},
    };
    for (const Case &c : cases) {
        SetUp();
        sine_patch(c.mod_multi, c.car_multi);
        key(c.ch, c.fnum, c.block, true);
        render(500);
        std::vector<double> x = render(16384);
        double f = c.fnum * std::pow(2.0, c.block) * opll_multiple[c.car_multi] / 2.0 * kSampleRate / 524288.0;
        double got = peak_frequency(x, kSampleRate, f * 0.7, f * 1.3);
        EXPECT_NEAR(got / f, 1.0, 0.005) << "channel " << c.ch << " expected " << f << " Hz, got " << got;
        EXPECT_GT(rms(x, 0, x.size()), 100.0) << c.ch;
    }
}
