/*
 * Turns menu items into owner-drawn ones, measures and paints them, paints the dark menu bar and
 * builds the glyph icons. theme_menu_prepare gives a text item a heap UTF-8 copy of its text as
 * item data, and theme_menu_unprepare or theme_menu_delete_item frees it. That pointer is also the
 * item's identity: it tells bar items from popup items and is the key to the item's icon link. A
 * thread hook subclasses popup windows so that their corners, border and background follow the
 * look. Icons come from a shared cache, which theme_menu_icons_refresh rebuilds and
 * theme_menu_icons_reapply only reads.
 */
#include "theme_menus_win32.h"

#include <commctrl.h>
#include <dwmapi.h>

#include <cstdlib>
#include <cstring>

#include "theme_win32.h"
#include "toolbar_win32.h"
#include "translation_win32.h"

// Optional source of the large interface's font. theme_menu_font asks it only while large_ui is
// on, and uses its own font when this pointer or the font it returns is null.
HFONT (*theme_menu_ui_font)(void);

namespace {

constexpr DWORD CORNER_ATTRIBUTE = 33, CORNER_ROUND = 2;
constexpr UINT MENU_GET_HMENU = 0x01E1;  // MN_GETHMENU

HMENU named_main_menu;
HHOOK popup_hook;
HFONT menu_font;
// The ui_style that menu_font was made for; when the setting differs, theme_menu_font makes the
// font anew.
int menu_font_style = -1;
HFONT tick_font;
// Character height of tick_font, or 0 while there is none.
int tick_font_height;
HFONT bar_system_font;
// Index of the hot bar item at the last full paint, and an index to paint as hot in place of the
// one under the cursor. -1 already means that no item is hot, so -2 stands for "not painted yet"
// in the first and "ask the cursor" in the second.
int bar_last_hot = -2, bar_forced_hot = -2;

// The records of messages 0x91 and 0x92, as far as the fields read here.
struct MenuBarRecord {
    HMENU menu;
    HDC dc;
};
struct MenuBarItemRecord {
    // The message's pointer is cast straight to this type, so the order and types of the fields
    // have to stay as they are.
    DRAWITEMSTRUCT item;
    HMENU menu;
    HDC dc;
};

COLORREF tint(COLORREF c) { return theme_tint_color(c); }

void fill(HDC dc, const RECT &r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void set_round_corners(HWND window)
{
    DWORD pref = CORNER_ROUND;
    // The result is ignored: where the system does not know this attribute, the call fails and the
    // window keeps its corners.
    DwmSetWindowAttribute(window, CORNER_ATTRIBUTE, &pref, sizeof pref);
}

HMENU main_menu_now(void)
{
    // The handle stays stored after its menu is destroyed, so IsMenu checks it before use. Without
    // a live named menu, the one attached to the main window counts, and null means that there is
    // neither.
    if (named_main_menu && IsMenu(named_main_menu)) return named_main_menu;
    HWND w = theme_host.main_window ? *theme_host.main_window : nullptr;
    return w ? GetMenu(w) : nullptr;
}

HWND main_window_now(void) { return theme_host.main_window ? *theme_host.main_window : nullptr; }

// The whole text of an item as a heap UTF-8 copy (its length read first), or null.
char *item_text_copy(HMENU menu, int pos)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    // With no buffer given, this call only reports the length in cch, without the terminator.
    // "Open" gives 4, so five wide characters are allocated below and cch is set to 5 for the
    // second call.
    if (!GetMenuItemInfoW(menu, (UINT)pos, TRUE, &info)) return nullptr;
    UINT length = info.cch;
    wchar_t *wide = (wchar_t *)std::malloc((length + 1) * sizeof(wchar_t));
    if (!wide) return nullptr;
    info.dwTypeData = wide;
    info.cch = length + 1;
    wide[0] = 0;
    // If the second read fails, the item gets an empty copy, not null; null is left for items that
    // cannot be read at all or for lack of memory. The caller owns the copy and releases it with
    // free.
    if (length && !GetMenuItemInfoW(menu, (UINT)pos, TRUE, &info)) wide[0] = 0;
    wide[length] = 0;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char *copy = bytes > 0 ? (char *)std::malloc((size_t)bytes) : nullptr;
    if (copy) WideCharToMultiByte(CP_UTF8, 0, wide, -1, copy, bytes, nullptr, nullptr);
    std::free(wide);
    return copy;
}

BOOL set_item_string(HMENU menu, int pos, UINT type, const char *text)
{
    // A length of -1 makes the count include the terminator, so even an empty text gives n = 1,
    // and n <= 0 means that the conversion failed.
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    wchar_t *wide = n > 0 ? (wchar_t *)std::malloc((size_t)n * sizeof(wchar_t)) : nullptr;
    if (!wide) return FALSE;
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, n);
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    // Text, type and data change in one call: the type passed in has no owner-draw flag, and the
    // zero data drops the item's pointer to its copy. Only after this succeeds may the caller free
    // that copy.
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_DATA;
    info.fType = type;
    info.dwTypeData = wide;
    info.dwItemData = 0;
    BOOL ok = SetMenuItemInfoW(menu, (UINT)pos, TRUE, &info);
    std::free(wide);
    return ok;
}

LRESULT CALLBACK cbt_hook(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_CREATEWND) {
        char name[16] = "";
        GetClassNameA((HWND)wp, name, sizeof name);
        // "#32768" is the system's window class for popup menus. A class name longer than the
        // buffer arrives cut to 15 characters and so cannot match by accident.
        if (!std::strcmp(name, "#32768")) theme_subclass_menu_window((HWND)wp);
    }
    // The next hook's answer is handed back unchanged, because a nonzero result for HCBT_CREATEWND
    // would stop the window from being created.
    return CallNextHookEx(popup_hook, code, wp, lp);
}

int dark_look(void) { return theme_is_dark(); }

// Fills the frame between the window's edge and its client area. The DC must cover the whole
// window with its origin at the window's corner. For a 200 x 100 window with a band of 3, the
// bottom strip is y 97 to 100 and the right strip x 197 to 200; the strips overlap in the corners,
// which does no harm with one colour.
void paint_popup_border(HWND window, HDC dc)
{
    RECT wr, cr;
    GetWindowRect(window, &wr);
    GetClientRect(window, &cr);
    int W = wr.right - wr.left, H = wr.bottom - wr.top;
    int b = menu_border_band(W, cr.right);
    COLORREF c = tint(0x2C2C2C);
    RECT bands[4] = {{0, 0, W, b}, {0, H - b, W, H}, {0, 0, b, H}, {W - b, 0, W, H}};
    for (const RECT &r : bands) fill(dc, r, c);
}

int windows_build(void)
{
    // -2 means not asked yet and -1 that the build is unknown. Both outcomes are kept, so the
    // lookup runs once.
    static int build = -2;
    if (build != -2) return build;
    build = -1;
    typedef LONG(WINAPI * GetVersionFn)(OSVERSIONINFOW *);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // RtlGetVersion reports the real build, while the ordinary version calls may answer according
    // to the program's manifest. It returns 0 on success.
    GetVersionFn get = ntdll ? (GetVersionFn)(void *)GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    OSVERSIONINFOW v = {};
    v.dwOSVersionInfoSize = sizeof v;
    if (get && get(&v) == 0) build = (int)v.dwBuildNumber;
    return build;
}

// Width and height of a text in the DC's font (UTF-8).
SIZE text_size(HDC dc, const char *text)
{
    SIZE s = {};
    int n = (int)std::strlen(text);
    if (n > 0) text_extent_tr(dc, text, n, &s);
    else {
        // An empty text has no extent to measure, so the font's line height is used; the item then
        // keeps a normal height with zero width.
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        s.cy = tm.tmHeight;
    }
    return s;
}

// Measures what will be seen, without "&" marks and with the shortcut apart from the label:
// "&Open\tCtrl+O" is measured as "Open" and "Ctrl+O", then joined. At most 255 bytes of the text
// count.
MenuItemSize measure_text(HDC dc, const char *text)
{
    char plain[256];
    menu_strip_prefix(text, plain, sizeof plain);
    char *tab = std::strchr(plain, '\t');
    if (!tab) {
        SIZE s = text_size(dc, plain);
        return {(int)s.cx, (int)s.cy};
    }
    *tab = 0;
    SIZE a = text_size(dc, plain), b = text_size(dc, tab + 1);
    return menu_tab_text_size({(int)a.cx, (int)a.cy}, {(int)b.cx, (int)b.cy}, theme_dpi());
}

// Compares the pointer, not the characters, so a popup item with the same words as a bar item is
// not mistaken for it. The measuring request carries no menu handle, which is why the bar has to
// be searched.
int is_bar_item(const char *copy)
{
    HMENU bar = main_menu_now();
    return copy && bar && menu_find_item_by_text(bar, copy) >= 0;
}

HFONT menu_tick_font(int height)
{
    int h = menu_tick_font_height(height);
    // One font is kept, for the last height asked for; a row of another height replaces it. When
    // creation fails the height is stored as 0 and null is returned, so the next call tries again
    // and draw_tick uses lines meanwhile.
    if (tick_font && tick_font_height == h) return tick_font;
    if (tick_font) DeleteObject(tick_font);
    tick_font =
        CreateFontA(-h, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Segoe UI Symbol");
    tick_font_height = tick_font ? h : 0;
    return tick_font;
}

// A copy of a 32-bit top-down icon mirrored left to right, or null.
HBITMAP mirrored_copy(const BITMAP &info)
{
    // Only a bitmap with directly readable 32-bit pixels can be copied; bmBits is null for one
    // that is not a DIB section.
    if (!info.bmBits || info.bmBitsPixel != 32 || info.bmWidth <= 0 || info.bmHeight <= 0) return nullptr;
    uint32_t *bits = nullptr;
    HBITMAP copy = theme_make_dib(nullptr, info.bmWidth, info.bmHeight, &bits);
    if (!copy || !bits) {
        if (copy) DeleteObject(copy);
        return nullptr;
    }
    const uint8_t *src = (const uint8_t *)info.bmBits;
    for (int y = 0; y < info.bmHeight; y++) {
        const uint32_t *row = (const uint32_t *)(src + (size_t)y * info.bmWidthBytes);
        uint32_t *out = bits + (size_t)y * info.bmWidth;
        // In a row 16 pixels wide, out[0] takes row[15] and out[15] takes row[0]. Whole pixels
        // move, so the premultiplied colours stay valid.
        for (int x = 0; x < info.bmWidth; x++) out[x] = row[info.bmWidth - 1 - x];
    }
    return copy;
}

// Blends a premultiplied icon; into a right-to-left DC, which mirrors what it is given,
// a mirrored copy goes so that the icon keeps its own orientation.
void draw_bitmap(HDC dc, HBITMAP bitmap, int x, int y, int alpha, int mirror)
{
    BITMAP info = {};
    if (!GetObjectA(bitmap, sizeof info, &info) || info.bmWidth <= 0) return;
    // If no mirrored copy can be made, the original is drawn, and appears reversed in a
    // right-to-left DC.
    HBITMAP flipped = mirror ? mirrored_copy(info) : nullptr;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, flipped ? flipped : bitmap);
    // The constant alpha scales the whole icon on top of its own per-pixel alpha: 255 leaves it as
    // it is, 110 shows it at about 43 percent. AC_SRC_ALPHA expects premultiplied pixels, as
    // menu_glyph_premultiply and menu_over make them.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, (BYTE)alpha, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, info.bmWidth, info.bmHeight, blend);
    // The bitmap has to leave the DC before the mirrored copy is deleted, since GDI does not
    // delete a bitmap that is still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    if (flipped) DeleteObject(flipped);
}

void draw_tick(HDC dc, const RECT &item, int column, int from_right, COLORREF color, int radio)
{
    int h = item.bottom - item.top;
    int cx = from_right ? item.right - 12 : item.left + 12;
    int cy = item.top + h / 2;
    if (radio) {
        int r = menu_radio_radius(h);
        HBRUSH b = CreateSolidBrush(color);
        HPEN p = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
        // Ellipse leaves out the right and bottom edges of its box, so 1 is added there to centre
        // the dot: with cx = 12 and r = 3 it covers x 9 to 15, seven pixels.
        Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(b);
        DeleteObject(p);
        return;
    }
    if (HFONT f = menu_tick_font(h)) {
        HGDIOBJ old = SelectObject(dc, f);
        RECT col = item;
        if (from_right) col.left = item.right - column;
        else col.right = item.left + column;
        SetTextColor(dc, color);
        DrawTextW(dc, L"\x2714", 1, &col, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        SelectObject(dc, old);
        return;
    }
    // Reached only when the symbol font could not be created: a check mark of two strokes around
    // the same centre.
    HPEN p = CreatePen(PS_SOLID, 2, color);
    HGDIOBJ op = SelectObject(dc, p);
    POINT pts[3] = {{cx - 5, cy}, {cx - 2, cy + 4}, {cx + 5, cy - 5}};
    Polyline(dc, pts, 3);
    SelectObject(dc, op);
    DeleteObject(p);
}

void draw_submenu_arrow(HDC dc, const RECT &item, COLORREF color)
{
    int h = item.bottom - item.top;
    int n = menu_arrow_half_height(h);
    int tip = item.right - 8;
    int cy = item.top + h / 2 - menu_arrow_centre_offset(h);
    HBRUSH b = CreateSolidBrush(color);
    // Builds a triangle pointing right from columns one pixel wide, each 2k + 1 high. With n = 3
    // the heights are 7, 5, 3 and 1, the last one at the tip.
    for (int k = n; k >= 0; k--) {
        RECT col = {tip - k, cy - k, tip - k + 1, cy + k + 1};
        FillRect(dc, &col, b);
    }
    DeleteObject(b);
    int w = h > 24 ? h : 24;
    // Windows draws its own arrow after an owner-drawn submenu item has been painted, in the same
    // DC. Clipping out the right end of the row keeps it from covering this one. The clip stays
    // set on purpose, so nothing more can be painted in that strip and the arrow has to be the
    // last thing drawn for an item.
    ExcludeClipRect(dc, item.right - w, item.top, item.right, item.bottom);
}

// A bar item at the end of its row fills the rest of the bar.
void fill_bar_rest(const DRAWITEMSTRUCT *d, HMENU bar, int pos, COLORREF background)
{
    HWND window = main_window_now();
    if (!window) return;
    int count = GetMenuItemCount(bar);
    int last = pos == count - 1;
    if (!last) {
        // A bar too long for the window wraps, so an item also ends its row when the next one has
        // a different top. If either rectangle cannot be read, the item does not count as the
        // last.
        RECT here, next;
        last = GetMenuItemRect(window, bar, (UINT)pos, &here) && GetMenuItemRect(window, bar, (UINT)pos + 1, &next) &&
               next.top != here.top;
    }
    if (!last) return;
    RECT wr;
    GetWindowRect(window, &wr);
    RECT rest = d->rcItem;
    rest.top = d->rcItem.top - 2 > 0 ? d->rcItem.top - 2 : 0;
    // In a right-to-left layout the free space lies left of the item, from 0 to its left edge.
    // Otherwise, or when the item already starts at 0, it runs from the item's right edge to the
    // window's width.
    if (tr_layout_rtl && d->rcItem.left != 0) {
        rest.right = d->rcItem.left;
        rest.left = 0;
    } else {
        rest.left = d->rcItem.right;
        rest.right = wr.right - wr.left;
    }
    if (rest.right > rest.left) fill(d->hDC, rest, background);
}

void draw_centred_text(HDC dc, const char *text, RECT r, UINT extra)
{
    draw_text_tr(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | extra);
}

// ---- Glyph icons ----

// A cleared size x size icon bitmap, or null.
HBITMAP make_dib(int size, uint32_t **bits)
{
    *bits = nullptr;
    HBITMAP b = theme_make_dib(nullptr, size, size, bits);
    if (!b || !*bits) {
        if (b) DeleteObject(b);
        return nullptr;
    }
    // The pixels must start at zero: the glyph is drawn on them as white on black, and what stays
    // black becomes fully transparent.
    std::memset(*bits, 0, (size_t)size * size * 4);
    return b;
}

// Lays the icon over an accent-coloured chip, which marks a ticked item. It takes the icon to be
// square, with its width as the size, and returns a new bitmap that the cache entry then owns.
HBITMAP ticked_variant(HBITMAP icon)
{
    BITMAP info = {};
    if (!icon || !GetObjectA(icon, sizeof info, &info) || !info.bmBits || info.bmBitsPixel != 32) return nullptr;
    int size = info.bmWidth;
    uint32_t *bits;
    HBITMAP out = make_dib(size, &bits);
    if (!out) return nullptr;
    COLORREF accent = theme_accent_color();
    const uint32_t *src = (const uint32_t *)info.bmBits;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            uint32_t a = (uint32_t)menu_chip_alpha(x, y, size);
            // The accent is premultiplied by the chip's alpha, as menu_over needs: with an alpha
            // of 80, a red of 120 becomes 120 * 80 / 255 = 37. Outside the corner arcs the alpha
            // is 0, the chip pixel is 0 and only the icon remains.
            uint32_t chip = a << 24 | (GetRValue(accent) * a / 255) << 16 | (GetGValue(accent) * a / 255) << 8 |
                            GetBValue(accent) * a / 255;
            bits[y * size + x] = menu_over(src[y * size + x], chip);  // both top-down
        }
    return out;
}

HBITMAP cached_glyph(HFONT font, uint16_t code, int size, COLORREF color, int ticked)
{
    // Entries are found by code alone. Size and colour count only when a glyph is first made, so
    // after a change of either the cache has to be emptied, as theme_menu_icons_refresh does. The
    // returned bitmap belongs to the cache and must not be deleted by the caller.
    MenuGlyphEntry *e = menu_glyph_find(&menu_glyph_cache, code);
    if (!e) {
        // A null font means "use only what is cached". The test for a full cache comes before the
        // drawing, so that no bitmap is made that could not be stored.
        if (!font || menu_glyph_cache.count >= MENU_GLYPH_CACHE_SIZE) return nullptr;
        HBITMAP b = theme_glyph_bitmap(font, code, size, color);
        if (!b) return nullptr;
        e = menu_glyph_add(&menu_glyph_cache, code, b);
        if (!e) {
            DeleteObject(b);
            return nullptr;
        }
    }
    if (!ticked) return (HBITMAP)e->bitmap;
    if (!e->ticked) e->ticked = ticked_variant((HBITMAP)e->bitmap);
    // If the ticked variant cannot be made, the plain icon is shown, and the next request tries
    // again.
    return e->ticked ? (HBITMAP)e->ticked : (HBITMAP)e->bitmap;
}

// Finds the English name by which the glyph tables know a submenu. The name recorded for the menu
// handle comes first, then the item's visible text translated back, then that text itself. The
// result may point into buffer, so buffer must live as long as the name is used. Null means that
// the item's text could not be read.
const char *submenu_name(HMENU parent, int pos, HMENU sub, char *buffer, int size)
{
    if (const char *english = tr_submenu_english_name(sub)) return english;
    buffer[0] = 0;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    if (!GetMenuItemInfoA(parent, (UINT)pos, TRUE, &info)) return nullptr;
    if ((info.fType & MFT_OWNERDRAW) && info.dwItemData) {
        menu_strip_prefix((const char *)info.dwItemData, buffer, size);
    } else {
        char text[256];
        if (get_menu_string_tr(parent, (UINT)pos, text, sizeof text, MF_BYPOSITION) <= 0) return nullptr;
        menu_strip_prefix(text, buffer, size);
    }
    // A shortcut after the tab is not part of the name and would make the reverse lookup miss.
    if (char *tab = std::strchr(buffer, '\t')) *tab = 0;
    const char *english = tr_reverse_lookup(buffer);
    return english ? english : buffer;
}

void set_item_icon(HMENU menu, int pos, HBITMAP bitmap, int in_bar)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_BITMAP;
    if (!GetMenuItemInfoA(menu, (UINT)pos, TRUE, &info)) return;
    // An owner-drawn popup item gets its icon through the link map, which theme_draw_menu_item
    // reads while painting. A bar item gets no link, since the bar shows text only.
    if ((info.fType & MFT_OWNERDRAW) && info.dwItemData) {
        if (!in_bar) menu_icon_map_set((const void *)info.dwItemData, bitmap);
        return;
    }
    // Skips the write when the menu already holds this bitmap, which is common when the icons are
    // merely reapplied.
    if (info.hbmpItem == bitmap) return;
    MENUITEMINFOA set = {};
    set.cbSize = sizeof set;
    set.fMask = MIIM_BITMAP;
    set.hbmpItem = bitmap;
    SetMenuItemInfoA(menu, (UINT)pos, TRUE, &set);
}

void icon_walk(HMENU menu, HFONT font, int size, COLORREF color, int hidden, int in_bar)
{
    int n = GetMenuItemCount(menu);
    // The first item's command helps to recognise the parent of filter submenus. For an empty
    // menu, or one that starts with a submenu, it is -1.
    int first = n > 0 ? (int)GetMenuItemID(menu, 0) : -1;
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(menu, i);
        uint16_t glyph = 0;
        if (sub) {
            char buffer[256];
            const char *name = submenu_name(menu, i, sub, buffer, sizeof buffer);
            if (!hidden) glyph = menu_submenu_glyph(name);
            int hides = menu_submenu_hides_icons(name, first);
            if (hidden) set_item_icon(menu, i, nullptr, in_bar);
            else if (glyph) set_item_icon(menu, i, cached_glyph(font, glyph, size, color, 0), in_bar);
            // hidden counts the enclosing submenus that hide icons, so once it is above 0 it holds
            // for everything further down. The submenu's own item was handled with the old value:
            // a submenu that hides the icons inside it can still show one itself.
            icon_walk(sub, font, size, color, hidden + hides, 0);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == (UINT)-1) continue;
        if (hidden) {
            set_item_icon(menu, i, nullptr, in_bar);
            continue;
        }
        glyph = menu_command_glyph((int)id);
        if (!glyph) continue;
        // The tick is read now and decides which bitmap is linked. After an item's tick changes,
        // the menu has to be walked again for the icon to follow.
        int ticked = (GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_CHECKED) != 0;
        set_item_icon(menu, i, cached_glyph(font, glyph, size, color, ticked), in_bar);
    }
}

int icon_size(void)
{
    // Scales with the display but never below 16 pixels: a scaled value of 24 is used as it is,
    // one of 12 becomes 16.
    int s = theme_scale(16);
    return s > 16 ? s : 16;
}

}  // namespace

// ---- Fonts and colours ----

HFONT theme_menu_font(void)
{
    // The returned font is shared and stays owned here or by its provider. Callers only select it
    // and put the old one back; a later call may delete it when the style changes.
    if (*theme_settings.large_ui && theme_menu_ui_font) {
        if (HFONT f = theme_menu_ui_font()) return f;
    }
    int style = *theme_settings.ui_style;
    if (!menu_font || menu_font_style != style) {
        NONCLIENTMETRICSA m = {};
        m.cbSize = sizeof m;
        if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) {
            LOGFONTA lf = m.lfMenuFont;
            if (style == 1) {
                lstrcpynA(lf.lfFaceName, theme_ui_face(), LF_FACESIZE);
                lf.lfQuality = CLEARTYPE_QUALITY;
                lf.lfHeight = theme_menu_height(lf.lfHeight);
            }
            if (HFONT f = CreateFontIndirectA(&lf)) {
                // The old font goes only once its replacement exists, and the style is recorded
                // only then. After a failure the old font stays in use and the next call tries
                // again.
                if (menu_font) DeleteObject(menu_font);
                menu_font = f;
                menu_font_style = style;
            }
        }
    }
    return menu_font ? menu_font : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

HFONT theme_icon_font(int px)
{
    static const char *const faces[] = {"Segoe Fluent Icons", "Segoe MDL2 Assets"};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    HFONT found = nullptr;
    for (const char *face : faces) {
        HFONT f = CreateFontA(-px, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, face);
        if (!f) continue;
        HGDIOBJ old = SelectObject(dc, f);
        char got[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof got, got);
        SelectObject(dc, old);
        // GDI silently substitutes another font for a face that is not installed, so the name
        // actually selected is compared with the one asked for. The caller deletes the font
        // returned; null means that neither face is present.
        if (!lstrcmpiA(got, face)) {
            found = f;
            break;
        }
        DeleteObject(f);
    }
    DeleteDC(dc);
    return found;
}

COLORREF theme_light_menu_color(int bar)
{
    return theme_light_menu_color_of(windows_build(), bar, GetSysColor(COLOR_MENUBAR), GetSysColor(COLOR_MENU));
}

// ---- Menu trees ----

void theme_set_main_menu(HMENU menu)
{
    named_main_menu = menu;
    // Fixes the owner-draw decision from the look as it is at this moment, so the theme settings
    // should be loaded before the main menu is named.
    theme_menus_name_main();
}

// Makes a menu and its submenus owner-drawn. It can be run again after items were added: those
// already owner-drawn keep their copies, while their submenus are still searched for new items.
void theme_menu_prepare(HMENU menu)
{
    if (!menu) return;
    // Installed once and only for the calling thread, so this has to run on the thread that shows
    // the menus. Popup windows created before the hook exists are not subclassed.
    if (!popup_hook) popup_hook = SetWindowsHookExA(WH_CBT, cbt_hook, nullptr, GetCurrentThreadId());
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        if (!GetMenuItemInfoA(menu, (UINT)i, TRUE, &info)) continue;
        if (!(info.fType & MFT_OWNERDRAW)) {
            MENUITEMINFOA set = {};
            set.cbSize = sizeof set;
            if (info.fType & MFT_SEPARATOR) {
                // A separator gets null data, and that is how the measuring and drawing code
                // recognises it.
                set.fMask = MIIM_FTYPE | MIIM_DATA;
                set.fType = info.fType | MFT_OWNERDRAW;
                SetMenuItemInfoA(menu, (UINT)i, TRUE, &set);
            } else if (char *copy = item_text_copy(menu, i)) {
                set.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_BITMAP;
                set.fType = info.fType | MFT_OWNERDRAW;
                set.dwItemData = (ULONG_PTR)copy;
                // The system's bitmap is removed because the item paints its own icon. Icons
                // therefore have to be linked after this step, once the copy that serves as their
                // key exists.
                set.hbmpItem = nullptr;
                // If the menu refuses the change it never holds the copy, so the copy is freed
                // here. If no copy could be made at all, the item stays drawn by the system.
                if (!SetMenuItemInfoA(menu, (UINT)i, TRUE, &set)) std::free(copy);
            }
        }
        if (info.hSubMenu) theme_menu_prepare(info.hSubMenu);
    }
}

void theme_menu_unprepare(HMENU menu)
{
    if (!menu) return;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++)
        if (HMENU sub = GetSubMenu(menu, i)) theme_menu_unprepare(sub);
    for (int i = 0; i < n; i++) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        if (!GetMenuItemInfoA(menu, (UINT)i, TRUE, &info) || !(info.fType & MFT_OWNERDRAW)) continue;
        // Non-null data of an owner-drawn item is taken to be a heap copy from theme_menu_prepare.
        // Items that store something else there must not be in a tree passed to this function.
        char *copy = (char *)info.dwItemData;
        UINT type = info.fType & ~(UINT)MFT_OWNERDRAW;
        if (copy) {
            // The copy is released only after the item has its string back; on failure the item
            // stays owner-drawn and still needs it. The icon link is dropped before the free,
            // since a later allocation may get the same address and would otherwise find the old
            // icon.
            if (set_item_string(menu, i, type, copy)) {
                theme_menu_item_forget(copy);
                std::free(copy);
            }
        } else if (info.fType & MFT_SEPARATOR) {
            MENUITEMINFOA set = {};
            set.cbSize = sizeof set;
            set.fMask = MIIM_FTYPE;
            set.fType = type;
            SetMenuItemInfoA(menu, (UINT)i, TRUE, &set);
        }
    }
}

BOOL theme_menu_delete_item(HMENU menu, int pos)
{
    if (!menu) return FALSE;
    // DeleteMenu destroys the submenu together with the item, after which the text copies inside
    // it could no longer be reached, so they are released first.
    if (HMENU sub = GetSubMenu(menu, pos)) theme_menu_unprepare(sub);
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    char *copy = nullptr;
    // The pointer has to be read while the item still exists, but is freed only after the deletion
    // succeeded, because until then the menu may still paint from it.
    if (GetMenuItemInfoA(menu, (UINT)pos, TRUE, &info) && (info.fType & MFT_OWNERDRAW)) copy = (char *)info.dwItemData;
    if (!DeleteMenu(menu, (UINT)pos, MF_BYPOSITION)) return FALSE;
    if (copy) {
        theme_menu_item_forget(copy);
        std::free(copy);
    }
    return TRUE;
}

int menu_find_item_by_text(HMENU menu, const char *copy)
{
    // Separators hold null data, so a null copy is turned away here; otherwise it would match the
    // first separator.
    if (!menu || !copy) return -1;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        if (GetMenuItemInfoA(menu, (UINT)i, TRUE, &info) && (const char *)info.dwItemData == copy) return i;
    }
    return -1;
}

// ---- Popup menu windows ----

void theme_subclass_menu_window(HWND window)
{
    // The procedure and the id 1 together identify this subclass; the removal on WM_NCDESTROY has
    // to name the same pair.
    SetWindowSubclass(window, theme_popup_menu_proc, 1, 0);
    set_round_corners(window);
}

LRESULT CALLBACK theme_popup_menu_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    switch (msg) {
    case WM_WINDOWPOSCHANGED: {
        LRESULT r = DefSubclassProc(window, msg, wp, lp);
        set_round_corners(window);
        return r;
    }
    case WM_SHOWWINDOW:
        if (wp) set_round_corners(window);
        break;
    case WM_NCPAINT:
        if (theme_menus_owner_drawn() && dark_look()) {
            // The system paints its frame first and the dark bands go over it; in the other order
            // the light frame would cover them.
            DefSubclassProc(window, msg, wp, lp);
            HDC dc = GetWindowDC(window);
            paint_popup_border(window, dc);
            ReleaseDC(window, dc);
            return 0;
        }
        break;
    case WM_PRINT:
        // Here the window draws itself into the DC given in wp, without a WM_NCPAINT, so the
        // border has to be repeated for that DC.
        if ((lp & PRF_NONCLIENT) && theme_menus_owner_drawn() && dark_look()) {
            LRESULT r = DefSubclassProc(window, msg, wp, lp);
            paint_popup_border(window, (HDC)wp);
            return r;
        }
        break;
    case WM_ERASEBKGND:
        if (theme_menus_owner_drawn() && !dark_look()) {
            // The hook catches the thread's other popup menus as well, such as a text box's
            // context menu. Only a menu whose first item is owner-drawn gets the themed
            // background; the rest keep the system's. Returning 1 says that the background is
            // done.
            HMENU menu = (HMENU)SendMessageA(window, MENU_GET_HMENU, 0, 0);
            MENUITEMINFOA info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE;
            if (menu && GetMenuItemCount(menu) > 0 && GetMenuItemInfoA(menu, 0, TRUE, &info) &&
                (info.fType & MFT_OWNERDRAW)) {
                RECT r;
                GetClientRect(window, &r);
                fill((HDC)wp, r, theme_light_menu_color(0));
                return 1;
            }
        }
        break;
    case WM_NCDESTROY: RemoveWindowSubclass(window, theme_popup_menu_proc, 1); break;
    }
    return DefSubclassProc(window, msg, wp, lp);
}

// ---- Items ----

int theme_measure_menu_item(MEASUREITEMSTRUCT *m)
{
    // 0 tells the caller that the request was not handled here and that the usual processing
    // should go on; 1 means that the size has been filled in.
    if (!m || m->CtlType != ODT_MENU || !theme_menus_owner_drawn()) return 0;
    const char *text = (const char *)m->itemData;
    if (!text) {
        m->itemWidth = MENU_SEPARATOR_SIZE.width;
        m->itemHeight = MENU_SEPARATOR_SIZE.height;
        return 1;
    }
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, theme_menu_font());
    MenuItemSize s = measure_text(dc, text);
    char slot[MENU_SLOT_TEMPLATE_SIZE];
    // A slot row's text may change with the time and date of its state, so it is measured as the
    // widest such row too. If the text is 60 wide and the template 150, the item gets 150; the
    // height stays that of the real text.
    if (menu_slot_template(tr("Slot &0"), text, slot)) {
        MenuItemSize t = measure_text(dc, slot);
        if (t.width > s.width) s.width = t.width;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    MenuItemSize item = menu_item_size(s, is_bar_item(text), *theme_settings.large_ui, theme_dpi());
    m->itemWidth = (UINT)item.width;
    m->itemHeight = (UINT)item.height;
    return 1;
}

int theme_draw_menu_item(const DRAWITEMSTRUCT *d)
{
    if (!d || d->CtlType != ODT_MENU || !theme_menus_owner_drawn()) return 0;
    HDC dc = d->hDC;
    HMENU menu = (HMENU)d->hwndItem;
    const char *text = (const char *)d->itemData;
    int dark = dark_look(), modern = *theme_settings.ui_style == 1;
    int selected = (d->itemState & ODS_SELECTED) != 0;
    int disabled = (d->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
    HMENU bar_menu = main_menu_now();
    // Bar and popup items arrive through the same message, so the text pointer is looked up in the
    // main menu to tell them apart. A separator has no text and counts as a popup item.
    int bar_pos = text && bar_menu ? menu_find_item_by_text(bar_menu, text) : -1;
    int bar = bar_pos >= 0;
    RECT r = d->rcItem;

    COLORREF base = dark ? tint(bar ? 0x272727 : 0x2C2C2C) : theme_light_menu_color(bar);
    COLORREF highlight;
    if (dark) highlight = modern && !disabled ? theme_accent_color() : tint(0x3E3E3E);
    else if (disabled) highlight = 0xE5E5E5;
    else highlight = modern ? theme_accent_color() : GetSysColor(COLOR_HIGHLIGHT);

    if (!selected) fill(dc, r, base);
    else if (!modern || bar) fill(dc, r, highlight);
    else {
        AaCanvas canvas;
        int w = r.right - r.left, h = r.bottom - r.top;
        if (theme_aa_begin(&canvas, dc, w, h, base)) {
            // In a popup the modern highlight is a rounded box inset from the row: unscaled, a 200
            // x 22 row gets a 192 x 18 box at (4, 2), with the base colour around it. If no canvas
            // can be made, the whole row is filled.
            double ix = theme_scale(4), iy = theme_scale(2);
            theme_aa_round_rect(&canvas, ix, iy, w - 2 * ix, h - 2 * iy, theme_scale(4), (long)highlight, -1, 0);
            theme_aa_end(&canvas, dc, r.left, r.top);
        } else {
            fill(dc, r, highlight);
        }
    }
    if (bar) fill_bar_rest(d, bar_menu, bar_pos, dark ? tint(0x272727) : theme_light_menu_color(1));

    if (!text) {
        // A separator is one pixel high, in the middle of its row: a row from 10 to 16 gets its
        // line at 13. It has no text or icon, so the drawing ends here.
        RECT line = {r.left + 4, r.top + (r.bottom - r.top) / 2, r.right - 4, 0};
        line.bottom = line.top + 1;
        fill(dc, line, dark ? tint(0x505050) : GetSysColor(COLOR_BTNSHADOW));
        return 1;
    }

    HGDIOBJ old_font = SelectObject(dc, theme_menu_font());
    SetBkMode(dc, TRANSPARENT);
    UINT prefix = (d->itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
    COLORREF color;
    if (dark) color = disabled ? tint(0x787878) : tint(0xF0F0F0);
    else
        color = disabled   ? GetSysColor(COLOR_GRAYTEXT)
                : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                           : GetSysColor(COLOR_MENUTEXT);
    // Overrides the colours chosen above, because the modern highlight is the accent colour and
    // not the system's highlight.
    if (selected && !disabled && modern) color = 0xFFFFFF;
    SetTextColor(dc, color);

    // A right-to-left DC already flips the coordinates it is given. Positions are mirrored by hand
    // only when the language runs right to left and the DC does not do so itself; doing both would
    // cancel out.
    int dc_rtl = (GetLayout(dc) & LAYOUT_RTL) != 0;
    int mirror = tr_layout_rtl && !dc_rtl;

    if (bar) {
        RECT t = r;
        if (*theme_settings.large_ui) OffsetRect(&t, 0, -2);
        HRGN clip = CreateRectRgn(r.left, r.top, r.right, r.bottom + 6);
        // The DC takes a copy of the region, so clip can be deleted afterwards. Selecting null
        // below lifts the clipping again.
        SelectClipRgn(dc, clip);
        draw_centred_text(dc, text, t, prefix);
        SelectClipRgn(dc, nullptr);
        DeleteObject(clip);
        SelectObject(dc, old_font);
        return 1;
    }

    int column = theme_scale(24);
    RECT label = r;
    if (mirror) label.right -= column;
    else label.left += column;
    const char *tab = std::strchr(text, '\t');
    UINT align = mirror ? DT_RIGHT : DT_LEFT;
    UINT line = DT_SINGLELINE | DT_VCENTER | prefix | (tr_layout_rtl ? DT_RTLREADING : 0);
    if (tab) {
        char head[1024];
        // A label longer than 1023 bytes is cut to fit the buffer; the text after the tab is still
        // found, since tab points into the full text.
        size_t n = (size_t)(tab - text) < sizeof head - 1 ? (size_t)(tab - text) : sizeof head - 1;
        std::memcpy(head, text, n);
        head[n] = 0;
        draw_text_tr(dc, head, -1, &label, line | align);
        RECT key = r;
        if (mirror) key.left += theme_scale(8);
        else key.right -= theme_scale(8);
        // A shortcut is shown dimmer than its label, except in a selected or disabled row, where
        // both share one colour.
        if (!selected && !disabled) SetTextColor(dc, dark ? tint(0x969696) : GetSysColor(COLOR_GRAYTEXT));
        draw_text_tr(dc, tab + 1, -1, &key, line | (mirror ? DT_LEFT : DT_RIGHT));
        SetTextColor(dc, color);
    } else {
        draw_text_tr(dc, text, -1, &label, line | align);
    }

    if (HBITMAP icon = (HBITMAP)menu_icon_map_get(text)) {
        BITMAP info = {};
        if (GetObjectA(icon, sizeof info, &info) && info.bmWidth > 0) {
            // Centres the icon in its column: a 16 pixel icon in a column of 24 starts 4 pixels
            // in. One as wide as the column would start at 0 and is moved in by 1.
            int x = mirror ? r.right - column + (column - info.bmWidth) / 2 : r.left + (column - info.bmWidth) / 2;
            if (!mirror && x < r.left + 1) x = r.left + 1;
            int y = r.top + (r.bottom - r.top - info.bmHeight) / 2;
            draw_bitmap(dc, icon, x, y, disabled ? 110 : 255, dc_rtl);
        }
    }

    if (d->itemState & ODS_CHECKED) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        // The item state says only that the item is ticked; whether as a dot or a check mark is in
        // its type. If the lookup fails, info stays zero and a check mark is drawn.
        GetMenuItemInfoA(menu, d->itemID, FALSE, &info);
        COLORREF tick = dark ? tint(0xF0F0F0) : GetSysColor(COLOR_MENUTEXT);
        if (selected && modern) tick = 0xFFFFFF;
        draw_tick(dc, r, column, mirror, tick, (info.fType & MFT_RADIOCHECK) != 0);
    }

    if (dark) {
        // Only the dark look needs its own arrow; in the light one the system's arrow is left to
        // show. This comes after all other drawing because draw_submenu_arrow narrows the clip
        // region.
        int pos = menu_find_item_by_text(menu, text);
        if (pos >= 0 && GetSubMenu(menu, pos)) draw_submenu_arrow(dc, r, disabled ? tint(0x787878) : tint(0xF0F0F0));
    }
    SelectObject(dc, old_font);
    return 1;
}

// ---- The menu bar ----

int theme_paint_menu_bar_background(HWND window, void *record)
{
    if (!record || !dark_look()) return 0;
    const MenuBarRecord *rec = (const MenuBarRecord *)record;
    MENUBARINFO info = {};
    info.cbSize = sizeof info;
    if (!GetMenuBarInfo(window, OBJID_MENU, 0, &info)) return 0;
    RECT wr;
    GetWindowRect(window, &wr);
    RECT bar = info.rcBar;
    // The bar's rectangle is in screen coordinates and the DC counts from the window's corner:
    // with the window at x = 100, a bar at 108 becomes 8. It is then widened to the full window,
    // so that no light margin is left at the sides.
    OffsetRect(&bar, -wr.left, -wr.top);
    bar.top -= 2;
    bar.left = 0;
    bar.right = wr.right - wr.left;
    SelectClipRgn(rec->dc, nullptr);
    fill(rec->dc, bar, tint(0x272727));
    theme_paint_menu_bar_line(window, rec->dc);
    return 1;
}

int theme_draw_menu_bar_item(void *record)
{
    if (!record || !dark_look()) return 0;
    const MenuBarItemRecord *rec = (const MenuBarItemRecord *)record;
    const DRAWITEMSTRUCT &d = rec->item;
    HDC dc = rec->dc;
    char text[256] = "";
    const char *shown = text;
    int owner_drawn = 0;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    // An owner-drawn item's text is taken from its copy; for other items it is asked from the menu
    // by command.
    if (GetMenuItemInfoA(rec->menu, d.itemID, FALSE, &info) && (info.fType & MFT_OWNERDRAW) && info.dwItemData) {
        shown = (const char *)info.dwItemData;
        owner_drawn = 1;
    } else {
        get_menu_string_tr(rec->menu, d.itemID, text, sizeof text, MF_BYCOMMAND);
    }
    int hot = (d.itemState & (ODS_HOTLIGHT | ODS_SELECTED)) != 0;
    COLORREF back = hot ? (*theme_settings.ui_style == 1 ? theme_accent_color() : tint(0x3E3E3E)) : tint(0x272727);
    fill(dc, d.rcItem, back);
    // An owner-drawn item was measured in the theme's menu font and has to be drawn in it too. For
    // other items the font already in the DC fits the system's own measurement.
    HGDIOBJ old = owner_drawn ? SelectObject(dc, theme_menu_font()) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, (d.itemState & (ODS_DISABLED | ODS_GRAYED)) ? tint(0x787878) : tint(0xF0F0F0));
    draw_centred_text(dc, shown, d.rcItem, (d.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
    if (old) SelectObject(dc, old);
    return 1;
}

void theme_paint_menu_bar_line(HWND window, HDC dc)
{
    if (!window || !dark_look() || !GetMenu(window)) return;
    // With a DC given, that one is used and left to the caller; without one, the window's DC is
    // fetched here and released at the end.
    HDC own = dc ? nullptr : GetWindowDC(window);
    HDC target = dc ? dc : own;
    if (!target) return;
    RECT wr, client;
    GetWindowRect(window, &wr);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    // The pixel row just above the client area, in window coordinates: a client top of 151 on
    // screen with the window at 100 gives 50.
    int x = origin.x - wr.left, y = origin.y - wr.top - 1;
    RECT line = {x, y, x + client.right, y + 1};
    fill(target, line, tint(0x555555));
    if (own) ReleaseDC(window, own);
}

void theme_paint_menu_bar(HWND window, int force)
{
    HMENU menu = window ? GetMenu(window) : nullptr;
    if (!menu) return;
    if (!dark_look()) {
        // Forgets the last hot item, so that the first paint after a return to the dark look is
        // not skipped as unchanged.
        bar_last_hot = -2;
        return;
    }
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    // Drawn before the early exit below, so the line is renewed even when the items themselves
    // need no repaint.
    theme_paint_menu_bar_line(window, dc);
    MENUBARINFO info = {};
    info.cbSize = sizeof info;
    RECT wr;
    GetWindowRect(window, &wr);
    int hot = -1;
    int n = GetMenuItemCount(menu);
    if (bar_forced_hot != -2) hot = bar_forced_hot;
    else {
        POINT cursor;
        GetCursorPos(&cursor);
        for (int i = 0; i < n; i++) {
            RECT r;
            if (GetMenuItemRect(window, menu, (UINT)i, &r) && PtInRect(&r, cursor)) {
                hot = i;
                break;
            }
        }
    }
    // This can be called often, as the mouse moves: unless forced, the bar is repainted only when
    // the hot item has changed. Moving within one item paints just the line.
    if ((!force && hot == bar_last_hot) || !GetMenuBarInfo(window, OBJID_MENU, 0, &info)) {
        ReleaseDC(window, dc);
        return;
    }
    bar_last_hot = hot;
    RECT bar = info.rcBar;
    OffsetRect(&bar, -wr.left, -wr.top);
    bar.left = 0;
    bar.right = wr.right - wr.left;
    fill(dc, bar, tint(0x272727));
    HFONT font;
    // The font has to match the one the items were measured in: the theme's for owner-drawn menus,
    // the system's otherwise. The latter is made once and kept.
    if (theme_menus_owner_drawn()) font = theme_menu_font();
    else {
        if (!bar_system_font) {
            NONCLIENTMETRICSA m = {};
            m.cbSize = sizeof m;
            if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0))
                bar_system_font = CreateFontIndirectA(&m.lfMenuFont);
        }
        font = bar_system_font ? bar_system_font : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    }
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < n; i++) {
        RECT r;
        if (!GetMenuItemRect(window, menu, (UINT)i, &r)) continue;
        OffsetRect(&r, -wr.left, -wr.top);
        fill(dc, r, i == hot ? tint(0x3E3E3E) : tint(0x272727));
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STATE;
        char text[128] = "";
        const char *shown = text;
        if (GetMenuItemInfoA(menu, (UINT)i, TRUE, &item) && (item.fType & MFT_OWNERDRAW) && item.dwItemData)
            shown = (const char *)item.dwItemData;
        else get_menu_string_tr(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        SetTextColor(dc, (item.fState & (MFS_GRAYED | MFS_DISABLED)) ? tint(0x787878) : tint(0xF0F0F0));
        draw_centred_text(dc, shown, r, 0);
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
}

void theme_paint_menu_bar_hot(HWND window, int index)
{
    // Forces the index for a single paint and then returns to following the cursor; -1 paints the
    // bar with no hot item. bar_last_hot keeps this index, so the next ordinary call repaints if
    // the cursor is elsewhere.
    bar_forced_hot = index;
    theme_paint_menu_bar(window, 1);
    bar_forced_hot = -2;
}

// ---- Glyph icons ----

HBITMAP theme_glyph_bitmap(HFONT font, uint16_t code, int size, COLORREF color)
{
    if (size <= 0) return nullptr;
    // From here on this is the glyph's final colour, which may come from the glyph's table and not
    // from the caller.
    color = menu_glyph_color(code, theme_is_dark(), *theme_settings.color_icons, color);
    uint32_t *bits = nullptr;
    HBITMAP bitmap = make_dib(size, &bits);
    if (!bitmap) return nullptr;
    int shape = menu_glyph_toolbar_icon(code);
    if (shape >= 0) {
        const uint8_t *mask = toolbar_icon_mask(shape, size);
        if (!mask) {
            DeleteObject(bitmap);
            return nullptr;
        }
        // Spreads a coverage byte over the three colour channels, 0x80 becoming 0x808080, so that
        // a drawn shape looks like white-on-black text to the step below. The font is not used for
        // these shapes and may be null.
        for (int i = 0; i < size * size; i++) bits[i] = mask[i] * 0x010101u;
    } else {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) {
            DeleteObject(bitmap);
            return nullptr;
        }
        HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        HGDIOBJ old_font = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0xFFFFFF);
        RECT r = {0, 0, size, size};
        wchar_t glyph = (wchar_t)code;
        DrawTextW(dc, &glyph, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // GDI may hold drawing calls back in a batch. They have to be finished before the pixels
        // are read directly below.
        GdiFlush();
        SelectObject(dc, old_font);
        SelectObject(dc, old_bitmap);
        DeleteDC(dc);
    }
    menu_glyph_premultiply(bits, size * size, color);
    return bitmap;
}

void theme_menu_icons_refresh(HMENU menu)
{
    if (!menu) return;
    tr_menu_apply_rtl(menu);
    int size = icon_size();
    HFONT font = theme_icon_font(size - 3);
    if (!font) return;
    // The old entries are set aside and the count cleared, so the walk makes new bitmaps in the
    // current size and colours. The old ones are deleted only after the walk, since the menu's
    // items still refer to them until they are given new ones. If no icon font was found, the
    // function has already returned and the old icons stay.
    MenuGlyphCache old = menu_glyph_cache;
    menu_glyph_cache.count = 0;
    icon_walk(menu, font, size, menu_glyph_plain_color(theme_look()), 0, menu == main_menu_now());
    for (int i = 0; i < old.count; i++) {
        if (old.entries[i].bitmap) DeleteObject((HBITMAP)old.entries[i].bitmap);
        if (old.entries[i].ticked) DeleteObject((HBITMAP)old.entries[i].ticked);
    }
    DeleteObject(font);
}

void theme_menu_icons_reapply(HMENU menu)
{
    // With a null font nothing new is drawn, so the size and colour passed here have no effect.
    // The walk chooses between the plain and the ticked bitmap by the items' present state. The
    // cache should have been filled by theme_menu_icons_refresh before, as a code missing from it
    // yields a null bitmap.
    if (menu) icon_walk(menu, nullptr, 16, 0, 0, menu == main_menu_now());
}

void theme_set_menu_item_icon(HMENU menu, int command, uint16_t glyph)
{
    if (!menu) return;
    int size = icon_size();
    // The icon font is opened only for a glyph that is not cached yet and is closed straight
    // after, because the finished bitmap no longer needs it.
    HFONT font = menu_glyph_find(&menu_glyph_cache, glyph) ? nullptr : theme_icon_font(size - 3);
    HBITMAP bitmap = cached_glyph(font, glyph, size, menu_glyph_plain_color(theme_look()), 0);
    if (font) DeleteObject(font);
    if (!bitmap) return;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    if (!GetMenuItemInfoA(menu, (UINT)command, FALSE, &info)) return;
    if ((info.fType & MFT_OWNERDRAW) && info.dwItemData) {
        // The link is tied to the item's present text copy. An item that is not owner-drawn takes
        // the bitmap through the menu itself, below.
        menu_icon_map_set((const void *)info.dwItemData, bitmap);
        return;
    }
    MENUITEMINFOA set = {};
    set.cbSize = sizeof set;
    set.fMask = MIIM_BITMAP;
    set.hbmpItem = bitmap;
    SetMenuItemInfoA(menu, (UINT)command, FALSE, &set);
}
