// Smooth Motion verdicts and rates.
#include <gtest/gtest.h>

#include <string>

#include "shell/runloop_smooth.h"

namespace {

// Builds inputs that pass the checks made before a rate is looked for, but name no screen rate:
// each test adds mode_hz, composition_rate or config_rate itself. The argument is the game's own
// rate in Hz.
SmoothInputs ready(double own)
{
    SmoothInputs in = {};
    in.sync_display = in.vsync = in.sound_on = in.speed_100 = 1;
    in.own_rate = own;
    return in;
}

TEST(SmoothMotion, ModeFrequenciesThatStandForNtscRates)
{
    // The mode's whole number drops the fraction of an NTSC rate: 59 stands for 60000/1001, 119
    // for 120000/1001 and 23 for 24000/1001. Modes such as 60 and 50 are taken as they are.
    EXPECT_NEAR(smooth_mode_rate(59), 59.94006, 1e-4);
    EXPECT_NEAR(smooth_mode_rate(119), 119.88012, 1e-4);
    EXPECT_NEAR(smooth_mode_rate(23), 23.976, 1e-3);
    EXPECT_EQ(smooth_mode_rate(60), 60.0);
    EXPECT_EQ(smooth_mode_rate(50), 50.0);
}

TEST(SmoothMotion, A59HzModeIsUsedForA5992HzGame)
{
    SmoothInputs in = ready(59.922743);
    in.mode_hz = 59;
    char line[400];
    double rate = smooth_motion_decide(&in, line, sizeof line);
    // 59.940 is about 0.03 percent above 59.923, well inside the 2 percent allowed.
    EXPECT_NEAR(rate, 59.94006, 1e-4);
    EXPECT_STREQ(line, "the game runs at the screen's 59.940 Hz (from the display mode; its own is 59.923 Hz)");
}

TEST(SmoothMotion, A50HzScreenIsNotUsedForA60HzGame)
{
    SmoothInputs in = ready(59.922743);
    in.mode_hz = 50;
    in.composition_rate = 50.0;
    char line[400];
    // 50 is about 17 percent below 59.923. A return of 0.0 means the screen's rate isn't used, and
    // the line then gives the reason.
    EXPECT_EQ(smooth_motion_decide(&in, line, sizeof line), 0.0);
    EXPECT_STREQ(line,
                 "not used: the screen's refresh rate is not within 2 percent of the game's (the screen runs at 50.000 "
                 "Hz, from the composition timing; the composition at 50.000 Hz; the display mode says 50 Hz; the "
                 "game's own is 59.923 Hz)");
}

TEST(SmoothMotion, SourcesInOrder)
{
    char line[400];
    SmoothInputs in = ready(60.0);
    // The three sources differ slightly, so the rate returned tells which was taken. Removing or
    // spoiling them in turn gives the order: configuration, composition, mode.
    in.config_rate = 60.001;
    in.mode_hz = 60;
    in.composition_rate = 59.5;
    EXPECT_NEAR(smooth_motion_decide(&in, line, sizeof line), 60.001, 1e-9);
    EXPECT_NE(std::string(line).find("display configuration"), std::string::npos);
    in.config_rate = 0;
    EXPECT_NEAR(smooth_motion_decide(&in, line, sizeof line), 59.5, 1e-9);  // within 1.5 Hz of the mode
    in.composition_rate = 58.0;
    EXPECT_NEAR(smooth_motion_decide(&in, line, sizeof line), 60.0, 1e-9);  // too far: the mode
    // Windows reports a frequency of 0 or 1 for the hardware's default, which is no usable rate.
    // The composition's 58.0 is still set here and isn't taken in its place.
    in.mode_hz = 1;
    EXPECT_EQ(smooth_motion_decide(&in, line, sizeof line), 0.0);
    EXPECT_STREQ(line, "not used: Windows gave no refresh rate");
}

TEST(SmoothMotion, VerdictsBeforeMeasuring)
{
    struct Case {
        // A plain function pointer is enough, as the lambdas capture nothing; each one spoils a
        // single input.
        void (*set)(SmoothInputs *);
        const char *line;
    } cases[] = {
        {[](SmoothInputs *i) { i->megacd_or_addon_sound = 1; },
         "not used: a Mega CD game or one with sound hardware of its own"},
        {[](SmoothInputs *i) { i->sync_display = 0; }, "not used: it is switched off in Settings"},
        {[](SmoothInputs *i) { i->vsync = 0; }, "not used: VSync is off"},
        {[](SmoothInputs *i) { i->sound_on = 0; }, "not used: the sound is off"},
        {[](SmoothInputs *i) { i->speed_100 = 0; }, "not used: Game Speed is not 100%"},
        {[](SmoothInputs *i) { i->netplay = 1; }, "not used: netplay is on"},
        {[](SmoothInputs *i) { i->recording = 1; }, "not used: a recording is on"},
        {[](SmoothInputs *i) { i->vrr = 1; }, "not used: Variable Refresh Rate is on"},
        {[](SmoothInputs *i) { i->own_rate = 1.0; }, "not used: the game's speed is not known yet"},
    };
    for (const Case &c : cases) {
        // Built afresh for each case with a 60 Hz mode that matches the game, so the one changed
        // input alone causes the refusal.
        SmoothInputs in = ready(60.0);
        in.mode_hz = 60;
        c.set(&in);
        char line[400];
        EXPECT_EQ(smooth_motion_decide(&in, line, sizeof line), 0.0);
        EXPECT_STREQ(line, c.line);
    }
}

TEST(SmoothMotion, RateTexts)
{
    char t[32];
    smooth_rate_text(59.9227, t, sizeof t);
    // Rounded to three decimals, not cut: 59.9227 becomes 59.923. Zeros at the end are kept, so
    // the text doesn't change its length between 50 and 59.923.
    EXPECT_STREQ(t, "59.923");
    smooth_rate_text(50.0, t, sizeof t);
    EXPECT_STREQ(t, "50.000");
    smooth_rate_text(0.0, t, sizeof t);
    EXPECT_STREQ(t, "0.000");
}

}  // namespace
