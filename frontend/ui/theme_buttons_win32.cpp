// Themed push buttons, check boxes and radio buttons: flat rounded buttons in Modern and
// the gem themes, accent-coloured glyphs in every look, and check-box width fitting.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <cstdlib>

#include "theme_buttons_win32.h"
#include "theme_paint.h"
#include "theme_win32.h"
#include "translation_win32.h"

namespace {

// Window property that marks a button as under the pointer. track_hover sets and removes it, and
// the paint functions read it.
const char hot_property[] = "vnx_hot";

bool is_push(LONG_PTR type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }
bool is_radio(LONG_PTR type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool is_check(LONG_PTR type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           is_radio(type);
}

// The colour that the smoothed edges blend into. Call it after the background has been painted, as
// it samples the pixel at 0, 0; GetPixel fails when that point is clipped away, and then a colour
// is chosen from the look.
COLORREF corner_pixel(HDC dc, bool dark)
{
    COLORREF c = GetPixel(dc, 0, 0);
    if (c != CLR_INVALID) return c;
    return dark ? theme_tint_color(0x202020) : GetSysColor(COLOR_BTNFACE);
}

void track_hover(HWND window, UINT msg)
{
    // The property makes this run once per entry, not at each move. TME_LEAVE is a one-shot
    // request, so it is made again after the pointer has left and come back.
    if (msg == WM_MOUSEMOVE && !GetPropA(window, hot_property)) {
        SetPropA(window, hot_property, (HANDLE)1);
        TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, window, 0};
        TrackMouseEvent(&t);
        InvalidateRect(window, nullptr, FALSE);
    } else if (msg == WM_MOUSELEAVE && GetPropA(window, hot_property)) {
        RemovePropA(window, hot_property);
        InvalidateRect(window, nullptr, FALSE);
    }
}

// Works in layers: the background, the smoothed shape over it, then the label. If the canvas
// cannot be made, the label is still drawn on the plain background.
void paint_push(HWND button, HDC dc, const RECT &client, bool dark)
{
    LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
    LRESULT state = SendMessageW(button, BM_GETSTATE, 0, 0);
    bool pressed = (state & BST_PUSHED) != 0, focused = (state & BST_FOCUS) != 0;
    bool hot = GetPropA(button, hot_property) != nullptr, enabled = IsWindowEnabled(button) != 0;
    bool is_default = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    ThemeButtonColors c = theme_button_colors(theme_look(), dark, hot, pressed, !enabled, is_default);
    theme_fill_button_background(button, dc, &client);
    COLORREF back = corner_pixel(dc, dark);
    int w = client.right - client.left, h = client.bottom - client.top;
    AaCanvas canvas;
    if (theme_aa_begin(&canvas, dc, w, h, back)) {
        long pen = -1;
        double pen_width = 1;
        // Focus replaces the normal border with a thicker line in the tab accent; a disabled
        // button doesn't show it. pen stays -1 when there is no line to draw.
        if (focused && enabled) {
            pen = (long)theme_tab_accent_color();
            pen_width = 2;
        } else if (c.border != THEME_NO_COLOR) {
            pen = (long)c.border;
        }
        theme_aa_round_rect(&canvas, 0.5, 0.5, w - 1, h - 1, theme_scale(5), (long)c.fill, pen, pen_width);
        theme_aa_end(&canvas, dc, 0, 0);
    }
    RECT r = client;
    r.left += theme_scale(4);
    r.right -= theme_scale(4);
    UINT align = (style & BS_CENTER) == BS_LEFT ? DT_LEFT : (style & BS_CENTER) == BS_RIGHT ? DT_RIGHT : DT_CENTER;
    UINT format = align;
    if (style & BS_MULTILINE) {
        format |= DT_WORDBREAK | DT_VCENTER;
    } else {
        format |= DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
        int n = GetWindowTextLengthW(button);
        wchar_t *text = (wchar_t *)std::calloc((size_t)n + 1, sizeof(wchar_t));
        if (text) {
            GetWindowTextW(button, text, n + 1);
            HFONT font = (HFONT)SendMessageW(button, WM_GETFONT, 0, 0);
            // A null font means that the button uses the system font, so whatever the DC has
            // selected is kept.
            HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
            RECT m = r;
            DrawTextW(dc, text, -1, &m, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
            // A label wider than its space is aligned left, whatever the button's style asks for.
            // The width was measured with DT_NOPREFIX, so an '&' counts towards it.
            if (m.right - m.left > r.right - r.left) format = (format & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
            if (old) SelectObject(dc, old);
            std::free(text);
        }
    }
    theme_draw_button_text(button, dc, r, format, c.text);
}

// Draws the glyph in fractions of its size s, so one set of proportions serves all scales. check
// is 0 for empty, 2 for the undecided bar, and anything else for a tick; a radio button shows its
// dot for 1 alone.
void draw_check_shape(AaCanvas *canvas, int s, int check, bool radio, COLORREF tick, COLORREF border)
{
    double pen = s * 3 / 32.0;
    if (radio) {
        if (check == 1) {
            theme_aa_round_rect(canvas, 0, 0, s, s, s / 2.0, -1, (long)tick, pen);
            // The dot is inset by 0.28 of the size on each side: at 16, that is 4.48, leaving a
            // dot 7.04 across.
            double in = 0.28 * s;
            theme_aa_round_rect(canvas, in, in, s - 2 * in, s - 2 * in, (s - 2 * in) / 2, (long)tick, -1, 0);
        } else {
            theme_aa_round_rect(canvas, 0, 0, s, s, s / 2.0, -1, (long)border, pen);
        }
        return;
    }
    if (check == 0) {
        theme_aa_round_rect(canvas, 0, 0, s, s, 0.25 * s, -1, (long)border, pen);
        return;
    }
    theme_aa_round_rect(canvas, 0, 0, s, s, 0.25 * s, (long)tick, -1, 0);
    if (check == 2) {
        // The bar is centred: 0.27 + 0.46 + 0.27 makes the whole width, and half its 0.14 height
        // lies above the middle.
        theme_aa_round_rect(canvas, 0.27 * s, 0.5 * s - 0.07 * s, 0.46 * s, 0.14 * s, 0.07 * s, 0xFFFFFF, -1, 0);
        return;
    }
    LOGBRUSH lb = {BS_SOLID, RGB(255, 255, 255), 0};
    // The tick is drawn with plain GDI on the canvas's DC, where coordinates are four times those
    // given to theme_aa_round_rect. At size 16 the pen is 9 wide and the tick's lowest point is
    // (28, 44).
    int width = (int)(0.14 * s * 4 + 0.5);
    HPEN white =
        ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, width > 0 ? width : 1, &lb, 0, nullptr);
    if (!white) return;
    HGDIOBJ old = SelectObject(canvas->dc, white);
    POINT p[3] = {{(int)(0.27 * s * 4), (int)(0.53 * s * 4)},
                  {(int)(0.44 * s * 4), (int)(0.69 * s * 4)},
                  {(int)(0.74 * s * 4), (int)(0.33 * s * 4)}};
    Polyline(canvas->dc, p, 3);
    // The pen must be out of the DC before it is deleted.
    SelectObject(canvas->dc, old);
    DeleteObject(white);
}

// Draws the glyph at the left edge and the label beside it. As in paint_push, the background must
// be filled before corner_pixel samples it.
void paint_check(HWND button, HDC dc, const RECT &client, bool dark)
{
    LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
    int check = (int)SendMessageW(button, BM_GETCHECK, 0, 0);
    bool focused = (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_FOCUS) != 0;
    bool hot = GetPropA(button, hot_property) != nullptr, enabled = IsWindowEnabled(button) != 0;
    ThemeCheckColors c = theme_check_colors(theme_look(), dark, hot, enabled, focused, check);
    int s = theme_scale(16);
    theme_fill_button_background(button, dc, &client);
    COLORREF back = corner_pixel(dc, dark);
    AaCanvas canvas;
    if (theme_aa_begin(&canvas, dc, s, s, back)) {
        draw_check_shape(&canvas, s, check, is_radio(style & BS_TYPEMASK), c.tick, c.border);
        // Centred vertically: in a client area 24 high, a glyph of 16 starts at 4.
        theme_aa_end(&canvas, dc, client.left + 1, client.top + (client.bottom - client.top - s) / 2);
    }
    RECT r = client;
    // One pixel of margin, the glyph and a gap: with a glyph of 16 and a gap of 8 the label starts
    // at 25. theme_fit_check_box_width sizes the control for this drawing.
    r.left += 1 + s + theme_scale(8);
    UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK | DT_VCENTER : DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    theme_draw_button_text(button, dc, r, format, c.text);
}

// Paints into a memory bitmap and copies the result in one go, so the layers don't flicker. If the
// DC or the bitmap cannot be made, it paints straight to the target.
void paint_button(HWND button, HDC target)
{
    RECT client;
    GetClientRect(button, &client);
    int w = client.right, h = client.bottom;
    bool dark = theme_is_dark() != 0;
    HDC dc = CreateCompatibleDC(target);
    // A width or height of 0 would give a monochrome bitmap, so at least 1 is asked for.
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(target, w > 0 ? w : 1, h > 0 ? h : 1) : nullptr;
    HDC draw = bitmap ? dc : target;
    HGDIOBJ old = bitmap ? SelectObject(dc, bitmap) : nullptr;
    LONG_PTR type = GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK;
    if (is_push(type)) paint_push(button, draw, client, dark);
    else paint_check(button, draw, client, dark);
    if (bitmap) {
        BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
    }
    if (dc) DeleteDC(dc);
}

// The messages after which the default procedure would paint the button itself.
bool repaints_itself(UINT msg)
{
    return msg == BM_SETCHECK || msg == BM_SETSTATE || msg == WM_SETFOCUS || msg == WM_KILLFOCUS || msg == WM_ENABLE ||
           msg == WM_SETTEXT || msg == WM_UPDATEUISTATE;
}

}  // namespace

// High contrast leaves all buttons to the system. Otherwise check boxes and radio buttons are
// taken over in every look, but push buttons just where the look is flat. Buttons with pictures,
// text on the left or a push-like style keep the system's drawing.
int theme_button_qualifies(HWND button)
{
    LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE), type = style & BS_TYPEMASK;
    if (style & (BS_PUSHLIKE | BS_BITMAP | BS_ICON | BS_LEFTTEXT)) return 0;
    if (!is_push(type) && !is_check(type)) return 0;
    if (high_contrast_active) return 0;
    if (is_check(type)) return 1;
    return *theme_settings.ui_style == 1 || theme_is_gem() || theme_draws_dark_itself();
}

// Subclass procedure that replaces the button's painting and leaves its behaviour to the default
// procedure. State is not kept here: painting asks the button for it, so a change needs no more
// than a repaint.
LRESULT CALLBACK theme_button_proc(HWND button, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    // The window's last message: the property and the subclass are taken off before the window is
    // gone.
    if (msg == WM_NCDESTROY) {
        RemovePropA(button, hot_property);
        RemoveWindowSubclass(button, theme_button_proc, id);
        return DefSubclassProc(button, msg, wp, lp);
    }
    // Read at each message, because BM_SETSTYLE can change the type while the subclass is
    // installed.
    LONG_PTR type = GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_GROUPBOX || type == BS_USERBUTTON || type == BS_OWNERDRAW)
        return DefSubclassProc(button, msg, wp, lp);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(button, &ps);
        if (dc) paint_button(button, dc);
        EndPaint(button, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: paint_button(button, (HDC)wp); return 0;
    // Claims the background as erased. WM_PAINT fills it anyway, and erasing it first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_KEYUP:
    case WM_LBUTTONUP: {
        // The default procedure goes first, so that the repaint shows the state it leaves behind.
        LRESULT r = DefSubclassProc(button, msg, wp, lp);
        InvalidateRect(button, nullptr, FALSE);
        return r;
    }
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE: track_hover(button, msg); break;
    }
    if (repaints_itself(msg)) {
        LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
        bool visible = (style & WS_VISIBLE) != 0;
        // With WS_VISIBLE cleared in the style, the default procedure handles the message but
        // cannot draw the system's look over ours. The bit is changed directly, so the window is
        // not really hidden.
        if (visible) SetWindowLongPtrW(button, GWL_STYLE, style & ~(LONG_PTR)WS_VISIBLE);
        LRESULT r = DefSubclassProc(button, msg, wp, lp);
        // Reads the style again instead of restoring the saved one, so other bits changed during
        // the call survive.
        if (visible) SetWindowLongPtrW(button, GWL_STYLE, GetWindowLongPtrW(button, GWL_STYLE) | WS_VISIBLE);
        InvalidateRect(button, nullptr, FALSE);
        return r;
    }
    return DefSubclassProc(button, msg, wp, lp);
}

// Call it again after a change of look: it puts the subclass on or takes it off to match
// theme_button_qualifies.
void theme_button_follow_look(HWND button)
{
    if (theme_button_qualifies(button)) {
        // The procedure and the id 7 together name the subclass. Setting the same pair twice
        // doesn't stack it, and removal must use the same pair.
        SetWindowSubclass(button, theme_button_proc, 7, 0);
        return;
    }
    // Removal succeeds just where the subclass was installed, so buttons that never had it aren't
    // repainted.
    if (RemoveWindowSubclass(button, theme_button_proc, 7)) InvalidateRect(button, nullptr, TRUE);
}

namespace {

// Input and output of collect_sibling: the button to leave out, and the rectangles of its visible
// siblings in the parent's client coordinates.
struct FitSiblings {
    HWND button;
    ThemeRect rects[64];
    int count;
};

BOOL CALLBACK collect_sibling(HWND sibling, LPARAM lp)
{
    FitSiblings *f = (FitSiblings *)lp;
    // EnumChildWindows also visits grandchildren, so the parent is compared to keep direct
    // siblings.
    if (sibling == f->button || GetParent(sibling) != GetParent(f->button) || !IsWindowVisible(sibling)) return TRUE;
    // FALSE ends the enumeration when the array is full; later siblings are not considered.
    if (f->count >= 64) return FALSE;
    RECT r;
    GetWindowRect(sibling, &r);
    MapWindowPoints(nullptr, GetParent(f->button), (POINT *)&r, 2);
    f->rects[f->count++] = {r.left, r.top, r.right, r.bottom};
    return TRUE;
}

}  // namespace

// Measures the label, gathers the neighbours and lets theme_fit_check_box choose the width.
// Buttons without text, multi-line ones and those with a picture keep their size.
void theme_fit_check_box_width(HWND button)
{
    LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
    if (!is_check(style & BS_TYPEMASK) || (style & (BS_MULTILINE | BS_PUSHLIKE | BS_BITMAP | BS_ICON | BS_LEFTTEXT)))
        return;
    int n = GetWindowTextLengthW(button);
    if (n <= 0) return;
    wchar_t *text = (wchar_t *)std::calloc((size_t)n + 1, sizeof(wchar_t));
    if (!text) return;
    GetWindowTextW(button, text, n + 1);
    HDC dc = GetDC(button);
    // Stays -1 when there is no DC, which tells a failed measurement from a width of 0.
    int text_width = -1;
    if (dc) {
        HFONT font = (HFONT)SendMessageW(button, WM_GETFONT, 0, 0);
        HGDIOBJ old = SelectObject(dc, font ? font : (HFONT)GetStockObject(DEFAULT_GUI_FONT));
        RECT m = {0, 0, 0, 0};
        // Without DT_NOPREFIX, the '&' of an access key is not counted in the width.
        DrawTextW(dc, text, -1, &m, DT_SINGLELINE | DT_CALCRECT);
        text_width = m.right - m.left;
        SelectObject(dc, old);
        ReleaseDC(button, dc);
    }
    std::free(text);
    HWND parent = GetParent(button);
    if (text_width < 0 || !parent) return;
    RECT br, pc;
    GetWindowRect(button, &br);
    MapWindowPoints(nullptr, parent, (POINT *)&br, 2);
    GetClientRect(parent, &pc);
    // Shared by all calls and filled anew by each, so the function belongs on one thread.
    static FitSiblings siblings;
    siblings.button = button;
    siblings.count = 0;
    // In Classic the list stays empty, so the neighbours have no say in the width.
    if (*theme_settings.ui_style == 1) EnumChildWindows(parent, collect_sibling, (LPARAM)&siblings);
    int width = theme_fit_check_box(theme_look(), {br.left, br.top, br.right, br.bottom}, text_width, theme_dpi(),
                                    pc.right, siblings.rects, siblings.count);
    // A negative width means that the size should stay as it is.
    if (width < 0) return;
    SetWindowPos(button, nullptr, 0, 0, width, br.bottom - br.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws an owner-drawn button with a label and a down arrow. The colours come from the system in
// high contrast, from the push-button rules in flat looks and from the drop-button rules
// otherwise; the label and the arrow then share one path for all three.
void theme_draw_push_button(const DRAWITEMSTRUCT *item)
{
    if (!item || !item->hDC) return;
    HDC dc = item->hDC;
    const RECT rc = item->rcItem;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0, disabled = (item->itemState & ODS_DISABLED) != 0,
               focused = (item->itemState & ODS_FOCUS) != 0;
    POINT cursor;
    RECT window_rect;
    // Hover is worked out from the pointer's position at the time of drawing, in screen
    // coordinates, and not from the property that track_hover keeps.
    const bool hot =
        GetCursorPos(&cursor) && GetWindowRect(item->hwndItem, &window_rect) && PtInRect(&window_rect, cursor);
    const ThemeLook look = theme_look();
    const bool dark = theme_is_dark() != 0, high_contrast = look.high_contrast_active != 0;
    const bool flat =
        !high_contrast && (look.ui_style == 1 || theme_look_is_gem(look) || theme_look_draws_dark_itself(look));
    COLORREF fill, border, text;
    if (high_contrast) {
        fill = GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE);
        border = GetSysColor(COLOR_BTNTEXT);
        text = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    } else if (flat) {
        ThemeButtonColors c = theme_button_colors(look, dark, hot, pressed, disabled, 0);
        fill = c.fill;
        border = c.border;
        text = c.text;
    } else {
        ThemeDropButtonColors c = theme_drop_button_colors(look, dark, pressed, hot, disabled);
        fill = c.fill;
        border = c.border;
        text = c.text;
    }
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (flat) {
        theme_fill_button_background(item->hwndItem, dc, &rc);
        // Sampled at the item's own corner, after the background fill, as rc need not start at 0,
        // 0.
        COLORREF back = GetPixel(dc, rc.left, rc.top);
        if (back == CLR_INVALID) back = dark ? theme_tint_color(0x202020) : GetSysColor(COLOR_BTNFACE);
        AaCanvas canvas;
        if (theme_aa_begin(&canvas, dc, w, h, back)) {
            const bool accent = focused && !disabled;
            theme_aa_round_rect(&canvas, 0.5, 0.5, w - 1, h - 1, theme_scale(5), (long)fill,
                                accent ? (long)theme_tab_accent_color() : (long)border, accent ? 2 : 1);
            theme_aa_end(&canvas, dc, rc.left, rc.top);
        }
    } else {
        // Null in high contrast or when visual styles are off; then the plain fill and frame below
        // are used. With a theme handle, fill and border go unused and the system draws the body.
        HTHEME visual = high_contrast ? nullptr : OpenThemeData(item->hwndItem, L"BUTTON");
        if (visual) {
            // Disabled wins over pressed, and pressed over hot.
            const int state = disabled ? PBS_DISABLED : pressed ? PBS_PRESSED : hot ? PBS_HOT : PBS_NORMAL;
            DrawThemeBackground(visual, dc, BP_PUSHBUTTON, state, &rc, nullptr);
            CloseThemeData(visual);
        } else {
            HBRUSH brush = CreateSolidBrush(fill), frame = CreateSolidBrush(border);
            if (brush) FillRect(dc, &rc, brush);
            if (frame) FrameRect(dc, &rc, frame);
            if (brush) DeleteObject(brush);
            if (frame) DeleteObject(frame);
        }
    }
    // Holds 80 characters and the terminator; a longer label is cut.
    char label[81] = "";
    GetWindowTextA(item->hwndItem, label, sizeof label);
    HFONT font = (HFONT)SendMessageA(item->hwndItem, WM_GETFONT, 0, 0);
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    RECT measure = {0, 0, 0, 0};
    // Measured with the same font and the same function as the drawing below, so the width fits
    // what is drawn. The layout needs it to place the text and the arrow.
    draw_text_tr(dc, label, -1, &measure, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    const int text_width = measure.right - measure.left;
    ThemeDropButtonLayout layout =
        theme_drop_button_layout({(int)rc.left, (int)rc.top, (int)rc.right, (int)rc.bottom}, text_width, look.large_ui);
    RECT text_rect = {layout.text_x, rc.top, layout.text_x + text_width, rc.bottom};
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_colour = SetTextColor(dc, text);
    draw_text_tr(dc, label, -1, &text_rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
    if (old_font) SelectObject(dc, old_font);
    POINT arrow[3];
    for (int i = 0; i < 3; i++) arrow[i] = {layout.arrow[i].x, layout.arrow[i].y};
    HBRUSH arrow_brush = CreateSolidBrush(text);
    // Without an outline the arrow keeps the exact size of its fill. A stock pen is not deleted.
    HGDIOBJ null_pen = GetStockObject(NULL_PEN);
    if (arrow_brush) {
        HGDIOBJ old_brush = SelectObject(dc, arrow_brush), old_pen = SelectObject(dc, null_pen);
        Polygon(dc, arrow, 3);
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(arrow_brush);
    }
    // Flat looks already show focus as an accent outline, so the dotted rectangle is left to the
    // others.
    if (!flat && focused) {
        RECT f = rc;
        InflateRect(&f, -layout.focus_inset, -layout.focus_inset);
        DrawFocusRect(dc, &f);
    }
}

// Draws a check-box glyph at x, y for code that has no button window, with the colours of an
// enabled box that is neither hot nor focused. The caller passes the colour behind it, since
// nothing is sampled here.
void theme_draw_check_glyph(HDC dc, int x, int y, int size, int ticked, COLORREF background)
{
    if (!dc || size <= 0) return;
    // Any non-zero value becomes 1, because draw_check_shape would draw a bar for 2.
    const int check = ticked ? 1 : 0;
    ThemeCheckColors c = theme_check_colors(theme_look(), theme_is_dark(), 0, 1, 0, check);
    AaCanvas canvas;
    if (!theme_aa_begin(&canvas, dc, size, size, background)) return;
    draw_check_shape(&canvas, size, check, false, c.tick, c.border);
    theme_aa_end(&canvas, dc, x, y);
}
