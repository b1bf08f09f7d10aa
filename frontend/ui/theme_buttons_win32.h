// Themed push buttons, check boxes and radio buttons (colours in theme_paint.h).
#pragma once

#include <windows.h>

// Whether the look calls for the button subclass: check boxes and radio buttons always,
// push buttons in Modern or a gem theme; never in high contrast.
int theme_button_qualifies(HWND button);
// Installs or removes the subclass (id 7) as the look calls for it.
void theme_button_follow_look(HWND button);
LRESULT CALLBACK theme_button_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
// Narrows (Classic) or fits (Modern) a one-line check box or radio button to its text.
void theme_fit_check_box_width(HWND button);
