// The look on Windows: the visual-styles dark-mode entries, the window-manager colours,
// the Modern fonts, the control-colour brushes, and theme_apply_window with the
// subclasses that repaint controls in the program's colours (decisions in theme.h and
// theme_paint.h).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "theme.h"
#include "theme_paint.h"

// The visual-styles library's dark-mode entries, taken by ordinal; each null when missing.
// 133, 136 and 104 are taken only when 135 is there: a library without the dark-mode
// entries may have other functions under those numbers.
struct ThemeUxEntries {
    int(WINAPI *set_preferred_app_mode)(int mode);         // 135: 2 dark, 3 light
    BOOL(WINAPI *allow_dark_mode_for_window)(HWND, BOOL);  // 133
    void(WINAPI *flush_menu_themes)(void);                 // 136
    void(WINAPI *refresh_color_policy)(void);              // 104
};
extern ThemeUxEntries theme_ux;

// What the program lends the toolkit: its main window, DPI and list-row setting.
struct ThemeHost {
    HWND *main_window;
    int *ui_dpi;
    int32_t *browser_row_lines;
};
extern ThemeHost theme_host;
int theme_dpi(void);
int theme_scale(int px);  // MulDiv(px, ui_dpi, 96)

int theme_read_apps_dark(void);
void theme_init(void);
// A Windows setting changed: re-reads the apps' light or dark choice; 1 when the window
// was themed again (System theme only).
int theme_on_setting_change(HWND window);

void theme_apply_window(HWND window);
// theme_apply_window on every top-level window of this program on the calling thread.
void theme_apply_thread_windows(void);
void theme_set_dwm_colors(HWND window, int dark);
void theme_apply_dwm_colors(HWND window);

// WM_CTLCOLOR* answer: null in the light look.
HBRUSH theme_ctlcolor(HDC dc, HWND control);
// The same answer for a window procedure's message when it is a WM_CTLCOLOR* one other
// than the scroll bar's; null for any other message and in the light look. Procedures
// return it last, after their own cases.
HBRUSH theme_ctlcolor_message(UINT msg, WPARAM wparam, LPARAM lparam);
HBRUSH theme_ctl_brush(HDC dc);
HBRUSH theme_ctl_brush_color(HDC dc, COLORREF color, int slot);

const char *theme_ui_face(void);
HFONT theme_modern_font(HFONT font);
// A child's font after a DPI change: base becomes its base font, shown through the Modern
// substitute; a child without a font is skipped.
void theme_refresh_font(HWND child, HFONT base);

// NM_CUSTOMDRAW answers for parents of headers: -1 when the record was not handled.
int theme_header_custom_draw(void *custom_draw, HWND header);
int theme_header_text_color(void *custom_draw);
LRESULT theme_trackbar_custom_draw(NMCUSTOMDRAW *draw, LRESULT default_result);

// Subclass procedures of this file group, by their fixed ids.
LRESULT CALLBACK theme_status_bar_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);        // 1
LRESULT CALLBACK theme_list_view_notify_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);  // 2
LRESULT CALLBACK theme_static_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);            // 3
LRESULT CALLBACK theme_header_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);            // 5
LRESULT CALLBACK theme_list_view_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);         // 6
void theme_draw_header_item(HWND header, HDC dc, int index);

// A top-down 32-bit DIB section of w x h; its pixels in *bits.
HBITMAP theme_make_dib(HDC dc, int w, int h, uint32_t **bits);

// The 4x supersampled canvas for rounded shapes.
struct AaCanvas {
    HDC dc;
    HBITMAP bitmap, previous;
    int width, height;
};
int theme_aa_begin(AaCanvas *canvas, HDC target, int width, int height, COLORREF background);
void theme_aa_round_rect(AaCanvas *canvas, double x, double y, double width, double height, double radius, long fill,
                         long pen, double pen_width);
void theme_aa_end(AaCanvas *canvas, HDC target, int x, int y);

void theme_fill_button_background(HWND control, HDC dc, const RECT *rect);
void theme_draw_button_text(HWND control, HDC dc, RECT rect, UINT format, COLORREF color);
