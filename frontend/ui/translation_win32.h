// The Windows calls that carry text, wrapped: callers pass English UTF-8 text, the
// wrapper passes on the translation, through the wide call when the text is not ASCII.
// The dialog hook translates and refits dialogs built from templates.
#pragma once

#include <windows.h>

#include "base/translation.h"

HWND create_window_tr(DWORD ex_style, const char *class_name, const char *title, DWORD style, int x, int y, int w,
                      int h, HWND parent, HMENU menu, HINSTANCE instance, void *param);
BOOL set_window_text_tr(HWND window, const char *text);
BOOL set_dlg_item_text_tr(HWND dialog, int id, const char *text);
LRESULT send_message_tr(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT send_dlg_item_message_tr(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL append_menu_tr(HMENU menu, UINT flags, UINT_PTR id, const char *text);
BOOL insert_menu_tr(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char *text);
BOOL set_menu_item_info_tr(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOA *info);
BOOL get_menu_item_info_tr(HMENU menu, UINT item, BOOL by_position, MENUITEMINFOA *info);
int get_menu_string_tr(HMENU menu, UINT item, char *out, int size, UINT flags);
BOOL text_out_tr(HDC dc, int x, int y, const char *text, int count);
int draw_text_tr(HDC dc, const char *text, int length, RECT *rect, UINT format);
BOOL text_extent_tr(HDC dc, const char *text, int count, SIZE *size);
int is_translatable_text_window(HWND window);

// Menus: the Language submenu, a whole menu tree, right-to-left item order.
void fill_language_menu(HMENU menu, const char *current);
void tr_translate_menu(HMENU menu);
const char *tr_submenu_english_name(HMENU menu);
void tr_menu_apply_rtl(HMENU menu);

// Refitting to translated texts (see refit.h for the geometry).
void tr_refit_window(HWND window, int is_dialog);
int tr_refit_children(HWND window, int *rightmost, int is_dialog);
int tr_text_width_percent(HWND window);
extern int tr_last_refit_bottom;

// Test hook: with the environment variable VANTREL_TEST_MENU_FILE set, writes the menu
// tree to that file as UTF-8, one item a line: depth, id (-1 a submenu, 0 a separator), text.
void tr_menu_test_dump(HMENU menu);

// Fills the layer's file and locale calls and the shell's language hooks.
void translation_bind(void);
