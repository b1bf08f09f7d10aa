// The cycle-exact OPLL on its own: tables, register interface, pitch, envelopes,
// rhythm, test bits and its raw context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
        for (int i = 0; i < n; i++) opll_clock(&chip, out);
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
        if (music) *music = m;
        if (rhythm) *rhythm = r;
        return m + r;
    }
    std::vector<double> render(int n)
    {
        std::vector<double> x(n);
        for (int i = 0; i < n; i++) x[i] = sample();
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
            if (opll_ch_offset[s] == ch && !(((s + 1) / 3) & 1)) return s;
        return -1;
    }
    static double rms(const std::vector<double> &x, size_t from, size_t to)
    {
        double mean = 0, e = 0;
        for (size_t i = from; i < to; i++) mean += x[i];
        mean /= (double)(to - from);
        for (size_t i = from; i < to; i++) e += (x[i] - mean) * (x[i] - mean);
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
    for (const Case &c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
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
    // A reset chip is silent: every step of both sides reads +1, the smallest level of
    // the positive sign.
    sample();
    std::vector<double> x = render(200);
    for (double v : x) ASSERT_EQ(v, 36);
}

TEST_F(Opll, ChannelRegistersAliasChannelsNineToFifteen)
{
    struct Case {
        int reg, value, ch;
    };
    const Case cases[] = {
        {0x10, 0xAB, 0}, {0x18, 0x12, 8}, {0x19, 0x34, 0}, {0x1C, 0x56, 3}, {0x1F, 0x78, 6}, {0x20, 0x3F, 0},
        {0x29, 0x2D, 0}, {0x2E, 0x17, 5}, {0x38, 0x9C, 8}, {0x39, 0x4A, 0}, {0x3F, 0xE1, 6},
    };
    for (const Case &c : cases) {
        SetUp();
        reg(c.reg, c.value);
        for (int ch = 0; ch < 9; ch++) {
            bool hit = ch == c.ch;
            switch (c.reg & 0xF0) {
            case 0x10: EXPECT_EQ(chip.fnum[ch], hit ? c.value : 0) << std::hex << c.reg << " ch " << ch; break;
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
    const uint8_t expected[24] = {27, 1, 1, 5, 1, 0, 1, 0, 0, 1, 1, 0, 10, 15, 2, 1, 12, 7, 3, 14, 5, 10, 1, 9};
    for (int i = 0; i < 24; i++) EXPECT_EQ(chip.patch[i], expected[i]) << i;
    // Registers 0x40 and up are no address: the data that follows goes nowhere.
    uint8_t before[OPLL_CHIP_SIZE];
    memcpy(before, &chip, sizeof before);
    reg(0x40, 0x55);
    EXPECT_EQ(memcmp(before + offsetof(OpllChip, fnum), &chip.fnum,
                     offsetof(OpllChip, unused_347) - offsetof(OpllChip, fnum)),
              0);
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

// Each slot's phase lives in its own entry and advances by that slot's increment; the
// other channels' entries stay at rest.
TEST_F(Opll, EachSlotAdvancesByItsOwnIncrement)
{
    struct Case {
        int ch, fnum, block, mod_multi, car_multi;
    };
    const Case cases[] = {{0, 0x123, 3, 1, 2}, {2, 0x0AB, 5, 7, 3}, {7, 0x1F0, 2, 0, 15}};
    for (const Case &c : cases) {
        SetUp();
        sine_patch(c.mod_multi, c.car_multi);
        key(c.ch, c.fnum, c.block, true);
        render(10);
        uint32_t before[18];
        memcpy(before, chip.pg_phase, sizeof before);
        sample();
        int mod = modulator_slot(c.ch), car = (mod + 3) % 18;
        for (int s = 0; s < 18; s++) {
            uint32_t delta = (chip.pg_phase[s] - before[s]) & 0x7FFFF;
            uint32_t want = 0;
            int multi = s == mod ? c.mod_multi : s == car ? c.car_multi : -1;
            if (multi >= 0) want = (((uint32_t)c.fnum * 2 << c.block) >> 1) * opll_multiple[multi] >> 1;
            EXPECT_EQ(delta, want) << "channel " << c.ch << " slot " << s;
        }
    }
}

// Keying a channel again while it sounds damps it at rate 12 first; the attack, with
// the phase back at 0, starts only once the level has reached 124.
TEST_F(Opll, KeyAgainDampsBeforeTheAttack)
{
    sine_patch(1, 1);
    key(0, 0x100, 4, true);
    render(300);
    int car = (modulator_slot(0) + 3) % 18;
    ASSERT_EQ(chip.eg_level[car], 0);
    // Key off and on within one sample: the slot is in release with its key on.
    opll_write(&chip, 0, 0x20);
    steps(4);
    opll_write(&chip, 1, 0x08);
    steps(18);
    opll_write(&chip, 1, 0x18);
    std::vector<int> level;
    std::vector<uint32_t> phase;
    for (int i = 0; i < 400; i++) {
        sample();
        level.push_back(chip.eg_level[car]);
        phase.push_back(chip.pg_phase[car]);
    }
    size_t top = 0;
    while (top < level.size() && level[top] < 124) top++;
    ASSERT_LT(top, level.size()) << "never damped";
    for (size_t i = 1; i <= top; i++) EXPECT_GE(level[i], level[i - 1]) << "damping is monotonic, sample " << i;
    EXPECT_GT(top, 3u) << "damping takes a few samples at rate 12";
    // Within a sample or two of the top the phase restarts from 0.
    uint32_t inc = ((0x100u * 2 << 4) >> 1) * 2 >> 1;
    bool restarted = false;
    for (size_t i = top; i < top + 4 && i < phase.size(); i++) restarted |= phase[i] <= inc;
    EXPECT_TRUE(restarted);
    EXPECT_EQ(level.back(), 0) << "the attack follows";
}

TEST_F(Opll, ReleaseAndSustainRates)
{
    // Instrument 3 is percussive (envelope type 0): with the key off its carrier
    // releases at rate 7, with the sustain bit at rate 5, so sustain rings longer.
    auto release_time = [this](bool sustain) {
        SetUp();
        key(0, 0x100, 4, true, 3);
        render(200);
        reg(0x20, (sustain ? 0x20 : 0) | 4 << 1 | 1);
        int car = (modulator_slot(0) + 3) % 18;
        int n = 0;
        while (chip.eg_level[car] < 127 && n < 200000) {
            sample();
            n++;
        }
        return n;
    };
    int plain = release_time(false), sustained = release_time(true);
    EXPECT_LT(plain, 200000);
    EXPECT_GT(sustained, plain * 3);
}

// Register 0x0E turns on the rhythm section and stays on: the drums play on the
// rhythm side while channels 6-8 leave the music side.
TEST_F(Opll, RhythmModeUsesTheDrumPatches)
{
    key(6, 0x120, 2, false, 0, 0);
    reg(0x17, 0x50);
    reg(0x27, 0x05);
    reg(0x18, 0xC0);
    reg(0x28, 0x01);
    reg(0x37, 0x93);  // high hat volume 9, snare 3
    reg(0x38, 0x5C);  // tom volume 5, cymbal 12
    reg(0x0E, 0x3F);
    // The high hat and tom slots take their TL from the instrument nibbles.
    while (chip.cycles != 13) steps(1);
    EXPECT_EQ(chip.c_tl, 9 * 4);
    steps(1);
    EXPECT_EQ(chip.c_tl, 5 * 4);
    double music_lo = 1e9, music_hi = -1e9;
    std::vector<double> drums;
    for (int i = 0; i < 3000; i++) {
        int32_t m, r;
        sample(&m, &r);
        music_lo = std::min(music_lo, (double)m);
        music_hi = std::max(music_hi, (double)m);
        drums.push_back(r);
    }
    // Only the sign of the drum levels reaches the 12 closed music steps, +1 or -1 each.
    EXPECT_LE(music_hi - music_lo, 24) << "no drum on the music side";
    EXPECT_GT(rms(drums, 0, 1000), 20.0);
    EXPECT_GT(rms(drums, 2000, 3000), 1.0) << "the rhythm section stays on after its one write";
    EXPECT_TRUE(chip.rm_enable & 0xC0);
    // Rhythm off again: the drums stop keying and the section leaves the mix.
    reg(0x0E, 0x00);
    render(20000);
    std::vector<double> quiet;
    for (int i = 0; i < 500; i++) {
        int32_t m, r;
        sample(&m, &r);
        quiet.push_back(r);
    }
    EXPECT_EQ(rms(quiet, 0, quiet.size()), 0.0);
}

// DC and DM give the carrier and the modulator a half sine: the negative half reads -1.
TEST_F(Opll, HalfSineWaveforms)
{
    sample();
    double silent = sample();
    struct Case {
        int reg3;
        bool half;
    };
    const Case cases[] = {{0x00, false}, {0x10, true}};
    for (const Case &c : cases) {
        SetUp();
        sine_patch(1, 1);
        reg(0x03, c.reg3);
        key(0, 0x100, 4, true);
        render(300);
        std::vector<double> x = render(2000);
        double lo = *std::min_element(x.begin(), x.end()) - silent;
        double hi = *std::max_element(x.begin(), x.end()) - silent;
        EXPECT_GT(hi, 200) << c.reg3;
        // The negative half reads -1 instead of +1 on its music step and on the
        // rhythm side's sign: 4 below silence at most.
        if (c.half) EXPECT_GE(lo, -4) << "negative half near silent";
        else EXPECT_LT(lo, -200);
    }
    // The modulator's half sine changes the carrier's wave through the modulation.
    auto shape = [this](int reg3) {
        SetUp();
        sine_patch(1, 1);
        reg(0x02, 0x00);
        reg(0x03, reg3);
        key(0, 0x100, 4, true);
        render(300);
        return render(500);
    };
    EXPECT_NE(shape(0x00), shape(0x08));
}

TEST_F(Opll, TestRegisterBits)
{
    // Bit 0: every envelope output is full level, so a decaying note stops decaying.
    auto tail = [this](int test) {
        SetUp();
        sine_patch(1, 1);
        reg(0x07, 0xF0);  // carrier sustain level 15
        reg(0x01, 0x01);  // percussive: decays towards the sustain level and on
        reg(0x05, 0xF8);
        reg(0x0F, test);
        key(0, 0x100, 4, true);
        render(3000);
        std::vector<double> x = render(2000);
        return rms(x, 0, x.size());
    };
    double plain = tail(0), forced = tail(1);
    EXPECT_LT(plain, 30.0);
    EXPECT_GT(forced, 150.0);

    // Bit 1: the LFO counters stay cleared and ones feed the noise register.
    SetUp();
    render(3000);
    reg(0x0F, 0x02);
    render(10);
    EXPECT_EQ(chip.lfo_counter, 0);
    EXPECT_EQ(chip.lfo_vib_counter, 0);
    EXPECT_EQ(chip.lfo_am_dir, 0);
    EXPECT_EQ(chip.lfo_am_counter & 0x100, 0);
    EXPECT_EQ(chip.rm_noise, 0x7FFFFFu);

    // Bit 2: the phase is held at 0, so a keyed note gives no wave.
    SetUp();
    sine_patch(1, 1);
    reg(0x0F, 0x04);
    key(0, 0x100, 4, true);
    render(300);
    std::vector<double> held = render(1000);
    EXPECT_LT(rms(held, 0, held.size()), 1.0);
    for (int s = 0; s < 18; s++) EXPECT_LE(chip.pg_phase[s], 0x1000u) << "at most one increment from 0, slot " << s;

    // Bit 3: the vibrato counter steps every sample instead of every 1024.
    SetUp();
    reg(0x0F, 0x08);
    uint8_t v0 = chip.lfo_vib_counter;
    sample();
    EXPECT_EQ(chip.lfo_vib_counter, (v0 + 1) & 7);
}

// Saving mid-note and restoring the raw bytes, with a stale ROM link in them, gives the
// same steps again.
TEST_F(Opll, ContextRoundTrip)
{
    key(0, 0x155, 4, true, 2, 3);
    key(4, 0x0F0, 5, true, 11, 0);
    reg(0x16, 0x20);
    reg(0x26, 0x05);
    reg(0x0E, 0x3F);
    steps(1234);
    OpllChip saved;
    memcpy(&saved, &chip, sizeof saved);
    auto play = [this] {
        std::vector<int32_t> out;
        int32_t o[2];
        for (int i = 0; i < 20000; i++) {
            if (i == 5000) opll_write(&chip, 0, 0x20);
            if (i == 5010) opll_write(&chip, 1, 0x09);
            opll_clock(&chip, o);
            out.push_back(o[0]);
            out.push_back(o[1]);
        }
        return out;
    };
    std::vector<int32_t> first = play();
    uint8_t raw[OPLL_CHIP_SIZE];
    memcpy(raw, &saved, sizeof raw);
    memset(raw + offsetof(OpllChip, patchrom), 0xEE, 8);  // a stale link from another run
    memcpy(&chip, raw, sizeof raw);
    opll_fix_after_load(&chip);
    EXPECT_EQ(chip.patchrom, opll_patch_rom);
    EXPECT_EQ(play(), first);
}

// The loader's masks leave every state the chip reaches by itself as it was.
TEST_F(Opll, FixAfterLoadKeepsRealStates)
{
    std::mt19937 rng(4107);
    for (int r = 0; r < 0x40; r++) reg(r < 8 ? r : 0x10 + r % 0x30, (int)(rng() & 0xFF));
    reg(0x0E, 0x3F);
    for (int round = 0; round < 300; round++) {
        int r = (int)(rng() % 0x40);
        opll_write(&chip, 0, (uint8_t)r);
        steps(4);
        opll_write(&chip, 1, (uint8_t)rng());
        steps((int)(rng() % 3000));
        OpllChip copy;
        memcpy(&copy, &chip, sizeof copy);
        opll_fix_after_load(&copy);
        ASSERT_EQ(memcmp(&copy, &chip, sizeof copy), 0) << "round " << round;
    }
}

// Damaged contexts are masked on load; stepping them stays inside every table and
// every output stays a 9-bit level.
TEST_F(Opll, DamagedContextsStayInRange)
{
    std::mt19937 rng(1107);
    uint8_t raw[OPLL_CHIP_SIZE];
    for (int round = 0; round < 10000; round++) {
        for (uint8_t &b : raw) b = (uint8_t)rng();
        memcpy(&chip, raw, sizeof raw);
        opll_fix_after_load(&chip);
        int32_t o[2];
        for (int i = 0; i < 40; i++) {
            if (i == 7) opll_write(&chip, rng() & 1, (uint8_t)rng());
            opll_clock(&chip, o);
            ASSERT_LE(std::abs(o[0]), 257) << round;
            ASSERT_LE(std::abs(o[1]), 257) << round;
        }
        ASSERT_LT(chip.cycles, 18u);
    }
}

// The carrier's volume nibble is 3 dB a step and key scaling adds KSL-base + 8 x block
// - 64 (0.75 dB units) at 6 dB an octave, halved for each step below KSL 3.
TEST_F(Opll, CarrierVolumeAndKeyScaling)
{
    auto amplitude = [this](int vol, int ksl, int fnum, int block) {
        SetUp();
        sine_patch(1, 1);
        reg(0x03, ksl << 6);
        key(3, fnum, block, true, 0, vol);
        render(300);
        // The music side alone: the rhythm side carries the wave's sign.
        std::vector<double> x(4000);
        for (double &v : x) {
            int32_t m;
            sample(&m);
            v = m;
        }
        return rms(x, 0, x.size());
    };
    double full = amplitude(0, 0, 0x100, 4);
    struct Case {
        int vol, ksl, fnum, block;
        double db;
    };
    const Case cases[] = {
        {2, 0, 0x100, 4, 6.0}, {5, 0, 0x100, 4, 15.0}, {0, 3, 0x100, 4, 18.0}, {0, 2, 0x100, 4, 9.0},
        {0, 1, 0x100, 4, 4.5}, {0, 3, 0x100, 2, 6.0},  {0, 3, 0x100, 1, 0.0},  {2, 3, 0x100, 4, 24.0},
    };
    for (const Case &c : cases) {
        double a = amplitude(c.vol, c.ksl, c.fnum, c.block);
        // A lower block plays a lower note: compare like with like. The 9-bit output
        // rounds the quiet cases by a fraction of a dB.
        double ref = c.block == 4 ? full : amplitude(0, 0, c.fnum, c.block);
        double db = 20 * std::log10(ref / a);
        EXPECT_NEAR(db, c.db, 0.75) << "vol " << c.vol << " KSL " << c.ksl << " block " << c.block;
    }
}

// Vibrato moves the carrier's increment by 1/256 and 1/128 of the F-number either way;
// AM swings the level by 13 steps of 0.375 dB.
TEST_F(Opll, LfoVibratoAndAm)
{
    sine_patch(1, 1);
    reg(0x01, 0x60 | 1);  // carrier: vibrato, sustained
    key(0, 0x100, 4, true);
    int car = (modulator_slot(0) + 3) % 18;
    std::vector<uint32_t> seen;
    uint32_t last = chip.pg_phase[car];
    for (int i = 0; i < 9000; i++) {
        sample();
        uint32_t d = (chip.pg_phase[car] - last) & 0x7FFFF;
        last = chip.pg_phase[car];
        if (i > 4 && std::find(seen.begin(), seen.end(), d) == seen.end()) seen.push_back(d);
    }
    std::sort(seen.begin(), seen.end());
    // f = 0x200: f -/+ f >> 7 and f >> 8, times 2^4 / 2 and MUL 1.
    const std::vector<uint32_t> want = {(0x200 - 4) * 8, (0x200 - 2) * 8, 0x200 * 8, (0x200 + 2) * 8, (0x200 + 4) * 8};
    EXPECT_EQ(seen, want);

    SetUp();
    sine_patch(1, 1);
    reg(0x01, 0xA0 | 1);  // carrier: AM, sustained
    key(0, 0x100, 4, true);
    render(300);
    double lo = 1e9, hi = 0;
    for (int w = 0; w < 60; w++) {
        std::vector<double> x = render(300);
        double a = rms(x, 0, x.size());
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    EXPECT_NEAR(20 * std::log10(hi / lo), 13 * 0.375, 0.8);
}

// Each melody channel reaches the music output at one step of the 18, its own.
TEST_F(Opll, EachChannelHasItsOwnOutputStep)
{
    std::vector<int> step_of(9, -1);
    for (int ch = 0; ch < 9; ch++) {
        SetUp();
        sine_patch(1, 1);
        key(ch, 0x100, 4, true);
        render(100);
        std::vector<int> active;
        int32_t out[2];
        for (int i = 0; i < 18 * 500; i++) {
            int c = (int)chip.cycles;
            opll_clock(&chip, out);
            // A silent step reads 0 or +1; a sounding one swings well past that.
            if (std::abs(out[0]) > 4 && std::find(active.begin(), active.end(), c) == active.end()) active.push_back(c);
            ASSERT_LE(std::abs(out[1]), 1) << "only the sign on the rhythm side, channel " << ch;
        }
        ASSERT_EQ(active.size(), 1u) << "channel " << ch;
        step_of[ch] = active[0];
    }
    std::vector<int> sorted = step_of;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

// Whole samples through opll_run from records at the edges of their per-sample work (the
// envelope timer carrying through its top bits, the AM counter turning, the vibrato and
// noise at their ends, a rhythm mode just switched) against the same steps one at a time.
TEST_F(Opll, WholeSamplesFromEdgeStatesAsStepByStep)
{
    struct Case {
        const char *name;
        bool rhythm;
        void (*edit)(OpllChip &c);
    };
    const Case cases[] = {
        {"envelope timer carries into bit 16", false,
         [](OpllChip &c) {
             c.eg_timer = 0x0FFFF;
             c.eg_counter_state = 3;
         }},
        {"envelope timer wraps", true,
         [](OpllChip &c) {
             c.eg_timer = 0x3FFFF;
             c.eg_counter_state = 3;
             c.eg_timer_shift_stop = 0;
         }},
        {"envelope timer at bit 16 alone", false,
         [](OpllChip &c) {
             c.eg_timer = 0x10000;
             c.eg_counter_state = 2;
         }},
        {"AM counter turns down", false,
         [](OpllChip &c) {
             c.lfo_am_counter = 0x69;
             c.lfo_am_step = 1;
             c.lfo_am_car = 1;
         }},
        {"AM counter turns up", true,
         [](OpllChip &c) {
             c.lfo_am_counter = 0x80;
             c.lfo_am_dir = 1;
             c.lfo_am_step = 1;
         }},
        {"vibrato steps", false,
         [](OpllChip &c) {
             c.lfo_counter = 1023;
             c.lfo_vib_counter = 7;
         }},
        {"noise register empty", true, [](OpllChip &c) { c.rm_noise = 0; }},
        {"rhythm mode just switched on", true, [](OpllChip &c) { c.rm_enable = 0; }},
        {"rhythm mode just switched off", false, [](OpllChip &c) { c.rm_enable = 0x80; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opll_reset(&chip, OPLL_TYPE_YM2413);
        // Vibrato and AM on the user patch, feedback and a half-sine modulator.
        reg(0x00, 0xE1);
        reg(0x01, 0xC2);
        reg(0x02, 0x1A);
        reg(0x03, 0x0D);
        reg(0x04, 0xF3);
        reg(0x05, 0xF2);
        reg(0x06, 0x24);
        reg(0x07, 0x35);
        key(0, 0x155, 4, true);
        key(1, 0x0AB, 5, true, 3, 2);
        key(4, 0x120, 3, true, 11, 5);
        if (c.rhythm) {
            reg(0x36, 0x20);
            reg(0x37, 0x53);
            reg(0x38, 0x41);
            reg(0x0E, 0x3F);
        }
        steps(18 * 40);
        while (chip.cycles != 0) steps(1);
        c.edit(chip);
        // Both ways from here: the records after each of the first samples, after a long
        // run and inside a sample, and every step's output.
        OpllChip by_step = chip;
        std::vector<uint32_t> runs(24, 18);
        runs.push_back(18 * 300);
        runs.push_back(18 * 200 + 11);
        for (uint32_t n : runs) {
            static int32_t run_out[18 * 300][2], step_out[18 * 300][2];
            opll_run(&chip, run_out, n);
            for (uint32_t i = 0; i < n; i++) opll_clock(&by_step, step_out[i]);
            EXPECT_EQ(memcmp(run_out, step_out, n * sizeof run_out[0]), 0);
            OpllChip a = chip, b = by_step;
            a.patchrom = b.patchrom = nullptr;
            EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
        }
    }
}
