// Themed menus on a real window manager: text copies through prepare and unprepare, the
// measured items, a drawn Modern highlight and separator, and the fullscreen bar painter.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/ui/theme_menus_win32.h"
#include "frontend/ui/theme_win32.h"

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
    EXPECT_EQ(dib_pixel(bits, w, 1, 1), base);            // outside the rounded highlight
    EXPECT_EQ(dib_pixel(bits, w, w - 2, h / 2), base);
    EXPECT_EQ(dib_pixel(bits, w, 6, h / 2), accent_now);   // inside it, left of the text
    EXPECT_EQ(dib_pixel(bits, w, 4, 2), base);             // its rounded corner
    EXPECT_EQ(dib_pixel(bits, w, 10, h + h / 2), theme_tint_color(0x505050));  // the separator line
    EXPECT_EQ(dib_pixel(bits, w, 2, h + h / 2), base);     // inset 4 pixels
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
    EXPECT_EQ(chip_bits[0] >> 24, 0u);          // outside the corner arc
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

}  // namespace theme_menus_win32_test
