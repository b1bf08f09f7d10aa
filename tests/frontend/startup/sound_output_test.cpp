// The sound output of the running game: the device opens at the rate the frames are made
// at (the 32X library's own for a 32X game), and the output effects handed over every tick
// leave a running crossfeed alone.
#include "devices/sound_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "base/app_settings.h"
#include "sound/audio_effects.h"
#include "sound/audio_output.h"
#include "shell/game_session.h"
#include "ops/lib32x_ops.h"
#include "ops/shell_ops.h"

namespace {

int lib_active, lib_rate;
int opened_rate;

const AudioWaveOps any_device = {
    [](void) { return 1; },
    [](int, char *name, int size) { return std::snprintf(name, (size_t)size, "%s", "Speakers") > 0 ? 1 : 0; },
    [](int, int rate) { return opened_rate = rate, 1; },
    [](void) {},
    [](void) {},
    [](int) { return 1; },
    [](int) { return 0; },
    [](int) {},
    [](int, int16_t *, int) { return 1; },
    [](int) {},
    [](int) { return 1; },
};

class SoundOutput : public ::testing::Test {
protected:
    AppSettings saved = app_settings;
    void SetUp() override
    {
        lib32x_ops.active = [] { return lib_active; };
        lib32x_ops.sample_rate = [] { return lib_rate; };
        audio_set_devices(&any_device, nullptr);
        audio_effects_defaults();
        opened_rate = 0;
    }
    void TearDown() override
    {
        audio_close();
        audio_set_devices(nullptr, nullptr);
        audio_effects_defaults();
        app_settings = saved;
        game_forced_sample_rate = 0;
        lib_active = lib_rate = 0;
        shell_ops_reset_all();
    }
};

// With the device at 48,000 Hz and the library making 735 samples a frame at 44,100, the
// queue would drain a frame's block every 15.3 ms: the game ran at 65 frames a second.
TEST_F(SoundOutput, A32xGameOpensTheDeviceAtTheLibrarysRate)
{
    app_settings.enabled = 1;
    app_settings.sample_rate = 48000;
    lib_active = 1;
    lib_rate = 44100;
    audio_output_reconfigure();
    EXPECT_EQ(opened_rate, 44100);
    EXPECT_EQ(audio_sample_rate(), 44100);
}

TEST_F(SoundOutput, EffectsHandedOverEveryTickKeepTheCrossfeedRunning)
{
    app_settings.crossfeed = 2;
    app_settings.stereo_width = 1;
    app_settings.bass_boost = 0;
    app_settings.normalize = 0;
    app_settings.overdrive = 0;
    audio_effects_apply();
    EXPECT_EQ(audio_effects.crossfeed_weight, 80);
    std::vector<int16_t> in(2 * 256, 0), out(in.size());
    for (size_t i = 0; i < in.size(); i += 2) in[i] = 12000;  // the left channel only
    audio_effects_apply_stereo(in.data(), out.data(), 256);
    const int left_state = audio_effects.crossfeed_lp_left;
    ASSERT_NE(left_state, 0);
    // The next ticks change nothing: the filter goes on from where the block left it.
    audio_effects_apply();
    audio_effects_apply();
    EXPECT_EQ(audio_effects.crossfeed_reset, 0);
    EXPECT_EQ(audio_effects.crossfeed_lp_left, left_state);
    // A change of every other effect still leaves the crossfeed running...
    app_settings.bass_boost = 2;
    app_settings.stereo_width = 3;
    audio_effects_apply();
    EXPECT_EQ(audio_effects.bass_level, 2);
    EXPECT_EQ(audio_effects.stereo_width, 200);
    EXPECT_EQ(audio_effects.crossfeed_reset, 0);
    // ...and a new crossfeed level starts its filters afresh.
    app_settings.crossfeed = 3;
    audio_effects_apply();
    EXPECT_EQ(audio_effects.crossfeed_weight, 120);
    EXPECT_EQ(audio_effects.crossfeed_reset, 1);
}

}  // namespace
