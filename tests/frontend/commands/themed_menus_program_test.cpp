// The program's themed menus as a user sees them: File opened by a click on the menu bar in
// Modern with a gem theme and with the Large interface: owner-drawn items of the measured
// height, separators, the selected item's highlight.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/ui/theme.h"
#include "program_support.h"

namespace {

using namespace program_support;

void key(WORD vk)
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

void click_at(int x, int y)
{
    SetCursorPos(x, y);
    Sleep(100);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
}

// The screen pixels of a rectangle (screen coordinates), row by row.
struct Capture {
    int w = 0, h = 0;
    std::vector<COLORREF> pixels;
    COLORREF at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < w && y < h ? pixels[(size_t)y * w + x] : CLR_INVALID;
    }
};

Capture capture(RECT r)
{
    Capture c;
    c.w = r.right - r.left;
    c.h = r.bottom - r.top;
    HDC screen = GetDC(nullptr), mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof bi.bmiHeader, c.w, -c.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    HBITMAP bm = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, c.w, c.h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const uint32_t *p = (const uint32_t *)bits;
    for (int i = 0; i < c.w * c.h; i++) c.pixels.push_back(RGB(p[i] >> 16 & 0xFF, p[i] >> 8 & 0xFF, p[i] & 0xFF));
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return c;
}

// Keeps a capture beside the test as a 32-bit BMP.
void save_picture(const Capture &c, const std::string &path)
{
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {sizeof ih, c.w, -c.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + (DWORD)c.pixels.size() * 4;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    for (COLORREF p : c.pixels) {
        uint32_t bgra = (uint32_t)GetBValue(p) | (uint32_t)GetGValue(p) << 8 | (uint32_t)GetRValue(p) << 16;
        std::fwrite(&bgra, 4, 1, f);
    }
    std::fclose(f);
}

// The look of a settings file's [video] lines, as the theme rules read it.
ThemeColor look_tint(int mode, int style, ThemeColor c)
{
    ThemeLook l = {mode, style, 0, 0, 0, 0, 0, GetSysColor(COLOR_HIGHLIGHT)};
    return theme_look_tint(l, c);
}

ThemeColor look_accent(int mode, int style)
{
    ThemeLook l = {mode, style, 0, 0, 0, 0, 0, GetSysColor(COLOR_HIGHLIGHT)};
    return theme_look_accent(l);
}

// The File menu as it shows: rows of the client area, found by colour. Ten items of one
// height and two separators: Open Game ... Apply Patch, a separator, Open Vantrel
// Folder, a separator, Exit.
struct FileMenu {
    Capture client;
    int first_top = -1;           // the selected first item's top (from its highlight)
    int highlight_rows = 0;       // rows of the highlight at the middle column
    std::vector<int> separators;  // rows of the separator lines
};

FileMenu open_file_menu(ProgramRun &run, const char *picture, COLORREF highlight, COLORREF separator, int rounded)
{
    FileMenu m;
    SetForegroundWindow(run.main);
    Sleep(200);
    // The bar lies just above the client area and File is its first item (menu bar
    // details cannot be asked of another process under Wine).
    POINT client = {0, 0};
    ClientToScreen(run.main, &client);
    click_at(client.x + 8, client.y - 6);
    HWND popup = nullptr;
    if (!wait_for(
            [&] { return (popup = find_window_of(run.pi.dwProcessId, "#32768", nullptr)) && IsWindowVisible(popup); }))
        return m;
    key(VK_DOWN);           // the first item selected
    const int column = 12;  // the icon column: no text there, and past the rounded corners
    RECT c;
    GetClientRect(popup, &c);
    POINT o = {0, 0};
    ClientToScreen(popup, &o);
    const RECT area = {o.x, o.y, o.x + c.right, o.y + c.bottom};
    // Drawn once the highlight shows in the icon column; then given time to settle.
    wait_for([&] {
        Capture now = capture(area);
        for (int y = 0; y < now.h; y++)
            if (now.at(column, y) == highlight) return true;
        return false;
    });
    Sleep(500);
    m.client = capture(area);
    RECT whole;
    GetWindowRect(popup, &whole);
    save_picture(capture(whole), own_folder() + picture);
    key(VK_ESCAPE);
    key(VK_ESCAPE);
    for (int y = 0; y < m.client.h; y++) {
        COLORREF p = m.client.at(column, y);
        if (p == highlight) {
            if (m.first_top < 0) m.first_top = y - (rounded ? 2 : 0);
            m.highlight_rows++;
        }
        if (p == separator && m.client.at(m.client.w / 2, y) == separator &&
            m.client.at(m.client.w - 9, y) == separator && m.client.at(1, y) != separator)
            m.separators.push_back(y);
    }
    return m;
}

// The height of an item's text in the menu font of the Normal interface in Modern: the
// system's menu font in the program's Modern face, 17/18 of its height.
int modern_menu_text_height(void)
{
    NONCLIENTMETRICSA m = {};
    m.cbSize = sizeof m;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    LOGFONTA lf = m.lfMenuFont;
    lstrcpynA(lf.lfFaceName, "Segoe UI", LF_FACESIZE);  // Wine has no "Segoe UI Variable Text"
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfHeight = theme_menu_height(lf.lfHeight);
    HFONT f = CreateFontIndirectA(&lf);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE s = {};
    GetTextExtentPoint32A(dc, "Open Game...", 12, &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(f);
    return s.cy;
}

const char *const base_settings = "[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\n";

// Modern in the Sapphire theme: every item is the program's, text height + 5 pixels high,
// separators 6, and the selected item is a rounded patch of the accent colour inset 4 and 2
// pixels.
TEST(ThemedMenus, FileOpenedFromTheBarInModernWithAGemTheme)
{
    const int mode = THEME_MODE_SAPPHIRE, modern = 1;
    ProgramRun run;
    ASSERT_TRUE(run.start(std::string(base_settings) + "[video]\r\nrenderer=0\r\ntheme_mode=3\r\nui_style=1\r\n"));
    COLORREF accent = look_accent(mode, modern), base = look_tint(mode, modern, 0x2C2C2C);
    FileMenu m = open_file_menu(run, "menu_file_modern_sapphire.bmp", accent, look_tint(mode, modern, 0x505050), 1);
    EXPECT_TRUE(run.close());
    ASSERT_GT(m.client.w, 0) << "File did not open";
    const int h = modern_menu_text_height() + 5;
    ASSERT_GE(m.first_top, 0) << "no highlight in the accent colour";
    // Inset 2 pixels above and below; Wine's scaling of the supersampled patch may take its
    // last quarter-pixel row whole.
    EXPECT_GE(m.highlight_rows, h - 4);
    EXPECT_LE(m.highlight_rows, h - 3);
    ASSERT_EQ(m.separators.size(), 2u);
    EXPECT_EQ(m.separators[0] - m.first_top, 8 * h + 3);
    EXPECT_EQ(m.separators[1] - m.separators[0], h + 6);
    // The rounded patch: the item's corner and the ends of its rows are the menu's colour.
    int y = m.first_top + h / 2, left = -1, right = -1;
    for (int x = 0; x < m.client.w; x++)
        if (m.client.at(x, y) == accent) {
            if (left < 0) left = x;
            right = x;
        }
    ASSERT_GE(left, 4);
    EXPECT_EQ(m.client.at(left - 1, y), base);
    EXPECT_EQ(m.client.at(right + 1, y), base);
    EXPECT_NE(m.client.at(left, m.first_top + 2), accent);  // the corner is rounded
    EXPECT_EQ(m.client.at(left + 6, m.first_top + 2), accent);
    EXPECT_EQ(m.client.at(left + 6, m.first_top + 1), base);
}

// The Large interface owner-draws menus in any style: in Classic Light the selected item
// is filled with the system's highlight colour and the items are taller than the Normal
// ones.
TEST(ThemedMenus, FileOpenedFromTheBarWithTheLargeInterfaceInClassic)
{
    ProgramRun run;
    ASSERT_TRUE(run.start(std::string(base_settings) +
                          "[video]\r\nrenderer=0\r\ntheme_mode=1\r\nui_style=0\r\nlarge_ui=1\r\n"));
    FileMenu m = open_file_menu(run, "menu_file_large_classic.bmp", GetSysColor(COLOR_HIGHLIGHT),
                                GetSysColor(COLOR_BTNSHADOW), 0);
    ASSERT_GT(m.client.w, 0) << "File did not open";
    ASSERT_EQ(m.separators.size(), 2u);
    const int h = m.separators[1] - m.separators[0] - 6;
    EXPECT_GE(h, (modern_menu_text_height() * 5) / 4 + 5);
    EXPECT_EQ(m.highlight_rows, h);
    EXPECT_EQ(m.separators[0] - m.first_top, 8 * h + 3);

    EXPECT_TRUE(run.close());
}

// In fullscreen the menu bar is hidden until the pointer touches the screen's top edge and
// goes again when the pointer leaves it; in Dark it is drawn dark.
TEST(ThemedMenus, TheFullscreenBarComesWithThePointerAtTheTopInDark)
{
    std::string rom = testdata_path("md/sega-logo.bin");
    ProgramRun run;
    ASSERT_TRUE(
        run.start(std::string(base_settings) + "pause_on_focus_loss=0\r\n[video]\r\nrenderer=0\r\ntheme_mode=2\r\n",
                  "-f \"" + rom + "\""));
    ASSERT_TRUE(run.game_titled());
    auto client_top = [&] {
        POINT o = {0, 0};
        ClientToScreen(run.main, &o);
        return (int)o.y;
    };
    // -f: the game goes fullscreen once it has opened.
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    ASSERT_TRUE(wait_for([&] {
        RECT w;
        GetWindowRect(run.main, &w);
        return EqualRect(&w, &screen) != 0;
    })) << "not fullscreen";
    SetForegroundWindow(run.main);
    SetCursorPos((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2);
    EXPECT_TRUE(wait_for([&] { return client_top() == screen.top; }))
        << "the bar did not go: client at " << client_top() << ", window at " << screen.top;
    SetCursorPos((screen.left + screen.right) / 2, screen.top);
    int bar = 0;
    EXPECT_TRUE(wait_for([&] { return (bar = client_top() - screen.top) > 0; })) << "the bar did not come";
    if (bar > 0) {
        Sleep(300);
        Capture strip = capture({screen.left, screen.top, screen.right, screen.top + bar});
        save_picture(strip, own_folder() + "menu_bar_fullscreen_dark.bmp");
        long dark = 0;
        for (COLORREF p : strip.pixels)
            if (GetRValue(p) + GetGValue(p) + GetBValue(p) < 3 * 96) dark++;
        EXPECT_GT(dark * 2, (long)strip.pixels.size()) << "the bar is not drawn dark";
    }
    SetCursorPos((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2);
    EXPECT_TRUE(wait_for([&] { return client_top() == screen.top; })) << "the bar stayed";
    EXPECT_TRUE(run.close());
}

}  // namespace
