// Scroll areas on Windows: a window whose controls reach past its client area gets
// scroll bars and scrolls its children (decisions in scroll_area.h).
#pragma once

#include <windows.h>

#include "scroll_area.h"

// Shrinks a top-level window to the work area of the main window's monitor and, unless
// it is a child, has a sizing border or scrolls already, attaches the scrolling subclass.
void fit_window_to_work_area(HWND window);
// A child panel that scrolls its children, always at least minimum_height high.
void scroll_area_attach(HWND panel, int minimum_height);
int scroll_area_x(HWND window);
int scroll_area_y(HWND window);
