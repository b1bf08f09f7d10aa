// The chip views' window (class VTRLDebugView, one procedure for the VDP, Sound and CPU
// viewers) and the Edit Video Register dialog (class VTRLVdpRegEdit).
#pragma once

#include <windows.h>

// Opens view 0-2 as the Debugger window's pane (or on its own), or brings it forward.
void chip_view_open(int view);
void *chip_view_window(int view);
// For the Debugger window's View menu.
int chip_view_page_count(int view);
const char *chip_view_page_name(int view, int page);
int chip_view_current_page(int view);  // -1 without a window
void chip_view_select_page(int view, int page);
// A child control at unit coordinates, with the UI font.
HWND chip_view_create_control(HWND parent, const char *cls, const char *text, DWORD style, DWORD ex_style, int x, int y,
                              int w, int h, int id);
// The Edit Video Register dialog on a register line, modal with its own loop; 0 when it
// did not open or was cancelled.
int vdp_reg_edit_run(HWND owner, int line);
// Binds the VDP Viewer's dialogs (frontend/debugger/debugger_window_win32.cpp calls it).
void chip_view_host_bind(void);
