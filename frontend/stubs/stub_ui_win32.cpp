// Stand-in window toolkit: plain Windows calls without themes or translations.
#include <windows.h>

#include "stubs/ui.h"

#define WEAK

WEAK int show_message_box(void *owner, const char *text, const char *caption, unsigned flags)
{
    return MessageBoxA((HWND)owner, text, caption, flags);
}
WEAK int load_language(const char *) { return 0; }
WEAK void theme_init(void) {}
WEAK void theme_apply_window(void *) {}
WEAK int theme_is_dark(void) { return 0; }
WEAK int theme_menus_owner_drawn(void) { return 0; }
WEAK void theme_set_main_menu(void *) {}
WEAK void theme_menu_prepare(void *) {}
WEAK void theme_menu_icons_refresh(void *) {}
WEAK void *theme_ctlcolor(void *, void *) { return nullptr; }
WEAK void theme_on_setting_change(void *) {}
WEAK void register_own_class_name(const char *) {}
WEAK void *create_window_tr(unsigned long ex_style, const char *class_name, const char *title, unsigned long style,
                            int x, int y, int w, int h, void *parent, void *menu, void *instance, void *param)
{
    return CreateWindowExA(ex_style, class_name, title, style, x, y, w, h, (HWND)parent, (HMENU)menu,
                           (HINSTANCE)instance, param);
}
WEAK long long send_message_tr(void *window, unsigned msg, unsigned long long wparam, long long lparam)
{
    return SendMessageA((HWND)window, msg, (WPARAM)wparam, (LPARAM)lparam);
}
WEAK void fill_language_menu(void *, const char *) {}
WEAK void tr_translate_menu(void *) {}
WEAK int language_is_rtl(void) { return 0; }
WEAK void taskbar_progress_reapply(void) {}
WEAK void storyware_follow_minimize(int) {}
WEAK int storyware_is_window(void *) { return 0; }
WEAK const char *tr(const char *text) { return text; }
WEAK int theme_draw_menu_item(void *) { return 0; }
WEAK int theme_measure_menu_item(void *) { return 0; }
WEAK int theme_draw_combo_item(void *) { return 0; }
WEAK int theme_measure_combo_item(void *) { return 0; }
WEAK int theme_header_custom_draw(void *, void *) { return -1; }
WEAK int theme_header_text_color(void *) { return -1; }
WEAK void theme_paint_menu_bar(void *, int) {}
WEAK void theme_paint_menu_bar_hot(void *, int) {}
WEAK void theme_paint_menu_bar_line(void *, void *) {}
WEAK int theme_paint_menu_bar_background(void *, void *) { return 0; }
WEAK int theme_draw_menu_bar_item(void *) { return 0; }
WEAK void window_refresh_font(void *) {}
WEAK unsigned long theme_selection_color(void) { return GetSysColor(COLOR_HIGHLIGHT); }
WEAK void *theme_modern_font(void *font) { return font; }
