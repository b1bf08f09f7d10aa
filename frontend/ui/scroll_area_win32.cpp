// The scrolling subclass: extent of the visible children, bars set from it twice (a
// shown bar narrows the other axis), scrolling by bar, wheel and keyboard focus.
#include "scroll_area_win32.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <cstdlib>

#include "core/host.h"
#include "theme_win32.h"

namespace {

// Window properties: the two scroll offsets, absent while 0, and the mark by which scrollable() in
// scroll_overlay_win32.cpp recognizes a panel.
const char prop_sx[] = "vtrl_sx", prop_sy[] = "vtrl_sy", prop_panel[] = "vtrl_scrollarea";

// Declared early because area_of needs its address: procedure and id together identify the
// subclass on a window.
LRESULT CALLBACK scroll_area_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// GetWindowSubclass is exported by ordinal only (411).
typedef BOOL(WINAPI *GetSubclassFn)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR *);

ScrollArea *area_of(HWND window)
{
    // Looked up once, on the first call, and kept for the life of the process.
    static GetSubclassFn get_subclass =
        (GetSubclassFn)(void *)GetProcAddress(GetModuleHandleA("comctl32.dll"), (LPCSTR)(INT_PTR)411);
    DWORD_PTR data = 0;
    if (!window || !get_subclass || !get_subclass(window, scroll_area_proc, SCROLL_AREA_ID, &data)) return nullptr;
    return (ScrollArea *)data;
}

// Running maximum of one enumeration, in client coordinates of parent as currently scrolled.
struct Extent {
    HWND parent;
    int right, bottom;
};

BOOL CALLBACK extent_child(HWND child, LPARAM lp)
{
    // EnumChildWindows also reports grandchildren, so the parent test keeps the direct children
    // only. TRUE is returned in each case, as FALSE would end the enumeration early.
    Extent *e = (Extent *)lp;
    // The child's own style: the window may be measured before it shows.
    if (GetParent(child) != e->parent || !(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) return TRUE;
    RECT r;
    if (!GetWindowRect(child, &r)) return TRUE;
    MapWindowPoints(nullptr, e->parent, (POINT *)&r, 2);
    if (r.right > e->right) e->right = r.right;
    if (r.bottom > e->bottom) e->bottom = r.bottom;
    return TRUE;
}

// The visible direct children's extent in unscrolled client coordinates.
void scroll_area_extent(HWND window, const ScrollArea *a, int *right, int *bottom)
{
    // Starting from 0, a window with no visible child has no extent. Adding the offsets undoes the
    // scrolling: a bottom edge now at 300 with scroll_y 100 counts as 400.
    Extent e = {window, 0, 0};
    EnumChildWindows(window, extent_child, (LPARAM)&e);
    *right = e.right + a->scroll_x;
    *bottom = e.bottom + a->scroll_y;
}

// Mirrors the offsets into the window's properties. An offset of 0 removes the property, since a
// null value reads the same as a missing one.
void set_position_props(HWND window, const ScrollArea *a)
{
    if (a->scroll_x) SetPropA(window, prop_sx, (HANDLE)(INT_PTR)a->scroll_x);
    else RemovePropA(window, prop_sx);
    if (a->scroll_y) SetPropA(window, prop_sy, (HANDLE)(INT_PTR)a->scroll_y);
    else RemovePropA(window, prop_sy);
}

// One axis of an update: the bar set, or taken away with the children scrolled back.
void update_axis(HWND window, ScrollArea *a, int bar, int extent_end, int content, int client)
{
    // References into the area, so the code below changes the fields of the chosen axis directly.
    int32_t &shown = bar == SB_VERT ? a->vertical_shown : a->horizontal_shown;
    int32_t &scroll = bar == SB_VERT ? a->scroll_y : a->scroll_x;
    // The test takes the bare extent, while the range includes the margin. With a client of 400,
    // an extent of 403 gets no bar; 404 gets one with content 412 and range 0 to 411.
    if (scroll_area_bar_needed(extent_end, client)) {
        SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, content - 1, (UINT)client, scroll, 0};
        SetScrollInfo(window, bar, &si, TRUE);
        shown = 1;
    } else if (shown) {
        // The children go back by the whole offset before it is set to 0; otherwise they would
        // stay displaced with no bar left to reach them.
        if (bar == SB_VERT) ScrollWindowEx(window, 0, scroll, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
        else ScrollWindowEx(window, scroll, 0, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
        scroll = 0;
        RemovePropA(window, bar == SB_VERT ? prop_sy : prop_sx);
        if (a->child_panel) InvalidateRect(window, nullptr, TRUE);
        ShowScrollBar(window, bar, FALSE);
        shown = 0;
    }
}

// Measures the children and sets both bars. busy is held throughout because a bar that appears or
// goes changes the client size, and the WM_SIZE that follows would start a nested update.
void scroll_area_update(HWND window, ScrollArea *a)
{
    a->busy = 1;
    RECT client = {};
    int right = 0, bottom = 0;
    // In the first pass the horizontal test still uses the width from before the vertical bar.
    // With an extent of 395, a client of 400 and a bar 17 wide, the second pass sees 383 and adds
    // the horizontal bar.
    for (int pass = 0; pass < 2; pass++) {
        GetClientRect(window, &client);
        scroll_area_extent(window, a, &right, &bottom);
        a->content_width = scroll_area_content_size(right, 0);
        // The minimum lengthens the scroll range only; whether a bar shows depends on the
        // children's extent.
        a->content_height = scroll_area_content_size(bottom, a->minimum_height);
        update_axis(window, a, SB_VERT, bottom, a->content_height, client.bottom);
        update_axis(window, a, SB_HORZ, right, a->content_width, client.right);
    }
    if ((a->vertical_shown || a->horizontal_shown) && !a->logged) {
        log_printf("Window: controls reach %dx%d, the window's client area is %dx%d: scroll bars shown",
                   a->content_width, a->content_height, (int)client.right, (int)client.bottom);
        a->logged = 1;
    }
    a->busy = 0;
    // on_timer compares against these values. The client size dates from the start of the second
    // pass, so if that pass changed a bar, the next tick finds a difference and updates again.
    a->last_content_width = a->content_width;
    a->last_content_height = a->content_height;
    a->last_client_width = client.right;
    a->last_client_height = client.bottom;
}

// Every scroll by bar, wheel or focus ends here. The position is clamped against the bar's current
// range, and one equal to the present offset does nothing, which avoids a needless redraw.
void scroll_area_scroll_to(HWND window, ScrollArea *a, int bar, int position)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(window, bar, &si)) return;
    position = scroll_area_clamp(position, si.nMax, (int)si.nPage);
    int32_t &scroll = bar == SB_VERT ? a->scroll_y : a->scroll_x;
    if (position == scroll) return;
    // Children move against the position: going from 50 to 88 gives -38, which shifts them up.
    int delta = scroll - position;
    scroll = position;
    SetScrollPos(window, bar, position, TRUE);
    set_position_props(window, a);
    ScrollWindowEx(window, bar == SB_HORZ ? delta : 0, bar == SB_VERT ? delta : 0, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_ERASE | SW_INVALIDATE);
    if (a->child_panel) InvalidateRect(window, nullptr, TRUE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The position comes from the area's own offset, the page and maximum from the bar. Codes such as
// SB_ENDSCROLL make scroll_area_request return 0 and are dropped.
void scroll_area_on_scroll(HWND window, ScrollArea *a, int bar, WPARAM wp)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(window, bar, &si)) return;
    int current = bar == SB_VERT ? a->scroll_y : a->scroll_x;
    int target = 0;
    if (scroll_area_request(LOWORD(wp), current, (int)si.nPage, si.nMax, HIWORD(wp), &target))
        scroll_area_scroll_to(window, a, bar, target);
}

// The direct child of window that holds focus (a descendant), or null.
HWND focus_child(HWND window)
{
    // IsChild guarantees that the climb through the parents meets window. Focus on window itself
    // gives null.
    HWND f = GetFocus();
    if (!f || !IsChild(window, f)) return nullptr;
    while (f && GetParent(f) != window) f = GetParent(f);
    return f;
}

// Polls for what the subclass handles no message for: children shown, hidden, moved or resized,
// and focus moving between them.
void on_timer(HWND window, ScrollArea *a)
{
    if (a->busy || IsIconic(window) || !IsWindowVisible(window)) return;
    if (a->child_panel && IsIconic(GetAncestor(window, GA_ROOT))) return;
    int right = 0, bottom = 0;
    scroll_area_extent(window, a, &right, &bottom);
    RECT client = {};
    GetClientRect(window, &client);
    // The same formulas as in scroll_area_update, so equal values mean that nothing changed and
    // the bars are left alone.
    if (scroll_area_content_size(right, 0) != a->last_content_width ||
        scroll_area_content_size(bottom, a->minimum_height) != a->last_content_height ||
        client.right != a->last_client_width || client.bottom != a->last_client_height) {
        scroll_area_update(window, a);
        GetClientRect(window, &client);
    }
    if (!a->vertical_shown && !a->horizontal_shown) return;
    HWND child = focus_child(window);
    // Each newly focused child is brought into view once. After that the user can scroll it out of
    // sight without the next tick pulling it back.
    if (!child || child == a->last_focus_child) return;
    a->last_focus_child = child;
    RECT r;
    if (!GetWindowRect(child, &r)) return;
    MapWindowPoints(nullptr, window, (POINT *)&r, 2);
    if (a->vertical_shown) {
        int y = scroll_area_focus_position(a->scroll_y, r.top, r.bottom, client.bottom);
        if (y != a->scroll_y) scroll_area_scroll_to(window, a, SB_VERT, y);
    }
    if (a->horizontal_shown) {
        // Read again because the vertical step may just have moved the child.
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window, (POINT *)&r, 2);
        int x = scroll_area_focus_position(a->scroll_x, r.left, r.right, client.right);
        if (x != a->scroll_x) scroll_area_scroll_to(window, a, SB_HORZ, x);
    }
}

LRESULT CALLBACK scroll_area_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data)
{
    ScrollArea *a = (ScrollArea *)data;
    switch (msg) {
    case WM_SIZE: {
        // The window's own handling runs first, so children it lays out on a size change are
        // measured in their new places.
        LRESULT r = DefSubclassProc(window, msg, wp, lp);
        if (wp != SIZE_MINIMIZED && !a->busy) scroll_area_update(window, a);
        return r;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        // Without a bar of this area the message goes on to the window's own procedure.
        if (!(bar == SB_VERT ? a->vertical_shown : a->horizontal_shown)) break;
        scroll_area_on_scroll(window, a, bar, wp);
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (!a->vertical_shown) break;
        // One wheel notch is 120, which gives 60 pixels. The cast keeps the sign: turning away
        // from the user is positive and lowers the position.
        scroll_area_scroll_to(window, a, SB_VERT, a->scroll_y - (short)HIWORD(wp) / 2);
        return 0;
    case WM_MOUSEHWHEEL:
        if (!a->horizontal_shown) break;
        scroll_area_scroll_to(window, a, SB_HORZ, a->scroll_x + (short)HIWORD(wp) / 2);
        return 0;
    case WM_TIMER:
        if (wp != SCROLL_AREA_ID) break;
        on_timer(window, a);
        return 0;
    // The last message a window gets, so the area is freed here; the call that follows uses only
    // the window.
    case WM_NCDESTROY:
        KillTimer(window, SCROLL_AREA_ID);
        RemovePropA(window, prop_panel);
        RemovePropA(window, prop_sx);
        RemovePropA(window, prop_sy);
        RemoveWindowSubclass(window, scroll_area_proc, SCROLL_AREA_ID);
        std::free(a);
        return DefSubclassProc(window, msg, wp, lp);
    }
    return DefSubclassProc(window, msg, wp, lp);
}

// Allocates the area zeroed and hands it to the subclass, which frees it at WM_NCDESTROY. Until
// SetWindowSubclass succeeds it belongs to this function, hence the cleanup on failure.
void attach(HWND window, int child_panel, int minimum_height)
{
    ScrollArea *a = (ScrollArea *)std::calloc(1, sizeof(ScrollArea));
    if (!a) return;
    a->child_panel = child_panel;
    a->minimum_height = minimum_height;
    if (child_panel) {
        if (theme_is_dark()) SetWindowTheme(window, L"DarkMode_Explorer", nullptr);
        SetPropA(window, prop_panel, (HANDLE)1);
    }
    if (!SetWindowSubclass(window, scroll_area_proc, SCROLL_AREA_ID, (DWORD_PTR)a)) {
        if (child_panel) RemovePropA(window, prop_panel);
        std::free(a);
        return;
    }
    // With no callback given, the ticks arrive as WM_TIMER in scroll_area_proc, told from the
    // window's own timers by the id.
    SetTimer(window, SCROLL_AREA_ID, SCROLL_AREA_TIMER_MS, nullptr);
    scroll_area_update(window, a);
}

}  // namespace

void fit_window_to_work_area(HWND window)
{
    if (!window || !IsWindow(window)) return;
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    // theme_host holds a pointer to the handle, and both can be null; the window's own monitor is
    // used then.
    HWND main = theme_host.main_window ? *theme_host.main_window : nullptr;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoA(MonitorFromWindow(main ? main : window, MONITOR_DEFAULTTONEAREST), &mi)) return;
    int ww = mi.rcWork.right - mi.rcWork.left, wh = mi.rcWork.bottom - mi.rcWork.top;
    int w = 0, h = 0;
    if (scroll_area_fit_size(r.right - r.left, r.bottom - r.top, ww, wh, &w, &h)) {
        log_printf("Window %dx%d does not fit the screen's work area %dx%d: made smaller", (int)(r.right - r.left),
                   (int)(r.bottom - r.top), ww, wh);
        SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LONG style = GetWindowLongA(window, GWL_STYLE);
    // Reached also when the window fitted, so controls that grow past the edge later still get
    // bars.
    if ((style & (WS_CHILD | WS_THICKFRAME)) || area_of(window)) return;
    attach(window, 0, 0);
}

void scroll_area_attach(HWND panel, int minimum_height)
{
    if (!panel || !IsWindow(panel) || area_of(panel)) return;
    attach(panel, 1, minimum_height);
}

// Gives 0 for a window that is no scroll area, so callers can add the offset without asking first.
int scroll_area_x(HWND window)
{
    ScrollArea *a = area_of(window);
    return a ? a->scroll_x : 0;
}

int scroll_area_y(HWND window)
{
    ScrollArea *a = area_of(window);
    return a ? a->scroll_y : 0;
}
