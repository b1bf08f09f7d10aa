// Stand-in until the game browser's windows are built: the services of the list
// window and the toolbar the shell calls.
#pragma once
#include <cstdint>

void browser_create(void *main_window);
void browser_show(int show);
int browser_is_shown(void);
void browser_layout(int left, int top, int right, int bottom);
void browser_stop_cover_threads(void);
int browser_handle_command(int id, int code);
int browser_play_on_enter(void);
int browser_focus_on_letter_key(void *msg);
int browser_context_menu(void *window, int x, int y);
int toolbar_visible_height(void);
void toolbar_layout(void);
void *browser_ctlcolor(void *control, void *device_context);  // HBRUSH or null
int browser_custom_draw(void *notify, long long *result);      // 1 when answered
int browser_on_list_notify(void *notify, long long *result);   // 1 when answered
void browser_redraw_items(void);
void browser_relayout(void);
int toolbar_paint_button(void *draw_item);
// The folder picker of the scan folders; 1 when a folder was chosen.
int browser_pick_scan_folder(void *owner, const char *title, char *path, int size);

// The program's logo scaled to a height, as a 32-bit premultiplied DIB section (HBITMAP),
// and its width; null while the browser's pictures are not built.
void *load_logo_bitmap(int height, int *width);

// Binds the showing of the list area (history_ops.show).
void browser_stand_in_bind(void);
