// The frame sound mix: buffers, rates, output filters, mono fold and the caller's room.
#include <gtest/gtest.h>

#include <vector>

#include "audio_mix.h"
#include "config.h"
#include "core_fakes.h"
#include "machine.h"
#include "sound_chips/bandbuf.h"

namespace {

class AudioMix : public ::testing::Test {
protected:
    void SetUp() override { fake_reset_world(); }
    void TearDown() override { core_audio_free(); }

    // Queues interleaved samples into buffer 0 and mixes one frame of their length.
    std::vector<int16_t> mix(const std::vector<int16_t> &samples)
    {
        // Needs a successful core_audio_init first, so that buffer 0 exists. Six values here make
        // a frame of 3 pairs.
        fake_bandbuf_queue(core_audio_state.buffers[0], samples);
        fake.run_sound_samples = (int32_t)samples.size() / 2;
        std::vector<int16_t> out(samples.size());
        int32_t n = core_audio_mix_frame(out.data(), (int32_t)samples.size() / 2);
        EXPECT_EQ(n, (int32_t)samples.size() / 2);
        return out;
    }
};

}  // namespace

TEST_F(AudioMix, BuffersByConsoleAndFailedCreation)
{
    ASSERT_EQ(0, core_audio_init(44100, 60.0));
    EXPECT_EQ(core_audio_state.enabled, 1);
    ASSERT_NE(core_audio_state.buffers[0], nullptr);
    // The buffer holds a tenth of a second: 44100 / 10 = 4410.
    EXPECT_EQ(core_audio_state.buffers[0]->size, 4410);
    EXPECT_EQ(core_audio_state.buffers[1], nullptr);
    EXPECT_EQ(fake_bandbuf_live, 1);

    console_model = MODEL_MEGA_CD;
    ASSERT_EQ(0, core_audio_init(48000, 0));
    // Three and not four: the second init has to release the buffer made by the first.
    EXPECT_EQ(fake_bandbuf_live, 3);
    EXPECT_EQ(core_audio_state.buffers[2]->size, 4800);

    struct Failure {
        uint8_t model;
        int fail_at;
    };
    // The second number picks which creation fails. In the last row two buffers already exist when
    // the third fails, and both must be destroyed for the live count to return to 0.
    const Failure failures[] = {{MODEL_MEGA_DRIVE, 1}, {MODEL_MEGA_CD, 1}, {MODEL_MEGA_CD, 2}, {MODEL_MEGA_CD, 3}};
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.fail_at);
        console_model = f.model;
        // The failing creation is matched against this running count, so it restarts for each
        // case.
        fake_bandbuf_created = 0;
        fake_bandbuf_fail_at = f.fail_at;
        EXPECT_EQ(-1, core_audio_init(44100, 60.0));
        EXPECT_EQ(core_audio_state.enabled, 0);
        EXPECT_EQ(fake_bandbuf_live, 0);
        for (BandLimitedBuffer *b : core_audio_state.buffers) EXPECT_EQ(b, nullptr);
    }
    fake_bandbuf_fail_at = 0;
    const int32_t bad_rates[] = {0, -44100, 5, 1000000};
    for (int32_t rate : bad_rates) EXPECT_EQ(-1, core_audio_init(rate, 60.0));
    EXPECT_EQ(fake_bandbuf_live, 0);
    int16_t out[4] = {1, 2, 3, 4};
    fake.run_sound_samples = 2;
    // After a failed init the mixer reports 0 pairs and leaves the caller's first value alone,
    // although the machine offers 2.
    EXPECT_EQ(0, core_audio_mix_frame(out, 2));
    EXPECT_EQ(out[0], 1);
}

TEST_F(AudioMix, InputClockFollowsTheFrameRate)
{
    ASSERT_EQ(0, core_audio_init(44100, 60.0));
    // Clocks per frame times frames per second: 896040 * 60 = 53762400.
    EXPECT_DOUBLE_EQ(fake_bandbuf_last_clock, 896040.0 * 60.0);
    pal_mode = 1;
    core_audio_set_rates(44100, 50.0);
    EXPECT_DOUBLE_EQ(fake_bandbuf_last_clock, 1070460.0 * 50.0);
    system_clock_hz = MASTER_CLOCK_PAL;
    // A frame rate of 0 selects the system clock itself as the input clock.
    core_audio_set_rates(22050, 0);
    EXPECT_DOUBLE_EQ(fake_bandbuf_last_clock, (double)MASTER_CLOCK_PAL);
    EXPECT_EQ(core_audio_state.sample_rate, 22050);

    console_model = MODEL_MEGA_CD;
    pal_mode = 0;
    system_clock_hz = MASTER_CLOCK_NTSC;
    ASSERT_EQ(0, core_audio_init(44100, 0));
    EXPECT_DOUBLE_EQ(fake.pcm_clock, 50000000.0);
    EXPECT_EQ(fake_count("cd_drive_set_audio_rate"), 1);
}

TEST_F(AudioMix, LowPassFilterCarriesAcrossFrames)
{
    core_config.low_pass_filter = 1;
    // The factor weighs the previous output in 65536ths, here about 0.6. A steady 10000 on the
    // left gives 0.4 * 10000 = 4000, then 4000 + 0.6 * 4000 = 6400, then 4000 + 0.6 * 6400 = 7840.
    core_config.lowpass_factor = 39321;
    ASSERT_EQ(0, core_audio_init(44100, 60.0));
    std::vector<int16_t> out = mix({10000, -10000, 10000, -10000, 10000, -10000});
    // The shift is arithmetic: negative outputs round toward minus infinity.
    EXPECT_EQ(out, (std::vector<int16_t>{4000, -4001, 6400, -6401, 7840, -7841}));
    out = mix({10000, 32767});
    // Carries on from the last frame's 7840: 4000 + 0.6 * 7840 = 8704. A filter that started
    // afresh would give 4000.
    EXPECT_EQ(out[0], 8704);
    EXPECT_EQ(out[1], (int16_t)((32767 * (65536 - 39321) + 39321 * -7841) >> 16));

    // A reset forgets the filter's memory.
    core_audio_reset();
    out = mix({10000, 0});
    EXPECT_EQ(out[0], 4000);
}

TEST_F(AudioMix, EqualiserResultsAreTruncatedAndClamped)
{
    core_config.low_pass_filter = 2;
    core_config.eq_low_gain = 150;  // the stand-in equaliser scales by the low gain
    ASSERT_EQ(0, core_audio_init(44100, 60.0));
    std::vector<int16_t> out = mix({3, -3, 30000, -30000, 21845, -21846});
    // At a gain of 1.5, 3 becomes 4.5 and is cut to 4, while -3 gives -4, not -5. 30000 becomes
    // 45000 and is clamped to 32767.
    EXPECT_EQ(out, (std::vector<int16_t>{4, -4, 32767, -32768, 32767, -32768}));

    // A changed setting takes effect when the equaliser is updated.
    core_config.eq_low_gain = 100;
    core_audio_update_equalizer();
    out = mix({-32768, 32767});
    EXPECT_EQ(out, (std::vector<int16_t>{-32768, 32767}));
}

TEST_F(AudioMix, MonoFoldTruncatesTowardZero)
{
    core_config.mono = 1;
    ASSERT_EQ(0, core_audio_init(44100, 60.0));
    std::vector<int16_t> out = mix({1, -2, -3, 0, 32767, 32767, -32768, -32768, 101, 200});
    // The pair 1, -2 sums to -1 and halves to 0, where an arithmetic shift would give -1. The pair
    // 32767, 32767 shows that the sum must be wider than 16 bits.
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, -1, -1, 32767, 32767, -32768, -32768, 150, 150}));
}

TEST_F(AudioMix, NeverWritesBeyondTheCallersRoom)
{
    ASSERT_EQ(0, core_audio_init(48000, 60.0));
    // The 16 extra values are a guard area behind the 2048 pairs; the machine offers 3000 pairs to
    // tempt an overrun.
    std::vector<int16_t> out(2048 * 2 + 16, 0x5A5A);
    fake.run_sound_samples = 3000;
    EXPECT_EQ(2048, core_audio_mix_frame(out.data(), 2048));
    for (size_t i = 2048 * 2; i < out.size(); i++) EXPECT_EQ(out[i], 0x5A5A);
    EXPECT_EQ(0, core_audio_mix_frame(nullptr, 2048));
    EXPECT_EQ(0, core_audio_mix_frame(out.data(), 0));
    fake.run_sound_samples = -1;
    EXPECT_EQ(0, core_audio_mix_frame(out.data(), 2048));
}

TEST_F(AudioMix, MegaCdBuffersAreMixedIn)
{
    console_model = MODEL_MEGA_CD;
    ASSERT_EQ(0, core_audio_init(44100, 60.0));
    fake_bandbuf_queue(core_audio_state.buffers[1], {100, 200});
    fake_bandbuf_queue(core_audio_state.buffers[2], {30000, -5});
    std::vector<int16_t> out = mix({10000, 1});
    EXPECT_EQ(fake_bandbuf_last_extras, 2);
    // Left is 10000 + 100 + 30000 = 40100, clamped to 32767; right is 1 + 200 - 5 = 196.
    EXPECT_EQ(out, (std::vector<int16_t>{32767, 196}));
    EXPECT_EQ(fake_count("megacd_pcm_update"), 1);
    EXPECT_EQ(fake_count("cd_drive_update_audio"), 1);
}

TEST_F(AudioMix, MachineResetClearsBuffersAndFilterMemory)
{
    core_config.low_pass_filter = 1;
    // A factor of one half, so the first mix leaves 10000 in each channel's memory. If that
    // survived the reset, the next empty frame would give 5000 instead of 0.
    core_config.lowpass_factor = 32768;
    core_init();
    ASSERT_EQ(0, core_audio_init(44100, 60.0));
    mix({20000, 20000});
    fake_bandbuf_queue(core_audio_state.buffers[0], {500, 500});
    core_reset();
    EXPECT_EQ(fake_count("equalizer_init"), 4);  // both channels at init and again at reset
    std::vector<int16_t> out(2, 1);
    // Set directly because mix would queue new samples and hide any left over from before the
    // reset.
    fake.run_sound_samples = 1;
    ASSERT_EQ(1, core_audio_mix_frame(out.data(), 1));
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0}));  // nothing left over, no filter memory
    out = mix({1000, 1000});
    EXPECT_EQ(out[0], 500);
}
