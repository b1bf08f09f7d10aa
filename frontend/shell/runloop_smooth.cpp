/*
 * Decides whether a game may run at the screen's refresh rate and words the verdict for the log.
 * smooth_motion_decide first looks for a setting or state that rules it out, then takes the
 * screen's rate from the first source that has one and compares it with the game's own. The other
 * two functions serve it, one correcting whole-number frequencies and one printing rates. Nothing
 * is kept between calls.
 */
#include "runloop_smooth.h"

#include <cmath>
#include <cstdio>

double smooth_mode_rate(int hz)
{
    switch (hz) {
    case 23:
    case 29:
    case 47:
    case 59:
    case 71:
    case 95:
    case 119:
    case 143:
    // 23 gives 24 x 1000 / 1001 = 23.976.
    case 239: return (hz + 1) * 1000.0 / 1001.0;
    default: return hz;
    }
}

void smooth_rate_text(double rate, char *out, size_t size)
{
    // Rounding to whole thousandths first lets a carry reach the integer part: 59.9996 becomes
    // 60000 and prints as 60.000.
    long m = std::lround(rate * 1000.0);
    if (m < 0) m = 0;
    std::snprintf(out, size, "%ld.%03ld", m / 1000, m % 1000);
}

double smooth_motion_decide(const SmoothInputs *in, char *line, size_t size)
{
    const char *verdict = nullptr;
    // The first reason that holds is the only one reported.
    if (in->megacd_or_addon_sound) verdict = "a Mega CD game or one with sound hardware of its own";
    else if (!in->sync_display) verdict = "it is switched off in Settings";
    else if (!in->vsync) verdict = "VSync is off";
    else if (!in->sound_on) verdict = "the sound is off";
    else if (!in->speed_100) verdict = "Game Speed is not 100%";
    else if (in->netplay) verdict = "netplay is on";
    else if (in->recording) verdict = "a recording is on";
    else if (in->vrr) verdict = "Variable Refresh Rate is on";
    else if (!(in->own_rate > 1)) verdict = "the game's speed is not known yet";
    if (verdict) {
        std::snprintf(line, size, "not used: %s", verdict);
        return 0;
    }
    double rate = 0;
    const char *source = nullptr;
    if (in->config_rate > 0) {
        rate = in->config_rate;
        source = "display configuration";
    } else if (in->mode_hz > 1) {
        // The composition rate counts only when it agrees with the mode: 59.95 beside 60 is taken,
        // 144 beside 60 is not.
        if (in->composition_rate > 0 && std::fabs(in->composition_rate - in->mode_hz) <= 1.5) {
            rate = in->composition_rate;
            source = "composition timing";
        } else {
            rate = smooth_mode_rate(in->mode_hz);
            source = "display mode";
        }
    }
    if (!source) {
        std::snprintf(line, size, "not used: %s", "Windows gave no refresh rate");
        return 0;
    }
    char screen[32], own[32], comp[32];
    smooth_rate_text(rate, screen, sizeof screen);
    smooth_rate_text(in->own_rate, own, sizeof own);
    smooth_rate_text(in->composition_rate, comp, sizeof comp);
    double ratio = rate / in->own_rate;
    // Both limits are exclusive: 60 against 59.92 is 1.0013 and passes, 60 against 50 is 1.2 and
    // does not.
    if (ratio > 0.98 && ratio < 1.02) {
        std::snprintf(line, size, "the game runs at the screen's %s Hz (from the %s; its own is %s Hz)", screen, source,
                      own);
        return rate;
    }
    std::snprintf(
        line, size,
        "not used: %s (the screen runs at %s Hz, from the %s; the composition at %s Hz; the display mode says "
        "%d Hz; the game's own is %s Hz)",
        "the screen's refresh rate is not within 2 percent of the game's", screen, source, comp, in->mode_hz, own);
    return 0;
}
