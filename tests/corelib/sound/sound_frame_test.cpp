// The sound set-up for a rate and the frame: catch-ups, the DAC spans, levels and the
// hand-over to the host.
#include "sound_fixture.h"
#include "test_cases.h"

using SoundFrame = SoundTest;

// Expected timing for one output rate: len is whole samples a frame, frac the rest in 1/65536, and
// per_z80 the samples per Z80 cycle in 1/2^20. The CD steps are 16.16 ratios between 44,100 Hz and
// the output rate; a cd_step of 0 leaves them unchecked.
struct RateCase {
    const char *name;
    int rate;
    int pal;
    int len, frac, per_z80, cd_step, cd_inv;
};
VANTREL_PRINT_CASE_BY_NAME(RateCase)
class SoundRates : public SoundTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SoundRates, FrameTiming)
{
    const RateCase &c = GetParam();
    LumoIn.sound_rate = c.rate;
    Lumo.m.pal = (uint8_t)c.pal;
    rerate(0);
    EXPECT_EQ(Lumo.snd.len, c.len);
    EXPECT_EQ(Lumo.snd.frac_step, c.frac);
    EXPECT_EQ(Lumo.snd.z80_to_sample, (uint32_t)c.per_z80);
    if (c.cd_step) {
        EXPECT_EQ(Lumo.snd.cdda_step, c.cd_step);
        EXPECT_EQ(Lumo.snd.cdda_step_inv, c.cd_inv);
    }
}
// At 53,267 Hz a 60 Hz frame is 887.783 samples: len 887 and 0.783 x 65536 = 51336. The CD step is
// 44100 / 53267 x 65536 = 54257, and its inverse 79158.
const RateCase rate_cases[] = {
    {"44100 NTSC", 44100, 0, 735, 0, 12903, 65536, 65536},
    {"44100 PAL", 44100, 1, 882, 0, 12961, 0, 0},
    {"53267 NTSC", 53267, 0, 887, 51336, 15585, 54257, 79158},
    {"52781 PAL", 52781, 1, 1055, 40632, 15512, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Examples, SoundRates, ::testing::ValuesIn(rate_cases), case_name<RateCase>);

TEST_F(SoundFrame, RatesThatOutgrowTheBuffersAreRefused)
{
    // 96,000 Hz needs 1,600 samples a frame. The fallback is also written back to LumoIn, so the
    // host can see the rate in use.
    LumoIn.sound_rate = 96000;
    rerate(0);
    EXPECT_EQ(LumoIn.sound_rate, 44100);
    EXPECT_EQ(Lumo.snd.len, 735);
    EXPECT_EQ(logged("sound rate 96000 Hz does not fit a frame, 44100 Hz used"), 1);
    LumoIn.sound_rate = 63900;  // 1,065 a frame at 60 Hz: fits
    rerate(0);
    EXPECT_EQ(Lumo.snd.len, 1065);
}

TEST_F(SoundFrame, LowPassCoefficient)
{
    LumoIn.lowpass_alpha = 39321;
    // The alpha counts only with OPT_LOWPASS set; without it the coefficient stays at 4096, as for
    // alpha 0.
    rerate(1);
    EXPECT_EQ(lfi2.coef, 4096);
    LumoIn.option_word |= OPT_LOWPASS;
    rerate(1);
    EXPECT_EQ(lfi2.coef, 1638);
    EXPECT_EQ(rfi2.coef, 1638);
}

TEST_F(SoundFrame, FmSourceByRateAndFilter)
{
    LumoIn.option_word |= OPT_FM_FIR;
    std::string line = rerate(1);
    EXPECT_EQ(LsndFMUpdate, YM2612UpdateFIR);
    ASSERT_NE(ym2612_resampler, nullptr);
    // With the filter on, the chip runs at its own 53,267 Hz and the resampler brings it to the
    // output rate. When the output is at that rate already, the resampler is dropped.
    EXPECT_EQ(ym2612.rate, 53267);
    EXPECT_EQ(line, "FM polyphase FIR ratio=24/29 error=0.038%\n");
    EXPECT_EQ(rerate(1), line);  // rebuilt and reported again
    LumoIn.sound_rate = 53267;
    rerate(1);
    EXPECT_EQ(LsndFMUpdate, YM2612UpdateONE);
    EXPECT_EQ(ym2612_resampler, nullptr);
    EXPECT_EQ(ym2612.rate, 53267);
}

TEST_F(SoundFrame, KeptStateSurvivesARateChange)
{
    reg(0, 0xB0, 0x3A);
    // The high byte goes first; the write to 0xA0 then completes the pair as 0x2269. Bank 1 makes
    // this channel index 3.
    reg(1, 0xA4, 0x22);
    reg(1, 0xA0, 0x69);
    ym2612.ch[0].slot[0].phase = 0x12345678;
    LumoIn.sound_rate = 32000;
    rerate(1);
    EXPECT_EQ(ym2612.rate, 32000);
    EXPECT_EQ(ym2612.ch[0].algo, 2);
    EXPECT_EQ(ym2612.ch[3].block_fnum, 0x2269u);
    EXPECT_EQ(ym2612.ch[0].slot[0].phase, 0x12345678u);
    // Without keep the chip starts afresh, so the algorithm written above is gone.
    rerate(0);
    EXPECT_EQ(ym2612.ch[0].algo, 0);
}

TEST_F(SoundFrame, FrameLengthCarriesItsFraction)
{
    LumoIn.sound_rate = 53267;
    rerate(0);
    int total = 0;
    for (int f = 0; f < 60; f++) {
        LsndStartFrame();
        total += Lumo.snd.len_use;
    }
    // The fraction is cut to 51336, so 60 frames add up to 32 units less than 47 whole samples.
    // The 47th extra sample therefore falls after frame 60, and the total is 53,266.
    EXPECT_EQ(total, 53267 - 53267 % 60 + 47 - 1);  // 46 extra samples in the first 60 frames
}

// DAC spans ------------------------------------------------------------------------------------
class Dac : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // With FM and PSG off, what lands in the buffer comes from the DAC alone.
        LumoIn.option_word &= ~(OPT_FM | OPT_PSG);
        reg(0, 0x2B, 0x80);
    }
    // The DAC byte written at a Z80 time.
    static void dac(uint32_t t, int v)
    {
        // The time must be set before the write, because the write renders the span up to the
        // Z80's present.
        at(t);
        reg(0, 0x2A, v);
    }
};

TEST_F(Dac, SpansCarryTheLatchedValues)
{
    ym2612.regs[0x1B6] = 0xC0;
    dac(0, 0x80 + 100);  // the first half sample: sample 0, and the next span from 1
    EXPECT_EQ(Lumo.snd.dac_pos, 0x80000u);
    dac(1000, 0x80 + 50);  // renders what was latched before the first write
    // Z80 time becomes a sample index with half a sample added for rounding: at 12903 per cycle,
    // time 1000 gives 12 and time 2000 gives 25.
    const int e1 = (int)((1000 * Lumo.snd.z80_to_sample + 0x80000) >> 20);
    EXPECT_EQ(out[2 * (e1 - 1)], 0);
    dac(2000, 0x80 + 20);
    const int e2 = (int)((2000 * Lumo.snd.z80_to_sample + 0x80000) >> 20);
    // The span covers samples 12 to 24. Its first sample is the mean of the old level 0 and the
    // new 6400, which softens the step; the rest are 6400.
    EXPECT_EQ(out[2 * e1], (100 << 6) / 2);  // the first sample of a span: the mean
    EXPECT_EQ(out[2 * e1 + 1], (100 << 6) / 2);
    EXPECT_EQ(out[2 * (e2 - 1)], 100 << 6);
    EXPECT_EQ(out[2 * e2], 0);
    const int16_t kept = Lumo.snd.dac_val, kept2 = Lumo.snd.dac_val2;
    // Time 2001 still maps to sample 25, so the span is empty.
    dac(2001, 0x80 + 70);  // inside the same sample: nothing rendered or latched
    EXPECT_EQ(Lumo.snd.dac_val, kept);
    EXPECT_EQ(Lumo.snd.dac_val2, kept2);
    EXPECT_EQ(out[2 * e2], 0);
}

struct EnableCase {
    const char *name;
    uint8_t b6;
    bool left, right;
};
VANTREL_PRINT_CASE_BY_NAME(EnableCase)
class DacEnables : public Dac, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(DacEnables, FollowChannelSix)
{
    ym2612.dacout = 200;
    Lumo.snd.dac_val = Lumo.snd.dac_val2 = 200;
    // Bit 7 of channel six's register 0xB6 enables the left side and bit 6 the right.
    ym2612.regs[0x1B6] = GetParam().b6;
    LsndRender(4);
    // Items 2 and 3 are the two sides of sample 1.
    EXPECT_EQ(out[2] != 0, GetParam().left);
    EXPECT_EQ(out[3] != 0, GetParam().right);
}
const EnableCase enable_cases[] = {
    {"both", 0xC0, true, true},
    {"right only", 0x40, false, true},
    {"left only", 0x80, true, false},
    {"neither", 0x00, false, false},
};
INSTANTIATE_TEST_SUITE_P(Register0xB6, DacEnables, ::testing::ValuesIn(enable_cases), case_name<EnableCase>);

struct LevelCase {
    const char *name;
    int pct;
    int value;
    int added;
};
VANTREL_PRINT_CASE_BY_NAME(LevelCase)
class DacLevels : public Dac, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(DacLevels, ScaleAndHold)
{
    LumoIn.option_word &= ~OPT_STEREO;
    vtrl_fm_pct = GetParam().pct;
    // The level under test is the latched one. The byte written below ends its span and starts the
    // next, so it does not reach out[1].
    Lumo.snd.dac_val = Lumo.snd.dac_val2 = (int16_t)GetParam().value;
    ym2612.dacout = GetParam().value;
    at(2000);
    reg(0, 0x2A, 0x80 + (GetParam().value >> 6));
    EXPECT_EQ(out[1], GetParam().added);
}
// A level is the signed DAC byte times 64, from -8192 to 8128. At 400% both ends still fit 16
// bits; at 500%, 8128 becomes 40640 and is held at 32767.
const LevelCase level_cases[] = {
    {"200 at 100", 100, 200, 200},
    {"8128 at 400", 400, 8128, 32512},
    {"-8192 at 400", 400, -8192, -32768},
    {"above 400 held", 500, 8128, 32767},
};
INSTANTIATE_TEST_SUITE_P(Levels, DacLevels, ::testing::ValuesIn(level_cases), case_name<LevelCase>);

TEST_F(Dac, AddsSaturateOverThePsg)
{
    LumoIn.option_word &= ~OPT_STEREO;
    // 30000 already in the buffer plus 8128 is 38128, which must be held, not wrapped.
    out[1] = 30000;
    Lumo.snd.dac_val = Lumo.snd.dac_val2 = 8128;
    at(2000);
    reg(0, 0x2A, 0x80);
    EXPECT_EQ(out[1], 32767);
}

TEST_F(SoundFrame, FmOffStillSoundsTheDac)
{
    LumoIn.option_word &= ~(OPT_FM | OPT_STEREO);
    reg(0, 0x2B, 0x80);
    Lumo.snd.dac_val = Lumo.snd.dac_val2 = 4000;
    LsndStartFrame();
    LsndRender(Lumo.snd.len_use);
    EXPECT_GT(out[10], 0);
    // The FM position reaches the end of the frame even though FM is off.
    EXPECT_EQ(Lumo.snd.fm_pos, 735u << 20);
}

// The host's side: the frame's samples are taken before the buffer is cleared.
static int handed_bytes;
static std::vector<int16_t> handed;
static int take_sound(int bytes)
{
    handed_bytes = bytes;
    // Copies the samples during the call, since the buffer is reused for the next frame; bytes / 2
    // is the number of 16-bit values.
    handed.insert(handed.end(), LumoIn.sound_out, LumoIn.sound_out + bytes / 2);
    return 0;
}

TEST_F(SoundFrame, PsgToneReachesTheHostAtItsPitch)
{
    LumoIn.write_sound = take_sound;
    at(0);
    SN76496Write(0x80 | 0x0E);
    SN76496Write(0x0F);  // 0xFE: 3579545 / (32 x 254) = 440 Hz
    SN76496Write(0x90);
    handed.clear();
    for (int f = 0; f < 60; f++) {
        LsndStartFrame();
        // A frame is about 59,731 Z80 cycles here, so this renders the first half early and leaves
        // the rest to LsndGetSamples.
        if (f == 30) LsndDoPSG(30000);  // a catch-up half way leaves no seam
        // Cleared each frame so that a missed hand-over fails at once.
        handed_bytes = 0;
        LsndGetSamples();
        ASSERT_EQ(handed_bytes, 735 * 4);
    }
    const std::vector<int16_t> &all = handed;
    int crossings = 0;
    // Walks the left side only. The PSG's own levels are not negative; the fold's DC blocker
    // centres the tone so that it crosses zero.
    for (size_t i = 2; i < all.size(); i += 2) crossings += (all[i - 2] < 0) != (all[i] < 0);
    EXPECT_NEAR(crossings / 2.0, 3579545.0 / (32 * 254), 3579545.0 / (32 * 254) * 0.005);
}
