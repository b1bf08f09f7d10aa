// Themed combo boxes and their drop-down lists (colours in theme_paint.h).
#pragma once

#include <windows.h>

// Set only while the themed combo box has its owner draw the selection field.
extern int combo_field_drawing;

// Drop-down combos, outside high contrast, in Modern or a gem theme.
int theme_combo_qualifies(HWND combo);
// Installs or removes the combo subclasses (ids 10, 11), frames the list (id 13) and
// fits the dropped width.
void theme_combo_follow_look(HWND combo);
LRESULT CALLBACK theme_combo_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK theme_combo_list_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK theme_combo_list_frame_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
void theme_fit_combo_dropped_width(HWND combo);
// WM_DRAWITEM and WM_MEASUREITEM of ODT_COMBOBOX items; 0 for anything else.
int theme_draw_combo_item(void *draw_item);
int theme_measure_combo_item(void *measure_item);
