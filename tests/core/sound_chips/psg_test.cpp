// SN76489 PSG: periods in master clocks, noise registers, gains and saved states.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "sn76489.h"

namespace {

struct Step {
    uint32_t time;
    int32_t left, right;
};

// Holds signed changes of output, not levels. The sum of the entries since a silent start is the
// current level, which several tests below rely on.
std::vector<Step> steps;

void capture(uint32_t time, int32_t left, int32_t right) { steps.push_back({time, left, right}); }

class Psg : public ::testing::Test {
protected:
    void SetUp() override { start(1); }
    void TearDown() override { sn76489_step_out = nullptr; }

    // Kind 1 is the integrated chip and kind 0 the discrete one. The steps are cleared last, so
    // whatever the setup calls emit is not counted by a test.
    void start(int kind)
    {
        sn76489_step_out = capture;
        sn76489_init(kind);
        sn76489_reset();
        sn76489_configure(0, 100, 0xFF);
        steps.clear();
    }
    // Tone value (10 bits) and attenuation of a tone channel.
    static void tone(uint32_t t, int channel, int value, int attenuation)
    {
        // The latch byte carries the channel, the data byte applies to the channel just latched,
        // and the third byte sets the attenuation, so the order matters. Channel 2, value 50,
        // attenuation 15 becomes 0xC2, 0x03, 0xDF.
        sn76489_write(t, (uint8_t)(0x80 | channel << 5 | (value & 15)));
        sn76489_write(t, (uint8_t)((value >> 4) & 0x3F));
        sn76489_write(t, (uint8_t)(0x90 | channel << 5 | attenuation));
    }
    static std::vector<uint32_t> times()
    {
        std::vector<uint32_t> t;
        for (const Step &s : steps) t.push_back(s.time);
        return t;
    }
};

}  // namespace

TEST_F(Psg, TonePeriodsInMasterClocks)
{
    struct Case {
        int kind;
        int value;
        // Master clocks between two toggles: the tone value times the 240 clocks of a tick. On the
        // discrete chip value 0 counts as 1024, giving 1024 x 240 = 245760.
        uint32_t half_period;
    };
    const Case cases[] = {
        {1, 1, 240},           {1, 254, 254 * 240},
        {1, 1023, 1023 * 240}, {1, 0, 240},  // integrated chip: value 0 toggles every tick
        {0, 0, 245760},                      // discrete chip: value 0 behaves as 1024
        {0, 100, 24000},
    };
    for (const Case &c : cases) {
        start(c.kind);
        tone(0, 0, c.value, 0);
        sn76489_end_frame(c.half_period * 10 + 1);
        std::vector<uint32_t> t = times();
        ASSERT_GE(t.size(), 8u) << c.value;
        for (size_t i = 2; i < t.size(); i++)
            EXPECT_EQ(t[i] - t[i - 1], c.half_period) << "kind " << c.kind << " value " << c.value;
        // Alternating steps of the full amplitude.
        EXPECT_EQ(steps.back().left, -steps[steps.size() - 2].left);
        EXPECT_EQ(std::abs(steps.back().left), 2800);
    }
}

namespace {

// The noise output bits as the shift register produces them, modelled as an array of
// bits so the chip's integer shifting is checked against a different formulation.
std::vector<int> noise_reference(int width, const std::vector<int> &taps, bool white, int count)
{
    // Index 0 is the output end and index width the input end, where the single starting bit sits.
    // In periodic mode with width 15 that bit reaches the output on the 15th shift, then returns
    // every 16 shifts.
    std::vector<int> reg(width + 1, 0);
    reg[width] = 1;
    std::vector<int> out;
    for (int n = 0; n < count; n++) {
        int fb = 0;
        if (white)
            for (int b : taps) fb ^= reg[b];
        else fb = reg[0];
        // The feedback was computed from the register before this shift, while the output bit is
        // read after it. Swapping the two would delay the sequence by one bit.
        reg.erase(reg.begin());
        reg.push_back(fb);
        out.push_back(reg[0]);
    }
    return out;
}

}  // namespace

TEST_F(Psg, NoiseShiftRegisterOfBothModels)
{
    struct Case {
        int kind;
        bool white;
        int width;
        std::vector<int> taps;
    };
    const Case cases[] = {
        {1, true, 15, {0, 3}},
        {0, true, 14, {1, 2}},
        {1, false, 15, {}},
        {0, false, 14, {}},
    };
    for (const Case &c : cases) {
        start(c.kind);
        sn76489_write(0, c.white ? 0xE4 : 0xE0);  // fastest rate: toggle every 3840
        sn76489_write(0, 0xF0);
        const int shifts = 300;
        // The register moves on every second toggle, so 2 x 3840 clocks per bit.
        sn76489_end_frame(shifts * 2 * 3840);
        std::vector<int> expect = noise_reference(c.width, c.taps, c.white, shifts);
        // Rebuilds the noise level by summing the steps up to and including the time of shift n.
        // With attenuation 0 the level is 0 or 2800, so dividing by 2800 gives the output bit. The
        // first shift happens at time 0, hence n and not n + 1.
        int level = 0;
        std::vector<int> got(shifts, -1);
        size_t s = 0;
        for (int n = 0; n < shifts; n++) {
            uint32_t t = (uint32_t)(n * 2 * 3840);  // time of the toggle that shifted
            while (s < steps.size() && steps[s].time <= t) level += steps[s++].left;
            got[n] = level / 2800;
        }
        EXPECT_EQ(got, expect) << "kind " << c.kind << (c.white ? " white" : " periodic");
        if (!c.white) {
            // Periodic noise: one high bit every width + 1 shifts.
            int highs = 0;
            for (int b : got) highs += b;
            EXPECT_NEAR(highs, shifts / (c.width + 1), 1);
        }
    }
}

TEST_F(Psg, NoiseModeThreeFollowsToneTwo)
{
    // Attenuation 15 keeps tone 2 itself silent; only its period matters here.
    tone(0, 2, 50, 15);
    sn76489_write(0, 0xE7);  // white noise at tone 2's rate
    sn76489_write(0, 0xF0);
    tone(0, 2, 10, 15);  // retuning tone 2 retunes the noise too
    EXPECT_EQ(sn76489_state.freq_inc[3], 10 * 240);
    // Rate 1 is a fixed rate, so the noise period leaves tone 2's 2400 clocks and becomes 7680.
    sn76489_write(0, 0xE5);
    EXPECT_EQ(sn76489_state.freq_inc[3], 7680);
}

TEST_F(Psg, NoiseControlWriteRestartsRegisterAndStepsDown)
{
    sn76489_write(0, 0xE4);
    sn76489_write(0, 0xF0);
    sn76489_end_frame(200000);
    // Find a point where the noise output is high.
    uint32_t t = 0;
    // Bit 0 of the register is the noise output. Rewriting the same attenuation changes no sound
    // but runs the chip up to t, and 7680 clocks (two toggles of 3840) move the register by one
    // bit per pass.
    while (!(sn76489_state.noise_shift & 1)) {
        t += 7680;
        sn76489_write(t, 0xF0);
    }
    int32_t level = 0;
    for (const Step &s : steps) level += s.left;
    ASSERT_EQ(level, 2800);
    steps.clear();
    sn76489_write(t + 1000, 0xE4);
    // The restarted register holds only its top bit, so the output bit is 0 and the sounding noise
    // must fall by its full 2800.
    EXPECT_EQ(sn76489_state.noise_shift, 1 << 15);
    sn76489_end_frame(t + 2000);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0].left, -2800);
    // The pending change lands on the next tick after the write.
    EXPECT_GE(steps[0].time, t + 1000);
    EXPECT_LT(steps[0].time, t + 1000 + 240);
}

TEST_F(Psg, SilentAfterResetUntilAnAttenuationIsWritten)
{
    // Sets a tone period but no attenuation, so the channel has to keep the silent attenuation
    // that reset left.
    sn76489_write(0, 0x81);
    sn76489_write(0, 0x00);
    sn76489_end_frame(100000);
    EXPECT_TRUE(steps.empty());
}

TEST_F(Psg, PanningMaskAndGameGearStereo)
{
    struct Case {
        // The high nibble enables channels on the left and the low nibble on the right, with
        // channel 0 in the lowest bit of each. The preamp is a percentage: 2800 x 150 / 100 =
        // 4200.
        uint8_t mask;
        int preamp;
        int32_t left, right;  // amplitude of channel 0's steps
    };
    const Case cases[] = {
        {0xFF, 100, 2800, 2800}, {0xF0, 100, 2800, 0}, {0x0F, 100, 0, 2800},
        {0x10, 100, 2800, 0},    {0x01, 150, 0, 4200}, {0xEE, 100, 0, 0},  // channel 0 off on both sides
        {0xFF, 50, 1400, 1400},
    };
    for (const Case &c : cases) {
        start(1);
        sn76489_configure(0, c.preamp, c.mask);
        tone(0, 0, 100, 0);
        sn76489_end_frame(240000);
        ASSERT_FALSE(c.left == 0 && c.right == 0 && !steps.empty()) << (int)c.mask;
        if (steps.empty()) continue;
        EXPECT_EQ(std::abs(steps.back().left), c.left) << (int)c.mask;
        EXPECT_EQ(std::abs(steps.back().right), c.right) << (int)c.mask;
    }
}

TEST_F(Psg, MaskOfZeroSilencesSoundingChannelsAtOnce)
{
    tone(0, 0, 100, 0);
    tone(0, 1, 77, 2);
    tone(0, 2, 31, 5);
    sn76489_end_frame(50000);
    int32_t level = 0;
    for (const Step &s : steps) level += s.left;
    steps.clear();
    sn76489_configure(1001, 100, 0x00);
    sn76489_end_frame(300000);
    // Starts from the level that was sounding before the mask changed. Adding the later steps must
    // bring it to exactly 0, or a constant offset would remain in the output.
    int32_t after = level;
    for (const Step &s : steps) after += s.left;
    EXPECT_EQ(after, 0);
    // Every change is at the configure time rounded up to the next tick; the later
    // toggles carry nothing.
    ASSERT_FALSE(steps.empty());
    for (const Step &s : steps) {
        EXPECT_GE(s.time, 1001u);
        EXPECT_LT(s.time, 1001u + 240);
    }
}

TEST_F(Psg, StateRoundTripContinuesIdentically)
{
    tone(0, 0, 254, 0);
    tone(0, 1, 100, 4);
    sn76489_write(0, 0xE5);
    sn76489_write(0, 0xF3);
    sn76489_end_frame(123456);
    uint8_t saved[SN76489_STATE_SIZE];
    ASSERT_EQ(sn76489_save_state(saved), SN76489_STATE_SIZE);
    // Changes channel 1's low tone bits and then its attenuation in mid-frame, so the comparison
    // covers writes as well as free running. Clearing the steps first also discards a step emitted
    // by the load before the second run.
    auto play = [] {
        steps.clear();
        sn76489_write(5000, 0xA8);
        sn76489_write(90000, 0xB2);
        sn76489_end_frame(200000);
        return times();
    };
    std::vector<uint32_t> first = play();
    std::vector<Step> first_steps = steps;
    sn76489_load_state(saved, sizeof saved);
    std::vector<uint32_t> second = play();
    EXPECT_EQ(first, second);
    for (size_t i = 0; i < steps.size() && i < first_steps.size(); i++) EXPECT_EQ(steps[i].left, first_steps[i].left);
    uint8_t again[SN76489_STATE_SIZE];
    // Loading and saving again with no clocks run between them must give the same bytes, which
    // shows that the load does not alter what the block holds.
    sn76489_load_state(saved, sizeof saved);
    sn76489_save_state(again);
    EXPECT_EQ(memcmp(saved, again, sizeof saved), 0);
}

TEST_F(Psg, StateLoadedWhileNotesSoundAddsOneStep)
{
    tone(0, 0, 254, 0);
    tone(0, 1, 101, 3);
    tone(0, 2, 57, 6);
    sn76489_end_frame(100000);
    uint8_t saved[SN76489_STATE_SIZE];
    sn76489_save_state(saved);
    // Moves the chip away from the saved state, so the level now sounding can differ from the one
    // the load brings back.
    tone(0, 0, 400, 1);
    sn76489_end_frame(77777);
    int32_t before = 0;
    for (const Step &s : steps) before += s.left;
    steps.clear();
    sn76489_load_state(saved, sizeof saved);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].time, (uint32_t)sn76489_state.clocks);
    // Works out the level the loaded state should sound at: a tone channel contributes its
    // amplitude while its polarity is 1, the noise channel while bit 0 of its register is set. The
    // single step from the load must bridge the gap from the old level to this one.
    int32_t loaded = 0;
    for (int c = 0; c < 4; c++)
        if (c == 3 ? (sn76489_state.noise_shift & 1) : sn76489_state.polarity[c] == 1)
            loaded += sn76489_state.chan_out[c][0];
    EXPECT_EQ(before + steps[0].left, loaded);
}

TEST_F(Psg, DamagedStatesStayInRange)
{
    // The fixed seed makes the same junk blocks come up in every run.
    std::mt19937 rng(7);
    uint8_t junk[SN76489_STATE_SIZE];
    for (int round = 0; round < 200; round++) {
        for (uint8_t &b : junk) b = (uint8_t)rng();
        EXPECT_EQ(sn76489_load_state(junk, sizeof junk), SN76489_STATE_SIZE);
        EXPECT_LE(sn76489_state.latch, 7);
        // A period below one tick of 240 clocks would break the bound on work per frame checked
        // below.
        for (int c = 0; c < 4; c++) EXPECT_GE(sn76489_state.freq_inc[c], 240);
        steps.clear();
        sn76489_write(1000, (uint8_t)rng());
        sn76489_end_frame(70000);  // bounded work, no overflow
        // In 70000 clocks there are about 292 ticks, so four channels toggling on each tick give
        // some 1170 steps. The limit leaves a little room for the steps caused by the load and the
        // write.
        EXPECT_LT(steps.size(), 1300u);
    }
}
