// Fullscreen of the main window and the true exclusive window.
#include "video_fullscreen_win32.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "video_backends.h"
#include "video_fullscreen.h"
#include "video_output.h"

namespace {

// Moves the main window in and out of borderless fullscreen and, on top of that, runs a separate
// topmost window that a Direct3D back end can own exclusively. video_set_fullscreen saves the
// window's look in fs, may switch the display mode, and puts it all back on leaving. The exclusive
// window comes later, from the per-frame call, once the back end is ready. Its messages go to the
// main window, which also receives a posted request when exclusive has to end. The display
// functions here plug into display_ops, so the mode rules reach Windows only through that table.
const char EXCLUSIVE_CLASS[] = "VTRL_ExclusiveFS";

int pal() { return video_shell_host.pal_timing ? video_shell_host.pal_timing() : 0; }

// One record for the whole process. The style, placement and menu fields mean something only while
// active is 1, because entering fullscreen fills them and leaving reads them back.
struct FullscreenState {
    int active;
    LONG_PTR style, ex_style;
    WINDOWPLACEMENT placement;
    HMENU menu;
    HWND exclusive;
    // tried allows one true exclusive attempt per fullscreen session and is cleared on entering
    // and leaving. creating is 1 while the exclusive window is being made or torn down, so the
    // focus changes this causes are not taken for the user switching away.
    int tried, creating, class_registered;
    DWORD last_mouse;
};
FullscreenState fs;

HWND main_hwnd() { return video_window_host.main_window ? (HWND)video_window_host.main_window() : nullptr; }

void log_line(const char *t)
{
    if (video_window_host.log_line) video_window_host.log_line(t);
}

// Lets the compiler check the values from argument 2 on against the format in argument 1.
void logf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logf(const char *format, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, format);
    // Text past 511 characters is cut, and the line is still terminated.
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    log_line(line);
}

// ---- Windows' displays ---------------------------------------------------------------

struct Enum {
    MonitorInfo *out;
    int max, n;
};

void fill_info(HMONITOR m, MonitorInfo *out)
{
    MONITORINFOEXA mi{};
    // The size of the extended structure is what tells Windows to fill in szDevice as well.
    mi.cbSize = sizeof mi;
    *out = MonitorInfo{};
    out->handle = m;
    // On failure only the handle is set and the device name stays empty, which win_window_monitor
    // takes as its sign of failure.
    if (!GetMonitorInfoA(m, &mi)) return;
    snprintf(out->device, sizeof out->device, "%s", mi.szDevice);
    out->rect = VideoRect{mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right, mi.rcMonitor.bottom};
    out->primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
}

BOOL CALLBACK enum_proc(HMONITOR m, HDC, LPRECT, LPARAM lp)
{
    Enum *e = (Enum *)lp;
    // Returning FALSE ends the enumeration, so a full array is never overrun and further monitors
    // are left out.
    if (e->n >= e->max) return FALSE;
    fill_info(m, &e->out[e->n++]);
    return TRUE;
}

int win_monitors(MonitorInfo *out, int max)
{
    Enum e{out, max, 0};
    EnumDisplayMonitors(nullptr, nullptr, enum_proc, (LPARAM)&e);
    return e.n;
}

int win_window_monitor(MonitorInfo *out)
{
    HWND w = main_hwnd();
    // Without a main window the primary monitor stands in, found through the point 0,0.
    HMONITOR m =
        w ? MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST) : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!m) return 0;
    fill_info(m, out);
    return out->device[0] != 0;
}

int mode_of(const char *device, DWORD index, DisplayMode *out)
{
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    if (!EnumDisplaySettingsA(device, index, &dm)) return 0;
    *out = DisplayMode{(int)dm.dmPelsWidth, (int)dm.dmPelsHeight, (int)dm.dmBitsPerPel, (int)dm.dmDisplayFrequency};
    return 1;
}

int win_current(const char *device, DisplayMode *out) { return mode_of(device, ENUM_CURRENT_SETTINGS, out); }
// The i >= 0 test matters beyond range checking: -1 cast to DWORD is ENUM_CURRENT_SETTINGS and
// would return the current mode instead of ending a list.
int win_mode_at(const char *device, int i, DisplayMode *out) { return i >= 0 && mode_of(device, (DWORD)i, out); }

long win_change(const char *device, const DisplayMode *m)
{
    // A null mode puts the display back to the mode stored in the registry.
    if (!m) return ChangeDisplaySettingsExA(device, nullptr, nullptr, 0, nullptr);
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    dm.dmBitsPerPel = (DWORD)m->bpp;
    dm.dmPelsWidth = (DWORD)m->w;
    dm.dmPelsHeight = (DWORD)m->h;
    dm.dmDisplayFrequency = (DWORD)m->hz;
    // CDS_FULLSCREEN makes the change temporary, so the stored desktop mode is not overwritten.
    return ChangeDisplaySettingsExA(device, &dm, nullptr, CDS_FULLSCREEN, nullptr);
}

// ---- the rules' inputs ------------------------------------------------------------------

FullscreenInputs inputs()
{
    FullscreenInputs in{};
    in.monitor_name = app_settings.fullscreen_monitor;
    in.width = app_settings.fullscreen_width;
    in.height = app_settings.fullscreen_height;
    in.exclusive = app_settings.fullscreen_exclusive;
    in.sync_display = app_settings.sync_display;
    in.game_running = video_hook_game_running();
    in.lib32x = video_hook_lib32x_active();
    in.pal = pal();
    in.true_exclusive_pending = video_true_exclusive_pending();
    in.active = fs.active;
    return in;
}

int monitor_rect(RECT *r)
{
    MonitorInfo m;
    // An empty rectangle counts as no monitor, which keeps a window from being sized to nothing.
    if (!fullscreen_monitor(app_settings.fullscreen_monitor, &m) || m.rect.right <= m.rect.left) return 0;
    *r = RECT{m.rect.left, m.rect.top, m.rect.right, m.rect.bottom};
    return 1;
}

void place_over(HWND w, const RECT &r, UINT extra)
{
    // SWP_FRAMECHANGED makes Windows recompute the frame, without which a style change just made
    // would not show.
    SetWindowPos(w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED | extra);
}

// Renderer 3 maps to back end 3 and every other setting to 2, so the caller still has to check
// that this back end holds the screen.
const VideoBackendOps *exclusive_backend() { return video_backend(app_settings.renderer == 3 ? 3 : 2); }

void after_change()
{
    if (video_window_host.fullscreen_changed) video_window_host.fullscreen_changed();
    video_invalidate_erase();
}

LRESULT forward(UINT m, WPARAM wp, LPARAM lp)
{
    HWND main = main_hwnd();
    return main ? SendMessageA(main, m, wp, lp) : 0;
}

LRESULT CALLBACK exclusive_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_ACTIVATE:
        // Losing activation ends true exclusive. The request is posted rather than carried out
        // here, so the window is not destroyed from inside its own activation message.
        if (LOWORD(wp) == WA_INACTIVE && !fs.creating && main_hwnd())
            PostMessageA(main_hwnd(), WM_APP_LEAVE_TRUE_EXCLUSIVE, 0, 0);
        break;
    case WM_CLOSE:
        if (main_hwnd()) PostMessageA(main_hwnd(), WM_APP_LEAVE_TRUE_EXCLUSIVE, 0, 0);
        // Returning 0 without DefWindowProc keeps the window alive until the main window handles
        // the posted request.
        return 0;
    case WM_SETCURSOR:
        // The arrow stays for two seconds after the last movement. The unsigned subtraction stays
        // right when the tick count wraps.
        SetCursor(GetTickCount() - fs.last_mouse < 2000 ? LoadCursor(nullptr, IDC_ARROW) : nullptr);
        return 1;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: {
        fs.last_mouse = GetTickCount();
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        // Setting timer 1 again restarts it, so it fires 2100 ms after the last movement, just
        // past the 2000 ms limit tested in WM_TIMER.
        SetTimer(w, 1, 2100, nullptr);
        // The cast to short keeps the sign of the coordinate. Rows above 3 are then reported as 3,
        // so y = 0 reaches the main window as 3.
        int y = (short)HIWORD(lp);
        if (y < 3) y = 3;
        return forward(m, wp, MAKELPARAM(LOWORD(lp), y));
    }
    case WM_TIMER:
        if (wp == 1 && GetTickCount() - fs.last_mouse >= 2000) {
            KillTimer(w, 1);
            SetCursor(nullptr);
        }
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL: return forward(m, wp, lp);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // Alt and F10 alone would make DefWindowProc enter menu mode, so they stop here, while
        // other system keys reach the main window.
        if (wp == VK_MENU || wp == VK_F10) return 0;
        return forward(m, wp, lp);
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam internally, so they are masked off before the
        // command is compared.
        if ((wp & 0xFFF0) == SC_KEYMENU) return 0;
        break;
    default: break;
    }
    return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

void video_fullscreen_use_windows(void)
{
    display_ops = DisplayOps{};
    display_ops.monitors = win_monitors;
    display_ops.window_monitor = win_window_monitor;
    display_ops.current_mode = win_current;
    display_ops.mode_at = win_mode_at;
    display_ops.change_mode = win_change;
}

int video_fullscreen_active(void) { return fs.active; }

// Does nothing when the state already matches or there is no main window. Entering saves first and
// changes afterwards, and leaving undoes the steps from the saved values.
void video_set_fullscreen(int on)
{
    on = on != 0;
    HWND w = main_hwnd();
    if (on == fs.active || !w) return;
    HWND bar = video_window_host.status_bar ? (HWND)video_window_host.status_bar() : nullptr;
    if (on) {
        fs.active = 1;
        fs.tried = 0;
        app_settings.fullscreen = 1;
        fs.style = GetWindowLongPtrA(w, GWL_STYLE);
        fs.ex_style = GetWindowLongPtrA(w, GWL_EXSTYLE);
        fs.placement = WINDOWPLACEMENT{};
        // GetWindowPlacement fails unless length is set beforehand.
        fs.placement.length = sizeof fs.placement;
        GetWindowPlacement(w, &fs.placement);
        fs.menu = GetMenu(w);
        RECT r;
        // Without a usable monitor both flags are taken back before the window has been touched.
        if (!monitor_rect(&r)) {
            fs.active = 0;
            app_settings.fullscreen = 0;
            return;
        }
        if (app_settings.fullscreen_exclusive) {
            exclusive_mode_switch(inputs(), log_line);
            video_smooth_motion_set_rate();
            // The mode switch may have changed the monitor's size, so the rectangle is read again
            // before the window is placed.
            monitor_rect(&r);
        }
        SetMenu(w, nullptr);
        if (bar) ShowWindow(bar, SW_HIDE);
        SetWindowLongPtrA(w, GWL_STYLE, (fs.style & ~(LONG_PTR)(WS_POPUP | WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
        SetWindowLongPtrA(
            w, GWL_EXSTYLE,
            fs.ex_style & ~(LONG_PTR)(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
        place_over(w, r, 0);
    } else {
        // The exclusive window goes first, then the display mode, so the saved placement is
        // restored on the desktop's own resolution.
        video_leave_true_exclusive();
        fs.tried = 0;
        fs.active = 0;
        app_settings.fullscreen = 0;
        display_mode_restore();
        SetWindowLongPtrA(w, GWL_STYLE, fs.style);
        SetWindowLongPtrA(w, GWL_EXSTYLE, fs.ex_style);
        SetMenu(w, fs.menu);
        if (bar && !app_settings.hide_statusbar) ShowWindow(bar, SW_SHOW);
        SetWindowPlacement(w, &fs.placement);
        SetWindowPos(w, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // ShowCursor keeps a counter and the cursor is visible from 0 up, so the loop undoes
        // however many hides have piled up.
        while (ShowCursor(TRUE) < 0) {
        }
    }
    after_change();
}

void video_smooth_motion_set_rate(void) { smooth_motion_set_rate(inputs(), log_line); }

int video_true_exclusive_pending(void)
{
    // Also answers 1 while the exclusive window exists, so a caller cannot read it as merely
    // "about to enter".
    if (fs.exclusive) return 1;
    if (fs.tried || !fs.active || !app_settings.fullscreen_true_exclusive || !app_settings.fullscreen_exclusive)
        return 0;
    if (app_settings.renderer != 2 && app_settings.renderer != 3) return 0;
    const VideoBackendOps *ops = video_backend(app_settings.renderer);
    // A back end that is not ready leaves tried untouched, so the question is simply asked again
    // at the next frame.
    if (!ops || !ops->is_ready || !ops->is_ready()) return 0;
    if (ops->tearing_active && ops->tearing_active()) return 0;
    return !video_hook_lib32x_active();
}

void video_enter_true_exclusive(void)
{
    // Set before anything can fail, so a failed attempt is not repeated on every frame.
    fs.tried = 1;
    MonitorInfo mon;
    DisplayMode cur{};
    if (!fullscreen_monitor(app_settings.fullscreen_monitor, &mon) || !display_ops.current_mode ||
        !display_ops.current_mode(mon.device, &cur))
        return;
    int t = pal() ? 50 : 60, has_t = 0;
    // Looks for a mode with the current size and depth at exactly 50 Hz (PAL) or 60 Hz. The search
    // stops at the first match or when mode_at returns 0.
    if (app_settings.sync_display && video_hook_game_running() && display_ops.mode_at) {
        DisplayMode m;
        for (int i = 0; !has_t && display_ops.mode_at(mon.device, i, &m); i++)
            has_t = m.bpp == cur.bpp && m.w == cur.w && m.h == cur.h && m.hz == t;
    }
    unsigned num = 0, den = 1;
    true_exclusive_refresh(cur.hz, has_t, t, &num, &den);
    HINSTANCE inst = GetModuleHandleA(nullptr);
    if (!fs.class_registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = exclusive_window_proc;
        wc.hInstance = inst;
        wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
        wc.lpszClassName = EXCLUSIVE_CLASS;
        // The flag is set only on success, so a failed registration is tried again at the next
        // attempt.
        if (RegisterClassA(&wc)) fs.class_registered = 1;
        if (video_window_host.own_class_name) video_window_host.own_class_name(EXCLUSIVE_CLASS);
    }
    fs.creating = 1;
    const VideoRect &r = mon.rect;
    HWND main = main_hwnd();
    if (video_window_host.create_window)
        fs.exclusive = (HWND)video_window_host.create_window(WS_EX_TOPMOST, EXCLUSIVE_CLASS, "Vantrel", WS_POPUP,
                                                             r.left, r.top, r.right - r.left, r.bottom - r.top, main);
    else
        fs.exclusive = CreateWindowExA(WS_EX_TOPMOST, EXCLUSIVE_CLASS, "Vantrel", WS_POPUP, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, main, nullptr, inst, nullptr);
    if (!fs.exclusive) {
        fs.creating = 0;
        log_line("True exclusive fullscreen: could not make its window");
        return;
    }
    ShowWindow(fs.exclusive, SW_SHOW);
    SetForegroundWindow(fs.exclusive);
    const VideoBackendOps *ops = exclusive_backend();
    long hr = ops && ops->enter_true_exclusive
                  ? ops->enter_true_exclusive(fs.exclusive, r.right - r.left, r.bottom - r.top, num, den)
                  : (long)E_FAIL;
    // Any nonzero result counts as failure, including positive status codes that a plain FAILED
    // test would let through.
    if (hr != 0) {
        // creating is still 1 here, so the deactivation caused by destroying the window posts no
        // leave request.
        DestroyWindow(fs.exclusive);
        fs.exclusive = nullptr;
        fs.creating = 0;
        if (main) SetForegroundWindow(main);
        logf("True exclusive fullscreen: not possible (0x%08lX), the game stays in borderless fullscreen",
             (unsigned long)hr);
        if (app_settings.fullscreen_exclusive) {
            // With tried set and no exclusive window, the inputs now report nothing pending, and
            // the ordinary mode switch is made on that basis. The main window is then fitted to
            // the resulting monitor size.
            exclusive_mode_switch(inputs(), log_line);
            video_smooth_motion_set_rate();
            RECT mr;
            if (main && monitor_rect(&mr)) place_over(main, mr, 0);
        }
        return;
    }
    fs.creating = 0;
    video_invalidate_erase();
    // Integer division drops the fraction, so 60000/1001 is logged as 59 Hz.
    logf("True exclusive fullscreen: entered, %dx%d at %lu Hz", (int)(r.right - r.left), (int)(r.bottom - r.top),
         (unsigned long)(den ? num / den : num));
}

void video_leave_true_exclusive(void)
{
    if (fs.exclusive) video_leave_true_exclusive_now();
}

void video_leave_true_exclusive_now(void)
{
    fs.creating = 1;
    // Both back ends are asked, so leaving does not depend on the current renderer setting. They
    // let go before the window they present to is destroyed.
    for (int k = 2; k <= 3; k++) {
        const VideoBackendOps *ops = video_backend(k);
        if (ops && ops->leave_true_exclusive) ops->leave_true_exclusive();
    }
    if (fs.exclusive) DestroyWindow(fs.exclusive);
    fs.exclusive = nullptr;
    fs.creating = 0;
    log_line("True exclusive fullscreen: left");
    HWND main = main_hwnd();
    if (main) SetForegroundWindow(main);
    video_invalidate_erase();
}

int video_true_exclusive_active(void) { return fs.exclusive != nullptr; }

int video_is_exclusive_window(void *window) { return window && (HWND)window == fs.exclusive; }

void video_true_exclusive_frame(void)
{
    if (fs.exclusive) {
        const VideoBackendOps *ops = exclusive_backend();
        // This also catches a renderer switched between 2 and 3, since the newly chosen back end
        // does not hold the screen.
        if (!ops || !ops->in_true_exclusive || !ops->in_true_exclusive()) video_leave_true_exclusive_now();
        return;
    }
    if (video_true_exclusive_pending()) video_enter_true_exclusive();
}

void video_fullscreen_refit(void)
{
    HWND w = main_hwnd();
    if (!fs.active || !w || video_true_exclusive_pending()) return;
    LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
    // Acts only on a window that really has the borderless style. WS_CAPTION is two bits, so both
    // must be present to count as a caption.
    if (!(style & WS_POPUP) || (style & WS_CAPTION) == WS_CAPTION) return;
    RECT now, want;
    if (!GetWindowRect(w, &now) || !monitor_rect(&want) || EqualRect(&now, &want)) return;
    logf("Fullscreen: the screen changed, the window takes the monitor again (%ld,%ld %ldx%ld)", (long)want.left,
         (long)want.top, (long)(want.right - want.left), (long)(want.bottom - want.top));
    // Keeps the z-order and activation, so a change of screen does not pull the focus to this
    // window.
    SetWindowPos(w, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void video_fullscreen_shutdown(void)
{
    video_leave_true_exclusive();
    display_mode_restore();
}

int monitor_names_for_settings(char (*names)[96], int max) { return monitor_list_names(names, max); }
int monitor_index_for_settings(void) { return monitor_fullscreen_index(app_settings.fullscreen_monitor); }
int monitor_modes_for_settings(int (*modes)[2], int max)
{
    return monitor_list_modes(app_settings.fullscreen_monitor, modes, max);
}
