// Themed menus on a real window manager: text copies through prepare and unprepare, the
// measured items, a drawn Modern highlight and separator, the fullscreen bar painter, and
// glyph icons from an icon font the build makes, in a shown menu and right to left.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/ui/theme_menus_win32.h"
#include "frontend/ui/theme_win32.h"
#include "frontend/base/translation.h"
#include "win32_screenshot.h"

namespace theme_menus_win32_test {

namespace {

int32_t mode, style, large, accent, icons, fullscreen, row_lines;
int dpi = 96;
HWND window;

void set_look(int theme, int ui_style, int large_ui)
{
    theme_settings = {&mode, &style, &large, &accent, &icons, &fullscreen};
    theme_host = {&window, &dpi, &row_lines};
    mode = theme;
    style = ui_style;
    large = large_ui;
    accent = 0;
    icons = 0;
    high_contrast_active = 0;
    theme_set_main_menu(nullptr);  // fixes the owner-draw decision for this look
}

std::string item_string(HMENU menu, int pos)
{
    wchar_t text[1024] = L"";
    GetMenuStringW(menu, (UINT)pos, text, 1024, MF_BYPOSITION);
    char out[2048];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

ULONG_PTR item_data(HMENU menu, int pos, UINT *type)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    GetMenuItemInfoA(menu, (UINT)pos, TRUE, &info);
    *type = info.fType;
    return info.dwItemData;
}

TEST(ThemeMenusWin32, PrepareKeepsWholeTextsAndUnprepareRestoresThem)
{
    set_look(THEME_MODE_LIGHT, 1, 0);
    std::string path = "&1 C:\\Games\\" + std::string(300, 'p') + "\\Long Game (Europe).md";
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 110, path.c_str());
    AppendMenuW(sub, MF_STRING, 111, L"Caf\x00E9\tCtrl+K");
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)sub, "Recent &Files");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 105, "E&xit");

    theme_menu_prepare(menu);
    theme_menu_prepare(menu);  // already owner-drawn items are skipped
    UINT type;
    EXPECT_STREQ((const char *)item_data(sub, 0, &type), path.c_str());
    EXPECT_TRUE(type & MFT_OWNERDRAW);
    EXPECT_STREQ((const char *)item_data(sub, 1, &type), "Caf\xC3\xA9\tCtrl+K");
    EXPECT_EQ(item_data(menu, 1, &type), 0u);
    EXPECT_TRUE((type & MFT_OWNERDRAW) && (type & MFT_SEPARATOR));
    EXPECT_EQ(menu_find_item_by_text(menu, (const char *)item_data(menu, 2, &type)), 2);
    EXPECT_EQ(menu_find_item_by_text(menu, "E&xit"), -1);  // by the copy itself, not its text

    theme_menu_unprepare(menu);
    EXPECT_EQ(item_string(sub, 0), path);
    EXPECT_EQ(item_string(sub, 1), "Caf\xC3\xA9\tCtrl+K");
    EXPECT_EQ(item_string(menu, 0), "Recent &Files");
    for (int pos : {0, 1, 2}) {
        EXPECT_EQ(item_data(menu, pos, &type), 0u) << pos;
        EXPECT_FALSE(type & MFT_OWNERDRAW) << pos;
    }
    EXPECT_TRUE(type == MFT_STRING);
    item_data(menu, 1, &type);
    EXPECT_TRUE(type & MFT_SEPARATOR);
    DestroyMenu(menu);
}

TEST(ThemeMenusWin32, MeasuredItems)
{
    set_look(THEME_MODE_LIGHT, 1, 0);
    MEASUREITEMSTRUCT m = {};
    m.CtlType = ODT_MENU;
    ASSERT_EQ(theme_measure_menu_item(&m), 1);
    EXPECT_EQ(m.itemWidth, 8u);
    EXPECT_EQ(m.itemHeight, 6u);

    char open[] = "&Open Game...\tCtrl+O";
    m.itemData = (ULONG_PTR)open;
    ASSERT_EQ(theme_measure_menu_item(&m), 1);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, theme_menu_font());
    SIZE a, b;
    GetTextExtentPoint32A(dc, "Open Game...", 12, &a);
    GetTextExtentPoint32A(dc, "Ctrl+O", 6, &b);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ((int)m.itemWidth, a.cx + b.cx + 24 + 32);
    EXPECT_EQ((int)m.itemHeight, (a.cy > b.cy ? a.cy : b.cy) + 5);

    char dated[] = "Slot &1 - 12:04:55  01/02/2026\tF1", empty[] = "Slot &2 - Empty\tF2";
    MEASUREITEMSTRUCT d = m, e = m;
    d.itemData = (ULONG_PTR)dated;
    e.itemData = (ULONG_PTR)empty;
    theme_measure_menu_item(&d);
    theme_measure_menu_item(&e);
    EXPECT_EQ(d.itemWidth, e.itemWidth);

    set_look(THEME_MODE_LIGHT, 0, 0);  // Classic: the system draws
    EXPECT_EQ(theme_measure_menu_item(&m), 0);
    DRAWITEMSTRUCT none = {};
    none.CtlType = ODT_MENU;
    EXPECT_EQ(theme_draw_menu_item(&none), 0);
}

COLORREF dib_pixel(const uint32_t *bits, int w, int x, int y)
{
    uint32_t p = bits[y * w + x];
    return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}

TEST(ThemeMenusWin32, ModernHighlightAndSeparatorInTheDarkLook)
{
    set_look(THEME_MODE_DARK, 1, 0);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 100, "&Open Game...");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    theme_menu_prepare(menu);
    UINT type;
    const int w = 160, h = 24;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -2 * h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);

    DRAWITEMSTRUCT d = {};
    d.CtlType = ODT_MENU;
    d.itemID = 100;
    d.itemState = ODS_SELECTED;
    d.hwndItem = (HWND)menu;
    d.hDC = dc;
    d.rcItem = {0, 0, w, h};
    d.itemData = item_data(menu, 0, &type);
    ASSERT_EQ(theme_draw_menu_item(&d), 1);
    d.itemState = 0;
    d.itemID = 0;
    d.rcItem = {0, h, w, 2 * h};
    d.itemData = 0;
    ASSERT_EQ(theme_draw_menu_item(&d), 1);
    GdiFlush();
    const uint32_t *bits = (const uint32_t *)p;
    COLORREF base = theme_tint_color(0x2C2C2C), accent_now = theme_accent_color();
    EXPECT_EQ(dib_pixel(bits, w, 1, 1), base);  // outside the rounded highlight
    EXPECT_EQ(dib_pixel(bits, w, w - 2, h / 2), base);
    EXPECT_EQ(dib_pixel(bits, w, 6, h / 2), accent_now);                       // inside it, left of the text
    EXPECT_EQ(dib_pixel(bits, w, 4, 2), base);                                 // its rounded corner
    EXPECT_EQ(dib_pixel(bits, w, 10, h + h / 2), theme_tint_color(0x505050));  // the separator line
    EXPECT_EQ(dib_pixel(bits, w, 2, h + h / 2), base);                         // inset 4 pixels
    EXPECT_EQ(dib_pixel(bits, w, 10, h + h / 2 + 1), base);

    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    theme_menu_unprepare(menu);
    DestroyMenu(menu);
}

COLORREF window_pixel(HWND w, int x, int y)
{
    HDC dc = GetWindowDC(w);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
}

TEST(ThemeMenusWin32, FullscreenBarPainter)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VNMenuBarTest";
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    RegisterClassA(&wc);
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)CreatePopupMenu(), "&File");
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)CreatePopupMenu(), "&View");
    window = CreateWindowExA(0, "VNMenuBarTest", "bar", WS_POPUP | WS_VISIBLE, 10, 10, 400, 200, nullptr, bar,
                             wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    set_look(THEME_MODE_DARK, 0, 0);
    fullscreen = 1;
    UpdateWindow(window);
    RECT wr, file, view;
    GetWindowRect(window, &wr);
    ASSERT_TRUE(GetMenuItemRect(window, bar, 0, &file));
    ASSERT_TRUE(GetMenuItemRect(window, bar, 1, &view));
    theme_paint_menu_bar_hot(window, 1);
    int y = (file.top + file.bottom) / 2 - wr.top;
    EXPECT_EQ(window_pixel(window, file.left - wr.left + 1, y), theme_tint_color(0x272727));
    EXPECT_EQ(window_pixel(window, view.left - wr.left + 1, y), theme_tint_color(0x3E3E3E));
    EXPECT_EQ(window_pixel(window, 390, y), theme_tint_color(0x272727));  // the bar to the window's width

    SetCursorPos(wr.left + 200, wr.top + 150);  // over no bar item
    theme_paint_menu_bar(window, 0);            // a changed hot item repaints unforced
    EXPECT_EQ(window_pixel(window, view.left - wr.left + 1, y), theme_tint_color(0x272727));
    theme_paint_menu_bar_hot(window, 1);
    set_look(THEME_MODE_LIGHT, 0, 0);  // the light look leaves the bar to the system
    theme_paint_menu_bar(window, 0);
    EXPECT_EQ(window_pixel(window, view.left - wr.left + 1, y), theme_tint_color(0x3E3E3E));
    DestroyWindow(window);
    window = nullptr;
    fullscreen = 0;
}

}  // namespace

namespace {

const uint32_t *bitmap_bits(HBITMAP b, int *size)
{
    BITMAP info = {};
    if (!b || !GetObjectA(b, sizeof info, &info)) return nullptr;
    *size = info.bmWidth;
    return (const uint32_t *)info.bmBits;
}

TEST(ThemeMenusWin32, DrawnGlyphsTheirColoursTicksAndIconFreeSubmenus)
{
    set_look(THEME_MODE_DARK, 1, 0);
    icons = 1;
    HBITMAP reset = theme_glyph_bitmap(nullptr, MENU_GLYPH_RESET, 16, 0xF0F0F0);  // a drawn shape
    int size = 0;
    const uint32_t *bits = bitmap_bits(reset, &size);
    ASSERT_NE(bits, nullptr);
    ASSERT_EQ(size, 16);
    int opaque = 0;
    for (int i = 0; i < size * size; i++)
        if (bits[i] >> 24 == 255) {
            opaque++;
            EXPECT_EQ(bits[i] & 0xFFFFFF, 0xFFA94Du) << i;  // COLORREF 0x4DA9FF as 0xRRGGBB
            break;
        }
    EXPECT_GT(opaque, 0);

    // The cache holds the glyph: re-applying needs no icon font.
    MenuGlyphCache saved = menu_glyph_cache;
    menu_glyph_cache.count = 0;
    menu_glyph_add(&menu_glyph_cache, MENU_GLYPH_RESET, reset);
    HMENU menu = CreatePopupMenu();
    HMENU recent = CreatePopupMenu();
    AppendMenuA(recent, MF_STRING, 201, "&Reset");
    AppendMenuA(menu, MF_STRING, 201, "&Reset");
    AppendMenuA(menu, MF_STRING | MF_CHECKED, 201, "Reset &again");
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)recent, "Recent &Files");
    theme_menu_prepare(menu);
    theme_menu_icons_reapply(menu);
    UINT type;
    const void *plain = (const void *)item_data(menu, 0, &type);
    const void *ticked = (const void *)item_data(menu, 1, &type);
    const void *inside = (const void *)item_data(recent, 0, &type);
    EXPECT_EQ(menu_icon_map_get(plain), reset);
    HBITMAP chip = (HBITMAP)menu_icon_map_get(ticked);
    ASSERT_NE(chip, nullptr);
    EXPECT_NE(chip, reset);
    const uint32_t *chip_bits = bitmap_bits(chip, &size);
    ASSERT_NE(chip_bits, nullptr);
    EXPECT_EQ(chip_bits[0] >> 24, 0u);           // outside the corner arc
    EXPECT_EQ(chip_bits[8] >> 24 >= 170, true);  // the outline at least
    EXPECT_EQ(menu_icon_map_get(inside), nullptr);
    MenuGlyphEntry *e = menu_glyph_find(&menu_glyph_cache, MENU_GLYPH_RESET);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ticked, chip);  // made once

    theme_menu_unprepare(menu);
    DestroyMenu(menu);
    DeleteObject(chip);
    DeleteObject(reset);
    menu_glyph_cache = saved;
    icons = 0;
}

}  // namespace

// Glyph icons from an icon font made by the build ("Segoe MDL2 Assets": a square, a
// triangle pointing right or a diamond by code % 3), registered for this process alone.
#ifdef TEST_ICON_FONT
namespace {

std::wstring icon_font_path(void)
{
    std::string p = TEST_ICON_FONT;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    std::wstring w;
    for (char c : p) w += (wchar_t)(c == '/' ? '\\' : c);
    return w;
}

// Wine answers a font asked for again from the last ten fonts let go, and adding a font
// does not empty them: ten others are realised and let go after the font is added.
void forget_released_fonts(void)
{
    HDC dc = CreateCompatibleDC(nullptr);
    for (int i = 0; i < 12; i++) {
        HFONT f = CreateFontA(-20 - i, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        DeleteObject(f);
    }
    DeleteDC(dc);
}

struct IconFont {
    bool added = false;
    void add(void)
    {
        added = AddFontResourceExW(icon_font_path().c_str(), FR_PRIVATE, nullptr) > 0;
        forget_released_fonts();
    }
    ~IconFont()
    {
        if (added) RemoveFontResourceExW(icon_font_path().c_str(), FR_PRIVATE, nullptr);
    }
};

// A fresh glyph cache for a test; the one before is put back after it.
struct FreshGlyphCache {
    MenuGlyphCache saved = menu_glyph_cache;
    FreshGlyphCache() { menu_glyph_cache.count = 0; }
    ~FreshGlyphCache()
    {
        for (int i = 0; i < menu_glyph_cache.count; i++) {
            if (menu_glyph_cache.entries[i].bitmap) DeleteObject((HBITMAP)menu_glyph_cache.entries[i].bitmap);
            if (menu_glyph_cache.entries[i].ticked) DeleteObject((HBITMAP)menu_glyph_cache.entries[i].ticked);
        }
        menu_glyph_cache = saved;
    }
};

// 0xAARRGGBB of a COLORREF at full alpha.
uint32_t argb(COLORREF c)
{
    return 0xFF000000u | (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c);
}

uint32_t bitmap_pixel(HBITMAP b, int x, int y)
{
    int size = 0;
    const uint32_t *bits = bitmap_bits(b, &size);
    return bits && x < size && y < size ? bits[y * size + x] : 0;
}

HBITMAP icon_of(HMENU menu, int pos)
{
    UINT type;
    return (HBITMAP)menu_icon_map_get((const void *)item_data(menu, pos, &type));
}

LRESULT CALLBACK menu_owner_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_MEASUREITEM && theme_measure_menu_item((MEASUREITEMSTRUCT *)lp)) return TRUE;
    if (msg == WM_DRAWITEM && theme_draw_menu_item((const DRAWITEMSTRUCT *)lp)) return TRUE;
    return DefWindowProcA(w, msg, wp, lp);
}

struct PopupCapture {
    std::vector<COLORREF> pixels;
    int w = 0, h = 0;
    int count(COLORREF c, int slack) const
    {
        int n = 0;
        for (COLORREF p : pixels)
            n += std::abs((int)GetRValue(p) - GetRValue(c)) <= slack &&
                 std::abs((int)GetGValue(p) - GetGValue(c)) <= slack &&
                 std::abs((int)GetBValue(p) - GetBValue(c)) <= slack;
        return n;
    }
};
PopupCapture *capture_into;

// Once the popup menu window shows, reads it back from the screen (and keeps a picture of
// it beside the test), then closes the menu.
void CALLBACK capture_popup(HWND owner, UINT, UINT_PTR id, DWORD)
{
    POINT corner = {62, 62};  // inside the menu shown at 60, 60
    HWND popup = WindowFromPoint(corner);
    char cls[16] = "";
    if (popup) GetClassNameA(popup, cls, sizeof cls);
    if (!popup || std::strcmp(cls, "#32768") || !IsWindowVisible(popup)) return;
    KillTimer(owner, id);
    Sleep(200);  // the items are drawn
    RECT r;
    GetWindowRect(popup, &r);
    PopupCapture &c = *capture_into;
    c.w = r.right - r.left;
    c.h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) c.pixels.push_back(GetPixel(screen, r.left + x, r.top + y));
    ReleaseDC(nullptr, screen);
    save_screenshot("menu_icons_dark.bmp");
    EndMenu();
}

TEST(ThemeMenusWin32, GlyphIconsComeFromTheIconFontInTheirColoursWithTheTickChip)
{
    set_look(THEME_MODE_DARK, 1, 0);
    icons = 1;
    FreshGlyphCache cache;
    HMENU menu = CreatePopupMenu(), recent = CreatePopupMenu(), load = CreatePopupMenu(), slots = CreatePopupMenu();
    AppendMenuA(recent, MF_STRING, 100, "&1 Open Game.md");
    AppendMenuA(slots, MF_STRING, 2540, "Slot &0");
    AppendMenuA(slots, MF_STRING, 102, "Load State from &Selected Slot");  // in the table, but inside
    AppendMenuA(load, MF_STRING, 102, "Load State from &Selected Slot\tF8");
    AppendMenuA(load, MF_POPUP, (UINT_PTR)slots, "Load State from S&lot");
    AppendMenuA(menu, MF_STRING, 100, "&Open Game...\tCtrl+O");
    AppendMenuA(menu, MF_STRING | MF_CHECKED, 103, "&Save State to Selected Slot\tF5");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)recent, "Recent &Files");
    AppendMenuA(menu, MF_STRING, 105, "E&xit");
    AppendMenuA(menu, MF_POPUP, (UINT_PTR)load, "&Load State");
    theme_menu_prepare(menu);
    auto widths = [&] {
        std::vector<UINT> out;
        for (int pos = 0; pos < GetMenuItemCount(menu); pos++) {
            MEASUREITEMSTRUCT m = {};
            m.CtlType = ODT_MENU;
            UINT type;
            m.itemData = item_data(menu, pos, &type);
            theme_measure_menu_item(&m);
            out.push_back(m.itemWidth << 16 | m.itemHeight);
        }
        return out;
    };

    // Without the font (Wine has none of that name) no icon is made, and nothing else changes.
    HFONT none = theme_icon_font(13);
    if (none) {
        DeleteObject(none);
        theme_menu_unprepare(menu);
        DestroyMenu(menu);
        GTEST_SKIP() << "an icon font is installed";
    }
    std::vector<UINT> before = widths();
    theme_menu_icons_refresh(menu);
    EXPECT_EQ(menu_glyph_cache.count, 0);
    for (int pos : {0, 1, 3, 4}) EXPECT_EQ(icon_of(menu, pos), nullptr) << pos;

    IconFont font;
    font.add();
    ASSERT_TRUE(font.added);
    HFONT found = theme_icon_font(13);
    ASSERT_NE(found, nullptr);
    DeleteObject(found);
    theme_menu_icons_refresh(menu);
    EXPECT_EQ(widths(), before);
    HBITMAP open = icon_of(menu, 0), save = icon_of(menu, 1), exit = icon_of(menu, 4);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(exit, nullptr);
    EXPECT_NE(icon_of(menu, 3), nullptr);    // Recent Files itself has its glyph
    EXPECT_EQ(icon_of(recent, 0), nullptr);  // but nothing inside it
    EXPECT_NE(icon_of(load, 0), nullptr);    // nor inside a slot menu
    EXPECT_NE(icon_of(load, 1), nullptr);
    EXPECT_EQ(icon_of(slots, 0), nullptr);
    EXPECT_EQ(icon_of(slots, 1), nullptr);
    EXPECT_EQ(bitmap_pixel(open, 8, 8), argb(0x3DB8F5));  // E8E5
    EXPECT_EQ(bitmap_pixel(exit, 8, 8), argb(0x6B6BFF));  // E7E8
    EXPECT_EQ(bitmap_pixel(open, 0, 0), 0u);              // transparent around the shape

    // The ticked command's icon sits on the accent chip: outline at alpha 170, inside 80.
    MenuGlyphEntry *e = menu_glyph_find(&menu_glyph_cache, 0xE74E);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(save, e->ticked);
    COLORREF accent = theme_accent_color();
    auto chip = [&](uint32_t a) {
        return a << 24 | (GetRValue(accent) * a / 255) << 16 | (GetGValue(accent) * a / 255) << 8 |
               GetBValue(accent) * a / 255;
    };
    EXPECT_EQ(bitmap_pixel(save, 8, 0), chip(170));
    EXPECT_EQ(bitmap_pixel(save, 2, 8), chip(80));
    EXPECT_EQ(bitmap_pixel(save, 0, 0), 0u);
    EXPECT_EQ(bitmap_pixel(save, 8, 8), argb(0xFFA34D));  // E74E over the chip

    // The menu as the system shows it: the icons in their colours and the chip.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = menu_owner_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VNMenuIconTest";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "VNMenuIconTest", "icons", WS_POPUP | WS_VISIBLE, 40, 40, 100, 40, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    ASSERT_NE(owner, nullptr);
    SetForegroundWindow(owner);
    PopupCapture shown;
    capture_into = &shown;
    SetCursorPos(900, 900);  // away from the menu, so that no item is hot
    SetTimer(owner, 1, 100, capture_popup);
    TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, 60, 60, owner, nullptr);
    KillTimer(owner, 1);
    DestroyWindow(owner);
    ASSERT_FALSE(shown.pixels.empty()) << "the menu did not show";
    COLORREF base = theme_tint_color(0x2C2C2C);
    auto over = [&](int a) {
        return RGB((GetRValue(accent) * a + GetRValue(base) * (255 - a)) / 255,
                   (GetGValue(accent) * a + GetGValue(base) * (255 - a)) / 255,
                   (GetBValue(accent) * a + GetBValue(base) * (255 - a)) / 255);
    };
    EXPECT_GT(shown.count(0x3DB8F5, 0), 12);  // Open Game's icon
    EXPECT_GT(shown.count(0x6B6BFF, 0), 12);  // Exit's
    EXPECT_GT(shown.count(0xFFA34D, 0), 12);  // Save State's, on the chip
    EXPECT_GT(shown.count(over(80), 2), 12);  // the chip's inside

    // Without color_icons every icon takes the menu's text colour.
    icons = 0;
    theme_menu_icons_refresh(menu);
    EXPECT_EQ(bitmap_pixel(icon_of(menu, 0), 8, 8), argb(0xF0F0F0));
    EXPECT_EQ(icon_of(recent, 0), nullptr);
    EXPECT_EQ(icon_of(slots, 1), nullptr);
    theme_menu_unprepare(menu);
    DestroyMenu(menu);
}

// The column of the item picture (x from .. to) where the icon's colour is: how many
// icon pixels its first and its last column hold (a triangle pointing right has its
// long edge first), and the columns it spans.
struct IconShape {
    int left = -1, right = -1, first_count = 0, last_count = 0;
};
IconShape icon_shape(const uint32_t *bits, int w, int h, uint32_t color)
{
    IconShape s;
    for (int x = 0; x < w; x++)
        for (int y = 0; y < h; y++)
            if ((bits[y * w + x] & 0xFFFFFF) == color) {
                if (s.left < 0) s.left = x;
                s.right = x;
            }
    for (int y = 0; s.left >= 0 && y < h; y++) {
        s.first_count += (bits[y * w + s.left] & 0xFFFFFF) == color;
        s.last_count += (bits[y * w + s.right] & 0xFFFFFF) == color;
    }
    return s;
}

// Right to left: drawn by hand the icon moves to the right-hand column; into a DC that is
// itself right to left the item is drawn left to right and the icon mirrored before it is
// blended, so that in both it keeps its own orientation.
TEST(ThemeMenusWin32, RightToLeftMenusPutTheIconOnTheRightKeepingItsOrientation)
{
    set_look(THEME_MODE_DARK, 1, 0);
    icons = 1;
    FreshGlyphCache cache;
    IconFont font;
    font.add();
    ASSERT_TRUE(font.added);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 279, "&Settings...");  // E713: the triangle
    theme_menu_prepare(menu);
    theme_menu_icons_refresh(menu);
    UINT type;
    ULONG_PTR copy = item_data(menu, 0, &type);
    ASSERT_NE(menu_icon_map_get((const void *)copy), nullptr);

    const int w = 200, h = 26;
    const uint32_t color = 0x2DD4BF;  // COLORREF 0xBFD42D as 0xRRGGBB
    auto draw = [&](int rtl_text, int rtl_dc) {
        uint32_t *p = nullptr;
        HBITMAP bitmap = theme_make_dib(nullptr, w, h, &p);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        if (rtl_dc) SetLayout(dc, LAYOUT_RTL);
        tr_layout_rtl = rtl_text;
        DRAWITEMSTRUCT d = {};
        d.CtlType = ODT_MENU;
        d.itemID = 279;
        d.hwndItem = (HWND)menu;
        d.hDC = dc;
        d.rcItem = {0, 0, w, h};
        d.itemData = copy;
        EXPECT_EQ(theme_draw_menu_item(&d), 1);
        GdiFlush();
        IconShape s = icon_shape(p, w, h, color);
        tr_layout_rtl = 0;
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
        return s;
    };
    IconShape ltr = draw(0, 0), by_hand = draw(1, 0), mirrored_dc = draw(1, 1);
    const int column = 24;
    ASSERT_GE(ltr.left, 0);
    EXPECT_LT(ltr.right, column);
    EXPECT_GT(ltr.first_count, ltr.last_count + 3) << "the triangle points right";
    for (const IconShape &s : {by_hand, mirrored_dc}) {
        ASSERT_GE(s.left, w - column);
        EXPECT_EQ(s.right - s.left, ltr.right - ltr.left);
        EXPECT_EQ(s.first_count, ltr.first_count);
        EXPECT_EQ(s.last_count, ltr.last_count);
    }
    theme_menu_unprepare(menu);
    DestroyMenu(menu);
}

}  // namespace
#endif

}  // namespace theme_menus_win32_test
