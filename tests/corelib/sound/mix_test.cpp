// The fold into 16 bits, the 44.1 kHz adding helpers and the polyphase FIR resampler.
#include <cmath>

#include "sound_fixture.h"
#include "test_cases.h"

// Checks the sound mixer by feeding it small integer buffers and comparing the results with exact
// numbers or zero-crossing counts. The fold tests run through the filter records lfi2 and rfi2,
// which carry state from call to call, so a test calls mix_reset before it relies on them. The
// resampler tests pull input through a callback; the callbacks keep their count or phase in file
// statics, which a test resets before use.
static constexpr double kPi = 3.14159265358979323846;

using Mix = SoundTest;

TEST_F(Mix, FoldFiltersAndSaturates)
{
    mix_reset(0);
    EXPECT_EQ(lfi2.coef, 4096);
    int16_t o[2] = {0, 0};
    const int32_t zero[2] = {0, 0};
    mix_32_to_16_mono(o, zero, 2);
    EXPECT_EQ(o[0], 0);
    const int32_t x[1] = {20000};
    mix_32_to_16_mono(o, x, 1);
    EXPECT_EQ(o[0], 17465);
    EXPECT_EQ(lfi2.lowpass, 81920000);
    EXPECT_EQ(lfi2.dc, 160000);
    // The output already in the sample is part of the mix; the DC blocker decays it.
    int16_t held = 0;
    for (int i = 0; i < 2000; i++) {
        // The sample is zeroed before each call because the fold adds what is already there;
        // otherwise the last output would feed back into the next one.
        o[0] = 0;
        mix_32_to_16_mono(o, x, 1);
        held = o[0];
    }
    EXPECT_LT(held, 17465 / 20);
    // Clears the DC level that the loop built up, so that the saturation check starts from a
    // settled zero.
    mix_reset(0);
    int16_t s[4] = {0, 0, 30000, -30000};
    const int32_t big[4] = {100000, -100000, 0, 0};
    mix_32_to_16_stereo(s, big, 2);
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(s[1], -32768);
}

TEST_F(Mix, FoldOfLoudMixesKeepsItsSign)
{
    mix_reset(0);
    int16_t o[1] = {0};
    const int32_t loud[1] = {1 << 22};  // x 4,096 passes 32 bits
    mix_32_to_16_mono(o, loud, 1);
    EXPECT_EQ(o[0], 32767);
    // The coefficient fits (65536 - alpha) / 16: 4096 for alpha 0, and 26215 / 16 = 1638 for
    // 39321.
    EXPECT_EQ(mix_reset(39321), 1638);
}

TEST_F(Mix, AddingHelpersAtFiveEighths)
{
    const int16_t src[4] = {8, -8, 1, -1};
    int32_t d[4] = {0, 0, 0, 0};
    mix_16h_to_32(d, src, 4);
    EXPECT_EQ(d[0], 5);
    EXPECT_EQ(d[1], -5);
    // 5/8 rounds down, not towards zero: 0.625 gives 0 and -0.625 gives -1.
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[3], -1);
    const int16_t pair[2] = {8, 8};
    int32_t m[1] = {0};
    mix_16h_to_32_resample_mono(m, pair, 1, 0x10000);
    // The mono form gives half the mean of the pair, 4, where 5/8 would give 5.
    EXPECT_EQ(m[0], 4);
}

TEST_F(Mix, FixedRatiosMatchTheSteppedForm)
{
    std::vector<int16_t> src(64);
    for (size_t i = 0; i < src.size(); i++) src[i] = (int16_t)(i * 37 - 900);
    struct {
        void (*fixed)(int32_t *, const int16_t *, int);
        uint32_t step;
    } forms[] = {{mix_16h_to_32, 0x10000}, {mix_16h_to_32_s1, 0x20000}, {mix_16h_to_32_s2, 0x40000}};
    for (auto &f : forms) {
        int32_t a[8] = {}, b[8] = {};
        // The fixed forms count single values and the stepped form counts stereo pairs, so 8 here
        // matches 4 below. The step is in 16.16 source pairs: 0x20000 takes every second pair.
        f.fixed(a, src.data(), 8);
        mix_16h_to_32_resample_stereo(b, src.data(), 4, f.step);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << f.step;
    }
    int32_t twice[4] = {};
    // At half a pair per output, each source pair is used twice.
    mix_16h_to_32_resample_stereo(twice, src.data(), 2, 0x8000);
    EXPECT_EQ(twice[0], twice[2]);
    EXPECT_EQ(twice[1], twice[3]);
}

struct RatioCase {
    const char *name;
    int in, out;
    int num, den;
    // Null where the printed line is not compared.
    const char *line;
};
VANTREL_PRINT_CASE_BY_NAME(RatioCase)
class FirRatio : public SoundTest, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(FirRatio, SearchAndLine)
{
    const RatioCase &c = GetParam();
    ::testing::internal::CaptureStdout();
    Resampler *r = YMFM_setup_FIR(c.in, c.out, 0);
    // The capture ends before the first ASSERT, which would otherwise return with stdout still
    // captured.
    const std::string text = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Lumo.snd.fir_num, c.num);
    EXPECT_EQ(Lumo.snd.fir_den, c.den);
    EXPECT_EQ(r->interp, c.num);
    if (c.line) {
        EXPECT_EQ(text, c.line);
    }
    resampler_free(r);
}
// The error is positive where the ratio falls short: 53267 x 24/29 is 44,083 Hz, 0.038% under
// 44,100. It is rounded down, so -0.0932% for 46/51 prints as -0.094%. Ratios such as 12/20 stay
// unreduced.
const RatioCase ratio_cases[] = {
    {"53267 to 44100", 53267, 44100, 24, 29, "FM polyphase FIR ratio=24/29 error=0.038%\n"},
    {"53267 to 48000", 53267, 48000, 46, 51, "FM polyphase FIR ratio=46/51 error=-0.094%\n"},
    {"53267 to 32000", 53267, 32000, 12, 20, "FM polyphase FIR ratio=12/20 error=0.124%\n"},
    {"53267 to 22050", 53267, 22050, 12, 29, nullptr},
    {"53267 to 16000", 53267, 16000, 46, 153, nullptr},
    {"52781 to 44100", 52781, 44100, 51, 61, "FM polyphase FIR ratio=51/61 error=-0.064%\n"},
    {"52781 to 48000", 52781, 48000, 20, 22, "FM polyphase FIR ratio=20/22 error=0.036%\n"},
    {"49716 to 44100", 49716, 44100, 39, 44, "FM polyphase FIR ratio=39/44 error=0.074%\n"},
    {"49716 to 48000", 49716, 48000, 28, 29, "FM polyphase FIR ratio=28/29 error=-0.004%\n"},
};
INSTANTIATE_TEST_SUITE_P(Rates, FirRatio, ::testing::ValuesIn(ratio_cases), case_name<RatioCase>);

static int generated;
// Counts samples per channel, not values; stereo must be 0 or 1, as it is used as a shift.
static void count_source(int32_t *buf, int n, int stereo)
{
    generated += n;
    std::memset(buf, 0, sizeof(int32_t) * ((size_t)n << stereo));
}

TEST_F(Mix, ResamplerDesign)
{
    EXPECT_EQ(resampler_new(0, 24, 29, 0.85, 2.0, 2130, 0), nullptr);
    Resampler *r = resampler_new(8, 24, 29, 0.85, 2.0, 53267 / 25, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->taps, 9);
    EXPECT_EQ(r->taps * r->interp, 216);
    EXPECT_EQ(r->buffer_size, 2603);
    EXPECT_EQ(r->step_int, 1);
    int sum = 0;
    for (int i = 0; i < r->taps * r->interp; i++) sum += r->filter[i];
    EXPECT_NEAR(sum / (double)r->interp, 32767.0, 32767.0 * 0.05);  // unity gain per phase
    generated = 0;
    int32_t o[2];
    resampler_update(r, o, 1, count_source);
    // One output needs 29/24 inputs, so two whole ones are pulled.
    EXPECT_EQ(generated, 2);
    resampler_free(r);
    resampler_free(nullptr);
}

// Kept across calls so that the sine has no jump where one request ends and the next begins.
static double sine_phase;
static void sine_source(int32_t *buf, int n, int)
{
    for (int i = 0; i < n; i++, sine_phase += 2 * kPi * 1000.0 / 53267.0)
        buf[i] = (int32_t)(8000 * std::sin(sine_phase));
}

TEST_F(Mix, ResampledSineKeepsItsFrequency)
{
    Resampler *r = resampler_new(8, 24, 29, 0.85, 2.0, 53267 / 25, 0);
    ASSERT_NE(r, nullptr);
    sine_phase = 0;
    std::vector<int32_t> o(44100);
    for (size_t at = 0; at < o.size(); at += 735)
        resampler_update(r, o.data() + at, (int)std::min<size_t>(735, o.size() - at), sine_source);
    int crossings = 0;
    // The first 100 samples are skipped while the filter fills, and the expected count is
    // shortened to match.
    for (size_t i = 101; i < o.size(); i++) crossings += (o[i - 1] < 0) != (o[i] < 0);
    EXPECT_NEAR(crossings / 2.0, 1000.0 * (o.size() - 101) / 44100.0, 1.0);
    resampler_free(r);
}

TEST_F(Mix, LongRequestsAreMadeInParts)
{
    // The size given is 100, far below the 5000 samples requested later, so one pass cannot hold
    // the input.
    Resampler *r = resampler_new(8, 24, 29, 0.85, 2.0, 100, 0);
    ASSERT_NE(r, nullptr);
    generated = 0;
    std::vector<int32_t> o(5000);
    resampler_update(r, o.data(), 5000, count_source);
    EXPECT_NEAR(generated, 5000 * 29 / 24, 2);
    resampler_free(r);
}
