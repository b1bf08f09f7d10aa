// Smooth Motion on Windows: the screen's rate measured (display configuration, display
// mode, desktop composition) and the game's sound rates moved to the chosen one.
#include <windows.h>
#include <dwmapi.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/app_settings.h"
#include "core/core.h"
#include "game_session.h"
#include "base/log.h"
#include "ui/program_windows_win32.h"
#include "ops/netplay_ops.h"
#include "ops/recorder_ops.h"
#include "runloop.h"
#include "runloop_smooth.h"
#include "video/video_output.h"

// The refresh rate of the display configuration path whose source is the monitor.
static double config_refresh_rate(const char *device)
{
    UINT32 paths = 0, modes = 0;
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes) != ERROR_SUCCESS || !paths) return 0;
    DISPLAYCONFIG_PATH_INFO *path = new (std::nothrow) DISPLAYCONFIG_PATH_INFO[paths];
    // At least one element is asked for, so a mode count of 0 still gives an array. A failed
    // allocation ends like a failed query, with a rate of 0.
    DISPLAYCONFIG_MODE_INFO *mode = new (std::nothrow) DISPLAYCONFIG_MODE_INFO[modes ? modes : 1];
    double rate = 0;
    if (path && mode &&
        QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &paths, path, &modes, mode, nullptr) == ERROR_SUCCESS) {
        // Stops at the first path of this monitor that gives a usable rate.
        for (UINT32 i = 0; i < paths && rate == 0; i++) {
            DISPLAYCONFIG_SOURCE_DEVICE_NAME name = {};
            name.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
            name.header.size = sizeof name;
            name.header.adapterId = path[i].sourceInfo.adapterId;
            name.header.id = path[i].sourceInfo.id;
            if (DisplayConfigGetDeviceInfo(&name.header) != ERROR_SUCCESS) continue;
            char narrow[CCHDEVICENAME + 1] = "";
            // The path's name is wide while the caller's device name is ANSI, so it is converted
            // before the two are compared without regard to case.
            WideCharToMultiByte(CP_ACP, 0, name.viewGdiDeviceName, -1, narrow, sizeof narrow, nullptr, nullptr);
            if (lstrcmpiA(narrow, device) != 0) continue;
            DISPLAYCONFIG_RATIONAL r = path[i].targetInfo.refreshRate;
            // The fraction keeps what a whole number loses: 60000 / 1001 is 59.94. A zero on
            // either side leaves the rate unknown.
            if (r.Numerator && r.Denominator) rate = (double)r.Numerator / r.Denominator;
        }
    }
    delete[] path;
    delete[] mode;
    return rate;
}

typedef HRESULT(WINAPI *DwmTimingFn)(HWND, void *);

// The function is looked up at run time, and only once: a failed lookup is remembered too, and
// each later call then returns 0.
static double composition_rate(void)
{
    static DwmTimingFn fn;
    static int looked;
    if (!looked) {
        looked = 1;
        HMODULE dwm = LoadLibraryA("dwmapi.dll");
        if (dwm) fn = (DwmTimingFn)(void *)GetProcAddress(dwm, "DwmGetCompositionTimingInfo");
    }
    if (!fn) return 0;
    DWM_TIMING_INFO t = {};
    t.cbSize = sizeof t;
    if (fn(nullptr, &t) != S_OK || !t.rateRefresh.uiDenominator) return 0;
    return (double)t.rateRefresh.uiNumerator / t.rateRefresh.uiDenominator;
}

static uint32_t smooth_tick;
static char smooth_text[200], smooth_game[64];

// Gathers the session's and the screen's facts, lets smooth_motion_decide judge them, logs the
// verdict and moves the sound rates if the choice differs from the rate in use.
void smooth_motion_check(void)
{
    if (!game_running || lib32x_active()) return;
    DWORD now = GetTickCount();
    if (smooth_tick && now - smooth_tick <= 999) return;
    // 0 means that no check has run yet, so a tick count of exactly 0 is stored as 1.
    smooth_tick = now ? now : 1;
    SmoothInputs in = {};
    in.megacd_or_addon_sound = console_model == MODEL_MEGA_CD || core_audio_state.buffers[1] ||
                               core_audio_state.buffers[2] || core_audio_state.buffers[3];
    in.sync_display = app_settings.sync_display;
    in.vsync = app_settings.vsync;
    in.sound_on = app_settings.enabled;
    in.speed_100 = game_speed == 100;
    in.netplay = netplay_ops.active();
    in.recording = recorder_ops.active();
    in.vrr = (app_settings.renderer == 2 || app_settings.renderer == 3) && renderer_vrr_active();
    in.own_rate = core_machine_frame_rate();
    MONITORINFOEXA mi = {};
    mi.cbSize = sizeof mi;
    // If the monitor cannot be read, the three rates stay 0 and no screen rate can be chosen.
    if (GetMonitorInfoA(MonitorFromWindow(main_window, MONITOR_DEFAULTTONEAREST), &mi)) {
        in.config_rate = config_refresh_rate(mi.szDevice);
        DEVMODEA dm = {};
        dm.dmSize = sizeof dm;
        if (EnumDisplaySettingsA(mi.szDevice, ENUM_CURRENT_SETTINGS, &dm)) in.mode_hz = (int)dm.dmDisplayFrequency;
        in.composition_rate = composition_rate();
    }
    char line[200];
    double chosen = smooth_motion_decide(&in, line, sizeof line);
    // A new game logs its verdict even when the line is the same. Only 63 characters of the stem
    // are compared, as smooth_game holds no more; a longer stem would otherwise differ on every
    // check.
    if (std::strcmp(line, smooth_text) != 0 ||
        std::strncmp(current_game_stem, smooth_game, sizeof smooth_game - 1) != 0) {
        std::snprintf(smooth_text, sizeof smooth_text, "%s", line);
        std::snprintf(smooth_game, sizeof smooth_game, "%s", current_game_stem);
        log_printf("Smooth Motion: %s", line);
    }
    // A refused verdict chooses 0, so a screen rate set earlier is taken back here. The margin
    // keeps rounding differences from setting the rates again each second.
    double diff = core_audio_state.frame_rate - chosen;
    if (core_audio_state.enabled && (diff > 0.0005 || diff < -0.0005) && console_model != MODEL_MEGA_CD &&
        !core_audio_state.buffers[3]) {
        core_audio_set_rates(core_audio_state.sample_rate, chosen);
        // The standing deadline was laid out for the old rate, so pacing starts afresh.
        pacing_deadline = 0;
    }
}
