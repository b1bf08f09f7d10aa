/*
 * Chooses display modes and switches the screen to them, reaching the displays only through the
 * function pointers in display_ops. Both mode changers start at screen_modes, which finds the
 * monitor, reads its current mode and fills a shared mode list. They pass these to a pick function
 * that works on the list alone, then apply the result and log it. A successful change leaves the
 * device name in changed_device, which display_mode_restore needs to undo it. The monitor
 * functions turn names into list positions and back for the settings.
 */
#include "video_fullscreen.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

DisplayOps display_ops;

namespace {

char changed_device[32];

// Each mode is written straight into its slot, so n < max has to be tested before mode_at is
// called. Without a mode_at the list is simply empty.
int read_modes(const char *device, DisplayMode *out, int max)
{
    int n = 0;
    if (!display_ops.mode_at) return 0;
    for (int i = 0; n < max && display_ops.mode_at(device, i, &out[n]); i++) n++;
    return n;
}

int name_equal(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

void copy_device(char dst[32], const char *src) { snprintf(dst, 32, "%s", src ? src : ""); }

constexpr int MAX_MODES = 512;

}  // namespace

// A name that is no longer listed falls through to the window's monitor instead of failing. The i
// < 8 test keeps the loop inside list even if the reported count is larger.
int fullscreen_monitor(const char *name, MonitorInfo *out)
{
    if (name && name[0] && display_ops.monitors) {
        MonitorInfo list[8];
        int n = display_ops.monitors(list, 8);
        for (int i = 0; i < n && i < 8; i++)
            if (name_equal(list[i].device, name)) {
                *out = list[i];
                return 1;
            }
    }
    return display_ops.window_monitor ? display_ops.window_monitor(out) : 0;
}

namespace {

// The named screen (or the window's), its current mode and the modes it offers; -1 when
// the screen or its current mode is unknown.
int screen_modes(const char *name, MonitorInfo *mon, DisplayMode *cur, const DisplayMode **modes)
{
    // Static, so *modes stays valid after the return, but the next call overwrites it. A result of
    // 0 means a known screen with no modes listed, unlike -1.
    static DisplayMode list[MAX_MODES];
    if (!fullscreen_monitor(name, mon) || !display_ops.current_mode || !display_ops.current_mode(mon->device, cur))
        return -1;
    *modes = list;
    return read_modes(mon->device, list, MAX_MODES);
}

}  // namespace

int fullscreen_list_modes(const DisplayMode *modes, int n, int bpp, int (*out)[2], int max)
{
    int k = 0;
    for (int i = 0; i < n && k < max; i++) {
        const DisplayMode &m = modes[i];
        if (m.bpp != bpp || m.w < 640 || m.h < 480) continue;
        int seen = 0;
        // The same size usually comes once per refresh rate; only its first appearance is kept.
        for (int j = 0; j < k && !seen; j++) seen = out[j][0] == m.w && out[j][1] == m.h;
        if (seen) continue;
        out[k][0] = m.w;
        out[k][1] = m.h;
        k++;
    }
    // Sorts by area, not width: 1024 x 768 (786432) goes before 1280 x 720 (921600). Entries
    // beyond max were already dropped in enumeration order.
    for (int i = 0; i < k; i++)
        for (int j = i + 1; j < k; j++)
            if ((long)out[j][0] * out[j][1] < (long)out[i][0] * out[i][1]) {
                int w = out[i][0], h = out[i][1];
                out[i][0] = out[j][0];
                out[i][1] = out[j][1];
                out[j][0] = w;
                out[j][1] = h;
            }
    return k;
}

int exclusive_pick(const DisplayMode *modes, int n, const DisplayMode &cur, int w, int h, DisplayMode *chosen)
{
    int have = 0;
    for (int i = 0; i < n; i++) {
        const DisplayMode &m = modes[i];
        if (m.bpp != cur.bpp || m.w != w || m.h != h) continue;
        // The current rate wins, otherwise the highest. At 60 Hz with modes of 50, 75, 60 and 144,
        // the pick goes 50, 75, 60 and then stays, because chosen already has the current rate.
        if (!have || m.hz == cur.hz || (m.hz > chosen->hz && chosen->hz != cur.hz)) {
            *chosen = m;
            have = 1;
        }
    }
    return have;
}

int smooth_motion_pick(const DisplayMode *modes, int n, const DisplayMode &cur, int pal, DisplayMode *chosen)
{
    int r = cur.hz;
    // 59 and 119 count as 60 and 120, since whole numbers are how 59.94 and 119.88 Hz get
    // reported.
    if (pal ? (r == 50 || r == 100) : (r == 59 || r == 60 || r == 119 || r == 120)) return 0;
    int t = pal ? 50 : 60;
    // The first pass searches the whole list for the plain rate, so 50 Hz is preferred to 100 for
    // PAL wherever the two stand in the list.
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < n; i++) {
            const DisplayMode &m = modes[i];
            if (m.bpp == cur.bpp && m.w == cur.w && m.h == cur.h && m.hz == (pass ? 2 * t : t)) {
                *chosen = m;
                return 1;
            }
        }
    return -1;
}

// A rate of 59 becomes 60000 / 1001, about 59.94 Hz. A negative r gives 0 / 1, so the denominator
// is never zero.
void true_exclusive_refresh(int r, int game_rate_mode, int game_rate, unsigned *num, unsigned *den)
{
    if (game_rate_mode) {
        *num = (unsigned)game_rate;
        *den = 1;
    } else if (r == 29 || r == 59 || r == 119 || r == 239) {
        *num = (unsigned)(r + 1) * 1000;
        *den = 1001;
    } else {
        *num = (unsigned)(r > 0 ? r : 0);
        *den = 1;
    }
}

int monitor_list_names(char (*names)[96], int max)
{
    if (!display_ops.monitors || !names || max < 1) return 0;
    MonitorInfo list[8];
    int n = display_ops.monitors(list, 8);
    if (n > 8) n = 8;
    if (n > max) n = max;
    for (int i = 0; i < n; i++)
        snprintf(names[i], 96, "Monitor %d: %d x %d%s", i + 1, (int)(list[i].rect.right - list[i].rect.left),
                 (int)(list[i].rect.bottom - list[i].rect.top), list[i].primary ? " (main)" : "");
    return n;
}

// Gives the position that monitor_device_name turns back into a name; both rely on the enumeration
// order staying the same in between.
int monitor_fullscreen_index(const char *name)
{
    if (!name || !name[0] || !display_ops.monitors) return -1;
    MonitorInfo list[8];
    int n = display_ops.monitors(list, 8);
    for (int i = 0; i < n && i < 8; i++)
        if (name_equal(list[i].device, name)) return i;
    return -1;
}

void monitor_device_name(int index, char out[32])
{
    out[0] = 0;
    if (index < 0 || !display_ops.monitors) return;
    MonitorInfo list[8];
    int n = display_ops.monitors(list, 8);
    if (index < n && index < 8) copy_device(out, list[index].device);
}

int monitor_list_modes(const char *name, int (*out)[2], int max)
{
    MonitorInfo mon;
    DisplayMode cur;
    const DisplayMode *modes;
    if (!out || max < 1) return 0;
    int n = screen_modes(name, &mon, &cur, &modes);
    if (n < 0) return 0;
    return fullscreen_list_modes(modes, n, cur.bpp, out, max);
}

void exclusive_mode_switch(const FullscreenInputs &in, void (*log)(const char *))
{
    if (in.width < 1 || in.height < 1 || in.true_exclusive_pending) return;
    MonitorInfo mon;
    DisplayMode cur, chosen{};
    const DisplayMode *modes;
    int n = screen_modes(in.monitor_name, &mon, &cur, &modes);
    if (n < 0) return;
    char line[256];
    if (!exclusive_pick(modes, n, cur, in.width, in.height, &chosen)) {
        snprintf(line, sizeof line,
                 "Exclusive Fullscreen: this screen has no %dx%d mode at %lu bits, it stays at %lux%lu", in.width,
                 in.height, (unsigned long)cur.bpp, (unsigned long)cur.w, (unsigned long)cur.h);
        if (log) log(line);
        return;
    }
    // Only the size counts here: a chosen mode that differs just in refresh rate causes no switch.
    if (chosen.w == cur.w && chosen.h == cur.h) return;
    long result = display_ops.change_mode ? display_ops.change_mode(mon.device, &chosen) : -1;
    // Starts as the old mode, so the log line still has usable numbers if reading the screen back
    // fails. current_mode needs no null test, as screen_modes has already required it.
    DisplayMode now = cur;
    display_ops.current_mode(mon.device, &now);
    snprintf(
        line, sizeof line,
        "Exclusive Fullscreen: switching %s from %lux%lu to %lux%lu at %lu Hz: result %ld, the screen is now %lux%lu",
        mon.device, (unsigned long)cur.w, (unsigned long)cur.h, (unsigned long)chosen.w, (unsigned long)chosen.h,
        (unsigned long)chosen.hz, result, (unsigned long)now.w, (unsigned long)now.h);
    if (log) log(line);
    // Remembered only on success, so a refused change leaves nothing new to restore.
    if (result == 0) copy_device(changed_device, mon.device);
}

void smooth_motion_set_rate(const FullscreenInputs &in, void (*log)(const char *))
{
    if (!in.active || !in.exclusive || !in.sync_display || !in.game_running || in.lib32x || in.true_exclusive_pending)
        return;
    MonitorInfo mon;
    DisplayMode cur, chosen{};
    const DisplayMode *modes;
    int n = screen_modes(in.monitor_name, &mon, &cur, &modes);
    if (n < 0) return;
    // The pick keeps the current size and depth and changes the rate alone; 0 means the rate
    // already suits the game, and nothing is logged.
    int pick = smooth_motion_pick(modes, n, cur, in.pal, &chosen);
    if (pick == 0) return;
    char line[256];
    if (pick < 0) {
        snprintf(line, sizeof line,
                 "Smooth Motion (screen refresh rate): this screen has no %d Hz mode at %lux%lu, it stays at %lu Hz",
                 in.pal ? 50 : 60, (unsigned long)cur.w, (unsigned long)cur.h, (unsigned long)cur.hz);
    } else if (!display_ops.change_mode || display_ops.change_mode(mon.device, &chosen) != 0) {
        snprintf(line, sizeof line, "Smooth Motion (screen refresh rate): Windows did not switch the screen to %lu Hz",
                 (unsigned long)chosen.hz);
    } else {
        copy_device(changed_device, mon.device);
        snprintf(line, sizeof line,
                 "Smooth Motion (screen refresh rate): the screen is now at %lu Hz (was %lu Hz) for this %s game",
                 (unsigned long)chosen.hz, (unsigned long)cur.hz, in.pal ? "PAL" : "NTSC");
    }
    if (log) log(line);
}

// Passing null as the mode returns the device to its registry settings. The name is then cleared
// whatever the result, so a second call does nothing.
void display_mode_restore(void)
{
    if (!changed_device[0]) return;
    if (display_ops.change_mode) display_ops.change_mode(changed_device, nullptr);
    changed_device[0] = 0;
}

const char *display_mode_changed_device(void) { return changed_device; }
