// Table-driven YM2612: built tables, timers, output stage, key-on behaviour, states.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ym_helpers.h"

static const double kPi = 3.14159265358979323846;

namespace {

std::vector<int32_t> render(int count)
{
    std::vector<int32_t> out(2 * count);
    ym2612_update(out.data(), count);
    return out;
}

}  // namespace

TEST(Ym2612Tables, PowerAndSineMatchTheirFormulas)
{
    ym_start(2);
    for (int x = 0; x < 256; x++) {
        // 4 x ceil(floor(2^(16 - (x + 1) / 256)) / 16 / 2), written with exp and ceil.
        double level = std::floor(std::exp((16.0 - (x + 1) / 256.0) * std::log(2.0)));
        int v = 4 * (int)std::ceil(std::floor(level / 16.0) / 2.0);
        for (int row = 0; row < 13; row++) {
            ASSERT_EQ(ym2612_power_table[row * 512 + 2 * x], v >> row) << x << " row " << row;
            ASSERT_EQ(ym2612_power_table[row * 512 + 2 * x + 1], -(v >> row));
        }
    }
    for (int i = 0; i < 1024; i++) {
        double s = std::sin(kPi * (2 * i + 1) / 1024.0);
        // Attenuation in 1/256 of a power of two, doubled, halved rounding up.
        int twice = (int)(-512.0 * std::log(std::fabs(s)) / std::log(2.0));
        int att = (twice + 1) / 2;
        ASSERT_EQ(ym2612_sine_table[i], (uint32_t)(2 * att + (s < 0))) << i;
    }
    // The loudest entry: a quarter-wave peak is near zero attenuation.
    EXPECT_LE(ym2612_sine_table[255], 1u);
}

TEST(Ym2612Tables, PhaseModulationAndDetuneMatchTheirFormulas)
{
    ym_start(2);
    // PM rows for F-number bits 4 to 8; bits 9 and 10 are bit 8 doubled and quadrupled.
    static const int pm[5][8][8] = {
        {{0}, {0}, {0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}},
        {{0}, {0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 2, 2, 3}},
        {{0},
         {0},
         {0},
         {0},
         {0, 0, 0, 0, 0, 0, 0, 1},
         {0, 0, 0, 0, 1, 1, 1, 1},
         {0, 0, 1, 1, 2, 2, 2, 3},
         {0, 0, 2, 3, 4, 4, 5, 6}},
        {{0},
         {0},
         {0, 0, 0, 0, 0, 0, 1, 1},
         {0, 0, 0, 0, 1, 1, 1, 1},
         {0, 0, 0, 1, 1, 1, 1, 2},
         {0, 0, 1, 1, 2, 2, 2, 3},
         {0, 0, 2, 3, 4, 4, 5, 6},
         {0, 0, 4, 6, 8, 8, 10, 12}},
        {{0},
         {0, 0, 0, 0, 1, 1, 1, 1},
         {0, 0, 0, 1, 1, 1, 2, 2},
         {0, 0, 1, 1, 2, 2, 3, 3},
         {0, 0, 1, 2, 2, 2, 3, 4},
         {0, 0, 2, 3, 4, 4, 5, 6},
         {0, 0, 4, 6, 8, 8, 10, 12},
         {0, 0, 8, 12, 16, 16, 20, 24}},
    };
    auto bit_row = [&](int bit, int depth, int pos) {
        return bit <= 4 ? pm[bit][depth][pos] : pm[4][depth][pos] << (bit - 4);
    };
    for (int f = 0; f < 128; f++)
        for (int d = 0; d < 8; d++)
            for (int s = 0; s < 32; s++) {
                int quarter = s / 8;
                int pos = (quarter & 1) ? 7 - s % 8 : s % 8;  // the wave runs back in odd quarters
                int v = 0;
                for (int bit = 0; bit < 7; bit++)
                    if (f >> bit & 1) v += bit_row(bit, d, pos);
                if (quarter >= 2) v = -v;
                ASSERT_EQ(ym2612_pm_table[f * 256 + d * 32 + s], v) << f << " " << d << " " << s;
            }
    // Largest deviation: every F-number bit at depth 7.
    EXPECT_EQ(ym2612_pm_table[127 * 256 + 7 * 32 + 7], 1 + 3 + 6 + 12 + 24 + 48 + 96);
    static const int dt3[32] = {2, 2, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,
                                8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22};
    for (int k = 0; k < 32; k++) {
        EXPECT_EQ(ym2612_context.dt_tab[0][k], 0);
        EXPECT_EQ(ym2612_context.dt_tab[4][k], 0);
        EXPECT_EQ(ym2612_context.dt_tab[3][k], dt3[k]);
        EXPECT_EQ(ym2612_context.dt_tab[7][k], -dt3[k]);
    }
}

TEST(Ym2612Output, SilenceOffsetPerType)
{
    const struct {
        int type;
        int32_t level;
    } cases[] = {{0, 768}, {1, 0}, {2, 0}};
    for (const auto &c : cases) {
        ym_start(c.type);
        std::vector<int32_t> out = render(64);
        for (int i = 0; i < 64; i++) {
            ASSERT_EQ(out[2 * i], c.level) << "type " << c.type;
            ASSERT_EQ(out[2 * i + 1], c.level);
        }
    }
}

TEST(Ym2612Output, DacReplacesChannelSixWithItsPanAndOffset)
{
    struct Case {
        int type;
        int dac;
        int pan;  // register 0xB6 of port 1
        int32_t left, right;
    };
    const Case cases[] = {
        {2, 0x90, 0xC0, 1024, 1024},
        {1, 0x90, 0x40, 0, 1024},
        {2, 0x00, 0x80, -8192, 0},
        // Discrete chip: five silent channels add 5 x 128; the DAC channel's own offset
        // follows its sign and pan.
        {0, 0x90, 0x40, 640 + 128, 640 + 1024 + 128},
        {0, 0x00, 0x40, 640 - 128, 640 - 8192 - 96},
    };
    for (const Case &c : cases) {
        ym_start(c.type);
        // Channel 6 as a loud note, which the DAC must replace.
        ym_reg(0x1B2, 0x07);
        ym_reg(0x14E, 0x00);
        ym_reg(0x15E, 0x1F);
        ym_reg(0x1A6, 0x22);
        ym_reg(0x1A2, 0x84);
        ym_reg(0x28, 0xF6);
        ym_reg(0x1B6, c.pan);
        ym_reg(0x2A, c.dac);
        ym_reg(0x2B, 0x80);
        std::vector<int32_t> out = render(4);
        EXPECT_EQ(out[6], c.left) << "type " << c.type << " dac " << c.dac;
        EXPECT_EQ(out[7], c.right);
    }
}

TEST(Ym2612Envelope, TotalLevelAndInstantAttack)
{
    ym_start(2);
    ym_sine_note(0x284, 4, 127);
    // TL 127 at full envelope is beyond the audible range: the operator is skipped.
    std::vector<int32_t> quiet = render(256);
    for (int32_t v : quiet) ASSERT_EQ(v, 0);
    EXPECT_EQ(ym2612_context.ch[0].slot[3].volume, 0);  // AR 31 jumps straight to 0

    ym_start(2);
    ym_reg(0x5C, 0x0A);  // slow attack on S4
    ym_reg(0x28, 0x80);
    EXPECT_EQ(ym2612_context.ch[0].slot[3].state, 4);  // attack
    EXPECT_EQ(ym2612_context.ch[0].slot[3].volume, 1023);

    ym_start(2);
    ym_sine_note(0x284, 4, 0);
    std::vector<int32_t> loud = render(256);
    int32_t peak = 0;
    for (int32_t v : loud) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 8000);
    EXPECT_LE(peak, 8191);
}

TEST(Ym2612Timers, OverflowPeriods)
{
    ym_start(0);
    ym_reg(0x24, 0xFF);
    ym_reg(0x25, 0x03);  // TA 1023: every sample
    ym_reg(0x27, 0x05);
    for (int i = 0; i < 5; i++) {
        render(1);
        ASSERT_EQ(ym2612_status() & 1, 1) << i;
        ym_reg(0x27, 0x15);  // clear the flag, keep the timer running
        ASSERT_EQ(ym2612_status() & 1, 0);
    }
    ym_start(0);
    ym_reg(0x26, 0xFF);  // TB 255: every 16 samples
    ym_reg(0x27, 0x0A);
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 15; i++) {
            render(1);
            ASSERT_EQ(ym2612_status() & 2, 0) << round << " " << i;
        }
        render(1);
        ASSERT_EQ(ym2612_status() & 2, 2) << round;
        ym_reg(0x27, 0x2A);
    }
    // Flags only: no busy bit from the chip itself.
    ym_reg(0x27, 0x00);
    ym_reg(0x24, 0xFF);
    ym_reg(0x25, 0x03);
    ym_reg(0x27, 0x0F);
    render(64);
    EXPECT_EQ(ym2612_status(), 3);
}

TEST(Ym2612State, RoundTripAndEqualBytes)
{
    auto play = [] {
        ym_start(0);
        ym_sine_note(0x284, 4);
        ym_reg(0x22, 0x0B);
        ym_reg(0xB4, 0xF7);  // LFO on channel 0
        render(300);
    };
    play();
    std::vector<uint8_t> a(YM2612_STATE_SIZE), b(YM2612_STATE_SIZE);
    ASSERT_EQ(ym2612_save_state(a.data()), YM2612_STATE_SIZE);
    std::vector<int32_t> first = render(500);
    play();
    ym2612_save_state(b.data());
    EXPECT_EQ(a, b);  // two equal chips give equal bytes
    ym_reg(0x28, 0x00);
    render(77);
    ASSERT_EQ(ym2612_load_state(a.data(), (uint32_t)a.size()), YM2612_STATE_SIZE);
    std::vector<int32_t> second = render(500);
    EXPECT_EQ(first, second);
    ym2612_load_state(a.data(), (uint32_t)a.size());
    ym2612_save_state(b.data());
    EXPECT_EQ(a, b);
}

// The block is the context's fields in their places, then the detune rows: a chip
// under register traffic from a fixed seed (every channel keyed, the LFO, channel 3's
// own frequencies, the timers, the DAC) saves the bytes it held in memory, with the CRC
// they have always had; a load into a scrambled chip restores every field.
TEST(Ym2612State, TheBlockHoldsEveryFieldInItsPlace)
{
    ym_start(1);
    std::mt19937 rng(3624);
    for (int i = 0; i < 400; i++) {
        const int port = (int)(rng() & 0x100);
        int r = 0x22 + (int)(rng() % 0x96);
        if (r < 0x30 && port) r |= 0x30;
        int v = (int)(rng() & 0xFF);
        if (r == 0x27) v = (v & 0xC0) | 0x0F;  // timers loaded and flagged
        ym_reg(port | r, v);
        if (i % 8 == 0) ym_reg(0x28, 0xF0 | (int)(rng() % 7));
        render(1 + (int)(rng() % 40));
    }
    const int finale[][2] = {{0x22, 0x0D}, {0x24, 0xC1}, {0x25, 0x02}, {0x26, 0x9E},
                             {0x27, 0x4F}, {0x2A, 0x31}, {0x2B, 0x80}};
    for (const auto &w : finale) ym_reg(w[0], w[1]);
    render(777);
    std::vector<uint8_t> block(YM2612_STATE_SIZE);
    ASSERT_EQ(ym2612_save_state(block.data()), YM2612_STATE_SIZE);
    EXPECT_EQ(crc32(0, block.data(), (uInt)block.size()), 0xF8FBA9C9u);
    EXPECT_EQ(memcmp(block.data(), &ym2612_context, sizeof ym2612_context), 0);
    for (int k = 0; k < 24; k++) {
        EXPECT_EQ(block[sizeof ym2612_context + 2 * k], ym2612_context.ch[k / 4].slot[k % 4].dt);
        EXPECT_EQ(block[sizeof ym2612_context + 2 * k + 1], 0);
    }

    memset(&ym2612_context, 0xA5, sizeof ym2612_context);
    ASSERT_EQ(ym2612_load_state(block.data(), (uint32_t)block.size()), YM2612_STATE_SIZE);
    std::vector<uint8_t> again(YM2612_STATE_SIZE);
    ym2612_save_state(again.data());
    EXPECT_EQ(again, block);
}

TEST(Ym2612State, DamagedStatesAreMaskedIntoRange)
{
    std::mt19937 rng(2612);
    std::vector<uint8_t> junk(YM2612_STATE_SIZE);
    ym_start(0);
    for (int round = 0; round < 100; round++) {
        for (uint8_t &v : junk) v = (uint8_t)rng();
        ASSERT_EQ(ym2612_load_state(junk.data(), (uint32_t)junk.size()), YM2612_STATE_SIZE);
        const Ym2612Context &c = ym2612_context;
        EXPECT_LT(c.lfo_pm, 32u);
        EXPECT_LT(c.fn_h, 64);
        EXPECT_LT(c.sl3_fn_h, 64);
        for (uint32_t m : c.pan) EXPECT_TRUE(m == 0 || m == 0xFFFFFFFFu);
        for (const Ym2612Channel &ch : c.ch) {
            EXPECT_LT(ch.algo, 8);
            EXPECT_EQ(ch.pms & ~0xE0, 0);
            EXPECT_LT(ch.kcode, 32);
            for (const Ym2612Slot &s : ch.slot) {
                EXPECT_LT(s.dt, 8u);
                EXPECT_LE(s.ksr_shift, 3);
                EXPECT_LE(s.d1r, 94u);
                EXPECT_LE(s.rr, 94u);
                EXPECT_LE(s.eg_sel_ar, 144);
                EXPECT_LE(s.eg_sel_rr, 144);
            }
        }
        // Run with register traffic: nothing reads outside its table (checked under ASan).
        for (int i = 0; i < 20; i++) ym_reg((int)(rng() & 0x1FF), (int)(rng() & 0xFF));
        render(400);
    }
}

TEST(Ym2612Timers, CsmModeKeysChannelThreeForOneSample)
{
    ym_start(2);
    for (int off : {0x0, 0x4, 0x8, 0xC}) {
        ym_reg(0x42 + off, 0x00);
        ym_reg(0x52 + off, 0x1F);  // instant attack
        ym_reg(0x82 + off, 0x0F);
    }
    ym_reg(0x24, 0xFF);
    ym_reg(0x25, 0x00);  // TA 1020: overflow every 4 samples
    ym_reg(0x27, 0x85);  // CSM mode, timer A loaded and flagged
    const Ym2612Slot &s4 = ym2612_context.ch[2].slot[3];
    int overflow_sample = -1;
    for (int i = 0; i < 8 && overflow_sample < 0; i++) {
        render(1);
        if (ym2612_status() & 1) overflow_sample = i;
    }
    ASSERT_GE(overflow_sample, 0);
    EXPECT_GT(s4.state, 1);  // keyed on by the overflow
    EXPECT_EQ(s4.key, 0);    // a CSM key on leaves the key flag alone
    render(1);
    EXPECT_EQ(s4.state, 1);  // and lasts one sample: release follows
    // Other channels are never keyed by the timer.
    EXPECT_EQ(ym2612_context.ch[1].slot[3].state, 0);
}

// A silent chip whose silence a CSM key-on of timer A ends inside a long update gives
// the output and the chip of one update per sample.
TEST(Ym2612Silence, CsmKeyOnInsideALongUpdate)
{
    auto set_up = [] {
        ym_start(0);
        for (int off : {0x0, 0x4, 0x8, 0xC}) {
            ym_reg(0x32 + off, 0x01);
            ym_reg(0x42 + off, 0x00);
            ym_reg(0x52 + off, 0x1F);  // instant attack
            ym_reg(0x82 + off, 0x0F);
        }
        ym_reg(0xA6, 0x22);
        ym_reg(0xA2, 0x44);
        ym_reg(0x24, 0xFF);
        ym_reg(0x25, 0x00);  // TA 1020: an overflow every 4 samples
        ym_reg(0x27, 0x85);  // CSM mode, timer A running
    };
    std::vector<uint8_t> whole(YM2612_STATE_SIZE), single(YM2612_STATE_SIZE);
    set_up();
    std::vector<int32_t> long_run = render(64);
    ym2612_save_state(whole.data());
    set_up();
    std::vector<int32_t> by_sample;
    for (int i = 0; i < 64; i++) {
        std::vector<int32_t> one = render(1);
        by_sample.insert(by_sample.end(), one.begin(), one.end());
    }
    ym2612_save_state(single.data());
    EXPECT_EQ(long_run, by_sample);
    EXPECT_EQ(whole, single);
    // The CSM key-ons sounded channel 3.
    int32_t low = 0, high = 0;
    for (size_t i = 0; i < long_run.size(); i += 2) {
        low = long_run[i] < low ? long_run[i] : low;
        high = long_run[i] > high ? long_run[i] : high;
    }
    EXPECT_GT(high - low, 1000) << low << " " << high;
}
