// Themed menus on Windows: owner-drawn menu trees with their text copies, the hook that
// rounds and borders popup menu windows, item measuring and drawing, the dark menu bar
// (messages 0x91 and 0x92, the bar line and the fullscreen bar painter) and the glyph
// icons (decisions in theme_menus.h).
#pragma once

#include <windows.h>

#include "theme_menus.h"

// The program's UI font (used with the Large interface), bound by the program.
extern HFONT (*theme_menu_ui_font)(void);

HFONT theme_menu_font(void);
HFONT theme_icon_font(int px);  // the caller deletes it; null when no icon font is installed
COLORREF theme_light_menu_color(int bar);

void theme_set_main_menu(HMENU menu);
void theme_menu_prepare(HMENU menu);
void theme_menu_unprepare(HMENU menu);
// DeleteMenu by position for prepared and plain menus alike: the item's text copy and
// those of its submenu tree are freed with it.
BOOL theme_menu_delete_item(HMENU menu, int pos);
int menu_find_item_by_text(HMENU menu, const char *copy);

int theme_measure_menu_item(MEASUREITEMSTRUCT *measure);
int theme_draw_menu_item(const DRAWITEMSTRUCT *draw);
void theme_subclass_menu_window(HWND window);
LRESULT CALLBACK theme_popup_menu_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);  // 1

// Messages 0x91 and 0x92: lp is the system's record; 1 when painted.
int theme_paint_menu_bar_background(HWND window, void *record);
int theme_draw_menu_bar_item(void *record);
void theme_paint_menu_bar_line(HWND window, HDC dc);
void theme_paint_menu_bar(HWND window, int force);
void theme_paint_menu_bar_hot(HWND window, int index);

HBITMAP theme_glyph_bitmap(HFONT font, uint16_t code, int size, COLORREF color);
void theme_menu_icons_refresh(HMENU menu);
void theme_menu_icons_reapply(HMENU menu);
void theme_set_menu_item_icon(HMENU menu, int command, uint16_t glyph);
