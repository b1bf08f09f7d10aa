// Stand-in until the window toolkit is built: themes and the message boxes the shell
// calls (the translation layer is in frontend/ui/).
#pragma once

int show_message_box(void *owner, const char *text, const char *caption, unsigned flags);
void theme_init(void);
void theme_apply_window(void *window);
int theme_is_dark(void);
int theme_menus_owner_drawn(void);
void theme_set_main_menu(void *menu);
void theme_menu_prepare(void *menu);
void theme_menu_icons_refresh(void *menu);
void *theme_ctlcolor(void *device_context, void *control);  // HBRUSH or null
void theme_on_setting_change(void *window);
void taskbar_progress_reapply(void);
void storyware_follow_minimize(int minimized);
int storyware_is_window(void *window);

// Owner-drawn items and themed painting of the main window.
int theme_draw_menu_item(void *draw_item);
int theme_measure_menu_item(void *measure_item);
int theme_draw_combo_item(void *draw_item);
int theme_measure_combo_item(void *measure_item);
int theme_header_custom_draw(void *notify_header, void *status_bar);  // -1 not handled
int theme_header_text_color(void *notify_header);                     // -1 not handled
void theme_paint_menu_bar(void *window, int hot);
void theme_paint_menu_bar_hot(void *window, int item);
void theme_paint_menu_bar_line(void *window, void *device_context);
int theme_paint_menu_bar_background(void *window, void *data);
int theme_draw_menu_bar_item(void *data);
void window_refresh_font(void *window);
unsigned long theme_selection_color(void);  // COLORREF of selections
void *theme_modern_font(void *font);        // the Modern style's font, or the font itself
