// Fullscreen's rules that need no window: the monitor and display-mode lists, the picks of
// Exclusive Fullscreen and Smooth Motion, the true exclusive refresh ratio and the
// remembered display-mode change, over a small interface to the displays (the program's
// is Windows' display settings; tests give a fake monitor).
#pragma once

#include <cstdint>

#include "video_geometry.h"

struct DisplayMode {
    int w, h, bpp, hz;
};

struct MonitorInfo {
    void *handle;     // HMONITOR
    char device[32];  // "\\.\DISPLAY1"
    VideoRect rect;
    int primary;
};

struct DisplayOps {
    int (*monitors)(MonitorInfo *out, int max);  // in enumeration order
    int (*window_monitor)(MonitorInfo *out);     // the monitor nearest the main window
    int (*current_mode)(const char *device, DisplayMode *out);
    int (*mode_at)(const char *device, int index, DisplayMode *out);  // 0 past the last
    // Changes the device's mode (null: back to the registry's); a DISP_CHANGE result, 0 success.
    long (*change_mode)(const char *device, const DisplayMode *mode);
};
extern DisplayOps display_ops;

// What the rules read of the settings and the running game.
struct FullscreenInputs {
    const char *monitor_name;  // fullscreen_monitor, "" = the main window's
    int width, height;         // fullscreen_width and fullscreen_height, 0 = keep
    int exclusive, sync_display, game_running, lib32x, pal, true_exclusive_pending, active;
};

// The monitor fullscreen uses: the named one (case-insensitive) when listed, else the
// monitor nearest the main window. 0 when there is none.
int fullscreen_monitor(const char *name, MonitorInfo *out);

// Sizes of the current bit depth, at least 640 x 480, once each, ascending by area.
int fullscreen_list_modes(const DisplayMode *modes, int n, int bpp, int (*out)[2], int max);
// Exclusive Fullscreen's choice among modes for w x h at the current depth: 1 and *chosen.
int exclusive_pick(const DisplayMode *modes, int n, const DisplayMode &current, int w, int h, DisplayMode *chosen);
// Smooth Motion: 0 nothing to do (already 50/100 or 59/60/119/120), 1 *chosen, -1 no mode.
int smooth_motion_pick(const DisplayMode *modes, int n, const DisplayMode &current, int pal, DisplayMode *chosen);
// The refresh ratio of true exclusive fullscreen for a monitor at rate r: the game's rate
// when a mode of it exists and Smooth Motion asks for it, else r, with 29/59/119/239 as
// (r + 1) x 1000 / 1001.
void true_exclusive_refresh(int r, int game_rate_mode, int game_rate, unsigned *num, unsigned *den);

// The Settings window's lists.
int monitor_list_names(char (*names)[96], int max);
int monitor_fullscreen_index(const char *name);
// The device name for the monitor at index (empty for -1 or an unknown index), into 32 bytes.
void monitor_device_name(int index, char out[32]);
int monitor_list_modes(const char *name, int (*modes)[2], int max);

// Mode changes, remembered for the restore. Each logs its line through log.
void exclusive_mode_switch(const FullscreenInputs &in, void (*log)(const char *));
void smooth_motion_set_rate(const FullscreenInputs &in, void (*log)(const char *));
void display_mode_restore(void);
const char *display_mode_changed_device(void);  // "" when nothing changed
