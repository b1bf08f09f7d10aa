/*
 * Drives the tone and stereo stages with interleaved 16-bit stereo blocks and compares the samples
 * with worked values, settling limits or a second model of the stereo arithmetic. Settings go in
 * through the setters and are kept in the globals audio_effects and audio_output, which the
 * fixture puts back around each test, because filter state, gain and volume would otherwise carry
 * over. Most tests send blocks through the fixture's run helper, tone stage first; the crossfeed
 * tests call the stereo stage directly so that nothing else touches the samples.
 */
#include "audio_effects.h"
#include "audio_output.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

namespace {

struct EffectsFixture : ::testing::Test {
    void SetUp() override
    {
        audio_effects_defaults();
        audio_output.rate = 48000;
        audio_output.volume = 100;
    }
    void TearDown() override
    {
        audio_effects_defaults();
        audio_output.rate = 0;
        audio_output.volume = 100;
    }
    // Both stages, as a queued block passes them.
    std::vector<int16_t> run(std::vector<int16_t> in)
    {
        std::vector<int16_t> out(in.size());
        // Two samples make a frame, so the input needs an even length. The tone stage rewrites its
        // buffer in place, which is why the block is taken by value: the caller's vector stays
        // intact for comparison.
        int frames = (int)in.size() / 2;
        audio_effects_apply_tone(in.data(), frames);
        audio_effects_apply_stereo(in.data(), out.data(), frames);
        return out;
    }
};

// A fixed seed gives the same block on each run. Samples come from the upper 16 bits because the
// low bits of a generator modulo 2^32 repeat after short periods. At least one frame is required,
// since the first two samples are overwritten with both ends of the 16-bit range.
std::vector<int16_t> pseudo_random_block(int frames, uint32_t seed)
{
    std::vector<int16_t> v(frames * 2);
    for (auto &s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = (int16_t)(seed >> 16);
    }
    v[0] = -32768;
    v[1] = 32767;
    return v;
}

int clamp16(long v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : (int)v); }

TEST_F(EffectsFixture, NeutralSettingsPassEveryBlockBitForBit)
{
    for (int frames : {1, 7, 800, 2048}) {
        std::vector<int16_t> in = pseudo_random_block(frames, (uint32_t)frames);
        EXPECT_EQ(run(in), in) << frames << " frames";
    }
}

TEST_F(EffectsFixture, VolumeScalesWithArithmeticShift)
{
    // The gain is volume * 256 / 100 in whole numbers, so 99 gives 253 and 10000 * 253 >> 8 is
    // 9882. The shift rounds down, not towards zero: at volume 50, 1 becomes 0 but -1 stays -1.
    struct Case {
        int volume;
        int16_t in, out;
    } cases[] = {
        {50, 1, 0},    {50, -1, -1}, {50, 32767, 16383},    {50, -32768, -16384},
        {0, 12345, 0}, {0, -5, 0},   {100, -32768, -32768}, {99, 10000, 9882},
    };
    for (const Case &c : cases) {
        audio_set_volume(c.volume);
        std::vector<int16_t> out = run({c.in, c.in});
        EXPECT_EQ(out[0], c.out) << "volume " << c.volume << " in " << c.in;
        EXPECT_EQ(out[1], c.out);
    }
    audio_set_volume(250);
    EXPECT_EQ(audio_output.volume, 100);
    audio_set_volume(-3);
    EXPECT_EQ(audio_output.volume, 0);
}

TEST_F(EffectsFixture, OverdriveCurve)
{
    audio_set_effects(0, 0, 1);
    // The curve is odd-symmetric and bends: 1000 is raised 2.25 times, 10000 a little under twice,
    // and full scale ends just below its input.
    struct Case {
        int16_t in, out;
    } cases[] = {
        {32767, 32758}, {-32768, -32758}, {10000, 19670}, {1000, 2250}, {0, 0}, {-1000, -2250},
    };
    for (const Case &c : cases) {
        std::vector<int16_t> out = run({c.in, c.in});
        EXPECT_EQ(out[0], c.out) << c.in;
        EXPECT_EQ(out[1], c.out) << c.in;
    }
}

TEST_F(EffectsFixture, NormalisationKneeAndGainLimits)
{
    audio_set_effects(0, 1, 0);
    // The first frame of a block still has the old gain of 1.0; only the knee acts.
    std::vector<int16_t> loud(64, 30000);
    loud[1] = -30000;
    std::vector<int16_t> out = run(loud);
    EXPECT_EQ(out[0], 28400);
    EXPECT_EQ(out[1], -28400);

    struct Case {
        int16_t level;
        float gain;
    } cases[] = {{1000, 2.2f}, {20000, 0.6f}, {5000, 1.0f}};
    for (const Case &c : cases) {
        // Without this reset each round would start from the gain the previous level had settled
        // at, and the starting values checked next would not hold.
        audio_set_effects(0, 0, 0);  // off resets gain and level
        EXPECT_FLOAT_EQ(audio_effects.normalize_gain, 1.0f);
        EXPECT_FLOAT_EQ(audio_effects.normalize_level, 0.0f);
        audio_set_effects(0, 1, 0);
        for (int i = 0; i < 3000; i++) {
            std::vector<int16_t> block(1600);
            // Bit 1 of the index flips once per frame, so both channels share a sign and the
            // magnitude stays constant. 3000 blocks of 800 frames are 50 seconds at 48 kHz, long
            // enough for the slow gain to settle.
            for (size_t k = 0; k < block.size(); k++) block[k] = (k & 2) ? c.level : (int16_t)-c.level;
            run(block);
        }
        EXPECT_NEAR(audio_effects.normalize_gain, c.gain, 0.01f) << c.level;
    }
}

TEST_F(EffectsFixture, NearSilenceLeavesTheGainAlone)
{
    audio_set_effects(0, 1, 0);
    for (int i = 0; i < 500; i++) run(std::vector<int16_t>(512, 150));
    EXPECT_FLOAT_EQ(audio_effects.normalize_gain, 1.0f);
    EXPECT_LE(audio_effects.normalize_level, 200.0f);
}

TEST_F(EffectsFixture, BassBoostFollowsInputAtRateZeroAndKeepsStateAcrossBlocks)
{
    // Rate 0: the low-pass equals its input, so a level-3 boost is (1 + 1.2) / 1.6.
    audio_output.rate = 0;
    audio_set_effects(3, 0, 0);
    std::vector<int16_t> out = run({1000, -2000});
    EXPECT_NEAR(out[0], 1375, 1);
    EXPECT_NEAR(out[1], -2750, 1);

    // At 48 kHz a steady level reaches the same gain only after the filter settles;
    // a tone at half the rate stays near the compensation factor alone.
    audio_effects_defaults();
    audio_output.rate = 48000;
    audio_set_effects(3, 0, 0);
    std::vector<int16_t> dc(2 * 1024, 8000);
    std::vector<int16_t> first = run(dc);
    EXPECT_LT(first[0], 5200);  // starts near 0.625 x 8000
    std::vector<int16_t> later;
    // The filter state has to survive from call to call for this to settle at 8000 * 2.2 / 1.6 =
    // 11000; a filter restarted per block would climb from 5000 each time.
    for (int i = 0; i < 20; i++) later = run(dc);
    EXPECT_NEAR(later[2046], 11000, 2);

    audio_effects_defaults();
    audio_set_effects(3, 0, 0);
    std::vector<int16_t> hf(2 * 2048);
    // The sign flips every frame, the fastest tone the rate can carry. The low-pass nearly cancels
    // it, leaving 8000 / 1.6 = 5000.
    for (size_t k = 0; k < hf.size(); k++) hf[k] = ((k / 2) & 1) ? 8000 : -8000;
    std::vector<int16_t> h = run(hf);
    EXPECT_NEAR(std::abs(h[4000]), 5000, 150);
}

// Independent model of the stereo stage's crossfeed and width.
struct StereoModel {
    long lp_l = 0, lp_r = 0;
    void block(const std::vector<int16_t> &in, std::vector<int16_t> &out, int weight, int width, int volume)
    {
        long g = volume * 256 / 100;
        out.resize(in.size());
        for (size_t i = 0; i < in.size() / 2; i++) {
            long l = in[2 * i], r = in[2 * i + 1];
            if (weight) {
                // The filter state holds samples times 256 and moves 25/256 of the way to the
                // input per frame. With weight 120 and a first frame of 0 and 1000, lp_r becomes
                // 25000, its sample value 97, and the left output 120 * 97 / 376 = 30.
                lp_l += ((l * 256 - lp_l) * 25) >> 8;
                lp_r += ((r * 256 - lp_r) * 25) >> 8;
                long nl = clamp16((l * 256 + weight * (lp_r >> 8)) / (weight + 256));
                long nr = clamp16((r * 256 + weight * (lp_l >> 8)) / (weight + 256));
                l = nl;
                r = nr;
            }
            // Width 100 needs its own path because halving loses the odd bit: 3 and 0 give mid 1
            // and side 1, which would come back as 2 and 0.
            if (width != 100) {
                long mid = (l + r) / 2, side = (l - r) / 2, s = side * width / 100;
                // Limiting comes after the volume, so a widened sum can return to range: 30000 and
                // -30000 at width 200 make 60000, and volume 50 brings that back to 30000.
                out[2 * i] = (int16_t)clamp16(((mid + s) * g) >> 8);
                out[2 * i + 1] = (int16_t)clamp16(((mid - s) * g) >> 8);
            } else {
                out[2 * i] = (int16_t)((l * g) >> 8);
                out[2 * i + 1] = (int16_t)((r * g) >> 8);
            }
        }
    }
};

TEST_F(EffectsFixture, CrossfeedAndWidthMatchTheModelAcrossBlocks)
{
    struct Case {
        int level, weight, width, volume;
    } cases[] = {
        {0, 0, 0, 100},    {0, 0, 200, 100}, {0, 0, 300, 70},    {1, 40, 100, 100},
        {2, 80, 150, 100}, {3, 120, 50, 33}, {3, 120, 100, 100},
    };
    for (const Case &c : cases) {
        audio_effects_defaults();
        audio_set_crossfeed(c.level);
        audio_set_stereo_width(c.width);
        audio_set_volume(c.volume);
        // One model serves the three blocks of a case, so its filters carry over just as the
        // stage's must.
        StereoModel model;
        for (int b = 0; b < 3; b++) {
            std::vector<int16_t> in = pseudo_random_block(300 + 500 * b, 77u + b), want, got(in.size());
            model.block(in, want, c.weight, c.width, c.volume);
            audio_effects_apply_stereo(in.data(), got.data(), (int)in.size() / 2);
            ASSERT_EQ(got, want) << "level " << c.level << " width " << c.width << " block " << b;
        }
    }
}

TEST_F(EffectsFixture, WidthExtremes)
{
    audio_set_stereo_width(0);
    std::vector<int16_t> out = run({1000, -3000, 32767, -32768});
    EXPECT_EQ(out[0], -1000);
    EXPECT_EQ(out[1], -1000);
    // The sum of 32767 and -32768 is -1, and dividing by 2 truncates to 0.
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    audio_set_stereo_width(200);
    out = run({1000, -3000, 32767, -32768});
    EXPECT_EQ(out[0], 3000);  // mid -1000, side 2000 doubled
    EXPECT_EQ(out[1], -5000);
    EXPECT_EQ(out[2], 32767);  // clamped
    EXPECT_EQ(out[3], -32768);
    audio_set_stereo_width(400);
    EXPECT_EQ(audio_effects.stereo_width, 300);
    EXPECT_EQ(audio_stereo_width_percent(0), 50);
    EXPECT_EQ(audio_stereo_width_percent(3), 200);
    EXPECT_EQ(audio_stereo_width_percent(4), 100);
    EXPECT_EQ(audio_stereo_width_percent(-1), 100);
}

TEST_F(EffectsFixture, CrossfeedLevelChangeRestartsTheFilters)
{
    audio_set_crossfeed(3);
    std::vector<int16_t> in = pseudo_random_block(512, 5), a(in.size()), b(in.size());
    audio_effects_apply_stereo(in.data(), a.data(), 512);
    // Setting the same level again also clears the filters; with leftover state the second pass
    // over the same input would differ from the first.
    audio_set_crossfeed(3);
    audio_effects_apply_stereo(in.data(), b.data(), 512);
    EXPECT_EQ(a, b);
    audio_set_crossfeed(9);
    EXPECT_EQ(audio_effects.crossfeed_weight, 120);
    audio_set_crossfeed(-2);
    EXPECT_EQ(audio_effects.crossfeed_weight, 0);
}

TEST_F(EffectsFixture, PeaksMeasureBeforeVolumeAndClearOnRead)
{
    audio_set_volume(0);
    // The right peak of 32768 does not fit in int16_t, so peaks are handed out as int.
    run({-1200, 300, 900, -32768});
    int l = -1, r = -1;
    audio_take_peaks(&l, &r);
    EXPECT_EQ(l, 1200);
    EXPECT_EQ(r, 32768);
    audio_take_peaks(&l, &r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
}

}  // namespace
