// Stand-in until the window toolkit is built: plain Windows calls without themes.
#include <windows.h>

#include "stubs/ui.h"

int show_message_box(void *owner, const char *text, const char *caption, unsigned flags)
{
    return MessageBoxA((HWND)owner, text, caption, flags);
}
void theme_init(void) {}
void theme_apply_window(void *) {}
int theme_is_dark(void) { return 0; }
int theme_menus_owner_drawn(void) { return 0; }
void theme_set_main_menu(void *) {}
void theme_menu_prepare(void *) {}
void theme_menu_icons_refresh(void *) {}
void *theme_ctlcolor(void *, void *) { return nullptr; }
void theme_on_setting_change(void *) {}
void taskbar_progress_reapply(void) {}
void storyware_follow_minimize(int) {}
int storyware_is_window(void *) { return 0; }
int theme_draw_menu_item(void *) { return 0; }
int theme_measure_menu_item(void *) { return 0; }
int theme_draw_combo_item(void *) { return 0; }
int theme_measure_combo_item(void *) { return 0; }
int theme_header_custom_draw(void *, void *) { return -1; }
int theme_header_text_color(void *) { return -1; }
void theme_paint_menu_bar(void *, int) {}
void theme_paint_menu_bar_hot(void *, int) {}
void theme_paint_menu_bar_line(void *, void *) {}
int theme_paint_menu_bar_background(void *, void *) { return 0; }
int theme_draw_menu_bar_item(void *) { return 0; }
void window_refresh_font(void *) {}
unsigned long theme_selection_color(void) { return GetSysColor(COLOR_HIGHLIGHT); }
void *theme_modern_font(void *font) { return font; }
