// Vertical-blank counter of the monitor that shows the main window.
#pragma once

#include <windows.h>

void vblank_follow_window(HWND window);  // (re)starts the counter for the window's monitor
void vblank_thread_stop(void);
int vblank_thread_exists(void);
int vblank_seen(void);
long vblank_refresh_count(void);
const char *vblank_monitor_name(void);
