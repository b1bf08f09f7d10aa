// Themed combo boxes: the flat field with its chevron, the drop-down list with its
// selection pill and accent frame, owner-drawn items and the dropped width.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "theme_combos_win32.h"
#include "theme_win32.h"
#include "translation_win32.h"

// Raised by paint_combo around the WM_DRAWITEM it sends to the parent; theme_draw_combo_item reads
// it and then leaves out its own fill, which would cover the rounded field.
int combo_field_drawing;

namespace {

// Only the presence of this window property counts: present means the mouse is over the combo. Its
// value is never read.
const char hot_property[] = "vnx_hot";

bool modern_or_gem(void) { return *theme_settings.ui_style == 1 || theme_is_gem(); }

void fill(HDC dc, const RECT &r, COLORREF color)
{
    // ETO_OPAQUE with no text fills the rectangle in the background colour, so no brush has to be
    // made or freed.
    COLORREF old = SetBkColor(dc, color);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// The low two style bits hold a number, not flags: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is 3.
// Compare the result with ==, since testing by & would take a drop-down list for an editable
// combo.
LONG_PTR combo_type(HWND combo) { return GetWindowLongPtrW(combo, GWL_STYLE) & 3; }
bool owner_drawn(HWND combo)
{
    return (GetWindowLongPtrW(combo, GWL_STYLE) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}

// An item's text, wide, on the heap; empty when it is too long or cannot be had.
wchar_t *combo_item_text(HWND combo, int index, int limit)
{
    LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)index, 0);
    if (n == CB_ERR || n > limit) n = 0;
    // The buffer is zeroed and one character longer than the text, so it is terminated even when
    // nothing is copied. Null comes back only when the allocation fails; the caller frees the
    // rest.
    wchar_t *text = (wchar_t *)std::calloc((size_t)n + 1, sizeof(wchar_t));
    if (text && n) SendMessageW(combo, CB_GETLBTEXT, (WPARAM)index, (LPARAM)text);
    return text;
}

// Builds the whole field in a memory bitmap (background, rounded field, chevron, then text) and
// copies it over in one step, which avoids flicker. If no bitmap can be had, the same steps draw
// straight into target.
void paint_combo(HWND combo, HDC target)
{
    RECT client;
    GetClientRect(combo, &client);
    int w = client.right, h = client.bottom;
    bool dark = theme_is_dark() != 0, enabled = IsWindowEnabled(combo) != 0;
    bool hot = GetPropA(combo, hot_property) != nullptr;
    HWND focus = GetFocus();
    // In an editable combo the focus sits in the child edit, so a focused child counts too, and so
    // does an open list.
    bool focused = focus == combo || (focus && IsChild(combo, focus)) || SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0);
    bool editable = combo_type(combo) == CBS_DROPDOWN;
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    bool have_info = GetComboBoxInfo(combo, &info) != 0;
    ThemeComboColors c = theme_combo_colors(theme_look(), dark, enabled, hot, focused);
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(target, w > 0 ? w : 1, h > 0 ? h : 1) : nullptr;
    HDC draw = bitmap ? dc : target;
    HGDIOBJ old_bitmap = bitmap ? SelectObject(dc, bitmap) : nullptr;
    // The parent chooses the edit's background by answering WM_CTLCOLOREDIT. Asking it here gives
    // the field around the edit the same colour; only a solid brush has a single colour to take.
    if (editable && enabled && have_info && info.hwndItem) {
        HBRUSH b = (HBRUSH)SendMessageW(GetParent(combo), WM_CTLCOLOREDIT, (WPARAM)draw, (LPARAM)info.hwndItem);
        LOGBRUSH lb;
        if (b && GetObjectW(b, sizeof lb, &lb) && lb.lbStyle == BS_SOLID) c.fill = lb.lbColor;
    }
    theme_fill_button_background(combo, draw, &client);
    // The parent's background has just been drawn, so the corner pixel gives the colour handed to
    // the anti-aliased canvas as its backdrop. GetPixel yields CLR_INVALID where the point is
    // clipped away, hence the fallback.
    COLORREF back = GetPixel(draw, 0, 0);
    if (back == CLR_INVALID) back = dark ? theme_tint_color(0x202020) : GetSysColor(COLOR_BTNFACE);
    AaCanvas canvas;
    if (theme_aa_begin(&canvas, draw, w, h, back)) {
        theme_aa_round_rect(&canvas, 0.5, 0.5, w - 1, h - 1, theme_scale(5), (long)c.fill, (long)c.border,
                            focused ? 2 : 1);
        double cx = w - theme_scale(14), cy = h / 2.0;
        // The chevron is centred in the real button when the control reports one that is not
        // empty; otherwise it keeps the fixed distance from the right edge.
        if (have_info && info.rcButton.right > info.rcButton.left && info.rcButton.bottom > info.rcButton.top) {
            cx = (info.rcButton.left + info.rcButton.right) / 2.0;
            cy = (info.rcButton.top + info.rcButton.bottom) / 2.0;
        }
        double a = theme_scale(3) + 1;
        LOGBRUSH lb = {BS_SOLID, c.chevron, 0};
        // Canvas coordinates are four times the window's, so a pen width of 6 comes to 1.5 pixels
        // on screen.
        HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 6, &lb, 0, nullptr);
        if (pen) {
            HGDIOBJ old = SelectObject(canvas.dc, pen);
            // With cx 100, cy 12 and a 4, the window points (96,10), (100,14) and (104,10) become
            // (384,40), (400,56) and (416,40) on the canvas.
            POINT p[3] = {{(int)((cx - a) * 4), (int)((cy - a / 2) * 4)},
                          {(int)(cx * 4), (int)((cy + a / 2) * 4)},
                          {(int)((cx + a) * 4), (int)((cy - a / 2) * 4)}};
            Polyline(canvas.dc, p, 3);
            SelectObject(canvas.dc, old);
            DeleteObject(pen);
        }
        theme_aa_end(&canvas, draw, 0, 0);
    }
    // The wide right margin keeps the text clear of the chevron.
    RECT text = {client.left + theme_scale(4), client.top + 2, client.right - theme_scale(26), client.bottom - 2};
    HFONT font = (HFONT)SendMessageW(combo, WM_GETFONT, 0, 0);
    HGDIOBJ old_font = font ? SelectObject(draw, font) : nullptr;
    SetBkMode(draw, TRANSPARENT);
    SetTextColor(draw, c.text);
    int selected = (int)SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (owner_drawn(combo)) {
        // CB_GETCURSEL gives -1 when nothing is selected; the field then stays without text.
        if (selected >= 0) {
            DRAWITEMSTRUCT di = {};
            di.CtlType = ODT_COMBOBOX;
            di.CtlID = (UINT)GetDlgCtrlID(combo);
            di.itemID = (UINT)selected;
            di.itemAction = ODA_DRAWENTIRE;
            // ODS_COMBOBOXEDIT marks this as the field and not a list row, so
            // theme_draw_combo_item draws neither selection nor focus rectangle.
            di.itemState = ODS_COMBOBOXEDIT | (enabled ? 0 : ODS_DISABLED);
            di.hwndItem = combo;
            di.hDC = draw;
            di.rcItem = text;
            di.itemData = (ULONG_PTR)SendMessageW(combo, CB_GETITEMDATA, (WPARAM)selected, 0);
            // SendMessage returns only after the parent has drawn, so the flag covers exactly that
            // drawing and must be cleared straight afterwards.
            combo_field_drawing = 1;
            SendMessageW(GetParent(combo), WM_DRAWITEM, di.CtlID, (LPARAM)&di);
            combo_field_drawing = 0;
        }
    } else if (combo_type(combo) == CBS_DROPDOWNLIST && selected >= 0) {
        // Only a plain drop-down list gets its text here; an editable combo shows its own through
        // the child edit.
        wchar_t *t = combo_item_text(combo, selected, 8192);
        if (t) {
            RECT r = text;
            r.left += theme_scale(6);
            DrawTextW(draw, t, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
            std::free(t);
        }
    }
    if (old_font) SelectObject(draw, old_font);
    if (bitmap) {
        // The child edit paints itself, so its area is cut out of the copy, or the bitmap would
        // wipe its text. The cut stops at the button to keep the chevron: an item area from 3 to
        // 120 with the button at 103 is excluded only up to 103.
        if (editable && have_info) {
            RECT e = info.rcItem;
            if (info.rcButton.left > e.left && e.right > info.rcButton.left) e.right = info.rcButton.left;
            ExcludeClipRect(target, e.left, e.top, e.right, e.bottom);
        }
        BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
    }
    if (dc) DeleteDC(dc);
}

// Draws the visible rows of the list in place of the control's own painting, from the top index
// down to the first row below the client area, buffered like paint_combo.
void paint_combo_list(HWND list, HDC target)
{
    RECT client;
    GetClientRect(list, &client);
    bool dark = theme_is_dark() != 0;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap =
        dc ? CreateCompatibleBitmap(target, client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1)
           : nullptr;
    HDC draw = bitmap ? dc : target;
    HGDIOBJ old_bitmap = bitmap ? SelectObject(dc, bitmap) : nullptr;
    fill(draw, client, dark ? theme_tint_color(0x322B28) : RGB(255, 255, 255));
    HFONT font = (HFONT)SendMessageW(list, WM_GETFONT, 0, 0);
    HGDIOBJ old_font = font ? SelectObject(draw, font) : nullptr;
    SetBkMode(draw, TRANSPARENT);
    SetTextColor(draw, theme_tint_color(dark ? 0xF0F0F0 : 0x1B1B1B));
    int count = (int)SendMessageW(list, LB_GETCOUNT, 0, 0), selected = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
    // COLORREF keeps red in the low byte, so 0xF8E8DE is red 222, green 232, blue 248, a pale
    // blue.
    HBRUSH pill = CreateSolidBrush(dark ? theme_tint_color(0x604A42) : 0xF8E8DE);
    for (int i = (int)SendMessageW(list, LB_GETTOPINDEX, 0, 0); i >= 0 && i < count; i++) {
        RECT r;
        if (SendMessageW(list, LB_GETITEMRECT, (WPARAM)i, (LPARAM)&r) == LB_ERR || r.top >= client.bottom) break;
        if (i == selected && pill) {
            HGDIOBJ ob = SelectObject(draw, pill), op = SelectObject(draw, GetStockObject(NULL_PEN));
            int e = theme_scale(8);
            // With a null pen RoundRect comes out one pixel short on the right and at the bottom.
            // At a scale of 1, a row 100 wide and 18 high gets a pill over columns 4 to 95 and
            // rows 1 to 16, so the margins match on both sides.
            RoundRect(draw, r.left + theme_scale(4), r.top + 1, r.right - theme_scale(4) + 1, r.bottom, e, e);
            SelectObject(draw, op);
            SelectObject(draw, ob);
        }
        LRESULT n = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)i, 0);
        // A row whose text is too long or cannot be read stays blank but keeps its pill, and the
        // rows after it are still drawn.
        if (n == LB_ERR || n > 8192) continue;
        wchar_t *t = (wchar_t *)std::calloc((size_t)n + 1, sizeof(wchar_t));
        if (!t) continue;
        SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)t);
        RECT tr = r;
        tr.left += theme_scale(12);
        DrawTextW(draw, t, -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        std::free(t);
    }
    if (pill) DeleteObject(pill);
    if (old_font) SelectObject(draw, old_font);
    if (bitmap) {
        BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
    }
    if (dc) DeleteDC(dc);
}

// Messages that can move the selection or scroll the list; theme_combo_list_proc repaints after
// them.
bool redraws_after(UINT msg)
{
    return msg == WM_KEYDOWN || msg == WM_TIMER || msg == WM_VSCROLL || msg == LB_SETCURSEL || msg == LB_SETTOPINDEX ||
           msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_MOUSEWHEEL;
}

HWND list_of(HWND combo)
{
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    // The drop-down list is not a child of the combo, so its handle has to come from the control.
    // Null when that fails, which callers must check.
    return GetComboBoxInfo(combo, &info) ? info.hwndList : nullptr;
}

}  // namespace

LRESULT CALLBACK theme_combo_proc(HWND combo, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    switch (msg) {
    case WM_NCDESTROY:
        // A window property has to be removed before its window is gone, and the subclass
        // likewise; the message then goes on to the control.
        RemovePropA(combo, hot_property);
        RemoveWindowSubclass(combo, theme_combo_proc, id);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case CB_SETCURSEL:
    case CB_SHOWDROPDOWN: {
        // The control handles the message first so that the repaint sees the new state. No erase
        // is asked for, because paint_combo covers the whole client area.
        LRESULT r = DefSubclassProc(combo, msg, wp, lp);
        InvalidateRect(combo, nullptr, FALSE);
        return r;
    }
    case WM_MOUSEMOVE:
        // Only the first move after entering gets in here. TrackMouseEvent delivers a single
        // WM_MOUSELEAVE, and removing the property on leaving lets the next entry ask for it
        // again.
        if (!GetPropA(combo, hot_property)) {
            SetPropA(combo, hot_property, (HANDLE)1);
            TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, combo, 0};
            TrackMouseEvent(&t);
            InvalidateRect(combo, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        if (GetPropA(combo, hot_property)) {
            RemovePropA(combo, hot_property);
            InvalidateRect(combo, nullptr, FALSE);
        }
        break;
    // Claims the erase as done, so the field does not flash before it is painted.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(combo, &ps);
        if (dc) paint_combo(combo, dc);
        EndPaint(combo, &ps);
        return 0;
    }
    // The caller supplies the DC in wp, so BeginPaint must not be used here.
    case WM_PRINTCLIENT: paint_combo(combo, (HDC)wp); return 0;
    }
    return DefSubclassProc(combo, msg, wp, lp);
}

LRESULT CALLBACK theme_combo_list_proc(HWND list, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(list, theme_combo_list_proc, id);
    } else if (msg == WM_ERASEBKGND) {
        return 1;
    } else if (msg == WM_PAINT || msg == WM_PRINTCLIENT) {
        if (msg == WM_PRINTCLIENT) {
            paint_combo_list(list, (HDC)wp);
            return 0;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(list, &ps);
        if (dc) paint_combo_list(list, dc);
        EndPaint(list, &ps);
        return 0;
    } else if (redraws_after(msg)) {
        // The control acts first and may draw rows in its own style; the immediate redraw then
        // covers them with the themed ones.
        LRESULT r = DefSubclassProc(list, msg, wp, lp);
        if (IsWindowVisible(list)) RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return r;
    }
    return DefSubclassProc(list, msg, wp, lp);
}

LRESULT CALLBACK theme_combo_list_frame_proc(HWND list, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(list, theme_combo_list_frame_proc, id);
    } else if (msg == WM_NCPAINT && (*theme_settings.accent > 0 || modern_or_gem())) {
        // The default drawing comes first, or it would paint its border over the accent frame.
        LRESULT r = DefSubclassProc(list, msg, wp, lp);
        // Plain Modern with no accent chosen takes the tab accent; a chosen accent or a gem theme
        // takes the selection colour.
        bool tab = *theme_settings.ui_style == 1 && *theme_settings.accent <= 0 && !theme_is_gem();
        HBRUSH brush = CreateSolidBrush(tab ? theme_tab_accent_color() : theme_selection_color());
        HDC dc = GetWindowDC(list);
        if (dc && brush) {
            RECT r2;
            GetWindowRect(list, &r2);
            // A window DC has its origin at the window's own corner, so a list at
            // (300,200)-(500,350) on screen is framed as (0,0)-(200,150).
            OffsetRect(&r2, -r2.left, -r2.top);
            FrameRect(dc, &r2, brush);
        }
        if (dc) ReleaseDC(list, dc);
        if (brush) DeleteObject(brush);
        return r;
    }
    return DefSubclassProc(list, msg, wp, lp);
}

int theme_combo_qualifies(HWND combo)
{
    LONG_PTR type = combo_type(combo);
    return (type == CBS_DROPDOWN || type == CBS_DROPDOWNLIST) && !high_contrast_active && modern_or_gem();
}

// Can be called again after each change of look: setting a subclass with the same procedure and id
// updates the existing one and does not stack a second.
void theme_combo_follow_look(HWND combo)
{
    HWND list = list_of(combo);
    if (theme_combo_qualifies(combo)) {
        SetWindowSubclass(combo, theme_combo_proc, 10, 0);
        // Owner-drawn lists get their rows from WM_DRAWITEM, so their painting is left alone, as
        // is that of editable combos.
        if (list && combo_type(combo) == CBS_DROPDOWNLIST && !owner_drawn(combo))
            SetWindowSubclass(list, theme_combo_list_proc, 11, 0);
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        if (combo_type(combo) == CBS_DROPDOWN && GetComboBoxInfo(combo, &info) && info.hwndItem) {
            LONG_PTR ex = GetWindowLongPtrW(info.hwndItem, GWL_EXSTYLE);
            // The sunken edge of the child edit would show inside the rounded field. Windows
            // caches the frame, so the style change takes effect only through SWP_FRAMECHANGED.
            if (ex & WS_EX_CLIENTEDGE) {
                SetWindowLongPtrW(info.hwndItem, GWL_EXSTYLE, ex & ~(LONG_PTR)WS_EX_CLIENTEDGE);
                SetWindowPos(info.hwndItem, nullptr, 0, 0, 0, 0,
                             SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
    } else {
        // Removal succeeds only if the subclass was installed, so a combo that was never themed is
        // not repainted.
        bool had = RemoveWindowSubclass(combo, theme_combo_proc, 10) != 0;
        if (list) RemoveWindowSubclass(list, theme_combo_list_proc, 11);
        if (had) InvalidateRect(combo, nullptr, TRUE);
    }
    // Installed in every look, since the procedure itself decides at each WM_NCPAINT whether to
    // draw a frame.
    if (list) SetWindowSubclass(list, theme_combo_list_frame_proc, 13, 0);
    theme_fit_combo_dropped_width(combo);
}

// Measures every item in the combo's own font and widens the list to the longest; an empty combo
// is left as it is.
void theme_fit_combo_dropped_width(HWND combo)
{
    int count = (int)SendMessageW(combo, CB_GETCOUNT, 0, 0);
    if (count <= 0) return;
    HDC dc = GetDC(combo);
    if (!dc) return;
    HFONT font = (HFONT)SendMessageW(combo, WM_GETFONT, 0, 0);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    int widest = 0;
    for (int i = 0; i < count; i++) {
        LRESULT n = SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0);
        if (n == CB_ERR || n > 8192) continue;
        char *text = (char *)std::calloc((size_t)n + 1, 1);
        if (!text) continue;
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        SIZE size = {};
        if (text_extent_tr(dc, text, (int)n, &size) && size.cx > widest) widest = size.cx;
        std::free(text);
    }
    if (old) SelectObject(dc, old);
    ReleaseDC(combo, dc);
    // Adds room for a scroll bar and some padding: a widest text of 180 with a 17 pixel scroll bar
    // wants 213. A combo 150 wide gets that, while one 240 wide is left alone.
    int wanted = widest + GetSystemMetrics(SM_CXVSCROLL) + 16;
    RECT r;
    GetWindowRect(combo, &r);
    if (r.right - r.left < wanted) SendMessageW(combo, CB_SETDROPPEDWIDTH, (WPARAM)wanted, 0);
}

int theme_draw_combo_item(void *record)
{
    DRAWITEMSTRUCT *di = (DRAWITEMSTRUCT *)record;
    // An itemID of -1 means there is no item to draw; 0 tells the caller that nothing was drawn.
    if (!di || di->CtlType != ODT_COMBOBOX || di->itemID == (UINT)-1) return 0;
    bool dark = theme_is_dark() != 0, field = (di->itemState & ODS_COMBOBOXEDIT) != 0;
    bool disabled = (di->itemState & ODS_DISABLED) != 0;
    bool selected = (di->itemState & ODS_SELECTED) && !field;
    HDC dc = di->hDC;
    COLORREF back, text;
    if (selected) {
        back = theme_accent_color();
        text = disabled                                ? GetSysColor(COLOR_GRAYTEXT)
               : dark || *theme_settings.ui_style == 1 ? RGB(255, 255, 255)
                                                       : GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (dark) {
        back = theme_tint_color(0x2D2D2D);
        text = disabled ? GetSysColor(COLOR_GRAYTEXT) : 0xE0E0E0;
    } else {
        back = GetSysColor(COLOR_WINDOW);
        text = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    }
    bool fill_back = true;
    // The field takes the field colour and not the list's. During paint_combo it is not filled at
    // all, as the rounded shape is already there.
    if (field && modern_or_gem() && !high_contrast_active) {
        back = dark ? theme_tint_color(0x39312E) : RGB(255, 255, 255);
        if (combo_field_drawing) fill_back = false;
    }
    if (fill_back) fill(dc, di->rcItem, back);
    char stack[256];
    char *label = stack;
    LRESULT n = SendMessageA(di->hwndItem, CB_GETLBTEXTLEN, di->itemID, 0);
    if (n == CB_ERR) n = 0;
    // 255 characters and the terminator just fit the stack buffer; from 256 on the text goes to
    // the heap. If that allocation fails, only the background appears.
    if (n >= (LRESULT)sizeof stack) label = (char *)std::malloc((size_t)n + 1);
    if (label) {
        label[0] = 0;
        if (n) SendMessageA(di->hwndItem, CB_GETLBTEXT, di->itemID, (LPARAM)label);
        RECT r = di->rcItem;
        r.left += theme_scale(*theme_settings.large_ui ? 7 : 6);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        draw_text_tr(dc, label, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        if (label != stack) std::free(label);
    }
    // A selected row already stands out by its fill, so only an unselected one gets the focus
    // rectangle.
    if ((di->itemState & ODS_FOCUS) && !field && !selected) DrawFocusRect(dc, &di->rcItem);
    return 1;
}

int theme_measure_combo_item(void *record)
{
    MEASUREITEMSTRUCT *mi = (MEASUREITEMSTRUCT *)record;
    if (!mi || mi->CtlType != ODT_COMBOBOX) return 0;
    // This height applies to list rows and field alike, as the item kind is not looked at.
    mi->itemHeight = (UINT)theme_scale(*theme_settings.large_ui ? 21 : 18);
    return 1;
}
