// Themed push buttons, check boxes and radio buttons (colours in theme_paint.h).
#pragma once

#include <windows.h>

// Whether the look calls for the button subclass: check boxes and radio buttons always,
// push buttons in Modern, a gem theme or a dark look the system does not draw; never in
// high contrast.
int theme_button_qualifies(HWND button);
// Installs or removes the subclass (id 7) as the look calls for it.
void theme_button_follow_look(HWND button);
LRESULT CALLBACK theme_button_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
// Narrows (Classic) or fits (Modern) a one-line check box or radio button to its text.
void theme_fit_check_box_width(HWND button);
// Paints an owner-drawn push button that carries a drop-down arrow (itemState: pressed,
// disabled, focus), from its parent's WM_DRAWITEM.
void theme_draw_push_button(const DRAWITEMSTRUCT *item);
// A free-standing check-box glyph of size x size pixels at (x, y) over background, ticked
// in the tab accent or an empty outlined box (where a list shows check boxes).
void theme_draw_check_glyph(HDC dc, int x, int y, int size, int ticked, COLORREF background);
