// Themed menus, portable: the owner-draw decision, item sizes, the state-slot width
// template, the glyph tables and colours, the shapes' geometry and the icon links. The
// menus themselves, their hook and the bar painters are theme_menus_win32.h.
#pragma once

#include <cstdint>

#include "theme.h"

// Owner-drawn menus: -1 until the program names its main menu, then the value fixed then.
extern int32_t theme_menus_named;
// The value fixed when the main menu is named: 0 in high contrast, else Modern, a gem theme,
// or the dark look that the system does not draw itself.
int theme_menus_named_value(const ThemeLook &l);
// Large always; else the named value; before that the look's own choice.
int theme_menus_owner_drawn_of(const ThemeLook &l, int named);
int theme_menus_owner_drawn(void);
void theme_menus_name_main(void);  // fixes theme_menus_named from the current look

// The text with the "&" prefix characters removed ("&&" gives one); out holds at most
// size - 1 bytes (and at most 255).
void menu_strip_prefix(const char *text, char *out, int size);

struct MenuItemSize {
    int width, height;
};
constexpr MenuItemSize MENU_SEPARATOR_SIZE = {8, 6};
// The measured text of an item (label and shortcut already joined), as the item's size.
MenuItemSize menu_item_size(MenuItemSize text, int bar, int large, int dpi);
// A label and a shortcut after a tab measured apart, joined.
MenuItemSize menu_tab_text_size(MenuItemSize label, MenuItemSize shortcut, int dpi);

// The widest state-slot row for an item: slot_text is the translation of "Slot &0".
// Writes the template (prefix, "0 - 00:00:00  00/00/0000", and the item's tab and
// shortcut) and returns 1 when the item is a slot row.
constexpr int MENU_SLOT_TEMPLATE_SIZE = 129;
int menu_slot_template(const char *slot_text, const char *item_text, char out[MENU_SLOT_TEMPLATE_SIZE]);

// Glyph codes of the icon font; 0xFFF0-0xFFF3 are the drawn toolbar shapes 4, 1, 15 and 16.
constexpr uint16_t MENU_GLYPH_RESET = 0xFFF0, MENU_GLYPH_PLAY = 0xFFF1, MENU_GLYPH_DISC = 0xFFF2,
                   MENU_GLYPH_BIOS = 0xFFF3;
// The toolbar shape of a drawn code, or -1 for a font glyph.
int menu_glyph_toolbar_icon(uint16_t code);
// By English submenu name (case-insensitive, "&" ignored) and by command id; 0 for none.
uint16_t menu_submenu_glyph(const char *english_name);
uint16_t menu_command_glyph(int command);
// Submenus inside which no item shows an icon: by name, or any submenu of a menu whose
// first item is the first render filter (command 363).
constexpr int MENU_FIRST_FILTER_COMMAND = 363;
int menu_submenu_hides_icons(const char *english_name, int parent_first_command);
// The colour a glyph is drawn in: its table colour with color_icons, else the caller's.
ThemeColor menu_glyph_color(uint16_t code, int dark, int color_icons, ThemeColor passed);
// The caller's colour in menus: 0xF0F0F0 dark, tint of 0x303030 otherwise.
ThemeColor menu_glyph_plain_color(const ThemeLook &l);
// White-on-black glyph pixels (0xAARRGGBB) to premultiplied pixels of colour.
void menu_glyph_premultiply(uint32_t *pixels, int count, ThemeColor color);
// Alpha of pixel (x, y) of the accent chip behind a ticked icon of size pixels:
// 170 on the outline, 80 inside, 0 outside the corner arcs.
int menu_chip_alpha(int x, int y, int size);
// Premultiplied source-over of src on dst (both 0xAARRGGBB).
uint32_t menu_over(uint32_t src, uint32_t dst);

// Shapes of a popup item of height h.
int menu_arrow_half_height(int h);
int menu_arrow_centre_offset(int h);  // up from the middle
int menu_radio_radius(int h);
int menu_tick_font_height(int h);
// The border band of a popup menu window of width window_w with client width client_w.
int menu_border_band(int window_w, int client_w);

// Links from an item's text copy (the pointer is the key) to its icon bitmap.
constexpr int MENU_ICON_LINKS = 8192;
void menu_icon_map_set(const void *key, void *bitmap);
void *menu_icon_map_get(const void *key);
void theme_menu_item_forget(const void *key);
void theme_menu_item_rekey(const void *old_key, const void *new_key);
int menu_icon_map_count(void);
void menu_icon_map_clear(void);  // tests only

// Glyph bitmaps by code, each with a lazily made ticked variant.
constexpr int MENU_GLYPH_CACHE_SIZE = 96;
struct MenuGlyphEntry {
    uint16_t code;
    void *bitmap, *ticked;
};
struct MenuGlyphCache {
    MenuGlyphEntry entries[MENU_GLYPH_CACHE_SIZE];
    int count;
};
extern MenuGlyphCache menu_glyph_cache;
MenuGlyphEntry *menu_glyph_find(MenuGlyphCache *cache, uint16_t code);
MenuGlyphEntry *menu_glyph_add(MenuGlyphCache *cache, uint16_t code, void *bitmap);  // null when full

// The light look's menu colour: on Windows 11 (build above 21999) white for the bar and
// 0xF3F3F3 for popups; else, or with the build unknown (-1), the system colours given.
ThemeColor theme_light_menu_color_of(int build, int bar, ThemeColor menu_bar_color, ThemeColor menu_color);
