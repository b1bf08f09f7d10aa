// The main window, its message loop and its status bar; the program-wide handles made at
// start-up are the window toolkit's (ui/program_windows_win32.h).
#pragma once
#include <cstdint>

#ifdef _WIN32
#include <windows.h>

#include "ui/program_windows_win32.h"

LRESULT CALLBACK main_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Runs the message loop until WM_QUIT; returns its wParam.
int main_message_loop(void);
void main_window_browser_rect(RECT *out);
void main_window_log_geometry(HWND hwnd, int client_w, int client_h, int force);
// After every modal tool dialog: the main window's geometry into the log.
void log_window_geometry(void);
// The game list laid out in the main window's room for it (below the toolbar, above the
// status bar).
void main_window_layout_browser(void);
// The Settings window's preview of crosshair shape 0-8 at (x, y), size pixels square.
void crosshair_preview_draw(void *device_context, int x, int y, int size, int shape);
void pad_reconnect_resume(const char *name);
void runloop_timing_log_start(void);
#endif

extern int64_t perf_frequency;
extern int folder_not_writable;
extern int modal_loop_active;
extern int nested_ticks;
extern int in_nested_tick;

void modal_pump_enable(int enable);
void modal_pump_stop(void);
void status_bar_layout(void);
void status_bar_refresh(void);
// Forgets that the game was paused by minimising the window or by losing the focus.
void main_window_clear_auto_pauses(void);
void status_bar_show_part0(const char *text);
void status_bar_show_side(const char *text);
void status_bar_show_progress(int permille);
int status_bar_text_width(const char *text);
void pause_menu_activate(void);
void pause_menu_close(void);
void pause_menu_open(void);
void runloop_tick_nested(void);
// Once a tick (the window hook group's tick_jobs): the status message's expiry, then the
// pointer confined and hidden as the run loop's pointer rules decide, then the fullscreen
// menu (main_window_pointer_win32.cpp).
void main_window_tick_jobs(void);
