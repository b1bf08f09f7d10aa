// What the list's own Windows files share: drawing (browser_draw_win32.cpp), the image
// lists and the grid (browser_grid_win32.cpp), the notifications, columns and cover
// threads (browser_notify_win32.cpp) and the context menus (browser_menus_win32.cpp).
#pragma once
#include "browser_columns.h"
#include "browser_draw.h"
#include "browser_win32.h"

// The scale of the browser's lengths.
int list_dpi(void);
int list_large(void);
int list_px(int normal, int big);  // at the dpi, Normal or Large
// The program's own selection colours: an accent, the Modern style or a gem theme.
int list_own_colours(void);
// The grid draws something over its items after Windows paints them.
int grid_overlays_on(void);
int list_item_selected(int item);
// The cover size of the grid at the dpi.
int grid_cell_size(void);

// Drawing.
int browser_list_custom_draw(NMHDR *notify, LRESULT *result);
LRESULT browser_draw_group_heading(HDC dc, const RECT *r, int code, int text_height_limit);
void browser_draw_cell_lines(HDC dc, int item, int subitem);
int browser_subitem_rect(HWND list, int item, int subitem, RECT *out);
int browser_cover_rect(const NMLVCUSTOMDRAW *draw, RECT *out);
int browser_grid_label_height(void);
HBITMAP region_flag_bitmap(int code, int height, int *width);
int draw_region_flags(HDC dc, int x, int y, int height, const int *codes, int count);
extern CoverRectCache browser_cover_cache;
extern int browser_label_text_height;

// Image lists, view mode and the list's subclass.
void browser_list_row_height(void);
void browser_apply_view_mode(void);
void browser_grid_redraw_items(void);
void browser_invalidate_list(void);
void browser_erase_list(void);
void browser_subclass_list(HWND list);
int browser_grid_items_per_row(void);
void browser_keep_top_band_hidden(void);
int browser_grid_empty_band(void);
void browser_schedule_overlay_redraw(void);
void browser_regroup_soon(void);
void CALLBACK browser_regroup_timer(HWND, UINT, UINT_PTR, DWORD);
void CALLBACK browser_overlay_redraw_timer(HWND, UINT, UINT_PTR, DWORD);
void browser_destroy_grid_images(void);
HIMAGELIST browser_grid_image_list(void);

// Notifications, columns and covers.
int browser_list_notify(NMHDR *notify, LRESULT *result);
int browser_column_width(int column);
void browser_apply_column_widths(int width_basis);
int browser_column_fit_width(int column);
void browser_fit_columns(void);
void browser_flip_column_hidden(int column);
void browser_stop_list_cover_threads(void);
void browser_take_covers(void);       // WM_APP+52
int browser_post_covers_ready(void);  // from the loader

// Menus.
int browser_list_context_menu(HWND window, int x, int y);
void browser_game_menu(int x, int y, int row);
void browser_header_menu(int x, int y);
int browser_load_for_info(const char *path);
