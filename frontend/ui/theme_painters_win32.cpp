// The painters of statics, status bars, headers, list views and trackbars, and the
// supersampled canvas for rounded shapes.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "theme_win32.h"

namespace {

ThemeColor tint(ThemeColor c) { return theme_tint_color(c); }

bool class_is(HWND window, const char *name)
{
    char cls[64] = "";
    GetClassNameA(window, cls, sizeof cls);
    return lstrcmpiA(cls, name) == 0;
}

// An opaque text call with no characters paints just the rectangle, so no brush has to be created
// and deleted. The background colour is put back for the code that draws next.
void fill(HDC dc, const RECT &r, COLORREF color)
{
    COLORREF old = SetBkColor(dc, color);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// True while the system hides the underlines of access keys; the text painters then add
// DT_HIDEPREFIX.
bool prefixes_hidden(HWND window) { return (SendMessageA(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0; }

// A window's text, wide, on the heap (the caller frees it); at most limit characters.
wchar_t *window_text(HWND window, int limit)
{
    int n = GetWindowTextLengthW(window);
    if (n < 0) n = 0;
    if (n > limit) n = limit;
    // The zeroed extra character keeps the text terminated, and empty when there is none to read.
    // The result is null only when the allocation fails.
    wchar_t *text = (wchar_t *)std::calloc((size_t)n + 1, sizeof(wchar_t));
    if (text && n) GetWindowTextW(window, text, n + 1);
    return text;
}

void paint_status_bar(HWND bar, HDC dc)
{
    RECT client;
    GetClientRect(bar, &client);
    fill(dc, client, tint(0x202020));
    int rights[THEME_STATUS_MAX_PARTS] = {};
    int count = (int)SendMessageW(bar, SB_GETPARTS, THEME_STATUS_MAX_PARTS, (LPARAM)rights);
    // The reply is the bar's total number of parts, which can exceed the number of edges asked for
    // and the size of the arrays here.
    if (count > THEME_STATUS_MAX_PARTS) count = THEME_STATUS_MAX_PARTS;
    ThemeRect parts[THEME_STATUS_MAX_PARTS];
    ThemeRect c = {client.left, client.top, client.right, client.bottom};
    // A bar that reports no parts passes null edges, which yields one part over the whole client
    // area.
    int n = theme_status_part_rects(count > 0 ? rights : nullptr, count, c, parts);
    HGDIOBJ old_font = SelectObject(dc, (HFONT)SendMessageW(bar, WM_GETFONT, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, tint(0xF0F0F0));
    for (int i = 0; i < n; i++) {
        // SB_GETTEXT takes no size: the length is asked first.
        int length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, (WPARAM)i, 0));
        wchar_t *text = (wchar_t *)std::calloc((size_t)length + 1, sizeof(wchar_t));
        if (!text) continue;
        if (length) SendMessageW(bar, SB_GETTEXTW, (WPARAM)i, (LPARAM)text);
        text[length] = 0;
        RECT r = {parts[i].left, parts[i].top, parts[i].right, parts[i].bottom};
        DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        std::free(text);
    }
    SelectObject(dc, old_font);
    HWND parent = GetParent(bar);
    // A maximised parent cannot be resized by its corner, so the grip is left out then.
    if ((GetWindowLongPtrW(bar, GWL_STYLE) & SBARS_SIZEGRIP) && !(parent && IsZoomed(parent))) {
        ThemeRect dots[THEME_GRIP_DOTS];
        theme_status_grip_dots(client.right, client.bottom, theme_dpi(), *theme_settings.large_ui, dots);
        for (const ThemeRect &d : dots) fill(dc, {d.left, d.top, d.right, d.bottom}, tint(0x8C8C8C));
    }
}

// Draws with the font already selected in dc: paint_header selects it beforehand, and under custom
// draw the dc comes from the header control.
void draw_header_item_at(HWND header, HDC dc, int index, const RECT &r)
{
    // The fill comes before the layout test so that items too narrow for content are still
    // covered.
    fill(dc, r, tint(0x191919));
    wchar_t text[129] = L"";
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(header, HDM_GETITEMW, (WPARAM)index, (LPARAM)&item);
    HIMAGELIST images = (HIMAGELIST)SendMessageW(header, HDM_GETIMAGELIST, 0, 0);
    int icon_w = 0, icon_h = 0;
    // All three conditions must hold; otherwise the layout gets width 0 and the text is not
    // shifted to make room for an image.
    bool image = (item.fmt & HDF_IMAGE) && images && ImageList_GetIconSize(images, &icon_w, &icon_h);
    int sort = (item.fmt & HDF_SORTUP) ? 1 : (item.fmt & HDF_SORTDOWN) ? 2 : 0;
    ThemeHeaderItem h = theme_header_item_layout({r.left, r.top, r.right, r.bottom}, image ? icon_w : 0, sort);
    if (h.fill_only) return;
    if (image)
        ImageList_Draw(images, item.iImage, dc, h.image_left, r.top + (r.bottom - r.top - icon_h) / 2, ILD_TRANSPARENT);
    RECT tr = {h.text.left, h.text.top, h.text.right, h.text.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, tint(0xF0F0F0));
    UINT align = (item.fmt & HDF_CENTER) ? DT_CENTER : (item.fmt & HDF_RIGHT) ? DT_RIGHT : DT_LEFT;
    DrawTextW(dc, text, -1, &tr, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (h.arrow) {
        POINT p[3];
        for (int i = 0; i < 3; i++) p[i] = {h.arrow_points[i].x, h.arrow_points[i].y};
        HBRUSH brush = CreateSolidBrush(RGB(0xC8, 0xC8, 0xC8));
        HGDIOBJ old_brush = SelectObject(dc, brush);
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, p, 3);
        // The old pen and brush go back first, since a brush must not be deleted while it is
        // selected in a dc.
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(brush);
    }
    fill(dc, {h.separator_x, h.separator_top, h.separator_x + 1, h.separator_bottom}, tint(0x555555));
}

void paint_header(HWND header, HDC dc)
{
    RECT client;
    GetClientRect(header, &client);
    // Covers the stretch to the right of the last item too, which no item rectangle reaches.
    fill(dc, client, tint(0x191919));
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(header, WM_GETFONT, 0, 0));
    int n = (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < n; i++) theme_draw_header_item(header, dc, i);
    SelectObject(dc, old);
}

// The column lines of a report-view list, below its header.
void draw_list_lines(HWND list)
{
    if ((GetWindowLongPtrW(list, GWL_STYLE) & LVS_TYPEMASK) != LVS_REPORT) return;
    HWND header = ListView_GetHeader(list);
    RECT client;
    GetClientRect(list, &client);
    // The header covers the top of the list's client area, so the lines start at its height, or at
    // 0 when it is hidden or absent.
    int top = 0;
    if (header && IsWindowVisible(header)) {
        RECT hr;
        GetWindowRect(header, &hr);
        top = hr.bottom - hr.top;
    }
    // This runs after the list has finished its own WM_PAINT, so it needs a dc of its own,
    // released at the end.
    HDC dc = GetDC(list);
    if (!dc) return;
    // Keeps the row lines from running over the header.
    IntersectClipRect(dc, client.left, top, client.right, client.bottom);
    COLORREF color = theme_is_dark() ? tint(0x3A3A3A) : RGB(0xDD, 0xDD, 0xDD);
    int columns = header ? Header_GetItemCount(header) : 0;
    for (int i = 0; i + 1 < columns; i++) {
        RECT r;
        if (!Header_GetItemRect(header, i, &r)) continue;
        int scroll = GetScrollPos(list, SB_HORZ);
        // Item rectangles are relative to the header and do not include the list's horizontal
        // scrolling: a column ending at 120 with the list scrolled by 50 gets its line at 69.
        int x = r.right - 1 - scroll;
        fill(dc, {x, top, x + 1, client.bottom}, color);
    }
    if (theme_host.browser_row_lines && *theme_host.browser_row_lines) {
        // One more than the full rows per page, to include a row cut off at the bottom; the loop
        // also stops at the item count.
        int first = ListView_GetTopIndex(list), count = ListView_GetCountPerPage(list) + 1;
        for (int i = first; i < first + count && i < ListView_GetItemCount(list); i++) {
            RECT r;
            if (!ListView_GetItemRect(list, i, &r, LVIR_BOUNDS)) continue;
            // Spans the client area rather than the item, so the line continues past the last
            // column.
            fill(dc, {client.left, r.bottom - 1, client.right, r.bottom}, color);
        }
    }
    ReleaseDC(list, dc);
}

// Only disabled text statics in the dark look are painted here. Enabled ones, and types such as
// icons or bitmaps, keep the control's own painting.
bool static_painted_dark(HWND window)
{
    if (!theme_is_dark() || IsWindowEnabled(window)) return false;
    LONG_PTR type = GetWindowLongPtrW(window, GWL_STYLE) & SS_TYPEMASK;
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
}

void paint_disabled_static(HWND window, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);
    fill(dc, client, tint(0x202020));
    wchar_t *text = window_text(window, 256);
    if (!text) return;
    HFONT font = (HFONT)SendMessageW(window, WM_GETFONT, 0, 0);
    HGDIOBJ old = SelectObject(dc, font ? font : (HFONT)GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, tint(0x787878));
    LONG_PTR type = GetWindowLongPtrW(window, GWL_STYLE) & SS_TYPEMASK;
    UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    if (prefixes_hidden(window)) format |= DT_HIDEPREFIX;
    // DT_CALCRECT overwrites the rectangle it is given, so the measuring works on a copy.
    RECT measure = client;
    DrawTextW(dc, text, -1, &measure, format | DT_WORDBREAK | DT_CALCRECT);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    RECT r = client;
    // More than one and a half line heights counts as wrapped text. With a height of 16, one line
    // gives 32 against 48 and is centred vertically; two lines give 64 and are drawn wrapped from
    // the top.
    if ((measure.bottom - measure.top) * 2 > tm.tmHeight * 3) DrawTextW(dc, text, -1, &r, format | DT_WORDBREAK);
    else DrawTextW(dc, text, -1, &r, format | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    std::free(text);
}

}  // namespace

LRESULT CALLBACK theme_status_bar_proc(HWND bar, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    // The subclass is taken off as the window dies, and the message still goes on to the next
    // procedure.
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(bar, theme_status_bar_proc, id);
    } else if (theme_is_dark()) {
        // Claims the erase as done, because paint_status_bar fills the whole client area; the
        // default erase would only flash underneath.
        if (msg == WM_ERASEBKGND) return 1;
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(bar, &ps);
            if (dc) paint_status_bar(bar, dc);
            EndPaint(bar, &ps);
            return 0;
        }
    }
    return DefSubclassProc(bar, msg, wp, lp);
}

LRESULT CALLBACK theme_static_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    switch (msg) {
    case WM_NCDESTROY: RemoveWindowSubclass(window, theme_static_proc, id); break;
    // The enabled state decides which painter is used, so a change needs a full repaint. The
    // message still reaches the control.
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); break;
    case WM_PAINT:
        if (static_painted_dark(window)) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (dc) paint_disabled_static(window, dc);
            EndPaint(window, &ps);
            return 0;
        }
        break;
    }
    return DefSubclassProc(window, msg, wp, lp);
}

// Draws nothing when the header gives no rectangle for the index. The caller selects the font.
void theme_draw_header_item(HWND header, HDC dc, int index)
{
    RECT r;
    if (SendMessageW(header, HDM_GETITEMRECT, (WPARAM)index, (LPARAM)&r)) draw_header_item_at(header, dc, index, r);
}

LRESULT CALLBACK theme_header_proc(HWND header, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    // Handled before the test for the dark look, so that the subclass is removed in the light look
    // too.
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(header, theme_header_proc, id);
        return DefSubclassProc(header, msg, wp, lp);
    }
    if (!theme_is_dark()) return DefSubclassProc(header, msg, wp, lp);
    switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(header, &ps);
        if (dc) paint_header(header, dc);
        EndPaint(header, &ps);
        return 0;
    }
    // The dc is supplied by the sender, so there is no BeginPaint here.
    case WM_PRINTCLIENT: paint_header(header, (HDC)wp); return 0;
    case HDM_INSERTITEMA:
    case HDM_INSERTITEMW:
    case HDM_DELETEITEM:
    case HDM_SETITEMA:
    case HDM_SETITEMW:
    case HDM_LAYOUT:
    case HDM_SETORDERARRAY:
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED: {
        // The control handles the change first, so the repaint uses the new layout; its result is
        // kept because senders rely on it, for example the index of an inserted item. No erase is
        // requested, as paint_header fills the background.
        LRESULT r = DefSubclassProc(header, msg, wp, lp);
        InvalidateRect(header, nullptr, FALSE);
        return r;
    }
    }
    return DefSubclassProc(header, msg, wp, lp);
}

LRESULT CALLBACK theme_list_view_proc(HWND list, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    switch (msg) {
    case WM_NCDESTROY: RemoveWindowSubclass(list, theme_list_view_proc, id); break;
    case WM_PAINT: {
        // The list paints first and the lines go on top; in the other order its background and
        // rows would cover them.
        LRESULT r = DefSubclassProc(list, msg, wp, lp);
        draw_list_lines(list);
        return r;
    }
    case WM_NOTIFY: {
        NMHDR *h = (NMHDR *)lp;
        // Notifications from other windows, such as a tooltip, take the default path.
        if (h->hwndFrom != ListView_GetHeader(list)) break;
        UINT code = h->code;
        if (code == HDN_TRACKA || code == HDN_TRACKW || code == HDN_ENDTRACKA || code == HDN_ENDTRACKW ||
            code == HDN_DIVIDERDBLCLICKA || code == HDN_DIVIDERDBLCLICKW || code == HDN_ITEMCHANGEDA ||
            code == HDN_ITEMCHANGEDW) {
            // The list adopts the new column widths first. Then all of it is repainted, since the
            // control knows nothing of the lines drawn at the old column edges, and UpdateWindow
            // does so at once, which lets the lines follow a drag.
            LRESULT r = DefSubclassProc(list, msg, wp, lp);
            InvalidateRect(list, nullptr, TRUE);
            UpdateWindow(list);
            return r;
        }
        break;
    }
    }
    return DefSubclassProc(list, msg, wp, lp);
}

// Returns -1 when the record is not a header's custom draw or the look is light, so the caller can
// pass the message on. 0 is a real answer and means default drawing.
int theme_header_text_color(void *record)
{
    NMCUSTOMDRAW *cd = (NMCUSTOMDRAW *)record;
    if (!cd || cd->hdr.code != NM_CUSTOMDRAW || !theme_is_dark() || !class_is(cd->hdr.hwndFrom, "SysHeader32"))
        return -1;
    // Without this reply the control sends no item stages, and the text colour below would not be
    // set.
    if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->dwDrawStage == CDDS_ITEMPREPAINT) {
        SetTextColor(cd->hdc, tint(0xF0F0F0));
        // Tells the control that the dc's text attributes were changed, so it draws the item with
        // them.
        return CDRF_NEWFONT;
    }
    return 0;
}

// A header sends its custom-draw notifications to its parent, the list, which is why the list is
// subclassed to colour the header's text.
LRESULT CALLBACK theme_list_view_notify_proc(HWND list, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(list, theme_list_view_notify_proc, id);
    } else if (msg == WM_NOTIFY) {
        int r = theme_header_text_color((void *)lp);
        if (r >= 0) return r;
    }
    return DefSubclassProc(list, msg, wp, lp);
}

// Here the items are painted in full, where theme_header_text_color only recolours them. -1 again
// means the record was not handled.
int theme_header_custom_draw(void *record, HWND header)
{
    NMCUSTOMDRAW *cd = (NMCUSTOMDRAW *)record;
    if (!cd || !header || cd->hdr.code != NM_CUSTOMDRAW || cd->hdr.hwndFrom != header || !theme_is_dark()) return -1;
    switch (cd->dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT: draw_header_item_at(header, cd->hdc, (int)cd->dwItemSpec, cd->rc); return CDRF_SKIPDEFAULT;
    case CDDS_POSTPAINT: {
        RECT client;
        GetClientRect(header, &client);
        int n = (int)SendMessageW(header, HDM_GETITEMCOUNT, 0, 0);
        // Stays zero when the header has no items, so the fill below then covers the whole client
        // area.
        RECT last = {};
        if (n > 0) SendMessageW(header, HDM_GETITEMRECT, (WPARAM)(n - 1), (LPARAM)&last);
        client.left = last.right;
        if (client.left < client.right) fill(cd->hdc, client, tint(0x191919));
        return 0;
    }
    }
    return 0;
}

LRESULT theme_trackbar_custom_draw(NMCUSTOMDRAW *cd, LRESULT default_result)
{
    // Adds the request for item stages to the caller's result, so flags already set there survive.
    if (cd->dwDrawStage == CDDS_PREPAINT) return default_result | CDRF_NOTIFYITEMDRAW;
    if (cd->dwDrawStage != CDDS_ITEMPREPAINT) return default_result;
    HWND bar = cd->hdr.hwndFrom;
    bool enabled = IsWindowEnabled(bar) != 0;
    ThemeLook l = theme_look();
    if (cd->dwItemSpec == TBCD_CHANNEL) {
        // An enabled channel is left to the caller's result; only a disabled one is filled here.
        if (enabled) return default_result;
        fill(cd->hdc, cd->rc, theme_trackbar_channel_color(l));
        return CDRF_SKIPDEFAULT;
    }
    if (cd->dwItemSpec != TBCD_THUMB) return default_result;
    COLORREF c =
        theme_trackbar_thumb_color(l, enabled, (cd->uItemState & CDIS_SELECTED) != 0, (cd->uItemState & CDIS_HOT) != 0);
    ThemePoint p[5];
    bool top = (GetWindowLongPtrW(bar, GWL_STYLE) & TBS_TOP) != 0;
    theme_trackbar_thumb_points({cd->rc.left, cd->rc.top, cd->rc.right, cd->rc.bottom}, top, p);
    POINT points[5];
    for (int i = 0; i < 5; i++) points[i] = {p[i].x, p[i].y};
    HBRUSH brush = CreateSolidBrush(c);
    // The pen has the brush's colour, so the outline that Polygon draws belongs to the shape and
    // no edge stands out.
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old_brush = SelectObject(cd->hdc, brush), old_pen = SelectObject(cd->hdc, pen);
    Polygon(cd->hdc, points, 5);
    SelectObject(cd->hdc, old_pen);
    SelectObject(cd->hdc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
    return CDRF_SKIPDEFAULT;
}

// Starts a canvas four times the target size in each direction, so each target pixel is averaged
// from 16 samples. Draw with theme_aa_round_rect, then call theme_aa_end to copy the result and
// free the objects. On failure it returns 0 and leaves dc null, which turns both later calls into
// no-ops.
int theme_aa_begin(AaCanvas *canvas, HDC target, int width, int height, COLORREF background)
{
    *canvas = {};
    if (width <= 0 || height <= 0) return 0;
    HDC dc = CreateCompatibleDC(target);
    if (!dc) return 0;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width * 4;
    // A negative height makes the bitmap top-down: a 20 by 10 canvas becomes 80 by 40 with the
    // first row at the top.
    bi.bmiHeader.biHeight = -height * 4;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(target, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        DeleteDC(dc);
        return 0;
    }
    canvas->dc = dc;
    canvas->bitmap = bitmap;
    canvas->previous = (HBITMAP)SelectObject(dc, bitmap);
    canvas->width = width;
    canvas->height = height;
    // The edges of a shape are blended with this colour when the canvas is scaled down, so it
    // should match what surrounds the shape on the target.
    fill(dc, {0, 0, width * 4, height * 4}, background);
    return 1;
}

// Positions, radius and pen width are in target pixels and may be fractional. A negative fill or
// pen colour leaves that part out.
void theme_aa_round_rect(AaCanvas *canvas, double x, double y, double width, double height, double radius,
                         long fill_color, long pen_color, double pen_width)
{
    if (!canvas->dc) return;
    HBRUSH brush = fill_color >= 0 ? CreateSolidBrush((COLORREF)fill_color) : nullptr;
    // Rounded to whole canvas pixels: a width of 1 gives 4 and 1.3 gives 5. A result of 0 means no
    // pen at all, since GDI would draw a pen of width 0 one pixel wide.
    int pen_px = pen_color >= 0 ? (int)(4 * pen_width + 0.5) : 0;
    HPEN pen = pen_color >= 0 && pen_px > 0 ? CreatePen(PS_SOLID, pen_px, (COLORREF)pen_color) : nullptr;
    HGDIOBJ old_brush = SelectObject(canvas->dc, brush ? (HGDIOBJ)brush : GetStockObject(NULL_BRUSH));
    HGDIOBJ old_pen = SelectObject(canvas->dc, pen ? (HGDIOBJ)pen : GetStockObject(NULL_PEN));
    // GDI centres a pen on the outline, so moving in by half its width keeps the border inside the
    // rectangle: a 4 pixel pen moves each edge in by 2.
    int inset = pen ? pen_px / 2 : 0;
    int l = (int)(4 * x) + inset, t = (int)(4 * y) + inset;
    int r = (int)(4 * (x + width)) - inset, b = (int)(4 * (y + height)) - inset;
    // RoundRect takes the full width of the corner ellipse, so this is twice the radius times the
    // scale of 4: a radius of 3 gives 24.
    int corner = (int)(8 * radius);
    // Without a pen GDI leaves the right and bottom edge out.
    if (!pen) {
        r++;
        b++;
    }
    RoundRect(canvas->dc, l, t, r, b, corner, corner);
    SelectObject(canvas->dc, old_pen);
    SelectObject(canvas->dc, old_brush);
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
}

// Copies the canvas to the target and releases it. The canvas is cleared afterwards, so a second
// call does nothing.
void theme_aa_end(AaCanvas *canvas, HDC target, int x, int y)
{
    if (!canvas->dc) return;
    // HALFTONE averages the source pixels, which produces the smooth edges; other modes would drop
    // or combine them. GDI requires the brush origin to be set after choosing this mode, and both
    // settings are restored below.
    int old_mode = SetStretchBltMode(target, HALFTONE);
    POINT old_origin;
    SetBrushOrgEx(target, 0, 0, &old_origin);
    StretchBlt(target, x, y, canvas->width, canvas->height, canvas->dc, 0, 0, canvas->width * 4, canvas->height * 4,
               SRCCOPY);
    SetStretchBltMode(target, old_mode);
    SetBrushOrgEx(target, old_origin.x, old_origin.y, nullptr);
    // The bitmap has to be out of the dc before it can be deleted.
    SelectObject(canvas->dc, canvas->previous);
    DeleteObject(canvas->bitmap);
    DeleteDC(canvas->dc);
    *canvas = {};
}

// The parent is asked for its brush as for a normal button, so the area around a rounded shape
// matches the window behind it. The brush is not deleted here, since it stays the property of the
// parent or the system.
void theme_fill_button_background(HWND control, HDC dc, const RECT *rect)
{
    HWND parent = GetParent(control);
    HBRUSH brush = parent ? (HBRUSH)SendMessageW(parent, WM_CTLCOLORBTN, (WPARAM)dc, (LPARAM)control) : nullptr;
    FillRect(dc, rect, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
}

void theme_draw_button_text(HWND control, HDC dc, RECT rect, UINT format, COLORREF color)
{
    wchar_t *text = window_text(control, 256);
    if (!text) return;
    HFONT font = (HFONT)SendMessageW(control, WM_GETFONT, 0, 0);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    if (prefixes_hidden(control)) format |= DT_HIDEPREFIX;
    // DT_VCENTER works only for single lines, so wrapped text is measured and centred by hand: 26
    // pixels of text in a room of 40 start 7 lower. Text taller than the room starts at the top.
    if (format & DT_WORDBREAK) {
        RECT measure = rect;
        DrawTextW(dc, text, -1, &measure, (format & ~DT_VCENTER) | DT_CALCRECT);
        int h = measure.bottom - measure.top, room = rect.bottom - rect.top;
        if (h < room) {
            rect.top += (room - h) / 2;
            rect.bottom = rect.top + h;
        }
        format &= ~DT_VCENTER;
    }
    DrawTextW(dc, text, -1, &rect, format);
    // With no control font, nothing was selected and there is nothing to restore.
    if (old) SelectObject(dc, old);
    std::free(text);
}

// Top-down with 32 bits per pixel, so rows have no padding and pixel (x, y) is bits[y * w + x].
// The caller deletes the bitmap, and the bits are valid only until then. Returns null on failure.
HBITMAP theme_make_dib(HDC dc, int w, int h, uint32_t **bits)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    return CreateDIBSection(dc, &bi, DIB_RGB_COLORS, (void **)bits, nullptr, 0);
}
