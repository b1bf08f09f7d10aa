// The sound path built again after an FM core change: its steps in order, at the
// 32X library's rate, the game's forced rate or the setting, with fakes.
#include "shell/sound_reinit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_settings.h"
#include "shell/game_session.h"
#include "ops/lib32x_ops.h"
#include "ops/shell_ops.h"
#include "ops/sound_shadow_ops.h"
#include "test_cases.h"

// Each fake step adds its name to one shared list, so a single comparison proves which steps ran,
// in what order and at which rate. The test puts the fakes into the step table, the shadow replay
// hook and the 32X library hooks, sets the three possible sources of the rate from a table row,
// and calls sound_reinit_for_game once. TearDown puts the global table and hooks back for later
// tests.
static std::vector<std::string> calls;
static int lib_active, lib_rate;
static int fake_addon(int rate)
{
    calls.push_back("addon_audio_init " + std::to_string(rate));
    return 0;
}
static int fake_chips(void)
{
    calls.push_back("soundchips_init");
    return 0;
}
static void fake_runahead(void) { calls.push_back("runahead_reset_sound_chips"); }
static void fake_core_reset(void) { calls.push_back("core_audio_reset"); }
static void fake_replay(void) { calls.push_back("sound_shadow_replay"); }
static int fake_lib_active(void) { return lib_active; }
static int fake_lib_rate(void) { return lib_rate; }

struct ReinitCase {
    const char *name;
    int lib_active, lib_rate, forced, setting, rate;
};
VANTREL_PRINT_CASE_BY_NAME(ReinitCase)

class SoundReinit : public ::testing::TestWithParam<ReinitCase> {
protected:
    // Copied while the fixture is constructed, before the test body overwrites the global table.
    SoundReinitSteps saved = sound_reinit_steps;
    void TearDown() override
    {
        sound_reinit_steps = saved;
        shell_ops_reset_all();
        game_forced_sample_rate = 0;
    }
};

TEST_P(SoundReinit, StepsRunInOrderAtThePickedRate)
{
    const ReinitCase &c = GetParam();
    sound_reinit_steps = {fake_addon, fake_chips, fake_runahead, fake_core_reset};
    sound_shadow_ops.replay = fake_replay;
    lib32x_ops.active = fake_lib_active;
    lib32x_ops.sample_rate = fake_lib_rate;
    lib_active = c.lib_active;
    lib_rate = c.lib_rate;
    game_forced_sample_rate = c.forced;
    app_settings.sample_rate = c.setting;
    // The list outlives each row's run, so the entries of the row before must go first.
    calls.clear();
    sound_reinit_for_game();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"addon_audio_init " + std::to_string(c.rate), "soundchips_init",
                                        "runahead_reset_sound_chips", "core_audio_reset", "sound_shadow_replay"}));
}

// A rate of 0 passes the choice on: in the second row the library is active but reports 0, so the
// forced 44100 wins over the 48000 setting. In the third row the library's 32000 is ignored
// because the library is not active.
static const ReinitCase reinit_cases[] = {
    {"32X library rate", 1, 32000, 44100, 48000, 32000},
    {"32X library without a rate", 1, 0, 44100, 48000, 44100},
    {"forced by the game", 0, 32000, 44100, 48000, 44100},
    {"the setting", 0, 0, 0, 22050, 22050},
};
INSTANTIATE_TEST_SUITE_P(Rates, SoundReinit, ::testing::ValuesIn(reinit_cases), case_name<ReinitCase>);
