// Stand-in until the window toolkit is built: the themed menus, the taskbar progress and
// the Storyware window the shell calls (the translation layer, the theme of windows and
// controls and the dialog runner are in frontend/ui/).
#pragma once

int theme_menus_owner_drawn(void);
void theme_set_main_menu(void *menu);
void theme_menu_prepare(void *menu);
void theme_menu_icons_refresh(void *menu);
void taskbar_progress_reapply(void);
void storyware_follow_minimize(int minimized);
int storyware_is_window(void *window);

// Owner-drawn items and themed painting of the main window.
int theme_draw_menu_item(void *draw_item);
int theme_measure_menu_item(void *measure_item);
void theme_paint_menu_bar(void *window, int hot);
void theme_paint_menu_bar_hot(void *window, int item);
void theme_paint_menu_bar_line(void *window, void *device_context);
int theme_paint_menu_bar_background(void *window, void *data);
int theme_draw_menu_bar_item(void *data);
void window_refresh_font(void *window);
