// The browser's windows put in their places, the toolbar's rows and heights, the toolbar
// over a fullscreen picture, and the round top button that scrolls the list back up.
#include <cstring>

#include "base/app_settings.h"
#include "browser_win32.h"
#include "game_list.h"
#include "ui/theme_win32.h"
#include "ui/toolbar_win32.h"

namespace {

// The window handles live in browser_controls, shared with the browser's other files, and a handle
// may still be null, so most of the code here tests it before use.
BrowserControls &c = browser_controls;
// Row count kept by toolbar_rows_for_width. Anything new that changes the button widths has to
// join its ToolbarRowKey, or an old count may be used.
ToolbarRowCache row_cache;
// No real height is -1, so the first toolbar_layout counts as a change and repaints.
int last_toolbar_height = -1;
int fullscreen_toolbar;  // the toolbar shows over a fullscreen picture
int top_button_hover;
// Stamps are even numbers, so -1 matches none and the first timer tick draws the button.
int look_stamp = -1;

constexpr UINT_PTR TOP_BUTTON_TIMER = 1;
// Children are moved without keeping their old pixels: they repaint instead. Copying the
// bits of a child over the Direct3D 9 window waits on the X server under Wine for an
// exposure event that never comes, and the move never returns.
constexpr UINT MOVE = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;

HWND main_window(void) { return browser_host.main_window ? *browser_host.main_window : nullptr; }
// Falls back to 96 when the host gives no dpi or a smaller one, so lengths are never scaled below
// their normal size.
int dpi(void) { return browser_host.dpi && *browser_host.dpi >= 96 ? *browser_host.dpi : 96; }
int large(void) { return app_settings.large_ui != 0; }
int bars_hidden(void) { return browser_host.bars_hidden_while_playing && browser_host.bars_hidden_while_playing(); }

void place(HWND window, const BrowserRect &r)
{
    if (window) SetWindowPos(window, nullptr, r.x, r.y, r.w, r.h, MOVE);
}

void item_widths(int widths[TOOLBAR_ITEMS], uint8_t separator[TOOLBAR_ITEMS])
{
    for (int i = 0; i < TOOLBAR_ITEMS; i++) {
        separator[i] = c.toolbar_separator[i];
        widths[i] = separator[i] ? toolbar_separator_width(dpi(), large()) : toolbar_button_width(c.toolbar_items[i]);
    }
}

// Callback for the row cache. The positions are thrown away and only the row count goes back;
// toolbar_layout arranges again when it needs them.
int arrange_for_cache(void *, int width)
{
    int x[TOOLBAR_ITEMS], row[TOOLBAR_ITEMS];
    return toolbar_arrange(width, x, row);
}

int client_width(void)
{
    RECT r = {};
    HWND main = main_window();
    if (main) GetClientRect(main, &r);
    return r.right - r.left;
}

// Read from the window style on each call, because the bar comes and goes with the column widths.
// The list must exist.
int list_has_horizontal_bar(void) { return (GetWindowLongA(c.list, GWL_STYLE) & WS_HSCROLL) != 0; }

// Where the top button belongs beside the list as it lies now.
BrowserRect top_button_spot(void)
{
    RECT r;
    GetWindowRect(c.list, &r);
    // Turns screen coordinates into the parent's client coordinates, which SetWindowPos expects
    // for a child. The RECT is passed as its two corner points.
    MapWindowPoints(nullptr, GetParent(c.list), (POINT *)&r, 2);
    BrowserRect list = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    return top_button_place(list, GetSystemMetrics(SM_CXVSCROLL),
                            list_has_horizontal_bar() ? GetSystemMetrics(SM_CYHSCROLL) : 0, dpi(), large());
}

void top_button_redraw(HWND button)
{
    // A layered button is drawn at once. A result of 0 means it is not layered, and the picture
    // then comes from WM_PAINT through top_button_paint.
    if (!top_button_render(button)) InvalidateRect(button, nullptr, FALSE);
}

int list_scrolled_down(void)
{
    // In the grid the empty band at the top does not count as scrolling, with 2 to spare: with a
    // band of 20, position 22 is still the top and 23 is not.
    if (app_settings.browser_grid_view) return GetScrollPos(c.list, SB_VERT) > browser_list_host.grid_empty_band() + 2;
    return SendMessageA(c.list, LVM_GETTOPINDEX, 0, 0) > 0;
}

// Runs on the button's timer and polls the look, the place and the scroll position, so no other
// code has to report a change to the button.
void top_button_tick(HWND button)
{
    // Packs the look into one number: dark 1, mode 2 and accent 3 give 2 * (1 + 4 + 96) = 202.
    // Doubling keeps it even, apart from the starting -1.
    int stamp = 2 * (theme_is_dark() + 2 * theme_get_mode() + 32 * app_settings.accent);
    if (stamp != look_stamp) {
        look_stamp = stamp;
        top_button_redraw(button);
    }
    int list_shown = c.list && IsWindowVisible(c.list);
    if (list_shown) {
        BrowserRect want = top_button_spot();
        RECT now;
        GetWindowRect(button, &now);
        MapWindowPoints(nullptr, GetParent(button), (POINT *)&now, 2);
        // Moved only when the corner differs, so a quiet tick causes no window traffic. The size
        // is left to browser_layout.
        if (now.left != want.x || now.top != want.y)
            SetWindowPos(button, nullptr, want.x, want.y, 0, 0, SWP_NOSIZE | MOVE);
    }
    // The browser, the list and a scrolled position are all needed; if one is missing, a visible
    // button is hidden.
    int wanted = browser_is_shown() && list_shown && list_scrolled_down();
    int visible = IsWindowVisible(button) != 0;
    if (wanted && !visible)
        SetWindowPos(button, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    else if (!wanted && visible) ShowWindow(button, SW_HIDE);
}

void top_button_click(HWND button)
{
    if (!c.list) return;
    // Bringing item 0 into view can stop short of the very top, so the scroll to SB_TOP follows.
    SendMessageA(c.list, LVM_ENSUREVISIBLE, 0, FALSE);
    SendMessageA(c.list, WM_VSCROLL, SB_TOP, 0);
    // The row must not reach LVM_SETITEMSTATE as -1: the list view takes that as every item and
    // would select them all.
    int row = game_list.row_count > 0 ? browser_first_game_row() : -1;
    if (row >= 0) {
        LVITEMA state = {};
        state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(c.list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
    }
    // Hidden right away instead of at the next tick.
    ShowWindow(button, SW_HIDE);
}

void fill_brush(HDC dc, HBRUSH brush, HPEN pen, void (*shape)(HDC, int, int), int w, int h)
{
    // The old brush and pen are selected back before returning, because the caller deletes its own
    // and GDI objects must not be deleted while selected.
    HGDIOBJ old_brush = SelectObject(dc, brush), old_pen = SelectObject(dc, pen);
    shape(dc, w, h);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
}

// Without layering: a plain ellipse with the arrow, inside the window's round region.
void top_button_paint(HWND button)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(button, &ps);
    RECT r;
    GetClientRect(button, &r);
    int w = r.right, h = r.bottom, dark = theme_is_dark();
    COLORREF fill = dark               ? theme_tint_color(top_button_hover ? 0x5A5A5A : 0x444444)
                    : top_button_hover ? 0xFFFFFF
                                       : 0xECECEC;
    COLORREF arrow = dark ? 0xF2F2F2 : theme_tint_color(0x383838);
    COLORREF outline =
        dark ? (theme_is_gem() ? theme_selection_color() : theme_tint_color(0x707070)) : theme_tint_color(0xB0B0B0);
    HBRUSH fill_b = CreateSolidBrush(fill), arrow_b = CreateSolidBrush(arrow);
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    fill_brush(
        dc, fill_b, pen, [](HDC d, int cw, int ch) { Ellipse(d, 0, 0, cw, ch); }, w, h);
    // The null pen leaves the arrow without an outline. In a 40 by 40 button the triangle runs
    // from (20, 12) to (11, 21) and (29, 21), and the stem is the rectangle from (16, 20) to (26,
    // 29).
    fill_brush(
        dc, arrow_b, (HPEN)GetStockObject(NULL_PEN),
        [](HDC d, int cw, int ch) {
            POINT tri[3] = {
                {cw / 2, ch / 2 - cw / 5}, {cw / 2 - cw / 5 - 1, ch / 2 + 1}, {cw / 2 + cw / 5 + 1, ch / 2 + 1}};
            Polygon(d, tri, 3);
            Rectangle(d, cw / 2 - cw / 10, ch / 2, cw / 2 + cw / 10 + 2, ch / 2 + cw / 5 + 1);
        },
        w, h);
    DeleteObject(fill_b);
    DeleteObject(arrow_b);
    DeleteObject(pen);
    EndPaint(button, &ps);
}

}  // namespace

// Gathers settings and the given area into plain values, lets browser_layout_compute work out the
// rectangles, then moves the windows. The list is placed before the top button and the column
// widths, since both depend on its new size.
void browser_layout(int left, int top, int right, int bottom)
{
    if (!c.list && !c.folder_button) return;
    BrowserLayoutInput in = {left,
                             top,
                             right,
                             bottom,
                             dpi(),
                             large(),
                             app_settings.rom_dir[0] != 0,
                             browser_search_bar_visible(),
                             !app_settings.hide_filterbar,
                             app_settings.az_strip != 0};
    BrowserLayout l;
    browser_layout_compute(in, &l);
    // Only the folder button is placed in this case; the other windows are left as they are.
    if (l.folder_only) {
        place(c.folder_button, l.folder_button);
        return;
    }
    if (in.search_shown) {
        place(c.search_label, l.search_label);
        place(c.search_edit, l.search_edit);
        // Keeps typed text from running under the clear cross that lies over the right end of the
        // edit field.
        if (c.search_edit)
            SendMessageA(c.search_edit, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, l.edit_right_margin));
        // The cross has to stay above the edit field, so place() will not do: its MOVE flags
        // include SWP_NOZORDER.
        if (c.clear_cross)
            SetWindowPos(c.clear_cross, HWND_TOP, l.clear_cross.x, l.clear_cross.y, l.clear_cross.w, l.clear_cross.h,
                         SWP_NOACTIVATE | SWP_NOCOPYBITS);
        place(c.close_button, l.close_button);
    }
    if (in.filter_shown) {
        place(c.filter_label, l.filter_label);
        for (int k = 0; k < 3; k++) place(c.filters[k], l.filters[k]);
        place(c.reset_button, l.reset_button);
    }
    place(c.bar, l.bar);
    if (in.letter_strip) {
        place(c.letter_strip, l.strip);
        if (c.letter_strip) ShowWindow(c.letter_strip, browser_is_shown() ? SW_SHOWNA : SW_HIDE);
    } else if (c.letter_strip) {
        ShowWindow(c.letter_strip, SW_HIDE);
    }
    place(c.list, l.list);
    if (app_settings.browser_grid_view && game_list.grid_sectioned) browser_list_host.regroup_soon();
    browser_list_host.schedule_overlay_redraw();
    if (c.top_button && c.list) {
        // Same reckoning as top_button_spot, but from the computed list rectangle. The bar is
        // asked for after the list has been moved, as the new width may have added or removed it.
        BrowserRect b =
            top_button_place(l.list, GetSystemMetrics(SM_CXVSCROLL),
                             list_has_horizontal_bar() ? GetSystemMetrics(SM_CYHSCROLL) : 0, dpi(), large());
        SetWindowPos(c.top_button, HWND_TOP, b.x, b.y, b.w, b.h, SWP_NOACTIVATE | SWP_NOCOPYBITS);
        // An unlayered button is cut round by a region. The extra 1 is there because a region
        // leaves out its right and bottom edges. The system owns the region after SetWindowRgn, so
        // it is not deleted here.
        if (!top_button_render(c.top_button))
            SetWindowRgn(c.top_button, CreateEllipticRgn(0, 0, b.w + 1, b.h + 1), TRUE);
    }
    // Lets the icons flow again into the list's new width.
    if (app_settings.browser_grid_view && c.list) SendMessageA(c.list, LVM_ARRANGE, LVA_DEFAULT, 0);
    browser_list_host.apply_column_widths(l.list_width_basis);
}

void toolbar_item_order(HWND out[TOOLBAR_ITEMS]) { std::memcpy(out, c.toolbar_items, sizeof c.toolbar_items); }

// Measures the items afresh and returns the row count. Both x and row need room for TOOLBAR_ITEMS
// entries; a negative x marks an item that toolbar_layout hides.
int toolbar_arrange(int width, int *x, int *row)
{
    int widths[TOOLBAR_ITEMS];
    uint8_t separator[TOOLBAR_ITEMS];
    item_widths(widths, separator);
    return toolbar_arrange_widths(widths, separator, TOOLBAR_ITEMS, width, toolbar_edge_margin(dpi(), large()), x, row);
}

int toolbar_rows_for_width(int width)
{
    // Before the buttons exist there is nothing to measure, so one row is assumed and the cache is
    // left untouched.
    if (!c.toolbar_items[0]) return 1;
    ToolbarRowKey key = {width, app_settings.toolbar_size, app_settings.toolbar_labels, large(), dpi()};
    return toolbar_row_cache_rows(&row_cache, key, arrange_for_cache, nullptr);
}

int toolbar_current_height(void)
{
    return toolbar_height_for_rows(main_window() ? toolbar_rows_for_width(client_width()) : 1);
}

int toolbar_height_for_width(int width)
{
    // Fullscreen gives 0 here even while the toolbar lies over the picture; toolbar_visible_height
    // does count it then.
    if (!c.toolbar || app_settings.hide_toolbar || app_settings.fullscreen || bars_hidden()) return 0;
    return toolbar_height_for_rows(toolbar_rows_for_width(width));
}

int toolbar_visible_height(void)
{
    if (!c.toolbar || app_settings.hide_toolbar || bars_hidden() || (app_settings.fullscreen && !fullscreen_toolbar))
        return 0;
    return toolbar_current_height();
}

int toolbar_total_width(void)
{
    if (!c.toolbar) return 0;
    int widths[TOOLBAR_ITEMS];
    uint8_t separator[TOOLBAR_ITEMS];
    item_widths(widths, separator);
    return toolbar_total_width_of(widths, separator, TOOLBAR_ITEMS, toolbar_edge_margin(dpi(), large()));
}

int toolbar_fullscreen_height(void) { return fullscreen_toolbar ? toolbar_current_height() : 0; }

// Places the toolbar and its items for the current state and returns the height in use, 0 when
// hidden.
int toolbar_layout(void)
{
    int h = toolbar_visible_height();
    if (!c.toolbar) return h;
    // Leaving fullscreen drops the flag, so the next fullscreen starts without the toolbar over
    // the picture.
    if (!app_settings.fullscreen) fullscreen_toolbar = 0;
    if (h > 0) {
        int w = client_width(), x[TOOLBAR_ITEMS], row[TOOLBAR_ITEMS];
        toolbar_arrange(w, x, row);
        SetWindowPos(c.toolbar, nullptr, 0, 0, w, h, MOVE);
        int row_h = toolbar_row_height(), p = toolbar_edge_margin(dpi(), large());
        for (int i = 0; i < TOOLBAR_ITEMS; i++) {
            HWND item = c.toolbar_items[i];
            if (!item) continue;
            if (x[i] < 0) {
                ShowWindow(item, SW_HIDE);
                continue;
            }
            int iw = c.toolbar_separator[i] ? toolbar_separator_width(dpi(), large()) : toolbar_button_width(item);
            // Rows are 2 pixels apart below the edge margin: with a row height of 30 and a margin
            // of 4, row 1 starts at 1 * 32 + 4 = 36.
            SetWindowPos(item, nullptr, x[i], row[i] * (row_h + 2) + p, iw, row_h, MOVE | SWP_SHOWWINDOW);
        }
        ShowWindow(c.toolbar, SW_SHOWNA);
    } else {
        ShowWindow(c.toolbar, SW_HIDE);
    }
    // The main window and the video are repainted only when the height changes, which spares them
    // on plain width changes.
    if (h != last_toolbar_height) {
        last_toolbar_height = h;
        if (browser_host.video_invalidate) browser_host.video_invalidate();
        if (HWND main = main_window()) InvalidateRect(main, nullptr, TRUE);
    }
    return h;
}

void toolbar_fullscreen_show(int on)
{
    const AppSettings &s = app_settings;
    int allowed = on && c.toolbar && s.fullscreen && !s.hide_toolbar && s.fullscreen_toolbar;
    if (allowed) {
        if (fullscreen_toolbar) return;
        // Set before toolbar_layout, because toolbar_visible_height returns 0 in fullscreen
        // without it and the toolbar would be hidden.
        fullscreen_toolbar = 1;
        toolbar_layout();
        SetWindowPos(c.toolbar, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // RDW_UPDATENOW paints the toolbar and its children before returning, not at some later
        // WM_PAINT.
        RedrawWindow(c.toolbar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return;
    }
    if (!fullscreen_toolbar) return;
    fullscreen_toolbar = 0;
    toolbar_layout();
}

// Raises and repaints a toolbar that is already over the picture. It is laid out again only if its
// width no longer matches the client area.
void toolbar_fullscreen_keep(void)
{
    HWND main = main_window();
    if (!fullscreen_toolbar || !c.toolbar || !app_settings.fullscreen || !main) return;
    RECT r;
    GetWindowRect(c.toolbar, &r);
    if (r.right - r.left != client_width()) toolbar_layout();
    SetWindowPos(c.toolbar, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(c.toolbar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Returns 1 when nothing more is needed and 0 when the caller has to have the button painted by
// WM_PAINT.
int top_button_render(HWND button)
{
    if (!button || !c.top_button_layered) return 0;
    RECT r;
    GetClientRect(button, &r);
    int w = r.right, h = r.bottom;
    // Too small to draw, as before its first placing; 1 keeps callers from falling back to the
    // plain painting.
    if (w < 8 || h < 8) return 1;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    uint32_t *bits = nullptr;
    HBITMAP dib = mem ? theme_make_dib(mem, w, h, &bits) : nullptr;
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        if (mem) DeleteDC(mem);
        ReleaseDC(nullptr, screen);
        return 0;
    }
    top_button_picture(bits, w, h, top_button_colors(top_button_hover));
    HGDIOBJ old = SelectObject(mem, dib);
    POINT source = {0, 0};
    SIZE size = {w, h};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The null position leaves the button where it is; only the picture and size are handed over.
    // AC_SRC_ALPHA expects colours already multiplied by their alpha.
    BOOL ok = UpdateLayeredWindow(button, screen, nullptr, &size, mem, &source, 0, &blend, ULW_ALPHA);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    if (ok) return 1;
    // From now on it paints itself.
    c.top_button_layered = 0;
    // A window without the layered style gets ordinary WM_PAINT messages again, and the 0 returned
    // next makes the caller ask for one.
    SetWindowLongA(button, GWL_EXSTYLE, GetWindowLongA(button, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    return 0;
}

LRESULT CALLBACK top_button_proc(HWND button, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_TIMER:
        if (wp == TOP_BUTTON_TIMER) top_button_tick(button);
        return 0;
    case WM_MOUSEMOVE:
        // Leave tracking ends with each WM_MOUSELEAVE, so it is asked for again on the first move
        // after entering.
        if (!top_button_hover) {
            top_button_hover = 1;
            TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, button, 0};
            TrackMouseEvent(&t);
            top_button_redraw(button);
        }
        return 0;
    case WM_MOUSELEAVE:
        top_button_hover = 0;
        top_button_redraw(button);
        return 0;
    case WM_LBUTTONDOWN: top_button_click(button); return 0;
    // Claims the background is erased, which avoids a flash before top_button_paint covers it.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: top_button_paint(button); return 0;
    case WM_DESTROY: KillTimer(button, TOP_BUTTON_TIMER); return 0;
    default: return DefWindowProcA(button, msg, wp, lp);
    }
}
