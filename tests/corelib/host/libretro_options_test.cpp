// The core options: the three registration forms with the Turkish set, and what each value
// does to the machine's settings.
#include <gtest/gtest.h>

#include <algorithm>

#include "libretro_core.h"
#include "libretro_fake_host.h"
#include "lumo.h"
#include "lumo_host.h"
#include "mix.h"

namespace libretro_options_test {

bool has(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(LibretroOptions, RegisteredInTheHostsForm)
{
    {
        FakeHost h;
        // In this form an option comes out as one string: its key, its label, then the values
        // split by bars. No translated list goes with it, which is why the language 18 set here
        // must never be asked for.
        h.options_version = 0;
        h.language = 18;
        fake_host_start(&h);
        ASSERT_EQ(h.v0_texts.size(), 19u);
        EXPECT_EQ(h.v0_texts[0], "kestrune_region=System Region; Auto|Japan NTSC|Japan PAL|US|Europe");
        EXPECT_TRUE(has(h.v0_texts, "kestrune_fmchip=Mega Drive FM chip type; ym2612|ym3438"));
        EXPECT_TRUE(has(h.v0_texts, "kestrune_sound_rate=Audio Sample Rate (Hz); 44100|16000|22050|32000|native"));
        EXPECT_FALSE(h.sent(RETRO_ENVIRONMENT_GET_LANGUAGE));
        fake_host_stop();
    }
    // Language 18 is Turkish, the one of the three with a second list. That list holds 9 of the 19
    // options, so the others keep their text from the main list.
    for (unsigned language : {0u, 18u, 35u}) {
        SCOPED_TRACE(language);
        FakeHost h;
        h.options_version = 1;
        h.language = language;
        fake_host_start(&h);
        ASSERT_EQ(h.v1_keys.size(), 19u);
        EXPECT_EQ(h.v1_keys[11], "kestrune_fmchip=off");
        EXPECT_EQ(h.v1_local_keys.size(), language == 18 ? 9u : 0u);
        fake_host_stop();
    }
    {
        FakeHost h;
        h.language = 18;
        fake_host_start(&h);
        ASSERT_EQ(h.v2_keys.size(), 19u);
        // An entry reads as key, default value and category, so this one also ties the default of
        // 60 to the refused low-pass row of the table below.
        EXPECT_EQ(h.v2_keys[13], "kestrune_lowpass_range=60@audio");
        EXPECT_EQ(h.v2_categories,
                  (std::vector<std::string>{"system", "video", "audio", "input", "performance", "hacks"}));
        ASSERT_EQ(h.v2_local_keys.size(), 9u);
        EXPECT_EQ(h.v2_local_keys[0], "kestrune_input1=Giriş cihazı 1");
        fake_host_stop();
    }
    // A refused version counts as version 0.
    FakeHost h;
    h.refused.insert(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION);
    fake_host_start(&h);
    EXPECT_EQ(h.v0_texts.size(), 19u);
    fake_host_stop();
}

// One row sets one option and reads back one setting. The settings have different types and
// owners, so a row carries a function that brings its own down to an int.
struct OptionCase {
    const char *name;
    const char *key;
    const char *value;  // NULL: the host refuses the key
    int (*read)(void);
    int expect;
};

int fm_model(void) { return (LumoIn.option_word & OPT_YM2612_MODEL) != 0; }
// A percentage as a share of 65536, rounded down: 5 gives 3276.8, so 3276, and 95 gives 62259. A
// refused key gives 39321, the share of the default 60.
int lowpass_alpha(void) { return LumoIn.lowpass_alpha; }
int lowpass_on(void) { return (LumoIn.option_word & OPT_LOWPASS) != 0; }
int overclock(void) { return LumoIn.overclock_percent; }
// Tenths of the option's value: "0.7" is 7, and a refused key gives 10, the same as 1.0.
int mouse(void) { return mouse_speed; }
int rate(void) { return LumoIn.sound_rate; }
int ghosting(void) { return vout_ghosting; }
int mapper(void) { return (int)LumoIn.sms_mapper; }
int sms_type(void) { return (int)LumoIn.sms_hardware; }
int region(void) { return LumoIn.region_override; }
int threshold(void) { return frameskip_threshold; }
// Truncated to thousandths so that it can be compared as an int: 1.29911 gives 1299.
int aspect_x1000(void) { return (int)(vout_aspect * 1000); }

const OptionCase option_cases[] = {
    {"fm chip off is YM3438", "kestrune_fmchip", "off", fm_model, 0},
    {"fm chip ym3438", "kestrune_fmchip", "ym3438", fm_model, 0},
    {"fm chip ym2612", "kestrune_fmchip", "ym2612", fm_model, 1},
    {"low-pass 5", "kestrune_lowpass_range", "5", lowpass_alpha, 3276},
    {"low-pass 95", "kestrune_lowpass_range", "95", lowpass_alpha, 62259},
    {"low-pass refused", "kestrune_lowpass_range", nullptr, lowpass_alpha, 39321},
    {"audio filter refused is off", "kestrune_audio_filter", nullptr, lowpass_on, 0},
    {"audio filter low-pass", "kestrune_audio_filter", "low-pass", lowpass_on, 1},
    {"overclock +400%", "kestrune_overclk68k", "+400%", overclock, 400},
    {"overclock disabled", "kestrune_overclk68k", "disabled", overclock, 0},
    {"mouse 0.7", "kestrune_mouse_speed", "0.7", mouse, 7},
    {"mouse refused", "kestrune_mouse_speed", nullptr, mouse, 10},
    {"rate 22050", "kestrune_sound_rate", "22050", rate, 22050},
    {"rate native without a game", "kestrune_sound_rate", "native", rate, 53267},
    {"rate not listed keeps 44100", "kestrune_sound_rate", "48000", rate, 44100},
    {"ghosting weak", "kestrune_ggghost", "weak", ghosting, 1},
    {"ghosting other", "kestrune_ggghost", "strong", ghosting, 0},
    {"mapper Korea MSX", "kestrune_smsmapper", "Korea MSX", mapper, 4},
    {"mapper unknown is Sega", "kestrune_smsmapper", "Other", mapper, 1},
    {"type SC-3000", "kestrune_smstype", "SC-3000", sms_type, 4},
    {"type unknown is Master System", "kestrune_smstype", "Other", sms_type, 2},
    {"region Europe", "kestrune_region", "Europe", region, 8},
    {"threshold 51", "kestrune_frameskip_threshold", "51", threshold, 51},
    {"aspect CRT", "kestrune_aspect", "CRT", aspect_x1000, 1299},
};

TEST(LibretroOptions, ValuesReachTheMachine)
{
    for (const OptionCase &c : option_cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        // The value has to be in the record before the start. A null one leaves the key out of the
        // map, which makes the host refuse it, so the row shows the library's fallback.
        if (c.value) h.values[c.key] = c.value;
        fake_host_start(&h);
        EXPECT_EQ(c.read(), c.expect);
        fake_host_stop();
    }
    // A rate that is not one of the option's is named in the log.
    FakeHost h;
    h.values["kestrune_sound_rate"] = "48000";
    fake_host_start(&h);
    EXPECT_TRUE(h.has_log("\"48000\" is not a rate"));
    fake_host_stop();
}

TEST(LibretroOptions, LowPassRestartsTheFilter)
{
    FakeHost h;
    fake_host_start(&h);
    // Nonzero fields, so that a restart shows as a cleared lowpass.
    lfi2 = MixFilterState{1, 5, 6};
    h.values["kestrune_audio_filter"] = "low-pass";
    h.values["kestrune_lowpass_range"] = "50";
    update_variables(false);
    // 50 percent is 32768 of 65536, which leaves 32768, and the shift by 4 makes the coefficient
    // 2048.
    EXPECT_EQ(lfi2.coef, (65536 - 32768) >> 4);
    EXPECT_EQ(lfi2.lowpass, 0);
    EXPECT_EQ(rfi2.coef, (65536 - 32768) >> 4);
    // Nothing changed: the filter runs on.
    lfi2.lowpass = 7;
    // A second update with the same values must leave the 7 alone; clearing it would cut into the
    // running sound.
    update_variables(false);
    EXPECT_EQ(lfi2.lowpass, 7);
    fake_host_stop();
}

// The native rate follows the region of a running game; other rates stay.
TEST(LibretroOptions, NativeRateFollowsTheRegion)
{
    const std::string game = std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    for (const char *chosen : {"native", "44100"}) {
        SCOPED_TRACE(chosen);
        FakeHost h;
        h.values["kestrune_sound_rate"] = chosen;
        h.values["kestrune_region"] = "Europe";
        fake_host_start(&h);
        ASSERT_TRUE(fake_host_load(game));
        const bool native = chosen[0] == 'n';
        // With a game loaded the native rate depends on its region, 52781 for Europe and 53267 for
        // US. The latter is also the value found without a game.
        EXPECT_EQ(LumoIn.sound_rate, native ? 52781 : 44100);
        h.values["kestrune_region"] = "US";
        // The host answers the library's question about changed options from this flag; the new
        // region is picked up within retro_run, not by a direct call to update_variables.
        h.variables_changed = true;
        retro_run();
        EXPECT_EQ(Lumo.m.pal, 0);
        EXPECT_EQ(LumoIn.sound_rate, native ? 53267 : 44100);
        fake_host_stop();
    }
}

// A renderer change before any picture lays nothing out; after one it does.
TEST(LibretroOptions, RendererChangeLaysThePictureOutAgain)
{
    FakeHost h;
    fake_host_start(&h);
    h.values["kestrune_renderer"] = "fast";
    update_variables(false);
    EXPECT_EQ(vout_format, VOUT_FAST);
    EXPECT_EQ(vout_16bit, 0);
    // A start line of -1 means that no picture has been reported yet, so there is no layout to
    // redo.
    EXPECT_EQ(vm_current_start_line, -1);
    EXPECT_FALSE(libretro_update_geometry);
    emu_video_mode_change(8, 224, 0, 320);
    // Cleared after the mode change, so that a true flag at the end can come only from the
    // renderer change.
    libretro_update_geometry = false;
    h.values["kestrune_renderer"] = "good";
    update_variables(false);
    EXPECT_EQ(vout_format, VOUT_GOOD);
    EXPECT_TRUE(libretro_update_geometry);
    fake_host_stop();
}

}  // namespace libretro_options_test
