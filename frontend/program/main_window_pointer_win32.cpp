// The main window's jobs of every tick: the status message's expiry, the pointer confined
// to the picture and hidden over it, and the fullscreen menu bar, as the run loop's
// pointer rules (shell/runloop_cursor.cpp) decide.
#include <windows.h>

#include "base/app_settings.h"
#include "browser/browser_win32.h"
#include "shell/game_session.h"
#include "core/core.h"
#include "main_window.h"
#include "commands/menus.h"
#include "base/notify.h"
#include "shell/runloop_cursor.h"
#include "ui/dialogs.h"
#include "ui/theme_menus_win32.h"
#include "video/video_fullscreen_win32.h"
#include "video/video_geometry.h"

// Runs once per tick: main_window_tick_jobs first clears an expired status message, then samples
// the pointer, the foreground window and the picture's screen rectangle. These samples go into
// input structs for the runloop_ step functions, which decide; this code only carries out the
// answer with ClipCursor, ShowCursor and the fullscreen menu calls. The statics below carry state
// from one tick to the next, so that releasing the clip and changing the cursor counter happen
// only on a change.
static CursorState cursor;
static int cursor_released, cursor_clipped, cursor_hidden_now;
static uint32_t toolbar_kept_at;

// Gives 1 as soon as one of the eight dev entries of input_state holds 3 or 4; the confine step
// receives it as pointer_device.
static int pointer_device_present(void)
{
    for (int i = 0; i < 8; i++)
        if (input_state.dev[i] == 3 || input_state.dev[i] == 4) return 1;
    return 0;
}

static void picture_screen_rect(RECT *r)
{
    VideoRect v = {};
    int w = 0, h = 0;
    // The picture rectangle comes in client coordinates, while ClipCursor and GetCursorPos work in
    // screen coordinates. With the client origin at (100, 50), a picture of 0,0-640,448 becomes
    // 100,50-740,498.
    video_picture_rect(&v, &w, &h);
    POINT a = {v.left, v.top}, b = {v.right, v.bottom};
    ClientToScreen(main_window, &a);
    ClientToScreen(main_window, &b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

static int over_picture(POINT pt)
{
    if (app_settings.fullscreen) return 1;
    if (!game_running || GetForegroundWindow() != main_window) return 0;
    RECT client;
    GetClientRect(main_window, &client);
    POINT c = pt;
    ScreenToClient(main_window, &c);
    if (!PtInRect(&client, c)) return 0;
    // The picture may be drawn in the main window itself or in a Direct3D surface window, so both
    // count. Another window lying over that spot, such as a toolbar or list, gives 0.
    HWND under = WindowFromPoint(pt);
    if (under == main_window) return 1;
    char cls[32] = "";
    GetClassNameA(under, cls, sizeof cls);
    return !lstrcmpA(cls, "VTRLD3D11Surface") || !lstrcmpA(cls, "VTRLD3D12Surface");
}

void main_window_tick_jobs(void)
{
    if (!main_window) return;
    DWORD now = GetTickCount();
    // The signed difference keeps the test right when the tick count wraps: with a deadline of
    // 0xFFFFFFF0 and now at 0x10 it is 32, so the message has expired. A deadline of 0 means that
    // no message is timed.
    if (status_message_until && (long)(now - status_message_until) >= 0) {
        status_message_until = 0;
        status_bar_refresh();
    }
    POINT pt = {};
    GetCursorPos(&pt);
    RECT pr;
    picture_screen_rect(&pr);
    HWND fg = GetForegroundWindow();
    DWORD fg_pid = 0;
    if (fg) GetWindowThreadProcessId(fg, &fg_pid);
    ConfineInput in = {};
    in.setting = app_settings.confine_mouse;
    in.running = game_running;
    in.paused = game_paused;
    in.foreground = fg == main_window;
    in.other_process = fg && fg_pid != GetCurrentProcessId();
    in.windows_key = GetAsyncKeyState(VK_LWIN) < 0 || GetAsyncKeyState(VK_RWIN) < 0;
    in.button_in_picture = (GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0) && PtInRect(&pr, pt);
    in.minimised = IsIconic(main_window);
    in.pointer_device = pointer_device_present();
    in.rect_empty = IsRectEmpty(&pr);
    if (runloop_confine_step(&cursor_released, &in)) {
        // The clip is set again on every tick that confines, so it follows a picture that moved.
        // It is lifted just once, and only if it was set here.
        ClipCursor(&pr);
        cursor_clipped = 1;
    } else if (cursor_clipped) {
        ClipCursor(nullptr);
        cursor_clipped = 0;
    }
    int delay = runloop_cursor_delay_ms(app_settings.cursor_idle, game_running && console_model == MODEL_PICO);
    int busy = modal_loop_active || ui_modal_depth > 0;
    int hide = runloop_cursor_step(&cursor, over_picture(pt), busy, delay, pt.x, pt.y, now);
    if (hide && !cursor_hidden_now) {
        // ShowCursor changes a counter and the pointer disappears only below 0, so the loop runs
        // until it gets there. cursor_hidden_now keeps later ticks from pushing the counter
        // further.
        while (ShowCursor(FALSE) >= 0) {
        }
        cursor_hidden_now = 1;
    } else if (!hide && cursor_hidden_now) {
        while (ShowCursor(TRUE) < 0) {
        }
        cursor_hidden_now = 0;
    }

    FullscreenMenuInput m = {};
    m.fullscreen = app_settings.fullscreen;
    m.true_exclusive = video_true_exclusive_active();
    m.busy = modal_loop_active;
    m.bars_hidden = hide_all_bars_active && game_running;
    m.menu_shown = GetMenu(main_window) != nullptr;
    m.x = pt.x;
    m.y = pt.y;
    RECT w;
    GetWindowRect(main_window, &w);
    m.left = w.left;
    m.right = w.right;
    m.top = w.top;
    m.menu_bottom = menu_bar_bottom(&w);
    m.toolbar_height = toolbar_fullscreen_height();
    // toolbar_kept_at is handed over by address and lives across ticks. Hiding takes the toolbar
    // first and the menu second; showing goes the other way round.
    switch (runloop_fullscreen_menu_step(&m, now, &toolbar_kept_at)) {
    case FULLSCREEN_MENU_HIDE:
        toolbar_fullscreen_show(0);
        fullscreen_menu_show(0);
        break;
    case FULLSCREEN_MENU_SHOW:
        fullscreen_menu_show(1);
        toolbar_fullscreen_show(1);
        break;
    case FULLSCREEN_MENU_KEEP:
        toolbar_fullscreen_keep();
        theme_paint_menu_bar(main_window, 0);
        break;
    case FULLSCREEN_MENU_REPAINT: theme_paint_menu_bar(main_window, 0); break;
    default: break;
    }
}
