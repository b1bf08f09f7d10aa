// The tab strip window (class VNSettingsTabs, registered by its owners with
// tab_strip_proc): Classic and Modern tabs in the program's colours, the mouse, Left and
// Right, and Alt with the access keys it chooses (tab_strip.h).
#pragma once

#include <windows.h>

#include "tab_strip.h"

constexpr WORD TAB_STRIP_CHANGED = 0x1000;  // WM_COMMAND notification: the current tab changed

// names must outlive the window.
void tab_strip_set_tabs(HWND strip, const char *const *names, int count);
int tab_strip_height(void);
int tab_strip_tab_width(HWND strip, HDC dc, int index);
int tab_strip_hit_test(HWND strip, int x, int y);
void tab_strip_select(HWND strip, int index);
int tab_strip_access_key(HWND strip, int index, int *position);
void settings_colors(SettingsColors *out);
LRESULT CALLBACK tab_strip_proc(HWND strip, UINT msg, WPARAM wp, LPARAM lp);
