// The main window procedure, the message loop, the modal pump, frames under an open
// menu, the pause menu keys, the status bar and the light-gun crosshair cursor.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "browser/pico_check.h"
#include "startup/command_line.h"
#include "startup/single_instance.h"
#include "sound/audio_output.h"
#include "devices/input_frame.h"
#include "devices/input_hotplug.h"
#include "base/command_ids.h"
#include "base/log.h"
#include "main_window.h"
#include "core/core.h"
#include "main_window_logic.h"
#include "commands/menus.h"
#include "base/notify.h"
#include "ops/debugger_ops.h"
#include "ops/window_ops.h"
#include "base/paths.h"
#include "settings/settings_file.h"
#include "shell/state_slots.h"
#include "commands/commands.h"
#include "shell/frame_runner.h"
#include "shell/game_session.h"
#include "shell/runloop.h"
#include "browser/browser_win32.h"
#include "debugger/cheat_search_win32.h"
#include "shell/disc_change.h"
#include "shell/game_drop.h"
#include "drive/drive.h"
#include "commands/hotkey_menus.h"
#include "netplay/netplay.h"
#include "toasts_win32.h"
#include "ui/dialogs_win32.h"
#include "ui/storyware_win32.h"
#include "ui/taskbar_progress_win32.h"
#include "ui/theme_combos_win32.h"
#include "ui/theme_menus_win32.h"
#include "ui/theme_win32.h"
#include "ui/toolbar_win32.h"
#include "video/recorder.h"
#include "video/video_fullscreen_win32.h"
#include "ui/translation_win32.h"
#include "video/video_output.h"

// Drives the main window: main_message_loop runs a frame when no message waits and otherwise
// offers each message to dialogs, pause menu, game list and accelerators before main_window_proc
// gets it. While Windows holds the thread in a menu or a modal dialog, frames come from a timer or
// a pump thread's posted messages instead, both through runloop_tick_nested. Pauses made by focus
// loss or minimizing carry their own flags, so that only those are undone later. window_ops_bind
// hands the functions other modules need to them through a table.
LRESULT handover_receive(WPARAM wp, LPARAM lp);

// 1 while a menu loop or a size/move loop holds the thread. menu_frames_tick clears it briefly
// around its frames.
int modal_loop_active;
// Above 0 while runloop_tick runs from inside a message; window_ops passes this on through
// nested().
int nested_ticks;
int in_nested_tick;

// Modal pump: posts WM_APP+41 every 2 ms while a modal tool dialog is open.
static HANDLE pump_thread, pump_event;
// Set to 1 before the event is signalled in modal_pump_stop, so that the woken thread sees it and
// ends.
static volatile LONG pump_quit;
// 1 from the moment a tick is posted until the window procedure has handled it, so at most one
// WM_MODAL_TICK is outstanding.
static std::atomic<int> pump_pending{0};
// Number of open users of the pump; the event stays signalled while it is above 0.
static int pump_count;

// Menu loop.
static int menu_loop_active, menu_opened_by_keyboard, menu_popup_depth;
// Time in seconds at which the next frame under a menu is due; 0 makes menu_timer_frames start
// from the present.
static double menu_frame_deadline;
// Command id of the highlighted item, or -1 when the highlight is on nothing that can be run.
// WM_MENUSELECT writes it and menu_loop_hook reads it.
static int menu_selected_command = -1;
static HHOOK menu_hook;

// Pauses the program made itself.
static int paused_by_focus_loss, paused_by_minimize;

// Pause menu.
static int pause_menu_is_open, pause_menu_selected, pause_menu_saved_paused;

// Crosshair cursor cache.
static HCURSOR crosshair_cursor;
// The start value cannot match a real key: with a size of at most 96 pixels a key stays below
// 0x61000.
static uint32_t crosshair_key = 0xFFFFFFFFu;

static UINT taskbar_button_created;
// Index of the highlighted item on the fullscreen menu bar, -1 for none; the delayed bar repaints
// read it.
static int menu_hot_item = -1;
// Starts at 1, so the first opening of the File menu looks at the drives; device changes set it
// again.
static int drive_list_stale = 1;
// Width wanted by the text last shown in part 1; status_bar_layout takes it when it is larger than
// the default width.
static int side_text_width;
// Outer window size when a drag began, compared at its end to tell a resize from a mere move.
static int remembered_w, remembered_h;

enum {
    WM_MODAL_TICK = WM_APP + 41,
    WM_MENU_BAR_HOT = WM_APP + 42,
    WM_PICO_RESULT = WM_APP + 43,
    WM_LEAVE_EXCLUSIVE = WM_APP + 44,
    TIMER_DEVICES = 9001,
    TIMER_MENU_FRAMES = 9100,
};

static double now_seconds(void)
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    // A frequency that is not yet known counts as 1, which avoids a division by zero.
    return (double)c.QuadPart / (double)(perf_frequency > 0 ? perf_frequency : 1);
}

// Waits on the event without using time while no modal dialog is open. Frames are not run here:
// the thread only posts a message, and the window's own thread does the work.
static DWORD WINAPI modal_pump_thread(LPVOID)
{
    for (;;) {
        WaitForSingleObject(pump_event, INFINITE);
        if (pump_quit) return 0;
        // exchange returns the old value, so only the step from 0 to 1 posts. A slow frame
        // therefore cannot fill the queue with ticks.
        if (main_window && pump_pending.exchange(1) == 0) PostMessageA(main_window, WM_MODAL_TICK, 0, 0);
        Sleep(2);
    }
}

// Calls nest: each enable needs one disable, and only the first and the last touch the event. A
// disable with the count at 0 does nothing. The thread is created on the first call and kept
// afterwards.
void modal_pump_enable(int enable)
{
    if (!pump_event) {
        // A manual-reset event stays signalled after a wait, so the thread keeps looping until
        // ResetEvent.
        pump_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        pump_thread = pump_event ? CreateThread(nullptr, 0, modal_pump_thread, nullptr, 0, nullptr) : nullptr;
        if (pump_thread) SetThreadPriority(pump_thread, THREAD_PRIORITY_ABOVE_NORMAL);
    }
    if (enable) {
        if (pump_count++ == 0 && pump_event) SetEvent(pump_event);
    } else if (pump_count > 0) {
        if (--pump_count == 0 && pump_event) ResetEvent(pump_event);
    }
}

void modal_pump_stop(void)
{
    if (!pump_thread && !pump_event) return;
    InterlockedExchange(&pump_quit, 1);
    // The thread may be asleep in its endless wait; the signal wakes it so that it can read
    // pump_quit.
    if (pump_event) SetEvent(pump_event);
    if (pump_thread) {
        WaitForSingleObject(pump_thread, 500);
        CloseHandle(pump_thread);
    }
    if (pump_event) CloseHandle(pump_event);
    pump_thread = pump_event = nullptr;
}

// Messages of the thread's windows that a modal loop must see before the next frame.
static int modal_messages_waiting(void)
{
    // The high word tells which of these kinds of message are in the queue now; the low word would
    // only tell what arrived since the last check.
    return HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER | QS_HOTKEY)) != 0;
}

// Runs one tick from within a message handler. A tick may itself dispatch messages that lead back
// here, so a second entry returns at once; nested_ticks thus stays at 0 or 1.
void runloop_tick_nested(void)
{
    // A game held by the CPU Debugger waits inside its frame: no frame may run meanwhile.
    if (in_nested_tick || debugger_ops.holding()) return;
    nested_ticks++;
    in_nested_tick = 1;
    runloop_tick();
    nested_ticks--;
    in_nested_tick = 0;
}

// Converts a length meant for 96 dpi to the current one: 24 becomes 36 at 144 dpi.
static int scaled(int px) { return MulDiv(px, ui_dpi, 96); }

int status_bar_text_width(const char *text)
{
    if (!status_bar) return 0;
    HDC dc = GetDC(status_bar);
    // Measured with the bar's own font, as the default font of a fresh device context would give
    // other widths. The old font goes back before the context is released.
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(status_bar, WM_GETFONT, 0, 0));
    SIZE sz = {0, 0};
    GetTextExtentPoint32A(dc, text, (int)std::strlen(text), &sz);
    SelectObject(dc, old);
    ReleaseDC(status_bar, dc);
    return sz.cx;
}

// Needs to run again whenever the window width, the dpi or side_text_width changes, since the part
// edges are absolute positions.
void status_bar_layout(void)
{
    if (!status_bar) return;
    if (app_settings.large_ui) SendMessageA(status_bar, SB_SETMINHEIGHT, scaled(30), 0);
    // A status bar places itself at the bottom of its parent when it gets WM_SIZE; the zero
    // parameters are enough for that.
    SendMessageA(status_bar, WM_SIZE, 0, 0);
    // Each part is sized for its widest expected text plus padding, so the edges do not jump while
    // the numbers change. The lower limits below apply when a font is very narrow.
    int speed = status_bar_text_width("9999%") + scaled(24);
    int fps = status_bar_text_width("9999 FPS") + scaled(24);
    int slot = status_bar_text_width("Slot 0") + scaled(24);
    if (speed < 60) speed = 60;
    if (fps < 70) fps = 70;
    if (slot < 150) slot = 150;
    if (side_text_width > slot) slot = side_text_width;
    RECT rc;
    GetClientRect(main_window, &rc);
    int edges[4];
    status_bar_part_edges(rc.right, slot, fps, speed, edges);
    SendMessageA(status_bar, SB_SETPARTS, 4, (LPARAM)edges);
}

// Forgets that the program paused by itself, so a later activation or restore leaves game_paused
// alone.
void main_window_clear_auto_pauses(void)
{
    paused_by_focus_loss = 0;
    paused_by_minimize = 0;
}

// Builds part 0 from the netplay tag, the recording time and the persistent text, in that order; n
// is the offset at which the next piece starts.
void status_bar_refresh(void)
{
    if (!status_bar) return;
    char text[512];
    int n = 0;
    text[0] = 0;
    if (netplay_state() != 0) n += std::snprintf(text + n, sizeof text - n, "[%s] ", netplay_status_text());
    if (recorder_active_type()) {
        unsigned s = (unsigned)recorder_seconds();
        // Hours appear from 3600 seconds on: 75 gives 01:15 and 3725 gives 1:02:05.
        if (s < 3600) n += std::snprintf(text + n, sizeof text - n, "[REC %02u:%02u] ", s / 60, s % 60);
        else n += std::snprintf(text + n, sizeof text - n, "[REC %u:%02u:%02u] ", s / 3600, s / 60 % 60, s % 60);
    }
    std::snprintf(text + n, sizeof text - n, "%s", status_persistent_text);
    send_message_tr(status_bar, SB_SETTEXTA, 0, (LPARAM)text);
}

// Receivers of the notification layer: the status bar's parts.
void status_bar_show_part0(const char *text)
{
    if (status_bar) send_message_tr(status_bar, SB_SETTEXTA, 0, (LPARAM)text);
}

void status_bar_show_side(const char *text)
{
    if (!status_bar) return;
    int w = status_bar_text_width(text) + scaled(24);
    if (w != side_text_width) {
        // Stored before the layout call, because status_bar_layout reads it. The text is set
        // afterwards, into a part that already has its new width.
        side_text_width = w;
        status_bar_layout();
    }
    send_message_tr(status_bar, SB_SETTEXTA, 1, (LPARAM)text);
}

// A progress bar inside part 0 of the status bar, after its text.
void status_bar_show_progress(int permille)
{
    // Created on first use as a child of the status bar and then reused; hiding keeps the window.
    static HWND progress;
    if (!status_bar) return;
    // A negative value means no progress. The control is only hidden if it exists and is visible.
    if (permille < 0) {
        if (progress && IsWindowVisible(progress)) ShowWindow(progress, SW_HIDE);
        return;
    }
    RECT part;
    if (!SendMessageA(status_bar, SB_GETRECT, 0, (LPARAM)&part)) return;
    char text[256] = "";
    // The text is read only if it fits the buffer with its terminator; otherwise it stays empty
    // and the bar starts near the part's left edge.
    if (LOWORD(SendMessageA(status_bar, SB_GETTEXTLENGTHA, 0, 0)) < sizeof text)
        SendMessageA(status_bar, SB_GETTEXTA, 0, (LPARAM)text);
    // The bar begins behind the text and takes the rest of the part, at most 200 pixels wide.
    int left = part.left + status_bar_text_width(text) + scaled(16);
    int width = part.right - left - 10;
    if (width > 200) width = 200;
    if (!progress) {
        progress = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, status_bar, nullptr,
                                   program_instance, nullptr);
        if (!progress) return;
        typedef HRESULT(WINAPI * SetWindowThemeFn)(HWND, LPCWSTR, LPCWSTR);
        HMODULE ux = LoadLibraryA("uxtheme.dll");
        // Looked up at run time, so the call is simply skipped when the library or the function is
        // absent.
        SetWindowThemeFn swt = ux ? (SetWindowThemeFn)(void *)GetProcAddress(ux, "SetWindowTheme") : nullptr;
        if (swt) swt(progress, L"", L"");
        SendMessageA(progress, PBM_SETRANGE32, 0, 1000);
    }
    // Too little room for a useful bar: with the part ending at 300 and the bar starting at 260,
    // only 30 pixels remain and it is hidden.
    if (width < 50) {
        ShowWindow(progress, SW_HIDE);
        return;
    }
    SendMessageA(progress, PBM_SETBARCOLOR, 0, (LPARAM)theme_selection_color());
    SendMessageA(progress, PBM_SETBKCOLOR, 0,
                 (LPARAM)(theme_is_dark() ? RGB(0x3A, 0x3A, 0x3A) : RGB(0xD0, 0xD0, 0xD0)));
    SetWindowPos(progress, nullptr, left, part.top + 4, width, part.bottom - part.top - 8,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(progress, PBM_SETPOS, permille > 1000 ? 1000 : permille, 0);
    ShowWindow(progress, SW_SHOWNA);
    UpdateWindow(progress);
}

// The client area minus the toolbar at the top and the visible status bar at the bottom. Both must
// have their new size before this is called, or the game list is laid out for the old one.
void main_window_browser_rect(RECT *out)
{
    GetClientRect(main_window, out);
    out->top += toolbar_visible_height();
    if (status_bar && IsWindowVisible(status_bar)) {
        RECT sb;
        GetWindowRect(status_bar, &sb);
        out->bottom -= sb.bottom - sb.top;
    }
    // In a very low window the bars can take more than the height; the rectangle then becomes
    // empty instead of inverted.
    if (out->bottom < out->top) out->bottom = out->top;
}

void main_window_log_geometry(HWND hwnd, int client_w, int client_h, int force)
{
    static int last_w = -1, last_h = -1;
    static DWORD last_tick;
    if (!app_settings.log) return;
    DWORD now = GetTickCount();
    // Unforced calls are dropped when the size is the same or less than 250 ms have passed, since
    // WM_SIZE arrives in quick succession during a drag. The unsigned difference also survives a
    // wrap of the tick count.
    if (!force && ((client_w == last_w && client_h == last_h) || now - last_tick < 250)) return;
    last_w = client_w;
    last_h = client_h;
    last_tick = now;
    RECT wr, wa = {0, 0, 0, 0};
    GetWindowRect(hwnd, &wr);
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) wa = mi.rcWork;
    log_printf(
        "Window: client %dx%d, outer %dx%d at %d,%d, screen work area %dx%d, menu bar %s, toolbar %d, status bar "
        "%s, game %s%s, Window Size %dx, %s",
        client_w, client_h, (int)(wr.right - wr.left), (int)(wr.bottom - wr.top), (int)wr.left, (int)wr.top,
        (int)(wa.right - wa.left), (int)(wa.bottom - wa.top), GetMenu(hwnd) ? "shown" : "hidden",
        toolbar_visible_height(), status_bar && IsWindowVisible(status_bar) ? "shown" : "hidden",
        game_is_running() ? "running" : "none", game_paused ? " (paused)" : "", app_settings.scale,
        app_settings.fullscreen ? "fullscreen" : (IsZoomed(hwnd) ? "maximized" : "in a window"));
}

void log_window_geometry(void)
{
    if (!app_settings.log || !main_window) return;
    RECT c;
    GetClientRect(main_window, &c);
    // Forced, so the line is written even if the size has not changed since the last one.
    main_window_log_geometry(main_window, c.right, c.bottom, 1);
}

void main_window_layout_browser(void)
{
    RECT r;
    main_window_browser_rect(&r);
    browser_layout(r.left, r.top, r.right, r.bottom);
}

// Pause menu over the picture.
static void pause_menu_draw(void)
{
    const char *items[PAUSE_MENU_ITEMS];
    for (int i = 0; i < PAUSE_MENU_ITEMS; i++) items[i] = pause_menu_item_text(i);
    osd_show_pause_menu(items, PAUSE_MENU_ITEMS, pause_menu_selected);
}

void pause_menu_open(void)
{
    if (pause_menu_is_open) return;
    pause_menu_is_open = 1;
    pause_menu_selected = 0;
    // Kept before game_paused is overwritten, so that backing out returns to a pause the user had
    // already made.
    pause_menu_saved_paused = game_paused;
    game_paused = 1;
    menu_refresh_state();
    pause_menu_draw();
}

// Only takes the menu off the picture; game_paused is left to the caller, as confirming and
// backing out treat it differently.
void pause_menu_close(void)
{
    if (!pause_menu_is_open) return;
    pause_menu_is_open = 0;
    osd_show_pause_menu(nullptr, 0, 0);
}

// The command is read first and runs last, once the menu is gone and the game unpaused. A command
// may thus pause, stop or reopen the menu without this code undoing it.
void pause_menu_activate(void)
{
    int command = pause_menu_item_command(pause_menu_selected);
    pause_menu_close();
    game_paused = 0;
    menu_refresh_state();
    if (command) command_run(command);
}

// Moves of the open menu: 1 up, 2 down, 4 confirm, 8 back (restores the paused state).
static void pause_menu_pad(int bits)
{
    if (!pause_menu_is_open) return;
    if (bits & 3) {
        // Both direction bits are applied in turn, up and then down, and the menu is drawn once
        // after them.
        if (bits & 1) pause_menu_selected = pause_menu_move(pause_menu_selected, 0);
        if (bits & 2) pause_menu_selected = pause_menu_move(pause_menu_selected, 1);
        pause_menu_draw();
    }
    // Confirm wins when both it and back are set, so bits of 12 activate the item.
    if (bits & 4) {
        pause_menu_activate();
    } else if (bits & 8) {
        pause_menu_close();
        game_paused = pause_menu_saved_paused;
        menu_refresh_state();
    }
}

static int pause_menu_shown(void) { return pause_menu_is_open; }

// Translates four keys into the bits pause_menu_pad knows, so keyboard and pad share one path. A
// result of 1 tells the message loop to drop the key; other keys go on as usual.
static int pause_menu_key(WPARAM vk)
{
    if (!pause_menu_is_open) return 0;
    switch (vk) {
    case VK_UP: pause_menu_pad(1); return 1;
    case VK_DOWN: pause_menu_pad(2); return 1;
    case VK_RETURN: pause_menu_pad(4); return 1;
    case VK_ESCAPE: pause_menu_pad(8); return 1;
    }
    return 0;
}

static int focus_is_edit(void)
{
    char cls[16] = "";
    HWND f = GetFocus();
    // With no focus window or no class name the answer is 0; the class name is compared without
    // regard to case.
    return f && GetClassNameA(f, cls, sizeof cls) && lstrcmpiA(cls, "Edit") == 0;
}

// Collects the key, the modifier states and the focus for accelerator_prefilter. A nonzero result
// keeps the message away from the accelerator table. GetKeyState gives the modifiers as they were
// when this message was queued.
static int prefilter(const MSG *m)
{
    KeyContext k = {};
    k.is_keydown = m->message == WM_KEYDOWN;
    k.vk = (int)m->wParam;
    k.ctrl = GetKeyState(VK_CONTROL) < 0;
    k.alt = GetKeyState(VK_MENU) < 0;
    k.shift = GetKeyState(VK_SHIFT) < 0;
    k.game_running = game_is_running();
    k.pico_running = game_is_running() && console_model == MODEL_PICO;
    k.focus_is_edit = focus_is_edit();
    return accelerator_prefilter(&k);
}

int main_message_loop(void)
{
    MSG m;
    for (;;) {
        // The queue is emptied before a frame runs, so waiting input is handled first. With no
        // message there is no blocking wait here: runloop_tick is called again at once.
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            runloop_tick();
            continue;
        }
        if (m.message == WM_QUIT) return (int)m.wParam;
        // These windows get the message first; what they take must not reach the main window's
        // accelerators.
        if (cheat_search_dialog_message(&m) || debugger_ops.filter_message(&m)) continue;
        if (m.message == WM_KEYDOWN) {
            credits_key_typed((int)m.wParam, (unsigned)m.lParam);
            // Comes before the game list and the accelerators, so the arrows, Enter and Escape
            // work the open pause menu alone.
            if (pause_menu_key(m.wParam)) continue;
        }
        if (browser_is_shown()) {
            if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN && browser_play_on_enter()) continue;
            browser_focus_on_letter_key(&m);  // may hand the key to the game list
            // Accelerators are tried before IsDialogMessageA, which would otherwise use up keys
            // such as the arrows, Tab and Enter for moving around the controls.
            if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && accelerator_table && !prefilter(&m) &&
                TranslateAcceleratorA(main_window, accelerator_table, &m))
                continue;
            if (IsDialogMessageA(main_window, &m)) continue;
        }
        // Serves the window while no game list is shown, and also messages the dialog handling
        // above did not take.
        if (accelerator_table && !prefilter(&m) && TranslateAcceleratorA(main_window, accelerator_table, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// Items that act from an open menu without closing it.
static int keeps_menu_open(int id)
{
    // Each pair gives the first and last id, both included; a single command has its id twice. The
    // test relies on the ids between them belonging to the same set.
    static const int ranges[][2] = {
        {CMD_LIST_VIEW, CMD_GRID_VIEW},
        {CMD_COLUMN_NAME, CMD_COLUMN_CONSOLE},
        {CMD_SHOW_TOOLBAR, CMD_SHOW_FILTER_BAR},
        {CMD_COLUMN_FAVORITE, CMD_FAVORITES_ONLY},
        {CMD_TOOLBAR_IN_FULLSCREEN, CMD_TOOLBAR_IN_FULLSCREEN},
        {CMD_ASPECT_ORIGINAL, CMD_ASPECT_16_9},
        {CMD_SCANLINES_OFF, CMD_DEINTERLACE},
        {CMD_NTSC_OFF, CMD_NTSC_RGB},
        {CMD_BORDERS_HIDE_ALL, CMD_BORDERS_SHOW_ALL},
        {CMD_RENDER_FILTER_NONE, CMD_RENDER_FILTER_NONE},
        {CMD_LCD_GHOSTING_OFF, CMD_LCD_GHOSTING_HEAVY},
        {CMD_INTEGER_SCALING, CMD_INTEGER_SCALING},
        {CMD_COLUMN_GENRE, CMD_RECENTLY_PLAYED},
        {CMD_CLEAN_NAMES, CMD_CLEAN_NAMES},
        {CMD_GRID_LINES, CMD_GRID_LINES},
        {CMD_SPACING_COMPACT, CMD_SPACING_EXPANDED},
        {CMD_GROUP_BY_CONSOLE, CMD_LETTER_STRIP},
        {CMD_FLICKER_BLEND, CMD_DITHER_SMOOTH},
        {CMD_SHOW_STATUS_BAR, CMD_SHOW_STATUS_BAR},
        {CMD_STYLE_CLASSIC, CMD_STYLE_MODERN},
        {CMD_GRID_SIZE_TINY, CMD_GRID_SIZE_EXTRA_LARGE},
        {CMD_TOOLBAR_SMALL, CMD_TOOLBAR_LABELS},
        {CMD_RENDER_FILTER_FIRST, CMD_RENDER_FILTER_LAST},
        {CMD_COLOR_CORRECTION_OFF, CMD_SCALING_BICUBIC},
        {CMD_THEME_SYSTEM, CMD_THEME_DIAMOND},
        {CMD_ROTATE_NONE, CMD_ROTATE_270},
    };
    for (auto &r : ranges)
        if (id >= r[0] && id <= r[1]) return 1;
    return 0;
}

static void redraw_open_popup_menus(void)
{
    // Every open popup is a top-level window of the system class #32768. The search continues
    // behind the window found last until none is left.
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "#32768", nullptr)) != nullptr) InvalidateRect(w, nullptr, TRUE);
}

// Sees messages inside the menu loop before the menu does. For a listed item it performs the
// command itself and returns 1, so the menu misses the click or key and stays open. Everything
// else goes down the hook chain.
static LRESULT CALLBACK menu_loop_hook(int code, WPARAM wp, LPARAM lp)
{
    MSG *m = (MSG *)lp;
    if (code == MSGF_MENU && m && menu_selected_command > 0 && keeps_menu_open(menu_selected_command) &&
        (m->message == WM_LBUTTONUP ||
         (m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_SPACE)))) {
        // Copied to a local, because menu messages handled during the command could change
        // menu_selected_command.
        int id = menu_selected_command;
        // Render filter items get no early mark here; they rely on the menu_refresh_state call
        // after the command.
        if (!(id >= CMD_RENDER_FILTER_FIRST && id <= CMD_RENDER_FILTER_LAST) && id != CMD_RENDER_FILTER_NONE) {
            // Each pair is the first id and the number of choices, so a count of 7 covers the
            // first id up to the first plus 6. Exactly one item of such a group is marked.
            static const int groups[][2] = {{CMD_LIST_VIEW, 2},        {CMD_GRID_SIZE_TINY, 7},
                                            {CMD_SPACING_COMPACT, 3},  {CMD_TOOLBAR_SMALL, 3},
                                            {CMD_STYLE_CLASSIC, 2},    {CMD_THEME_SYSTEM, 10},
                                            {CMD_LCD_GHOSTING_OFF, 4}, {CMD_COLOR_CORRECTION_OFF, 3},
                                            {CMD_SCALING_NEAREST, 5},  {CMD_SCANLINES_OFF, 5},
                                            {CMD_NTSC_OFF, 4},         {CMD_ASPECT_ORIGINAL, 4},
                                            {CMD_ROTATE_NONE, 4},      {CMD_BORDERS_HIDE_ALL, 4}};
            int grouped = 0;
            for (auto &g : groups)
                if (id >= g[0] && id < g[0] + g[1]) {
                    CheckMenuRadioItem(main_menu, g[0], g[0] + g[1] - 1, id, MF_BYCOMMAND);
                    grouped = 1;
                }
            if (!grouped) {
                // Outside the groups an item is an on/off switch, so its mark is turned over.
                UINT state = GetMenuState(main_menu, id, MF_BYCOMMAND);
                CheckMenuItem(main_menu, id, MF_BYCOMMAND | ((state & MF_CHECKED) ? MF_UNCHECKED : MF_CHECKED));
            }
        }
        redraw_open_popup_menus();
        SendMessageA(main_window, WM_COMMAND, (WPARAM)id, 0);
        // The marks set above were a forecast; this sets them from the real state, for instance
        // when the command did not take effect.
        menu_refresh_state();
        redraw_open_popup_menus();
        // Two later repaints follow: 9002 only redraws the popups, while 9003 reads the menu state
        // again first.
        SetTimer(main_window, 9002, 30, nullptr);
        SetTimer(main_window, 9003, 160, nullptr);
        return 1;
    }
    return CallNextHookEx(menu_hook, code, wp, lp);
}

// Tells menu_timer_frames whether a frame really ran. A tick that was refused or did nothing
// leaves frames_total as it was and returns 0, so the deadline does not move.
static int menu_tick(void *)
{
    uint64_t before = frames_total;
    runloop_tick_nested();
    return frames_total != before;
}

static void menu_frames_tick(void)
{
    if (!menu_loop_active || !game_is_running() || game_paused) return;
    // With the focus-loss pause switched on, frames go on only while a menu bar opened by keyboard
    // has no popup down.
    if (app_settings.pause_on_focus_loss && !(menu_opened_by_keyboard && menu_popup_depth == 0)) return;
    double period = menu_frame_period(runloop_frame_rate(), game_speed_percent(), netplay_active());
    // The flag is down while the frames run, as main_window_tick_jobs treats it as busy and
    // menu_loop reports it to other modules. It must be up again afterwards, because the menu loop
    // is still open.
    modal_loop_active = 0;
    menu_timer_frames(now_seconds(), &menu_frame_deadline, period, menu_tick, nullptr);
    modal_loop_active = 1;
}

static void set_paused(int paused)
{
    game_paused = paused;
    menu_refresh_state();
}

static void log_activation(const char *what, HWND other)
{
    if (!app_settings.log) return;
    char title[128] = "";
    if (other) GetWindowTextA(other, title, sizeof title);
    log_printf("Window %s%s%s%s (game %s%s)", what, title[0] ? " (focus: \"" : "", title, title[0] ? "\")" : "",
               game_is_running() ? "running" : "none", game_paused ? ", paused" : "");
}

// Opens a window of 12 seconds, counted from now, for the timing log.
void runloop_timing_log_start(void) { timing_log_until = GetTickCount() + 12000; }

void pad_reconnect_resume(const char *name)
{
    if (!pad_disconnect_paused) return;
    // Spent before the remaining checks, so a second reconnection cannot resume a game that was
    // paused for another reason in the meantime.
    pad_disconnect_paused = 0;
    if (!app_settings.pause_on_pad_disconnect || !game_is_running() || !game_paused) return;
    game_paused = 0;
    pacing_deadline = 0;
    runloop_timing_log_start();
    menu_refresh_state();
    notify("Resumed: a controller is connected again (%s)", name && *name ? name : "Gamepad");
}

// Keeps input focus and the automatic pause in step with window activation. When the window
// becomes inactive, lp names the window that takes over, which decides whether this counts as
// leaving the program.
static void on_activate(HWND hwnd, WPARAM wp, LPARAM lp)
{
    HWND other = (HWND)lp;
    if (LOWORD(wp) == WA_INACTIVE) {
        // The focus moves to the program's own exclusive video window, so neither input nor the
        // pause state changes.
        if (video_is_exclusive_window(other)) return;
        input_set_window_focus(0);
        log_activation("deactivated", other);
        // The program's tool windows do not pause the game, although the main window has already
        // lost its input focus.
        if (other && (other == (HWND)cheat_search_window() || debugger_ops.is_tool_window(other) ||
                      storyware_is_window(other))) {
            pacing_deadline = 0;
            return;
        }
        if (!menu_opened_by_keyboard && app_settings.pause_on_focus_loss && game_is_running() && !game_paused &&
            netplay_state() == 0) {
            set_paused(1);
            // Set only if the pause was made here. A game the user had paused skips this branch
            // and stays paused on return.
            paused_by_focus_loss = 1;
            audio_flush();
        }
        pacing_deadline = 0;
    } else {
        input_set_window_focus(1);
        log_activation(LOWORD(wp) == WA_CLICKACTIVE ? "activated by a click" : "activated", other);
        if (paused_by_focus_loss) {
            paused_by_focus_loss = 0;
            // The game may have been resumed by other means while the window was inactive, hence
            // the second check.
            if (game_paused) set_paused(0);
        }
        pacing_deadline = 0;
    }
}

// Returns the cached cursor while shape, colour, size index and pixel size are unchanged, since
// WM_SETCURSOR asks for it at each mouse move. A shape outside 1-8, or a failed creation, gives
// the system cross.
static HCURSOR crosshair_make(void)
{
    int shape = app_settings.crosshair_shape;
    if (shape < 1 || shape > 8) return LoadCursorA(nullptr, (LPCSTR)IDC_CROSS);
    int size = crosshair_pixel_size(app_settings.crosshair_size, ui_dpi);
    uint32_t color = crosshair_preview_color(app_settings.crosshair_color);
    // Packs the settings into separate bit fields: shape 3, colour 2, size index 1 and 32 pixels
    // give 0x20123. The pixel size is part of it because it also changes with the dpi.
    uint32_t key = (uint32_t)shape | ((uint32_t)app_settings.crosshair_color & 0xF) << 4 |
                   ((uint32_t)app_settings.crosshair_size & 0xF) << 8 | (uint32_t)size << 12;
    if (crosshair_cursor && key == crosshair_key) return crosshair_cursor;
    BITMAPV5HEADER bh = {};
    bh.bV5Size = sizeof bh;
    bh.bV5Width = size;
    // A negative height makes the rows run from the top down, the order crosshair_build_pixels
    // writes.
    bh.bV5Height = -size;
    bh.bV5Planes = 1;
    bh.bV5BitCount = 32;
    bh.bV5Compression = BI_BITFIELDS;
    bh.bV5RedMask = 0x00FF0000;
    bh.bV5GreenMask = 0x0000FF00;
    bh.bV5BlueMask = 0x000000FF;
    bh.bV5AlphaMask = 0xFF000000;
    void *bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP color_bm = CreateDIBSection(dc, (BITMAPINFO *)&bh, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    HCURSOR made = nullptr;
    HBITMAP mask = nullptr;
    if (color_bm && bits) {
        uint32_t *px = (uint32_t *)bits;
        crosshair_build_pixels(shape, size, color, px);
        // AND mask: 1 (screen shows through) where the picture is transparent.
        int row_bytes = ((size + 15) / 16) * 2;
        // Large enough for the biggest cursor: 96 pixels need 12 bytes a row, for 96 rows. Rows
        // are rounded up to 16 bits, as CreateBitmap expects, so a width of 20 takes 4 bytes.
        static uint8_t mask_bits[96 * 12];
        std::memset(mask_bits, 0, sizeof mask_bits);
        // The leftmost pixel is the highest bit: a transparent pixel at x = 10 sets 0x20 in byte 1
        // of its row.
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                if ((px[y * size + x] >> 24) == 0) mask_bits[y * row_bytes + x / 8] |= (uint8_t)(0x80 >> (x & 7));
        mask = CreateBitmap(size, size, 1, 1, mask_bits);
    }
    if (color_bm && bits && mask) {
        // FALSE makes it a cursor rather than an icon; the two numbers put the hot spot in the
        // middle, at 16, 16 for a size of 32.
        ICONINFO ii = {FALSE, (DWORD)(size / 2), (DWORD)(size / 2), mask, color_bm};
        made = (HCURSOR)CreateIconIndirect(&ii);
    }
    // CreateIconIndirect copies both bitmaps, so they are released here whether or not it
    // succeeded.
    if (color_bm) DeleteObject(color_bm);
    if (mask) DeleteObject(mask);
    if (!made) return LoadCursorA(nullptr, (LPCSTR)IDC_CROSS);
    // The old cursor is destroyed only after the new one exists; a failure above leaves the cache
    // as it was.
    if (crosshair_cursor) DestroyCursor(crosshair_cursor);
    crosshair_cursor = made;
    crosshair_key = key;
    return made;
}

// 1 when the task dialog ran (answer and tick filled), 0 when it is not available.
static int close_task_dialog(HWND hwnd, int offer_resume, int *button, BOOL *ticked)
{
    // The ids 101 and 102 are what close_window compares the answer with.
    static const TASKDIALOG_BUTTON buttons[] = {{101, L"Stop Emulation"}, {102, L"Exit"}};
    TASKDIALOGCONFIG c = {};
    c.cbSize = sizeof c;
    c.hwndParent = hwnd;
    c.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    c.pszWindowTitle = L"Vantrel";
    c.pszMainIcon = TD_INFORMATION_ICON;
    c.pszMainInstruction = L"A game is running.";
    c.pszContent = L"Stop the emulation and go back to the game list, or exit the program?";
    c.cButtons = 2;
    c.pButtons = buttons;
    c.nDefaultButton = IDCANCEL;
    // The checkbox starts ticked and appears only when a resume point can be offered.
    if (offer_resume) {
        c.pszVerificationText = L"Resume this game next time";
        c.dwFlags |= TDF_VERIFICATION_FLAG_CHECKED;
    }
    *button = IDCANCEL;
    *ticked = TRUE;
    int ran = run_task_dialog(&c, button, ticked);
    if (ran < 0) return 0;
    // A dialog that ran without giving a valid answer counts as Cancel, so the game carries on.
    if (!ran) *button = IDCANCEL;
    return 1;
}

// Closes at once if there is nothing to ask about; otherwise asks whether to stop the game, exit
// or carry on. The message box is the fallback when the task dialog is not available and has no
// checkbox.
static void close_window(HWND hwnd)
{
    if (!game_is_running() || !app_settings.confirm_exit || command_line_options.exit_on_close || restart_pending) {
        DestroyWindow(hwnd);
        return;
    }
    int offer_resume = app_settings.autosave && netplay_state() == 0;
    int button = IDCANCEL;
    BOOL ticked = TRUE;
    if (close_task_dialog(hwnd, offer_resume, &button, &ticked)) {
        if (button != 101 && button != 102) return;
        // Clearing the offered checkbox sets resume_point_skip_once before the game is stopped or
        // the window destroyed.
        if (offer_resume && !ticked) resume_point_skip_once = 1;
        if (button == 101) game_stop();
        else DestroyWindow(hwnd);
        return;
    }
    int answer = show_message_box(
        hwnd, "A game is running.\n\nYes: Stop Emulation (back to the game list)\nNo: Exit\nCancel: carry on",
        "Vantrel", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
    if (answer == IDYES) game_stop();
    else if (answer == IDNO) DestroyWindow(hwnd);
}

// Puts "Open Disc from Drive" (one drive or none) or a submenu of the drives that
// hold a Mega CD disc in the place of the File menu's drive entry.
static void refresh_drive_items(HMENU file)
{
    // Looking through the drives can take a while, so the wait cursor is shown and the old one is
    // put back afterwards.
    HCURSOR old = SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_WAIT));
    int n = drive_disc_count = drive_list_sega_cds(drive_disc_list, 8);
    // A negative result is treated as no discs, in the shared count as well.
    if (n < 0) n = drive_disc_count = 0;
    SetCursor(old);
    int count = GetMenuItemCount(file), at = -1;
    // The entry has one of two forms. As a plain item it is found by its id; as a submenu it has
    // no id of its own and is known by the id of its first child.
    for (int i = 0; i < count && at < 0; i++) {
        if (GetMenuItemID(file, i) == CMD_OPEN_DRIVE_DISC) at = i;
        HMENU sub = GetSubMenu(file, i);
        if (sub && GetMenuItemCount(sub) > 0) {
            UINT first = GetMenuItemID(sub, 0);
            if (first >= CMD_DRIVE_FIRST && first <= CMD_DRIVE_LAST) at = i;
        }
    }
    if (at < 0) return;
    // The new entry goes in at the same position, so the rest of the menu keeps its order.
    theme_menu_delete_item(file, at);
    if (n <= 1) {
        insert_menu_tr(file, at, MF_BYPOSITION | MF_STRING, CMD_OPEN_DRIVE_DISC, "Open &Disc from Drive");
    } else {
        HMENU sub = CreatePopupMenu();
        for (int i = 0; i < n; i++) {
            char text[160];
            drive_disc_menu_text(drive_disc_list[i], text, sizeof text);
            // The id carries the index into drive_disc_list, so the list must stay as it is until
            // the command is chosen.
            append_menu_tr(sub, MF_STRING, CMD_DRIVE_FIRST + i, text);
        }
        insert_menu_tr(file, at, MF_BYPOSITION | MF_POPUP, (UINT_PTR)sub, "Open &Disc from Drive");
    }
    tr_translate_menu(file);
    tr_menu_apply_rtl(file);
    if (theme_menus_owner_drawn()) theme_menu_prepare(file);
    // The main menu's glyphs are cached: a refresh of this one menu would delete the
    // bitmaps the other menus' items show.
    theme_menu_icons_reapply(file);
}

LRESULT CALLBACK main_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The number of this message is assigned by the system at run time, so it cannot be a case
    // label. The shell sends it when the taskbar button is made, also after a restart of Explorer,
    // and the progress has to be set again.
    if (!taskbar_button_created) taskbar_button_created = RegisterWindowMessageA("TaskbarButtonCreated");
    // The test for nonzero keeps WM_NULL from matching if the registration failed.
    if (msg == taskbar_button_created && msg) {
        taskbar_progress_reapply();
        return 0;
    }
    switch (msg) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_MOVE:
        main_window_remember_placement();
        video_window_moved();
        return 0;
    case WM_SIZE:
        // Returns before any layout, as a minimized window has no useful client size.
        if (wp == SIZE_MINIMIZED) {
            storyware_follow_minimize(1);
            if (game_is_running() && !game_paused && netplay_state() == 0) {
                set_paused(1);
                // Set only for a pause made here; the next size message that is not a minimize
                // resumes the game.
                paused_by_minimize = 1;
                audio_flush();
            }
            return 0;
        }
        {
            RECT c;
            GetClientRect(hwnd, &c);
            main_window_log_geometry(hwnd, c.right, c.bottom, 0);
        }
        storyware_follow_minimize(0);
        if (paused_by_minimize) {
            paused_by_minimize = 0;
            if (game_paused) set_paused(0);
        }
        // Status bar and toolbar come first, because main_window_browser_rect subtracts their new
        // heights from the client area.
        status_bar_layout();
        toolbar_layout();
        video_invalidate();
        main_window_remember_placement();
        if (browser_is_shown()) {
            RECT r;
            main_window_browser_rect(&r);
            browser_layout(r.left, r.top, r.right, r.bottom);
        }
        if (theme_is_dark())
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return 0;
    case WM_ACTIVATE: on_activate(hwnd, wp, lp); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        video_paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        if (debugger_ops.holding()) return 0;  // the game waits inside a hook
        close_window(hwnd);
        return 0;
    case WM_QUERYENDSESSION:
    // One answer for two messages: 1 lets the session end, and for the background it says that
    // erasing is done, which avoids a flash before video_paint.
    case WM_ERASEBKGND: return 1;
    case WM_ENDSESSION:
        // Windows may end the process once this message returns, so the settings writer has to
        // finish first.
        if (wp) {
            cheats_save_current();
            settings_save();
            settings_wait_writer();
        }
        return 0;
    case WM_SETTINGCHANGE:
        theme_on_setting_change(hwnd);
        high_contrast_follow();
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            int gun = input_gun_cursor_over_picture();
            // 0 leaves the cursor to the default handling, 1 shows the crosshair, and other values
            // show no cursor. Returning 1 keeps the default handling from replacing it.
            if (gun == 0) break;
            SetCursor(gun == 1 ? crosshair_make() : nullptr);
            return 1;
        }
        break;
    case WM_GETMINMAXINFO: {
        MINMAXINFO *mm = (MINMAXINFO *)lp;
        mm->ptMinTrackSize.x = 256;
        mm->ptMinTrackSize.y = 224;
        mm->ptMaxTrackSize.x = 16384;
        mm->ptMaxTrackSize.y = 16384;
        return 0;
    }
    case WM_COPYDATA: return handover_receive(wp, lp);
    case WM_CONTEXTMENU:
        if (browser_context_menu((HWND)wp, (short)LOWORD(lp), (short)HIWORD(lp))) return 0;
        break;
    case WM_DISPLAYCHANGE:
        video_fullscreen_refit();
        video_invalidate();
        break;
    case WM_COMMAND:
        // The high word is 0 for a menu item and 1 for an accelerator. Other values are
        // notifications from controls, whose ids must not run as commands.
        if (!browser_handle_command(LOWORD(wp), HIWORD(wp)) && (HIWORD(wp) == 0 || HIWORD(wp) == 1))
            command_run(LOWORD(wp));
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wp are used by the system and have to be masked off. Screen saver
        // and monitor power-off are held back while a game runs unpaused, as pad input does not
        // count as activity for Windows.
        if (((wp & 0xFFF0) == SC_SCREENSAVE || (wp & 0xFFF0) == SC_MONITORPOWER) && game_is_running() && !game_paused)
            return 0;
        if ((wp & 0xFFF0) == SC_KEYMENU && GetMenu(hwnd)) menu_opened_by_keyboard = 1;
        if ((wp & 0xFFF0) == SC_CLOSE && debugger_ops.holding()) return 0;
        break;
    case WM_TIMER:
        if (wp == TIMER_MENU_FRAMES) {
            menu_frames_tick();
            return 0;
        }
        if (wp == TIMER_DEVICES) {
            // SetTimer repeats until stopped, so removing it makes this run once. Each new device
            // message restarts the same timer, and a burst of them ends in a single call.
            KillTimer(hwnd, wp);
            if (!modal_loop_active) input_devices_changed();
            return 0;
        }
        if (wp == 9002 || wp == 9003) {
            KillTimer(hwnd, wp);
            if (wp == 9003) menu_refresh_state();
            redraw_open_popup_menus();
            return 0;
        }
        // Rebuilds the menu after the menu loop has ended, since WM_EXITMENULOOP only starts this
        // timer.
        if (wp == 9004) {
            KillTimer(hwnd, wp);
            if (menu_reload_pending) {
                menu_reload_pending = 0;
                menu_reload();
            }
            return 0;
        }
        if (wp == 9101) {
            KillTimer(hwnd, wp);
            if (app_settings.fullscreen && GetMenu(hwnd)) theme_paint_menu_bar_hot(hwnd, menu_hot_item);
            return 0;
        }
        break;
    case WM_INITMENUPOPUP: {
        HMENU popup = (HMENU)wp;
        // A nonzero high word marks the window's system menu, which is not counted.
        if (!HIWORD(lp)) menu_popup_depth++;
        // The drives are looked at only when the File menu opens and a device change has been
        // reported, not on every opening.
        if (drive_list_stale && main_menu && popup == GetSubMenu(main_menu, 0)) {
            drive_list_stale = 0;
            refresh_drive_items(popup);
        }
        SetTimer(hwnd, 9002, 30, nullptr);
        int kind = menu_slot_submenu_kind(popup);
        if (kind) {
            state_slot_menu_update(popup, kind);
            if (kind == CMD_SELECT_SLOT_0 && app_settings.state_slot >= 0 && app_settings.state_slot <= 9)
                CheckMenuRadioItem(popup, CMD_SELECT_SLOT_0, CMD_SELECT_SLOT_9,
                                   CMD_SELECT_SLOT_0 + app_settings.state_slot, MF_BYCOMMAND);
        }
        tr_translate_menu(popup);  // after the items made at run time
        if (kind) return 0;
        break;
    }
    case WM_UNINITMENUPOPUP:
        // The closing system menu also arrives here although it was not counted, so the depth
        // stops at 0.
        if (menu_popup_depth > 0) menu_popup_depth--;
        break;
    case WM_MENUSELECT: {
        UINT flags = HIWORD(wp);
        if (app_settings.fullscreen && GetMenu(hwnd) && (HMENU)lp == GetMenu(hwnd)) {
            // Flags of 0xFFFF mean that the menu was closed; otherwise the low word holds the
            // item. The repaint is posted and repeated after 25 ms, so it lands after the system's
            // own drawing.
            menu_hot_item = (flags == 0xFFFF) ? -1 : (int)LOWORD(wp);
            PostMessageA(hwnd, WM_MENU_BAR_HOT, 0, 0);
            SetTimer(hwnd, 9101, 25, nullptr);
        } else if (flags == 0xFFFF && !lp) {
            menu_hot_item = -1;
        }
        // Only an enabled plain item has a usable command id. For a popup the low word is a
        // position, which the hook could mistake for a command.
        if ((flags == 0xFFFF && !lp) || (flags & (MF_POPUP | MF_GRAYED | MF_DISABLED | MF_SEPARATOR)))
            menu_selected_command = -1;
        else menu_selected_command = LOWORD(wp);
        break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        HBRUSH brush = browser_ctlcolor((HWND)lp, (HDC)wp);
        if (brush) return (LRESULT)brush;
        break;
    }
    case WM_DRAWITEM:
        if (toolbar_paint_button((const DRAWITEMSTRUCT *)lp) || theme_draw_combo_item((void *)lp) ||
            theme_draw_menu_item((const DRAWITEMSTRUCT *)lp))
            return 1;
        break;
    case WM_MEASUREITEM:
        if (theme_measure_combo_item((void *)lp) || theme_measure_menu_item((MEASUREITEMSTRUCT *)lp)) return 1;
        break;
    case WM_NOTIFY: {
        // The theme functions return -1 for a notification they do not handle; any other value is
        // the answer, 0 included.
        int r = theme_header_custom_draw((void *)lp, status_bar);
        if (r != -1) return r;
        r = theme_header_text_color((void *)lp);
        if (r != -1) return r;
        LRESULT result = 0;
        if (browser_custom_draw((NMHDR *)lp, &result) || browser_on_list_notify((NMHDR *)lp, &result)) return result;
        break;
    }
    case WM_NCPAINT:
    case WM_NCACTIVATE: {
        int menu_bar = GetMenu(hwnd) != nullptr;
        if (app_settings.fullscreen && menu_bar && theme_is_dark()) {
            // With -1 as the last parameter the default handling changes the active state without
            // redrawing the frame, so the light system bar does not flash over the dark one.
            LRESULT r = msg == WM_NCACTIVATE ? DefWindowProcA(hwnd, msg, wp, -1) : 0;
            theme_paint_menu_bar(hwnd, 1);
            return r;
        }
        LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        if (app_settings.fullscreen && menu_bar) theme_paint_menu_bar(hwnd, 1);
        else if (!app_settings.fullscreen) {
            HDC dc = GetWindowDC(hwnd);
            theme_paint_menu_bar_line(hwnd, dc);
            ReleaseDC(hwnd, dc);
        }
        return r;
    }
    case 0x91:  // menu-bar background
        if (theme_paint_menu_bar_background(hwnd, (void *)lp)) return 0;
        break;
    case 0x92:  // menu-bar item
        if (theme_draw_menu_bar_item((void *)lp)) return 0;
        break;
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSEHOVER:
    case WM_NCMOUSELEAVE: {
        if (!app_settings.fullscreen || !GetMenu(hwnd)) break;
        // These moves skip the default handling, which would draw its own highlight on the bar.
        // Other cases are passed on and the bar is painted again afterwards.
        if (msg == WM_NCMOUSELEAVE || ((msg == WM_NCMOUSEMOVE || msg == WM_NCMOUSEHOVER) && wp == HTMENU)) {
            theme_paint_menu_bar(hwnd, 0);
            return 0;
        }
        LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        theme_paint_menu_bar(hwnd, 1);
        return r;
    }
    case WM_MENU_BAR_HOT:
        if (app_settings.fullscreen && GetMenu(hwnd)) theme_paint_menu_bar_hot(hwnd, menu_hot_item);
        return 0;
    case WM_PICO_RESULT: browser_on_pico_check_result((void *)lp); return 0;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
        HBRUSH brush = theme_ctlcolor((HDC)wp, (HWND)lp);
        if (brush) return (LRESULT)brush;
        break;
    }
    case WM_ENTERMENULOOP:
        modal_loop_active = 1;
        menu_loop_active = 1;
        menu_popup_depth = 0;
        // Cleared so that time before this menu does not count as frames that are overdue.
        menu_frame_deadline = 0;
        SetTimer(hwnd, TIMER_MENU_FRAMES, 8, nullptr);
        if (!menu_hook) {
            menu_selected_command = -1;
            // The hook is limited to this thread and lives only as long as the menu loop.
            menu_hook = SetWindowsHookExA(WH_MSGFILTER, menu_loop_hook, nullptr, GetCurrentThreadId());
        }
        return 0;
    case WM_EXITMENULOOP:
        menu_hot_item = -1;
        if (app_settings.fullscreen && GetMenu(hwnd)) PostMessageA(hwnd, WM_MENU_BAR_HOT, 0, 0);
        if (menu_hook) {
            UnhookWindowsHookEx(menu_hook);
            menu_hook = nullptr;
        }
        menu_selected_command = -1;
        menu_opened_by_keyboard = 0;
        menu_popup_depth = 0;
        menu_loop_active = 0;
        // Frames may have stood still under the menu, so the sound queue can be nearly empty. It
        // is refilled with silence before the game goes on.
        if (app_settings.pause_on_focus_loss) {
            pacing_deadline = 0;
            int rate = audio_sample_rate();
            double fps = runloop_frame_rate();
            if (game_is_running() && app_settings.enabled && netplay_state() == 0 && game_speed_percent() == 100 &&
                audio_queued_buffers() <= 1 && rate > 0 && fps > 0) {
                static int16_t silence[2048 * 2];
                // Samples of one video frame, rounded: 44100 / 60 gives 735. The limit of 2048 is
                // the size of the stereo buffer.
                int frames = (int)(rate / fps + 0.5);
                if (frames > 2048) frames = 2048;
                // The counter also ends the loop when the queue does not grow, for instance
                // because a write was refused.
                for (int i = 0;
                     i < app_settings.buffered_frames && audio_queued_buffers() < app_settings.buffered_frames; i++)
                    audio_write(silence, frames);
            }
        }
        KillTimer(hwnd, TIMER_MENU_FRAMES);
        if (menu_reload_pending) SetTimer(hwnd, 9004, 1, nullptr);
        // The activation that would normally resume the game can fall inside the menu loop, so the
        // pause is lifted here if the window is in front.
        if (paused_by_focus_loss && GetForegroundWindow() == hwnd) {
            paused_by_focus_loss = 0;
            if (game_paused) set_paused(0);
        }
        modal_loop_active = 0;
        pacing_deadline = 0;
        return 0;
    case WM_ENTERSIZEMOVE: {
        RECT r;
        GetWindowRect(hwnd, &r);
        remembered_w = r.right - r.left;
        remembered_h = r.bottom - r.top;
        modal_loop_active = 1;
        // No frames feed the sound during the drag, so what is queued is dropped.
        audio_flush();
        return 0;
    }
    case WM_EXITSIZEMOVE: {
        RECT c;
        GetClientRect(hwnd, &c);
        main_window_log_geometry(hwnd, c.right, c.bottom, 1);
        RECT r;
        GetWindowRect(hwnd, &r);
        // Only a changed size of a normal window is stored; a maximized or fullscreen size would
        // overwrite the one to return to.
        if (!IsZoomed(hwnd) && !app_settings.fullscreen &&
            (r.right - r.left != remembered_w || r.bottom - r.top != remembered_h)) {
            app_settings.w = r.right - r.left;
            app_settings.h = r.bottom - r.top;
            main_window_remember_placement();
        }
        modal_loop_active = 0;
        pacing_deadline = 0;
        return 0;
    }
    case WM_SIZING: {
        double ratio = video_picture_aspect();
        if (!app_settings.keep_aspect || !game_is_running() || app_settings.fullscreen || IsZoomed(hwnd) ||
            ratio <= 0.1)
            break;
        RECT wr, cr;
        GetWindowRect(hwnd, &wr);
        GetClientRect(hwnd, &cr);
        // Everything around the picture: an outer size of 656x519 with a client area of 640x480, a
        // toolbar of 30 and a status bar of 22 gives 16 and 91.
        int extra_w = (wr.right - wr.left) - cr.right;
        int extra_h = (wr.bottom - wr.top) - cr.bottom + toolbar_visible_height();
        if (status_bar && IsWindowVisible(status_bar)) {
            RECT sb;
            GetWindowRect(status_bar, &sb);
            extra_h += sb.bottom - sb.top;
        }
        RECT *p = (RECT *)lp;
        SizingRect s = {p->left, p->top, p->right, p->bottom};
        aspect_lock_sizing((int)wp, &s, extra_w, extra_h, ratio);
        *p = RECT{s.left, s.top, s.right, s.bottom};
        // TRUE tells Windows that the rectangle was changed and is to be used.
        return TRUE;
    }
    case WM_DEVICECHANGE:
        if (wp == 0x0007 /* DBT_DEVNODES_CHANGED */) {
            drive_list_stale = 1;
            // Such messages come in bursts when a device is plugged in; restarting the one-second
            // timer waits until they settle.
            SetTimer(hwnd, TIMER_DEVICES, 1000, nullptr);
        } else if (wp == 0x8000 /* DBT_DEVICEARRIVAL */ || wp == 0x8004 /* DBT_DEVICEREMOVECOMPLETE */) {
            drive_list_stale = 1;
        }
        return 1;
    case WM_DROPFILES: {
        HDROP drop = (HDROP)wp;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        wchar_t wide[1100];
        char path[2048];
        UINT len = count ? DragQueryFileW(drop, 0, wide, 1100) : 0;
        // The program keeps the path in UTF-8, at most 511 bytes of it.
        bool fits = len > 0 && len < 1100 && wide_to_utf8(wide, path, sizeof path) && std::strlen(path) <= 511;
        if (len && !fits) notify("That path is too long for the program");
        else if (fits) {
            if (count > 1) notify("Only the first of the dropped files is opened");
            game_open_dropped(path);
            SetForegroundWindow(hwnd);
        }
        // Frees the memory of the drop and is reached on each path, also when the path was
        // refused.
        DragFinish(drop);
        return 0;
    }
    case WM_DPICHANGED: {
        int dpi = HIWORD(wp);
        // Nothing is done if the dpi stays the same. The new value is stored first, because
        // scaled() and the font calls below depend on it.
        if (dpi >= 96 && dpi != ui_dpi) {
            ui_dpi = dpi;
            for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                theme_refresh_font(c, ui_base_font());
            if (status_bar) SendMessageA(status_bar, WM_SETFONT, (WPARAM)ui_base_font(), TRUE);
            theme_apply_window(hwnd);
            browser_redraw_items();
            browser_relayout();
            if (!app_settings.fullscreen) {
                // lp holds the rectangle Windows suggests for the new dpi; using it keeps the
                // window in place under the pointer when it is dragged between screens.
                RECT *r = (RECT *)lp;
                SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            status_bar_layout();
            video_invalidate();
        }
        return 0;
    }
    case WM_MODAL_TICK:
        // A posted tick is fetched before input, paint and timer messages: while any of them
        // waits for the dialog the tick gives up its turn, or a frame slower than real time
        // would follow a frame without end. The flag is cleared after the tick, so the pump
        // posts no second one while a frame runs.
        if (pump_count > 0 && !in_nested_tick && game_is_running() && !modal_messages_waiting()) runloop_tick_nested();
        pump_pending.exchange(0);
        return 0;
    case WM_LEAVE_EXCLUSIVE: video_leave_true_exclusive(); return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// The Settings window's preview of a crosshair shape.
void crosshair_preview_draw(void *device_context, int x, int y, int size, int shape)
{
    HDC dc = (HDC)device_context;
    if (size <= 0 || size > 256) return;
    // Shape 0 stands for the system cross, which is drawn here as two lines through the middle of
    // the square.
    if (shape == 0) {
        HPEN pen = CreatePen(PS_SOLID, 1, theme_is_dark() ? RGB(255, 255, 255) : RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x, y + size / 2, nullptr);
        LineTo(dc, x + size, y + size / 2);
        MoveToEx(dc, x + size / 2, y, nullptr);
        LineTo(dc, x + size / 2, y + size);
        // The pen must be out of the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
        return;
    }
    if (shape < 1 || shape > 8) return;
    // One bitmap for each shape, indexed directly by 1-8, so entry 0 stays empty. They are kept
    // between calls and replaced when the key changes.
    static HBITMAP cache[9];
    static uint32_t cache_key[9];
    uint32_t color = crosshair_preview_color(app_settings.crosshair_color);
    // A COLORREF leaves its top byte 0, so the size fits there. The largest size, 256, wraps to 0,
    // which no other allowed size uses.
    uint32_t key = color ^ ((uint32_t)size << 24);
    if (!cache[shape] || cache_key[shape] != key) {
        if (cache[shape]) DeleteObject(cache[shape]);
        cache[shape] = nullptr;
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = size;
        bi.bmiHeader.biHeight = -size;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *bits = nullptr;
        HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bm || !bits) return;
        uint32_t *px = (uint32_t *)bits;
        crosshair_build_pixels(shape, size, color, px);
        // AlphaBlend wants premultiplied pixels; the shape's pixels are opaque or empty.
        cache[shape] = bm;
        cache_key[shape] = key;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, cache[shape]);
    // A constant alpha of 255 leaves the pixels' own alpha in charge, so the background shows
    // through around the shape.
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, size, size, mem, 0, 0, size, size, bf);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// ---- The main window's hook group ----------------------------------------------------------

static int menu_loop(void) { return modal_loop_active; }
static int nested(void) { return nested_ticks > 0; }
static void status_part(int part, const char *text)
{
    if (status_bar) SendMessageA(status_bar, SB_SETTEXTA, (WPARAM)part, (LPARAM)text);
}

static void taskbar(int show_percent, int percent, int busy)
{
    // A percentage takes precedence over the busy state when both are asked for.
    int state = show_percent ? TASKBAR_PROGRESS_PERCENT : busy ? TASKBAR_PROGRESS_BUSY : TASKBAR_PROGRESS_NONE;
    taskbar_progress_set(main_window, state, percent);
}

// Has to run before other modules call through window_ops, as it fills the table with this
// window's functions.
void window_ops_bind(void)
{
    WindowOps &o = window_ops;
    o.menu_loop_active = menu_loop;
    o.nested = nested;
    o.title_refresh = main_window_update_title;
    o.menus_refresh = menu_refresh_state;
    o.recent_menu_rebuild = menu_build_recent_files;
    o.status_part = status_part;
    o.status_refresh = status_bar_refresh;
    o.taskbar = taskbar;
    o.pause_menu_shown = pause_menu_shown;
    o.pause_menu_pad = pause_menu_pad;
    o.pause_menu_open = pause_menu_open;
    o.pause_menu_close = pause_menu_close;
    o.clear_auto_pauses = main_window_clear_auto_pauses;
    o.tick_jobs = main_window_tick_jobs;
    o.storyware_game_open = storyware_on_game_open;
    o.storyware_close = storyware_close;
}
