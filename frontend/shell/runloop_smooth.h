// Smooth Motion: a game whose own frame rate is within 2 % of the screen's runs at the
// screen's rate, so every refresh shows one frame. Decisions and texts only; the
// Windows glue measures the screen.
#pragma once
#include <cstddef>

struct SmoothInputs {
    int megacd_or_addon_sound;  // Mega CD, or a second, third or fourth sound buffer
    int sync_display, vsync, sound_on, speed_100, netplay, recording, vrr;
    double own_rate;  // the game's own frames per second, 0 unknown
    // The screen, as Windows reports it.
    double config_rate;       // display configuration (numerator / denominator), 0 none
    int mode_hz;              // the display mode's frequency
    double composition_rate;  // desktop composition, 0 none
};

// The rate a display mode's whole-number frequency stands for: 59 is 59.94 and so on.
double smooth_mode_rate(int hz);
// "%d.%03d" of round(rate x 1000).
void smooth_rate_text(double rate, char *out, size_t size);
// The verdict line; returns the rate the game is to run at, 0 when not used.
double smooth_motion_decide(const SmoothInputs *in, char *line, size_t size);

// Windows (runloop_smooth_win32.cpp): at most once a second while a main-core game
// runs, the screen measured, the verdict logged when it changed and the game's rates
// moved to the chosen one.
void smooth_motion_check(void);
