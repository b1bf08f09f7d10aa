/*
 * Works out how themed menus look without calling the window system: whether items are
 * owner-drawn, how large they are, and which glyph, colour and blending they get. A submenu name
 * or command id leads to a glyph code, the code to a colour, and the colour turns a glyph mask
 * into premultiplied pixels that can be laid over a background. The decision on owner drawing, the
 * links from items to bitmaps and the glyph cache are shared globals without locking. Links and
 * cache sit in fixed arrays that refuse new entries when full, and the bitmaps they point to are
 * not freed here.
 */
#include "theme_menus.h"

#include <cmath>
#include <cstring>

#include "base/command_ids.h"

// -1 means undecided, and owner drawing then follows the current look at each call.
// theme_menus_name_main fixes it at 0 or 1.
int32_t theme_menus_named = -1;
MenuGlyphCache menu_glyph_cache;

namespace {

struct NamedGlyph {
    const char *name;
    uint16_t glyph;
};
// Searched from the top by same_name, so the first match wins. The names are the English ones,
// whatever the menu displays.
const NamedGlyph submenu_glyphs[] = {
    {"Recent Files", 0xE81C},
    {"Load State", 0xE896},
    {"Save State", 0xE74E},
    {"Select State Slot", 0xE71D},
    {"Load State from Slot", 0xE71D},
    {"Save State to Slot", 0xE71D},
    {"Load Backup State", 0xE81C},
    {"Rewind", 0xEB9E},
    {"Game Speed", 0xE916},
    {"Run-Ahead", 0xE945},
    {"View Mode", 0xE8A9},
    {"Theme", 0xE790},
    {"Style", 0xE771},
    {"Toolbars", 0xE737},
    {"Game List", 0xE8FD},
    {"List Spacing", 0xE8CB},
    {"List Columns", 0xE8FD},
    {"Window Size", 0xE73F},
    {"Render Filter", 0xE71C},
    {"Scaling Filter", 0xE8A3},
    {"Visual Effects", 0xE794},
    {"Scanlines", 0xE700},
    {"NTSC Filter", 0xE7F4},
    {"Aspect Ratio", 0xE799},
    {"Rotation", 0xE7AD},
    {"Run Mega CD BIOS", 0xFFF3},
    {"Open Disc from Drive", 0xFFF2},
    {"Borders", 0xE739},
    {"Interlaced Mode", 0xE8CB},
    {"Frameskip", 0xE84F},
    {"Renderer", 0xF1BA},
    {"Mute", 0xE74F},
    {"Console Model", 0xE967},
    {"Tone and Effects", 0xE767},
    {"Record", 0xE714},
    {"Region", 0xE774},
    {"Force VDP Mode", 0xE7F4},
    {"Console", 0xE967},
    {"Language", 0xF2B7},
    {"Shaders", 0xEA99},
};

struct CommandGlyph {
    int command;
    uint16_t glyph;
};
const CommandGlyph command_glyphs[] = {
    {CMD_OPEN_GAME, 0xE8E5},
    {CMD_OPEN_DRIVE_DISC, 0xFFF2},
    {CMD_GAME_FOLDER, 0xE838},
    {CMD_CHANGE_DISC, 0xE710},
    {CMD_GAME_INFO, 0xE946},
    {CMD_APPLY_PATCH, 0xE90F},
    {CMD_OPEN_PROGRAM_FOLDER, 0xE8B7},
    {CMD_EXIT, 0xE7E8},
    {CMD_PAUSE, 0xE769},
    {CMD_STOP, 0xE71A},
    {CMD_RESET, 0xFFF0},
    {CMD_HARD_RESET, 0xE7E8},
    {CMD_LOAD_STATE, 0xE896},
    {CMD_LOAD_STATE_FILE, 0xE838},
    {CMD_UNDO_LOAD_STATE, 0xE7A7},
    {CMD_SAVE_STATE, 0xE74E},
    {CMD_SAVE_STATE_FILE, 0xE792},
    {CMD_UNDO_SAVE_STATE, 0xE7A7},
    {CMD_MANAGE_STATES, 0xE81C},
    {CMD_FAST_FORWARD, 0xEB9D},
    {CMD_REWIND, 0xEB9E},
    {CMD_SPEED_SLOWER, 0xE738},
    {CMD_SPEED_NORMAL, 0xE72C},
    {CMD_SPEED_FASTER, 0xE710},
    {CMD_RESET_WINDOW_SIZE, 0xE923},
    {CMD_FULLSCREEN, 0xE740},
    {CMD_AUDIO_LEVELS, 0xE9E9},
    {CMD_CONTROLS, 0xE7FC},
    {CMD_CHEATS, 0xE8EC},
    {CMD_DEBUGGER, 0xE9D9},
    {CMD_FIX_CHECKSUM, 0xE73E},
    {CMD_CHEAT_SEARCH, 0xE721},
    {CMD_NETPLAY, 0xE968},
    {CMD_STOP_NETPLAY, 0xE711},
    {CMD_RECORD_GIF, 0xE722},
    {CMD_RECORD_VIDEO, 0xE714},
    {CMD_RECORD_AUDIO, 0xE720},
    {CMD_RECORD_VGM, 0xE8D6},
    {CMD_STOP_RECORDING, 0xE71A},
    {CMD_RECORD_INPUT, 0xE7FC},
    {CMD_PLAY_INPUT, 0xE768},
    {CMD_STOP_INPUT, 0xE71A},
    {CMD_SCREENSHOT, 0xE722},
    {CMD_SETTINGS, 0xE713},
    {CMD_FULLSCREEN_ON_LOAD, 0xE92D},
    {CMD_PICTURE_ADJUST, 0xE790},
    {CMD_BACKGROUND_INPUT, 0xE80C},
    {CMD_PAUSE_WHEN_INACTIVE, 0xF2D9},
    {CMD_AUTO_RESUME, 0xF470},
    {CMD_ALWAYS_ON_TOP, 0xE718},
    {CMD_VSYNC, 0xEABB},
    {CMD_VRR, 0xEC4A},
    {CMD_SHORTCUTS, 0xE765},
    {CMD_USER_GUIDE, 0xE897},
    {CMD_ABOUT, 0xE946},
    {CMD_HOTKEYS, 0xE765},
};

// Submenus whose items go without icons. Their own entry in the parent menu can still have a
// glyph, as "Recent Files" does in submenu_glyphs.
const char *const icon_free_submenus[] = {"Render Filter",      "Select State Slot", "Load State from Slot",
                                          "Save State to Slot", "Load Backup State", "Recent Files"};

// One colour pair shared by a group of glyphs. Red is in the low byte: 0x3DB8F5 is red 0xF5, green
// 0xB8, blue 0x3D.
struct GlyphColors {
    ThemeColor dark, light;
    uint16_t glyphs[16];  // 0 ends
};
// A row with all 16 places taken has no closing 0, and the search then stops at the end of the
// array. A glyph should stand in one row only, as the first match wins.
const GlyphColors glyph_colors[] = {
    {0x3DB8F5, 0x0078B9, {0xE8E5, 0xE838, 0xE8B7, 0xE8B9}},
    {0xFFA34D, 0xC4620B, {0xE74E, 0xE792, 0xE968, 0xE774, 0xE946, 0xE897, 0xE71B}},
    {0xB6C42E, 0x858F0F, {0xE896}},
    {0xFF8C7C, 0xB84F3F, {0xE71D, 0xE81C, 0xE967}},
    {0x439FFF, 0x005EC2, {0xE7A7}},
    {0x6B6BFF, 0x2828C6, {0xE711, 0xE71A, 0xE7E8, 0xE74D, 0xE75C}},
    {0x4DA9FF, 0x006AC4, {0xE769, 0xFFF0, 0xE738}},
    {0x64C74C, 0x3A8A1E, {0xE768, 0xE710, 0xFFF1, 0xE72C, 0xFFF2}},
    {0xBFD42D, 0x6E760F, {0xFFF3, 0xE713}},
    {0xFF88B3, 0xC43F6A, {0xEB9D, 0xEB9E, 0xE916}},
    {0xF8BD38,
     0xA16903,
     {0xE740, 0xE73F, 0xE71C, 0xEA99, 0xE794, 0xE700, 0xE7F4, 0xE799, 0xE739, 0xE8CB, 0xE84F, 0xF1BA, 0xE8A9, 0xE923,
      0xE737, 0xE8FD}},
    {0xFF8BD1, 0xC43F8A, {0xE790, 0xE771}},
    {0xB672F4, 0x6E30B0, {0xE9E9, 0xE74F, 0xE767}},
    {0x35E6A3, 0x008A5C, {0xE7FC, 0xE765, 0xE80C}},
    {0x15CCFA, 0x0762A1, {0xE8EC, 0xE721, 0xE734}},
    {0x7A5CFF, 0x4A26C0, {0xE722, 0xE714, 0xE720, 0xE8D6}},
};
// For glyphs that no row above lists.
constexpr ThemeColor other_glyph_dark = 0xF7A27A, other_glyph_light = 0xC9633B;

// Handles ASCII letters only and does not depend on the locale.
int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Case-insensitive, "&" in the menu's name ignored.
int same_name(const char *menu_name, const char *table_name)
{
    const char *a = menu_name;
    const char *b = table_name;
    for (;;) {
        while (*a == '&') a++;
        // Equal only when both names end together, so "&Theme" matches "Theme" but "Themes" does
        // not.
        if (!*a || !*b) return !*a && !*b;
        if (lower((unsigned char)*a) != lower((unsigned char)*b)) return 0;
        a++;
        b++;
    }
}

struct IconLink {
    const void *key;
    void *bitmap;
};
// The first icon_link_count entries are in use and are searched in order.
IconLink icon_links[MENU_ICON_LINKS];
int icon_link_count;

IconLink *find_link(const void *key)
{
    for (int i = 0; i < icon_link_count; i++)
        if (icon_links[i].key == key) return &icon_links[i];
    return nullptr;
}

}  // namespace

int theme_menus_named_value(const ThemeLook &l)
{
    // High contrast is tested first, so no style or theme can override it here.
    if (l.high_contrast_active) return 0;
    return l.ui_style == 1 || theme_look_is_gem(l) || theme_look_draws_dark_itself(l) ? 1 : 0;
}

int theme_menus_owner_drawn_of(const ThemeLook &l, int named)
{
    // The large interface comes before everything else, even a fixed decision of 0 or high
    // contrast.
    if (l.large_ui) return 1;
    if (named >= 0) return named;
    return theme_menus_named_value(l);
}

int theme_menus_owner_drawn(void) { return theme_menus_owner_drawn_of(theme_look(), theme_menus_named); }

void theme_menus_name_main(void) { theme_menus_named = theme_menus_named_value(theme_look()); }

// Turns menu text into what is displayed: "&Save && Exit" becomes "Save & Exit", and a lone "&" at
// the end is dropped. Output is cut to size - 1 characters, and to 255 at most, and is terminated
// whenever size is above 0.
void menu_strip_prefix(const char *text, char *out, int size)
{
    if (size > 256) size = 256;
    int n = 0;
    for (const char *p = text; *p && n < size - 1; p++) {
        if (*p == '&' && p[1]) p++;
        else if (*p == '&') break;
        out[n++] = *p;
    }
    if (size > 0) out[n] = 0;
}

// Adds the room around a measured text. At 96 dpi a bar text of 100 x 15 becomes 98 x 20, or 104 x
// 27 in the large interface.
MenuItemSize menu_item_size(MenuItemSize text, int bar, int large, int dpi)
{
    if (dpi <= 0) dpi = 96;
    MenuItemSize s;
    if (!large) {
        if (bar) {
            s.width = text.width - dpi / 48;
            // Keeps a very short or empty bar text from giving a zero or negative width.
            if (s.width < 4) s.width = 4;
        } else {
            s.width = text.width + theme_px(24, dpi) + theme_px(8, dpi);
        }
        s.height = text.height + 5;
    } else if (bar) {
        s.width = text.width + dpi / 24;
        s.height = text.height + 12;
    } else {
        s.width = text.width + theme_px(24, dpi) + theme_px(8, dpi) + theme_px(4, dpi);
        // The fraction is cut off: a text height of 15 gives 18.
        s.height = (int)(text.height * 1.25);
    }
    return s;
}

MenuItemSize menu_tab_text_size(MenuItemSize label, MenuItemSize shortcut, int dpi)
{
    if (dpi <= 0) dpi = 96;
    MenuItemSize s;
    // The gap between label and shortcut is a quarter inch, 24 pixels at 96 dpi: widths of 60 and
    // 40 give 124.
    s.width = label.width + shortcut.width + dpi / 4;
    s.height = label.height > shortcut.height ? label.height : shortcut.height;
    return s;
}

int menu_slot_template(const char *slot_text, const char *item_text, char out[MENU_SLOT_TEMPLATE_SIZE])
{
    out[0] = 0;
    size_t n = strlen(slot_text);
    while (n > 0 && (slot_text[n - 1] == '0' || slot_text[n - 1] == '&')) n--;
    if (n == 0 || strncmp(item_text, slot_text, n) != 0) return 0;
    const char *tab = strchr(item_text, '\t');
    const char *date = "0 - 00:00:00  00/00/0000";
    size_t used = 0;
    auto put = [&](const char *s, size_t len) {
        // Excess text is dropped and one byte is kept for the terminator.
        for (size_t i = 0; i < len && used < MENU_SLOT_TEMPLATE_SIZE - 1; i++) out[used++] = s[i];
    };
    put(slot_text, n);
    put(date, strlen(date));
    if (tab) put(tab, strlen(tab));
    out[used] = 0;
    return 1;
}

int menu_glyph_toolbar_icon(uint16_t code)
{
    switch (code) {
    case MENU_GLYPH_RESET: return 4;
    case MENU_GLYPH_PLAY: return 1;
    case MENU_GLYPH_DISC: return 15;
    case MENU_GLYPH_BIOS: return 16;
    }
    // -1 means the code has no toolbar picture.
    return -1;
}

uint16_t menu_submenu_glyph(const char *english_name)
{
    if (!english_name) return 0;
    for (const NamedGlyph &g : submenu_glyphs)
        if (same_name(english_name, g.name)) return g.glyph;
    return 0;
}

uint16_t menu_command_glyph(int command)
{
    for (const CommandGlyph &g : command_glyphs)
        if (g.command == command) return g.glyph;
    return 0;
}

int menu_submenu_hides_icons(const char *english_name, int parent_first_command)
{
    // Tested before the name, so a filter menu hides its icons even when the name is null.
    if (parent_first_command == MENU_FIRST_FILTER_COMMAND) return 1;
    if (!english_name) return 0;
    for (const char *name : icon_free_submenus)
        if (same_name(english_name, name)) return 1;
    return 0;
}

ThemeColor menu_glyph_color(uint16_t code, int dark, int color_icons, ThemeColor passed)
{
    if (!color_icons) return passed;
    for (const GlyphColors &row : glyph_colors)
        for (uint16_t g : row.glyphs) {
            // Ends this row only; the search goes on with the next one.
            if (!g) break;
            if (g == code) return dark ? row.dark : row.light;
        }
    return dark ? other_glyph_dark : other_glyph_light;
}

ThemeColor menu_glyph_plain_color(const ThemeLook &l)
{
    return theme_look_is_dark(l) ? 0xF0F0F0 : theme_look_tint(l, 0x303030);
}

// Reads each pixel as a mask whose strongest channel is the coverage, and replaces it with the
// colour scaled by that coverage, alpha in the top byte. Red moves from the low byte of ThemeColor
// to bits 16 to 23: mask 0x808080 with colour 0x0000FF gives 0x80800000. Run it once per mask,
// since a second pass would take the coloured result for coverage.
void menu_glyph_premultiply(uint32_t *pixels, int count, ThemeColor color)
{
    uint32_t r = color & 0xFF, g = color >> 8 & 0xFF, b = color >> 16 & 0xFF;
    for (int i = 0; i < count; i++) {
        uint32_t p = pixels[i];
        uint32_t a = p & 0xFF;
        if ((p >> 8 & 0xFF) > a) a = p >> 8 & 0xFF;
        if ((p >> 16 & 0xFF) > a) a = p >> 16 & 0xFF;
        pixels[i] = a << 24 | (a * r / 255) << 16 | (a * g / 255) << 8 | a * b / 255;
    }
}

// Alpha of one pixel of a rounded square: 0 outside, 170 on the rim, 80 inside. At size 16 the
// radius is 3. Pixel (0,0) lies 3.54 from the corner's centre and gets 0, (1,1) lies 2.12 away and
// gets 170, and (2,2) at 0.71 gets 80.
int menu_chip_alpha(int x, int y, int size)
{
    if (x < 0 || y < 0 || x >= size || y >= size) return 0;
    int r = size * 3 / 16;
    // -1 means the pixel is not in a corner's range on that axis; the distance test applies only
    // when both are set.
    double cx = -1, cy = -1;
    if (x < r) cx = r;
    else if (x >= size - r) cx = size - r;
    if (y < r) cy = r;
    else if (y >= size - r) cy = size - r;
    if (cx >= 0 && cy >= 0) {
        double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d > r) return 0;
        if (d > r - 1) return 170;
    }
    if (x == 0 || y == 0 || x == size - 1 || y == size - 1) return 170;
    return 80;
}

// Lays a premultiplied pixel over another, byte by byte and alpha included. 0x80800000 over opaque
// white keeps 127/255 of the white and gives 0xFFFF7F7F.
uint32_t menu_over(uint32_t src, uint32_t dst)
{
    uint32_t keep = 255 - (src >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t c = (src >> shift & 0xFF) + (dst >> shift & 0xFF) * keep / 255;
        // The cap keeps a sum above 255 from spilling into the next channel.
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

// A tenth of the height, rounded, but 2 below a height of 15: 20 gives 2 and 25 gives 3.
int menu_arrow_half_height(int h) { return h < 15 ? 2 : (3 * h + 15) / 30; }
int menu_arrow_centre_offset(int h) { return (h + 7) / 15; }
int menu_radio_radius(int h) { return h / 7 + 1; }
// Five eighths of the height but at least 10: 20 gives 12, while 12 gives 10.
int menu_tick_font_height(int h) { return h * 5 / 8 > 10 ? h * 5 / 8 : 10; }

// Half of what the window is wider than its client area, at least 1: 206 against 200 gives 3, and
// equal widths give 1.
int menu_border_band(int window_w, int client_w)
{
    int d = window_w - client_w;
    return d < 2 ? 1 : d / 2;
}

void menu_icon_map_set(const void *key, void *bitmap)
{
    if (!key) return;
    if (IconLink *link = find_link(key)) {
        link->bitmap = bitmap;
        return;
    }
    // When the map is full a new key is dropped without notice, and looking it up gives null.
    if (icon_link_count >= MENU_ICON_LINKS) return;
    icon_links[icon_link_count++] = {key, bitmap};
}

void *menu_icon_map_get(const void *key)
{
    IconLink *link = key ? find_link(key) : nullptr;
    return link ? link->bitmap : nullptr;
}

// Clears the bitmap but keeps the entry, so the count stays the same and a later set with this key
// reuses it.
void theme_menu_item_forget(const void *key)
{
    if (IconLink *link = key ? find_link(key) : nullptr) link->bitmap = nullptr;
}

void theme_menu_item_rekey(const void *old_key, const void *new_key)
{
    if (IconLink *link = old_key ? find_link(old_key) : nullptr) link->key = new_key;
}

int menu_icon_map_count(void) { return icon_link_count; }
// Only the count is reset; whoever made the bitmaps still has to free them.
void menu_icon_map_clear(void) { icon_link_count = 0; }

MenuGlyphEntry *menu_glyph_find(MenuGlyphCache *cache, uint16_t code)
{
    for (int i = 0; i < cache->count; i++)
        if (cache->entries[i].code == code) return &cache->entries[i];
    return nullptr;
}

// Does not look for an existing entry, so call menu_glyph_find first. Returns null when the cache
// is full, and the bitmap is then not stored. Entries do not move, so the returned pointer stays
// usable as more are added.
MenuGlyphEntry *menu_glyph_add(MenuGlyphCache *cache, uint16_t code, void *bitmap)
{
    if (cache->count >= MENU_GLYPH_CACHE_SIZE) return nullptr;
    MenuGlyphEntry *e = &cache->entries[cache->count++];
    *e = {code, bitmap, nullptr};
    return e;
}

ThemeColor theme_light_menu_color_of(int build, int bar, ThemeColor menu_bar_color, ThemeColor menu_color)
{
    // From build 22000 on, which is Windows 11, fixed colours replace the ones passed in.
    if (build > 21999) return bar ? 0xFFFFFF : 0xF3F3F3;
    return bar ? menu_bar_color : menu_color;
}
