// Audio Levels and Latency: the low-pass fraction, the bands, the meters, the enabled
// controls, and what the levels, the filter, Cancel and OK write and call, over fakes of
// the core's options, the settings and the sound services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/ui/audio_levels.h"

namespace audio_levels_test {

// The dialog logic reaches settings and services through audio_dialog_host, which the fixture
// fills with pointers to these variables and with fakes that log each call as text. A test reads,
// applies or commits values, then compares both the stored results and the exact order of the
// calls. fake_core_set copies into the same core object that the host points to, so a change shows
// in the next read. SetUp restores all of this state before each fixture test.
CoreConfig core;
int32_t volume, pwm_level, buffered_frames, dac_level;
int running, model, lib32x, stereo;
std::vector<std::string> calls;

int fake_running(void) { return running; }
int fake_model(void) { return model; }
int fake_lib32x(void) { return lib32x; }
int fake_stereo(void) { return stereo; }
void fake_set_volume(int percent) { calls.push_back("volume " + std::to_string(percent)); }
void fake_psg(uint32_t time, int preamp, uint8_t enables)
{
    calls.push_back("psg " + std::to_string(time) + " " + std::to_string(preamp) + " " + std::to_string(enables));
}
void fake_equalizer(void) { calls.push_back("equalizer"); }
void fake_lib32x_update(void) { calls.push_back("lib32x options"); }
void fake_reconfigure(void) { calls.push_back("reconfigure"); }
void fake_save(void) { calls.push_back("save"); }
void fake_menu(void) { calls.push_back("menu"); }
void fake_status(const char *text) { calls.push_back(std::string("status ") + text); }
void fake_core_set(const CoreConfig *changed) { core = *changed; }

struct AudioLevelsFixture : ::testing::Test {
    void SetUp() override
    {
        core = {};
        core.fm_preamp = 80;
        core.psg_preamp = 120;
        core.cdda_volume = 90;
        core.pcm_volume = 70;
        core.low_pass_filter = 2;
        core.lowpass_factor = audio_lowpass_factor(40);
        core.eq_low_gain = 110;
        core.eq_mid_gain = 90;
        core.eq_high_gain = 130;
        core.eq_low_freq = 300;
        core.eq_high_freq = 6000;
        volume = 70;
        pwm_level = 120;
        buffered_frames = 3;
        dac_level = 80;
        running = 1;
        model = 0x80;
        lib32x = 0;
        // 0x5A is 90, so a logged psg call ending in 90 shows that this register was used, and one
        // ending in 255 that it was not.
        stereo = 0x5A;
        calls.clear();
        audio_dialog_host = AudioDialogHost{};
        audio_dialog_host.core = &core;
        audio_dialog_host.core_set = fake_core_set;
        audio_dialog_host.volume = &volume;
        audio_dialog_host.pwm_level = &pwm_level;
        audio_dialog_host.buffered_frames = &buffered_frames;
        audio_dialog_host.dac_level = &dac_level;
        audio_dialog_host.game_running = fake_running;
        audio_dialog_host.console_model = fake_model;
        audio_dialog_host.lib32x_active = fake_lib32x;
        audio_dialog_host.stereo_register = fake_stereo;
        audio_dialog_host.set_volume = fake_set_volume;
        audio_dialog_host.psg_configure = fake_psg;
        audio_dialog_host.update_equalizer = fake_equalizer;
        audio_dialog_host.lib32x_option_update = fake_lib32x_update;
        audio_dialog_host.output_reconfigure = fake_reconfigure;
        audio_dialog_host.settings_save = fake_save;
        audio_dialog_host.menu_refresh = fake_menu;
        audio_dialog_host.status_message = fake_status;
    }
    void TearDown() override { audio_dialog_host = {}; }
};

TEST(AudioLevels, LowPassFractionAndBands)
{
    // The factor is a fraction of 65536: 60 percent is 39321.6, cut to 39321. Turned back that is
    // 59.999, so the way back has to round, or the dialog would show 59. The loop proves the round
    // trip for 0 to 99.
    EXPECT_EQ(audio_lowpass_factor(60), 39321u);
    EXPECT_EQ(audio_lowpass_percent(39321), 60);
    for (int p = 0; p <= 99; p++) EXPECT_EQ(audio_lowpass_percent(audio_lowpass_factor(p)), p) << p;
    // The low band may lie from 20 to 2000 and the high one from 1000 to 20000, ends included. Low
    // must also be below high: 1500 with 1500 fails although each is in its range.
    struct {
        int low, high, valid;
    } bands[] = {{200, 8000, 1}, {20, 1000, 1},   {2000, 20000, 1}, {19, 8000, 0},   {2001, 8000, 0},
                 {200, 999, 0},  {200, 20001, 0}, {1500, 1500, 0},  {1800, 1200, 0}, {5000, 8000, 0}};
    for (const auto &b : bands) EXPECT_EQ(audio_eq_bands_valid(b.low, b.high), b.valid) << b.low << "-" << b.high;
}

TEST(AudioLevels, MetersRiseAtOnceAndFallByFourATick)
{
    // The scale is not linear: a quarter of full scale, 8192, already gives 50. Peaks outside the
    // range are held to 0 and 100, and without a running game even a full peak gives 0.
    struct {
        int peak, running, value;
    } values[] = {{32767, 1, 100}, {8192, 1, 50}, {0, 1, 0}, {1, 1, 0}, {32767, 0, 0}, {40000, 1, 100}, {-5, 1, 0}};
    for (const auto &v : values) EXPECT_EQ(audio_meter_value(v.peak, v.running), v.value) << v.peak;
    int shown = audio_meter_next(0, 100);
    std::vector<int> ticks;
    // Each result is fed back in as the value shown, as successive ticks would do.
    for (int i = 0; i < 3; i++) ticks.push_back(shown = audio_meter_next(shown, 0));
    EXPECT_EQ(ticks, (std::vector<int>{96, 92, 88}));
    EXPECT_EQ(audio_meter_next(88, 90), 90);
    // Only a higher peak lifts the meter; an equal one still lets it fall, from 90 to 86. At the
    // bottom it stops at 0, so 3 does not become -1.
    EXPECT_EQ(audio_meter_next(90, 90), 86);
    EXPECT_EQ(audio_meter_next(3, 0), 0);
    EXPECT_EQ(audio_meter_next(4, 0), 0);
}

TEST(AudioLevels, EnabledControlsByFilterAndConsole)
{
    // The low-pass controls belong to filter kind 1 and the equalizer's to kind 2; kind 0 enables
    // neither group.
    const int lowpass[] = {1301, 1317}, eq[] = {1303, 1305, 1307, 1309, 1310, 1318, 1319, 1320, 1321, 1322};
    for (int kind = 0; kind <= 2; kind++) {
        for (int id : lowpass) EXPECT_EQ(audio_dialog_control_enabled(id, kind, 0, 0, 0), kind == 1) << id;
        for (int id : eq) EXPECT_EQ(audio_dialog_control_enabled(id, kind, 0, 0, 0), kind == 2) << id;
    }
    // PWM 1905/1907, DAC 1316/1908, CD audio 1028/1900, PCM 1314/1901, and one always on.
    struct {
        const char *name;
        int running, model, lib32x;
        int pwm, dac, cd, always;
    } consoles[] = {
        {"no game", 0, 0, 0, 1, 1, 1, 1},
        {"Mega Drive", 1, 0x80, 0, 0, 1, 0, 1},
        {"Pico", 1, 0x82, 0, 0, 1, 0, 1},
        {"Mega CD", 1, 0x84, 0, 0, 1, 1, 1},
        {"32X", 1, 0x80, 1, 1, 0, 0, 1},
        {"Master System", 1, 0x20, 0, 0, 0, 0, 1},
        {"Power Base Converter", 1, 0x81, 0, 0, 0, 0, 1},
    };
    // Without a game everything is enabled. With one, PWM needs the 32X, the DAC needs one of the
    // models 0x80, 0x82 or 0x84 without a 32X, and CD audio and PCM need 0x84. Model 0x81 gets
    // none of them, so testing the 0x80 bit alone would not do.
    for (const auto &c : consoles) {
        for (int id : {1905, 1907})
            EXPECT_EQ(audio_dialog_control_enabled(id, 0, c.running, c.model, c.lib32x), c.pwm) << c.name;
        for (int id : {1316, 1908})
            EXPECT_EQ(audio_dialog_control_enabled(id, 0, c.running, c.model, c.lib32x), c.dac) << c.name;
        for (int id : {1028, 1900, 1314, 1901})
            EXPECT_EQ(audio_dialog_control_enabled(id, 0, c.running, c.model, c.lib32x), c.cd) << c.name;
        for (int id : {1020, 1022, 1024, 1026, 1300})
            EXPECT_EQ(audio_dialog_control_enabled(id, 0, c.running, c.model, c.lib32x), c.always) << c.name;
    }
}

TEST_F(AudioLevelsFixture, ReadShowsTheStoredValues)
{
    core.lowpass_factor = 39321;
    AudioDialogValues v;
    audio_dialog_read(&v);
    EXPECT_EQ(v.filter.lowpass_percent, 60);
    EXPECT_EQ(v.filter.kind, 2);
    EXPECT_EQ(v.levels.psg_preamp, 120);
    EXPECT_EQ(v.levels.buffered_frames, 3);
    EXPECT_EQ(v.filter.dac_level, 80);
    // A stored filter outside the dialog's kinds 0 to 2 is read as 0, no filter.
    core.low_pass_filter = 3;
    audio_dialog_read(&v);
    EXPECT_EQ(v.filter.kind, 0);
}

TEST_F(AudioLevelsFixture, LevelsReachTheSettingsAndThePsg)
{
    // The order is volume, FM, PSG, CD audio, PWM and buffered frames. The PSG's 0 is a real level
    // and must be passed on like any other.
    AudioLevels l = {55, 140, 0, 60, 30, 6};
    audio_dialog_apply_levels(&l);
    EXPECT_EQ(volume, 55);
    EXPECT_EQ(core.fm_preamp, 140);
    EXPECT_EQ(core.psg_preamp, 0);
    EXPECT_EQ(core.cdda_volume, 60);
    EXPECT_EQ(pwm_level, 30);
    EXPECT_EQ(buffered_frames, 6);
    // The new number of buffered frames is only stored here; the output is not reconfigured until
    // the values are committed.
    EXPECT_EQ(calls, (std::vector<std::string>{"volume 55", "psg 0 0 255"}));
    // Off the Mega Drive family the PSG keeps the Game Gear's stereo enables; no game, no PSG.
    calls.clear();
    model = 0x40;
    audio_dialog_apply_levels(&l);
    running = 0;
    audio_dialog_apply_levels(&l);
    EXPECT_EQ(calls, (std::vector<std::string>{"volume 55", "psg 0 0 90", "volume 55"}));
}

TEST_F(AudioLevelsFixture, FilterKeepsItsBandsUntilTheyAreValid)
{
    // The order is kind, low-pass percent, three gains, two band frequencies, PCM volume and DAC
    // level. The zero frequencies in the struct are not used: the bands come from the two separate
    // arguments.
    AudioFilter f = {1, 60, 100, 100, 100, 0, 0, 50, 120};
    lib32x = 1;
    // 5000 is above the low band's limit of 2000, so the pair is refused as a whole and even the
    // valid 8000 is not stored. The rest of the filter is applied all the same.
    audio_dialog_apply_filter(&f, 5000, 8000);
    EXPECT_EQ(core.low_pass_filter, 1);
    EXPECT_EQ(core.lowpass_factor, 39321u);
    EXPECT_EQ(core.pcm_volume, 50);
    EXPECT_EQ(dac_level, 120);
    EXPECT_EQ(core.eq_low_freq, 300);  // the old bands stay
    EXPECT_EQ(core.eq_high_freq, 6000);
    // The second call appears because lib32x is 1; the tests that leave it at 0 expect the
    // equalizer alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"equalizer", "lib32x options"}));
    audio_dialog_apply_filter(&f, 250, 9000);
    EXPECT_EQ(core.eq_low_freq, 250);
    EXPECT_EQ(core.eq_high_freq, 9000);
}

TEST_F(AudioLevelsFixture, CancelAfterMovingEverythingAppliesTheSavedValues)
{
    AudioDialogValues saved;
    audio_dialog_read(&saved);
    CoreConfig core_before = core;
    AudioDialogValues moved = audio_dialog_defaults;
    // Every level and filter value here differs from SetUp's, so one that Cancel failed to bring
    // back would show. The bands 20 and 1000 are a valid pair, so they really replace the old
    // ones.
    moved.levels = {10, 20, 30, 40, 50, 8};
    moved.filter = {1, 99, 0, 0, 0, 20, 1000, 0, 0};
    audio_dialog_apply_levels(&moved.levels);
    audio_dialog_apply_filter(&moved.filter, 20, 1000);
    calls.clear();
    // Cancel: the saved levels, then the saved filter with its own bands.
    audio_dialog_apply_levels(&saved.levels);
    audio_dialog_apply_filter(&saved.filter, saved.filter.eq_low_freq, saved.filter.eq_high_freq);
    const CoreConfig &c = core, &b = core_before;
    // The low-pass factor comes back by way of its percentage: SetUp's 40 is stored as 26214, read
    // as 40 and written as 26214 again.
    EXPECT_EQ(std::vector<int>({c.fm_preamp, c.psg_preamp, c.cdda_volume, c.pcm_volume, c.low_pass_filter,
                                (int)c.lowpass_factor, c.eq_low_gain, c.eq_mid_gain, c.eq_high_gain, c.eq_low_freq,
                                c.eq_high_freq}),
              std::vector<int>({b.fm_preamp, b.psg_preamp, b.cdda_volume, b.pcm_volume, b.low_pass_filter,
                                (int)b.lowpass_factor, b.eq_low_gain, b.eq_mid_gain, b.eq_high_gain, b.eq_low_freq,
                                b.eq_high_freq}));
    EXPECT_EQ(volume, 70);
    EXPECT_EQ(pwm_level, 120);
    EXPECT_EQ(buffered_frames, 3);
    EXPECT_EQ(dac_level, 80);
    EXPECT_EQ(calls, (std::vector<std::string>{"volume 70", "psg 0 120 255", "equalizer"}));
}

TEST_F(AudioLevelsFixture, OkCommitsSavesAndSaysSo)
{
    AudioDialogValues v;
    audio_dialog_read(&v);
    v.levels.volume = 90;
    v.filter.eq_low_freq = 400;
    v.filter.eq_high_freq = 9000;
    // Commit passes on the bands held in the values themselves. Filter and levels go first, so the
    // rebuilt output and the saved settings already have the new numbers; the status text comes
    // last, after the save.
    audio_dialog_commit(&v);
    EXPECT_EQ(core.eq_low_freq, 400);
    EXPECT_EQ(core.eq_high_freq, 9000);
    EXPECT_EQ(volume, 90);
    EXPECT_EQ(calls, (std::vector<std::string>{"equalizer", "volume 90", "psg 0 120 255", "reconfigure", "save", "menu",
                                               "status Audio settings saved"}));
}

}  // namespace audio_levels_test
