// Stand-in until the window toolkit is built: plain menus.
#include "stubs/ui.h"

int theme_menus_owner_drawn(void) { return 0; }
void theme_set_main_menu(void *) {}
void theme_menu_prepare(void *) {}
void theme_menu_icons_refresh(void *) {}
void taskbar_progress_reapply(void) {}
void storyware_follow_minimize(int) {}
int storyware_is_window(void *) { return 0; }
int theme_draw_menu_item(void *) { return 0; }
int theme_measure_menu_item(void *) { return 0; }
void theme_paint_menu_bar(void *, int) {}
void theme_paint_menu_bar_hot(void *, int) {}
void theme_paint_menu_bar_line(void *, void *) {}
int theme_paint_menu_bar_background(void *, void *) { return 0; }
int theme_draw_menu_bar_item(void *) { return 0; }
void window_refresh_font(void *) {}
