// The toolbar's buttons: icons drawn with geometric pens at 4x and reduced to coverage
// masks, blended into DIB sections with the rounded highlight, and the shared tooltip.
#include "toolbar_win32.h"

#include <commctrl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "theme_win32.h"
#include "translation_win32.h"

namespace {

// Zeroed defaults behind toolbar_settings: the smallest icon size and no labels until its pointers
// are set elsewhere.
int32_t own_size, own_labels;

// A button's state lives in these window properties, so button_proc and the painting code need
// only its handle.
const char prop_icon[] = "tbico", prop_label[] = "tblabel", prop_checked[] = "tbchk", prop_hot[] = "tbhot",
           prop_separator[] = "tbsep", prop_hide[] = "tbhide";
constexpr double PI = 3.14159265358979323846;
constexpr UINT_PTR BUTTON_SUBCLASS = 99, TIP_SUBCLASS = 98, TIP_TIMER = 31249;

HWND shared_tip;
// Cache of coverage masks, one per icon, all of mask_size pixels a side; toolbar_icon_mask fills
// and empties it.
uint8_t *masks[TOOLBAR_ICON_COUNT];
int mask_size;

// In these three readers a null setting pointer counts as off.
int large_interface(void) { return theme_settings.large_ui && *theme_settings.large_ui; }
int labels_on(void) { return toolbar_settings.toolbar_labels && *toolbar_settings.toolbar_labels; }
int color_icons_on(void) { return theme_settings.color_icons && *theme_settings.color_icons; }

// The font stays the property of its provider or the system, so callers select it and put the old
// one back but never delete it.
HFONT toolbar_font(void)
{
    HFONT f = toolbar_settings.ui_font ? toolbar_settings.ui_font() : nullptr;
    return f ? f : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

// Drawing on the 4x canvas of one icon.
struct Pen {
    HDC dc;
    int size;
    int g(double v) const { return toolbar_grid_px(v, size); }
    // Selects a new pen and deletes the one it replaces, so one created pen at most is alive per
    // canvas. The first call replaces the stock null pen, which DeleteObject leaves unharmed.
    // make_mask disposes of the last pen. The pen is geometric because round caps and joins on
    // wide lines need that kind.
    void begin(double width, bool filled)
    {
        LOGBRUSH lb = {BS_SOLID, RGB(255, 255, 255), 0};
        int w = g(width);
        HPEN pen =
            ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, w < 1 ? 1 : w, &lb, 0, nullptr);
        DeleteObject(SelectObject(dc, pen));
        SelectObject(dc, GetStockObject(filled ? WHITE_BRUSH : NULL_BRUSH));
    }
    // Takes x, y pairs in grid units. The count of values must be even, since the loop steps by
    // two, and points after the sixteenth are dropped.
    void lines(double width, std::initializer_list<double> xy)
    {
        begin(width, false);
        POINT p[16];
        int n = 0;
        for (auto it = xy.begin(); it != xy.end() && n < 16; it += 2) p[n++] = {g(*it), g(*(it + 1))};
        Polyline(dc, p, n);
    }
    // Takes points already converted to canvas pixels, with no limit of 16; the overload below
    // converts grid units and ends here.
    void polygon(double width, bool filled, const POINT *p, int n)
    {
        begin(width, filled);
        Polygon(dc, p, n);
    }
    void polygon(double width, bool filled, std::initializer_list<double> xy)
    {
        POINT p[16];
        int n = 0;
        for (auto it = xy.begin(); it != xy.end() && n < 16; it += 2) p[n++] = {g(*it), g(*(it + 1))};
        polygon(width, filled, p, n);
    }
    // Angles are in degrees, and y grows downwards, so 90 points to the bottom. Arc runs
    // counterclockwise on screen by default, which means from falling angles to to: 250 to 200
    // draws 50 degrees, while 180 to -137.1 draws 317.1.
    void arc(double width, double cx, double cy, double r, double from, double to)
    {
        begin(width, false);
        double a = from * PI / 180, b = to * PI / 180;
        Arc(dc, g(cx - r), g(cy - r), g(cx + r), g(cy + r), g(cx + r * std::cos(a)), g(cy + r * std::sin(a)),
            g(cx + r * std::cos(b)), g(cy + r * std::sin(b)));
    }
    void circle(double width, bool filled, double cx, double cy, double r)
    {
        begin(width, filled);
        Ellipse(dc, g(cx - r), g(cy - r), g(cx + r), g(cy + r));
    }
    void round_rect(double width, bool filled, double l, double t, double r, double b, double radius)
    {
        begin(width, filled);
        // RoundRect wants the full width and height of the corner ellipse, hence twice the radius.
        RoundRect(dc, g(l), g(t), g(r), g(b), g(2 * radius), g(2 * radius));
    }
    void star(double width, bool filled)
    {
        POINT p[10];
        for (int k = 0; k < 10; k++) {
            // Even points lie on the outer radius and odd ones on the inner, 36 degrees apart.
            // Point 0 is the top tip at (12, 2.7).
            double a = (-90 + 36 * k) * PI / 180, r = k % 2 ? 4.6 : 10.2;
            p[k] = {g(12 + r * std::cos(a)), g(12.9 + r * std::sin(a))};
        }
        polygon(width, filled, p, 10);
    }
};

// Draws one icon in white on the 24-unit grid. The case numbers are the same indices as in
// icon_colors and the mask cache, so all three must change together. An unknown number draws
// nothing.
void draw_icon_shape(Pen &p, int icon)
{
    switch (icon) {
    case 0: p.polygon(1.9, false, {3, 6.5, 9.5, 6.5, 11.5, 9, 21, 9, 21, 19, 3, 19}); break;
    case 1:
        // The arc starts at 317.1 degrees, about (18.59, 5.87), which is where the next line
        // begins; moving one means moving the other. The second half is the same shape turned by
        // 180 degrees.
        p.arc(2, 12, 12, 9, 317.1, 180);
        p.lines(2, {18.58, 5.87, 21, 8});
        p.lines(2, {21, 3, 21, 8, 16, 8});
        p.arc(2, 12, 12, 9, 137.1, 0);
        p.lines(2, {5.42, 18.13, 3, 16});
        p.lines(2, {8, 16, 3, 16, 3, 21});
        break;
    case 2: p.polygon(1.4, true, {7.5, 4.5, 19.5, 12, 7.5, 19.5}); break;
    case 3: p.round_rect(1, true, 6, 6, 18, 18, 1.2); break;
    case 4:
        p.arc(2, 12, 12, 9, 180, -137.1);
        p.lines(2, {5.42, 5.87, 3, 8});
        p.lines(2, {3, 3, 3, 8, 8, 8});
        break;
    case 5:
        p.round_rect(0.8, true, 6.5, 5, 10.5, 19, 0.8);
        p.round_rect(0.8, true, 13.5, 5, 17.5, 19, 0.8);
        break;
    case 6:
        p.lines(2.2, {4, 9.5, 4, 4, 9.5, 4});
        p.lines(2.2, {14.5, 4, 20, 4, 20, 9.5});
        p.lines(2.2, {20, 14.5, 20, 20, 14.5, 20});
        p.lines(2.2, {9.5, 20, 4, 20, 4, 14.5});
        break;
    case 7:
        p.lines(1.8, {8.5, 6.5, 10, 4.5, 14, 4.5, 15.5, 6.5});
        p.round_rect(2, false, 2.5, 6.5, 21.5, 19.5, 2.2);
        p.circle(1.9, false, 12, 13, 3.6);
        break;
    case 8: {
        // Eight teeth of four points each make 32 points, too many for the list overload, so they
        // are converted here and passed as an array.
        POINT pts[32];
        static const double da[4] = {-10, -6.5, 6.5, 10}, radius[4] = {7.4, 10.2, 10.2, 7.4};
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 4; j++) {
                double a = (45 * i - 90 + da[j]) * PI / 180;
                pts[i * 4 + j] = {p.g(12 + radius[j] * std::cos(a)), p.g(12 + radius[j] * std::sin(a))};
            }
        p.polygon(1.8, false, pts, 32);
        p.circle(1.8, false, 12, 12, 3.4);
        break;
    }
    case 9:
        p.round_rect(2, false, 2.5, 4.5, 21.5, 16, 1.8);
        p.lines(2, {12, 16, 12, 19.5});
        p.lines(2, {7.5, 19.5, 16.5, 19.5});
        break;
    case 10:
        p.polygon(1.8, false, {3.5, 9.5, 7.5, 9.5, 12.5, 5, 12.5, 19, 7.5, 14.5, 3.5, 14.5});
        p.lines(1.8, {15.5, 9.2, 17, 12, 15.5, 14.8});
        p.lines(1.8, {18.3, 6.2, 20.8, 12, 18.3, 17.8});
        break;
    case 11:
        p.round_rect(2, false, 2.5, 6.5, 21.5, 17.5, 5.2);
        p.lines(1.9, {5.6, 12, 10.4, 12});
        p.lines(1.9, {8, 9.6, 8, 14.4});
        p.circle(0.3, true, 15.4, 10.6, 1.3);
        p.circle(0.3, true, 18, 13.4, 1.3);
        break;
    case 12: p.star(1.9, false); break;
    case 13: p.star(0.8, true); break;
    case 14:
        // Two half circles, upper then lower, join into a full ring.
        p.arc(2, 10, 10, 6.5, 0, 180);
        p.arc(2, 10, 10, 6.5, 180, 360);
        p.lines(2.2, {15, 15, 21, 21});
        break;
    case 15:
        p.circle(2, false, 12, 12, 9);
        p.circle(2, false, 12, 12, 2.6);
        p.arc(1.7, 12, 12, 5.9, 250, 200);
        break;
    case 16:
        p.round_rect(1.8, false, 7, 7, 17, 17, 1.6);
        p.round_rect(1, true, 10.3, 10.3, 13.7, 13.7, 0.6);
        for (double v : {9.6, 14.4}) {
            p.lines(1.8, {v, 3, v, 7});
            p.lines(1.8, {v, 17, v, 21});
            p.lines(1.8, {3, v, 7, v});
            p.lines(1.8, {17, v, 21, v});
        }
        break;
    }
}

// Draws the icon at four times its size and averages each 4 x 4 block into one coverage byte.
// Returns a malloc'd array of size * size bytes that the caller owns, or null when the device
// context, bitmap or memory cannot be had.
uint8_t *make_mask(int icon, int size)
{
    int big = 4 * size;
    uint32_t *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? theme_make_dib(dc, big, big, &bits) : nullptr;
    if (!bitmap) {
        if (dc) DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    // Black stands for no coverage and the white pen and brush for full coverage, so the canvas
    // has to start at zero.
    std::memset(bits, 0, (size_t)big * big * 4);
    // Stock objects go in first so that Pen::begin never deletes the context's original pen, which
    // is put back below.
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Pen p = {dc, size};
    draw_icon_shape(p, icon);
    // Frees the last pen that begin created; the brushes used are stock objects and need no
    // deletion.
    DeleteObject(SelectObject(dc, old_pen));
    SelectObject(dc, old_brush);
    // GDI may batch its drawing calls, so they must be finished before the pixels are read
    // directly from memory.
    GdiFlush();
    uint8_t *mask = (uint8_t *)std::malloc((size_t)size * size);
    if (mask) {
        const uint8_t *px = (const uint8_t *)bits;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                int sum = 0;
                for (int sy = 0; sy < 4; sy++)
                    for (int sx = 0; sx < 4; sx++) sum += px[((size_t)(4 * y + sy) * big + 4 * x + sx) * 4];
                // Sixteen samples of 255 sum to 4080 and give 255; four white samples out of
                // sixteen give 1020 / 16 = 63.
                mask[y * size + x] = (uint8_t)(sum / 16);
            }
    }
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return mask;
}

// Swaps red and blue: a COLORREF keeps red in the low byte, a 32-bit DIB pixel keeps blue there.
uint32_t dib_pixel(COLORREF c) { return (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c); }

void copy_dib(HDC target, int x, int y, int w, int h, HBITMAP bitmap)
{
    HDC mem = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(target, x, y, w, h, mem, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory context before callers delete it.
    SelectObject(mem, old);
    DeleteDC(mem);
}

void fill(HDC dc, const RECT &r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Blends the highlight into background and copies the result opaquely, so background must be the
// colour already around it or the corners would show. An empty rectangle or a failed bitmap paints
// nothing.
void paint_highlight(HDC dc, RECT inner, COLORREF background, COLORREF highlight)
{
    int w = inner.right - inner.left, h = inner.bottom - inner.top;
    if (w <= 0 || h <= 0) return;
    int r = toolbar_highlight_radius(w, h, large_interface(), theme_dpi());
    uint32_t *bits = nullptr;
    HBITMAP bitmap = theme_make_dib(dc, w, h, &bits);
    if (!bitmap) return;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int c = toolbar_highlight_coverage(x, y, w, h, r);
            COLORREF mixed = RGB(toolbar_blend(GetRValue(highlight), GetRValue(background), c),
                                 toolbar_blend(GetGValue(highlight), GetGValue(background), c),
                                 toolbar_blend(GetBValue(highlight), GetBValue(background), c));
            bits[y * w + x] = dib_pixel(mixed);
        }
    copy_dib(dc, inner.left, inner.top, w, h, bitmap);
    DeleteObject(bitmap);
}

// Overwrites the whole size x size square, so base must be the colour already beneath the icon. It
// uses the cached mask and paints nothing when there is none.
void paint_icon(HDC dc, int x, int y, int size, int icon, COLORREF color, COLORREF base)
{
    const uint8_t *mask = toolbar_icon_mask(icon, size);
    uint32_t *bits = nullptr;
    HBITMAP bitmap = mask ? theme_make_dib(dc, size, size, &bits) : nullptr;
    if (!bitmap) return;
    for (int i = 0; i < size * size; i++) {
        int c = mask[i];
        bits[i] = dib_pixel(RGB(toolbar_blend(GetRValue(color), GetRValue(base), c),
                                toolbar_blend(GetGValue(color), GetGValue(base), c),
                                toolbar_blend(GetBValue(color), GetBValue(base), c)));
    }
    copy_dib(dc, x, y, size, size, bitmap);
    DeleteObject(bitmap);
}

COLORREF grey_text(void)
{
    return theme_is_dark() ? theme_tint_color(RGB(120, 120, 120)) : GetSysColor(COLOR_GRAYTEXT);
}

LRESULT CALLBACK button_proc(HWND button, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        // The property is both the hover state for painting and a guard: tracking is requested and
        // the button redrawn once per entry, not on every mouse move.
        if (!GetPropA(button, prop_hot)) {
            SetPropA(button, prop_hot, (HANDLE)1);
            // Windows sends WM_MOUSELEAVE only on request, and one request yields one message;
            // removing the property on leave lets the next move ask again.
            TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, button, 0};
            TrackMouseEvent(&t);
            InvalidateRect(button, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        RemovePropA(button, prop_hot);
        InvalidateRect(button, nullptr, FALSE);
        break;
    case WM_ENABLE: InvalidateRect(button, nullptr, FALSE); break;
    // Properties have to be removed before the window is gone. Only the entries go; the label text
    // is not freed, because the button does not own it.
    case WM_NCDESTROY:
        RemovePropA(button, prop_icon);
        RemovePropA(button, prop_label);
        RemovePropA(button, prop_checked);
        RemovePropA(button, prop_hot);
        RemoveWindowSubclass(button, button_proc, BUTTON_SUBCLASS);
        break;
    }
    return DefSubclassProc(button, msg, wp, lp);
}

// Hides a tip 8 seconds after it is shown, using its own timer beside the control's autopop delay.
LRESULT CALLBACK tip_proc(HWND tip, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_SHOWWINDOW && wp) SetTimer(tip, TIP_TIMER, 8000, nullptr);
    if (msg == WM_TIMER && wp == TIP_TIMER) {
        KillTimer(tip, TIP_TIMER);
        SendMessageA(tip, TTM_POP, 0, 0);
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        KillTimer(tip, TIP_TIMER);
        RemoveWindowSubclass(tip, tip_proc, TIP_SUBCLASS);
        // Forgetting the destroyed window lets the next toolbar_create_button with a tip make a
        // new one.
        if (tip == shared_tip) shared_tip = nullptr;
    }
    return DefSubclassProc(tip, msg, wp, lp);
}

// The tooltip control finds a tool by hwnd and uId together, so adding and updating both build the
// record here. TTF_SUBCLASS makes the control watch the button's mouse messages itself. The tip
// pointer is passed on as given.
TOOLINFOA tool_of(HWND button, const char *tip)
{
    TOOLINFOA ti = {};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(button);
    ti.uId = (UINT_PTR)button;
    ti.lpszText = (LPSTR)tip;
    return ti;
}

}  // namespace

ToolbarSettings toolbar_settings = {&own_size, &own_labels, nullptr};

int toolbar_icon_size(void)
{
    int setting = toolbar_settings.toolbar_size ? *toolbar_settings.toolbar_size : 0;
    return toolbar_icon_size_px(setting, large_interface(), theme_dpi());
}

int toolbar_label_height(void)
{
    // Zero means no label row; toolbar_paint_button relies on it to skip the text.
    if (!labels_on()) return 0;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, toolbar_font());
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return toolbar_label_height_px(1, large_interface(), theme_dpi(), tm.tmHeight);
}

int toolbar_row_height(void)
{
    return toolbar_row_height_px(toolbar_icon_size(), toolbar_label_height(), large_interface(), theme_dpi());
}

int toolbar_height_for_rows(int rows)
{
    return toolbar_height_for_rows_px(rows, toolbar_row_height(), large_interface(), theme_dpi());
}

// Measures the translated label in the toolbar font. A null button, a missing label or labels
// switched off leave -1, so the icon alone sets the width.
int toolbar_button_width(HWND button)
{
    const char *label = button ? (const char *)GetPropA(button, prop_label) : nullptr;
    int label_width = -1;
    if (labels_on() && label) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, toolbar_font());
        SIZE size = {};
        wchar_t wide[256];
        // The buffer holds 255 characters and the terminator; a longer label fails to convert and
        // is measured as 0 wide.
        if (MultiByteToWideChar(CP_UTF8, 0, label, -1, wide, 256))
            GetTextExtentPoint32W(dc, wide, lstrlenW(wide), &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        label_width = size.cx;
    }
    return toolbar_button_width_px(toolbar_icon_size(), label_width, large_interface(), theme_dpi());
}

COLORREF toolbar_icon_color(int icon) { return toolbar_icon_color_of(icon, theme_is_dark()); }

COLORREF toolbar_background_color(void)
{
    return theme_is_dark() ? theme_tint_color(RGB(32, 32, 32)) : GetSysColor(COLOR_BTNFACE);
}

// Returns a mask owned by the cache, or null for a bad icon, a size below 1 or a failed build,
// which is tried again on the next call. Asking for another size frees every mask, so a returned
// pointer must not be kept across calls.
const uint8_t *toolbar_icon_mask(int icon, int size)
{
    if (icon < 0 || icon >= TOOLBAR_ICON_COUNT || size <= 0) return nullptr;
    if (size != mask_size) {
        for (uint8_t *&m : masks) {
            std::free(m);
            m = nullptr;
        }
        mask_size = size;
    }
    if (!masks[icon]) masks[icon] = make_mask(icon, size);
    return masks[icon];
}

// Draws the icon over whatever is already there, so unlike paint_icon it needs no base colour.
void draw_toolbar_icon(HDC dc, int x, int y, int size, int icon, COLORREF color)
{
    const uint8_t *mask = toolbar_icon_mask(icon, size);
    uint32_t *bits = nullptr;
    HBITMAP bitmap = mask ? theme_make_dib(dc, size, size, &bits) : nullptr;
    if (!bitmap) return;
    for (int i = 0; i < size * size; i++) {
        uint32_t c = mask[i];
        // AlphaBlend expects colour channels already multiplied by alpha: a channel of 200 at
        // coverage 128 is stored as 100.
        bits[i] = c << 24 | (GetRValue(color) * c / 255) << 16 | (GetGValue(color) * c / 255) << 8 |
                  (GetBValue(color) * c / 255);
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, size, size, mem, 0, 0, size, size, blend);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bitmap);
}

void toolbar_tooltip_setup(HWND tooltip)
{
    SendMessageA(tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 6000);
    SetWindowSubclass(tooltip, tip_proc, TIP_SUBCLASS, 0);
}

// Creates an owner-drawn button, so its parent receives WM_DRAWITEM and must pass it to
// toolbar_paint_button. The 10 x 10 size is only a start; nothing here lays the button out.
// Returns null when creation fails, while a missing tooltip does not fail the call.
HWND toolbar_create_button(HWND parent, int command, int icon, const char *tip)
{
    HWND button = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 10, 10,
                                  parent, (HMENU)(INT_PTR)command, GetModuleHandleA(nullptr), nullptr);
    if (!button) return nullptr;
    // Stored plus one because a property of 0 reads the same as a missing one, and icon 0 is
    // valid; painting subtracts it again.
    SetPropA(button, prop_icon, (HANDLE)(INT_PTR)(icon + 1));
    SetWindowSubclass(button, button_proc, BUTTON_SUBCLASS, 0);
    if (tip) {
        // One tooltip window serves all buttons. It is created with the first tip, and the
        // property below marks it as set up, so later buttons only add their tool.
        if (!shared_tip)
            shared_tip = create_window_tr(
                WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (shared_tip && !GetPropA(shared_tip, prop_hide)) {
            toolbar_tooltip_setup(shared_tip);
            SetPropA(shared_tip, prop_hide, (HANDLE)1);
        }
        if (shared_tip) {
            TOOLINFOA ti = tool_of(button, tip);
            send_message_tr(shared_tip, TTM_ADDTOOLA, 0, (LPARAM)&ti);
        }
    }
    return button;
}

HWND toolbar_create_separator(HWND parent)
{
    HWND s = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 4, 4, parent, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    // This mark is how toolbar_paint_button tells a separator from a button.
    if (s) SetPropA(s, prop_separator, (HANDLE)1);
    return s;
}

// Stores the pointer that tr returns, not a copy, so the text must outlive its use by the button.
// Null clears the label. The button is redrawn but not resized, though toolbar_button_width may
// now give another value.
void toolbar_set_label(HWND button, const char *english)
{
    SetPropA(button, prop_label, (HANDLE)(english ? tr(english) : nullptr));
    InvalidateRect(button, nullptr, FALSE);
}

// Does nothing until some button has been created with a tip, since that creates the shared
// window.
void toolbar_set_tooltip(HWND button, const char *tip)
{
    if (!shared_tip) return;
    TOOLINFOA ti = tool_of(button, tip);
    send_message_tr(shared_tip, TTM_UPDATETIPTEXTA, 0, (LPARAM)&ti);
}

void toolbar_set_checked(HWND button, int checked)
{
    int was = GetPropA(button, prop_checked) != nullptr;
    // Any nonzero value counts as checked, and an unchanged state returns early to avoid a
    // needless redraw.
    if (was == (checked != 0)) return;
    if (checked) SetPropA(button, prop_checked, (HANDLE)1);
    else RemovePropA(button, prop_checked);
    InvalidateRect(button, nullptr, FALSE);
}

// Paints a separator or button from its WM_DRAWITEM record and returns 1, or returns 0 for a
// control without this toolbar's properties so that the caller can handle it.
int toolbar_paint_button(const DRAWITEMSTRUCT *draw)
{
    if (!draw || !draw->hwndItem) return 0;
    HWND item = draw->hwndItem;
    HDC dc = draw->hDC;
    DWORD layout = GetLayout(dc);
    if (layout & LAYOUT_RTL) SetLayout(dc, 0);  // icons are never mirrored
    RECT r = draw->rcItem;
    int w = r.right - r.left, h = r.bottom - r.top;
    COLORREF background = toolbar_background_color();
    int done = 0;
    if (GetPropA(item, prop_separator)) {
        fill(dc, r, background);
        int x = (r.left + r.right) / 2;
        // A line one pixel wide over the middle three fifths: with a height of 40 it runs from 8
        // to 32.
        fill(dc, RECT{x, r.top + h / 5, x + 1, r.bottom - h / 5}, grey_text());
        done = 1;
    } else if (GetPropA(item, prop_icon)) {
        int icon = (int)(INT_PTR)GetPropA(item, prop_icon) - 1;
        int checked = GetPropA(item, prop_checked) != nullptr;
        // The swap comes before the colour lookup and the mask, so both use the filled icon.
        if (icon == TOOLBAR_ICON_STAR && checked) icon = TOOLBAR_ICON_STAR_FILLED;
        int disabled = (draw->itemState & ODS_DISABLED) != 0;
        COLORREF fore = disabled ? grey_text() : theme_is_dark() ? RGB(240, 240, 240) : GetSysColor(COLOR_BTNTEXT);
        // A disabled icon stays grey even with coloured icons on.
        if (!disabled && color_icons_on()) fore = toolbar_icon_color(icon);
        fill(dc, r, background);
        COLORREF base = background;
        if (!disabled) {
            ToolbarButtonState s = {(draw->itemState & ODS_SELECTED) != 0, GetPropA(item, prop_hot) != nullptr,
                                    checked};
            COLORREF highlight = toolbar_highlight_of(theme_look(), s, background);
            if (highlight != background) {
                paint_highlight(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, background, highlight);
                // The icon's soft edges must blend into the highlight now under them; keeping the
                // plain background would leave a visible square.
                base = highlight;
            }
        }
        int size = toolbar_icon_size(), label_height = toolbar_label_height();
        // Icon and label are centred as one block: height 47, icon 20 and label 15 put the icon at
        // 6 and, at 96 DPI, the label at 27.
        paint_icon(dc, r.left + (w - size) / 2, r.top + (h - size - label_height) / 2, size, icon, fore, base);
        const char *label = (const char *)GetPropA(item, prop_label);
        if (label_height && label) {
            int top = r.top + (h - size - label_height) / 2 + size + theme_scale(1);
            RECT lr = {r.left, top, r.right, top + label_height};
            HGDIOBJ old = SelectObject(dc, toolbar_font());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, fore);
            wchar_t wide[256];
            // A label that does not fit the buffer is left out; the icon is already painted.
            if (MultiByteToWideChar(CP_UTF8, 0, label, -1, wide, 256))
                DrawTextW(dc, wide, -1, &lr, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, old);
        }
        done = 1;
    }
    // The context belongs to the caller, so its mirrored layout is put back before returning.
    if (layout & LAYOUT_RTL) SetLayout(dc, layout);
    return done;
}
