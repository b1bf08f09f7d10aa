// Toolbar buttons on Windows: owner-drawn buttons and separators with their vector
// icons, labels, rounded highlights and the shared tooltip (decisions in toolbar.h).
#pragma once

#include <windows.h>

#include "toolbar.h"

// The settings the toolbar reads, bound by the program (each points at storage of this
// module until then), and its UI font (the default GUI font when null).
struct ToolbarSettings {
    int32_t *toolbar_size, *toolbar_labels;
    HFONT (*ui_font)(void);
};
extern ToolbarSettings toolbar_settings;

HWND toolbar_create_button(HWND parent, int command, int icon, const char *tip);
HWND toolbar_create_separator(HWND parent);
void toolbar_set_label(HWND button, const char *english);
void toolbar_set_tooltip(HWND button, const char *tip);
void toolbar_set_checked(HWND button, int checked);
void toolbar_tooltip_setup(HWND tooltip);

int toolbar_icon_size(void);
int toolbar_label_height(void);
int toolbar_row_height(void);
int toolbar_height_for_rows(int rows);
int toolbar_button_width(HWND button);
COLORREF toolbar_icon_color(int icon);
COLORREF toolbar_background_color(void);

// The cached coverage mask (size x size bytes), or null.
const uint8_t *toolbar_icon_mask(int icon, int size);
void draw_toolbar_icon(HDC dc, int x, int y, int size, int icon, COLORREF color);
// A WM_DRAWITEM of a toolbar button or separator: 1 when painted.
int toolbar_paint_button(const DRAWITEMSTRUCT *draw);
