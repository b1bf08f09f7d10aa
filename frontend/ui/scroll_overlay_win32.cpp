// Overlay scroll bars of the dark look: VNScrollOverlay windows laid over the bars and the
// size box of scrollable controls, kept in place by a thread timer (arithmetic in
// scroll_overlay.h).
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "scroll_overlay.h"
#include "scroll_overlay_win32.h"
#include "theme_win32.h"

namespace {

// One overlay window covering one bar, or the size box, of one control. The records form a list
// that owns them; the overlay window finds its record through GWLP_USERDATA.
struct ScrollOverlay {
    HWND target, overlay;
    int kind;  // 0 horizontal, 1 vertical, 2 size box
    // hot and pressed hold SCROLL_PART_ values, 0 for none. grab is the pointer's offset into the
    // thumb, fast says the repeat timer has its short period, and tracking that a WM_MOUSELEAVE is
    // on order.
    int hot, pressed, dragging, grab, fast, tracking;
    // The target's values as last read; during a drag nPos is the dragged position instead.
    SCROLLINFO info;
    int arrow;  // the system bar's arrow size, 0 unknown
    // Made for the dark look without gem, where only the size box is covered.
    int plain_dark;
    ScrollOverlay *next;
};

// Head of the list of all overlays, walked by overlay_timer and changed there and in
// scroll_overlay_attach.
ScrollOverlay *overlays;
bool class_registered;
// 0 while no timer runs, which is how scroll_overlay_attach knows to start one.
UINT_PTR timer_id;
UINT timer_period;
const char class_name[] = "VNScrollOverlay";

ThemeColor tint(ThemeColor c) { return theme_tint_color(c); }

// Decides by window class which controls get overlays. An Edit counts only when multi-line, and
// the property at the end admits panels set up by scroll_area_attach.
bool scrollable(HWND window)
{
    char cls[64] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (!lstrcmpiA(cls, "SysListView32") || !lstrcmpiA(cls, "ListBox") || !lstrcmpiA(cls, "VTRLDebugView") ||
        !lstrcmpiA(cls, "VTRLMemoryViewer"))
        return true;
    if (!lstrcmpiA(cls, "Edit")) return (GetWindowLongPtrA(window, GWL_STYLE) & ES_MULTILINE) != 0;
    // Compares the first eight letters only, which takes in names with a version suffix such as
    // RichEdit20A.
    if (!_strnicmp(cls, "RichEdit", 8)) return true;
    return GetPropA(window, "vtrl_scrollarea") != nullptr;
}

bool bar_shown(HWND target, LONG which, SCROLLBARINFO *out)
{
    SCROLLBARINFO sbi = {};
    sbi.cbSize = sizeof sbi;
    if (!GetScrollBarInfo(target, which, &sbi)) return false;
    if (out) *out = sbi;
    // Element 0 of rgstate is the state of the bar as a whole; the others describe its parts.
    return !(sbi.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN));
}

// The record must be out of the list already. Clearing the user data first sends the messages of
// DestroyWindow to the default procedure instead of to a record about to go.
void free_overlay(ScrollOverlay *o)
{
    if (o->overlay && IsWindow(o->overlay)) {
        SetWindowLongPtrA(o->overlay, GWLP_USERDATA, 0);
        DestroyWindow(o->overlay);
    }
    std::free(o);
}

// Stores the target's current values and tells whether range, page or position differ from the
// last reading, so that the caller repaints only on a change.
bool read_info(ScrollOverlay *o)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(o->target, o->kind == 1 ? SB_VERT : SB_HORZ, &si)) return false;
    bool changed =
        si.nMin != o->info.nMin || si.nMax != o->info.nMax || si.nPage != o->info.nPage || si.nPos != o->info.nPos;
    o->info = si;
    return changed;
}

// Takes screen coordinates and converts them for the parent, since the overlay is a sibling of its
// target. Nothing is moved or repainted when the place is unchanged, which matters at a tick every
// 16 ms.
void place(ScrollOverlay *o, RECT screen)
{
    HWND parent = GetParent(o->target);
    MapWindowPoints(nullptr, parent, (POINT *)&screen, 2);
    RECT now;
    GetWindowRect(o->overlay, &now);
    MapWindowPoints(nullptr, parent, (POINT *)&now, 2);
    if (!IsWindowVisible(o->overlay) || !EqualRect(&now, &screen)) {
        SetWindowPos(o->overlay, HWND_TOP, screen.left, screen.top, screen.right - screen.left,
                     screen.bottom - screen.top, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        InvalidateRect(o->overlay, nullptr, FALSE);
    }
}

// Run on every tick: hides the overlay when its bar is gone, otherwise keeps it above the target,
// over the bar and up to date.
void update(ScrollOverlay *o)
{
    HWND parent = GetParent(o->target);
    if (o->kind == 2) {
        SCROLLBARINFO h, v;
        bool both = bar_shown(o->target, OBJID_HSCROLL, &h) && bar_shown(o->target, OBJID_VSCROLL, &v);
        RECT box = {v.rcScrollBar.left, h.rcScrollBar.top, v.rcScrollBar.right, h.rcScrollBar.bottom};
        if (parent && both && IsWindowVisible(o->target) && !IsRectEmpty(&box)) place(o, box);
        else ShowWindow(o->overlay, SW_HIDE);
        return;
    }
    SCROLLBARINFO sbi;
    bool shown = bar_shown(o->target, o->kind == 1 ? OBJID_VSCROLL : OBJID_HSCROLL, &sbi);
    if (!parent || !IsWindowVisible(o->target) || !shown || IsRectEmpty(&sbi.rcScrollBar)) {
        ShowWindow(o->overlay, SW_HIDE);
        return;
    }
    // Above its target in the z-order.
    bool target_below = false;
    // Walks the siblings below the overlay. If the target is not among them it lies on top and
    // would cover the overlay, so the overlay is raised again.
    for (HWND w = GetWindow(o->overlay, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == o->target) target_below = true;
    if (!target_below && IsWindowVisible(o->overlay)) {
        SetWindowPos(o->overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        InvalidateRect(o->overlay, nullptr, FALSE);
    }
    place(o, sbi.rcScrollBar);
    // Values are not read during a drag, as the target's position would make the thumb jump away
    // from the pointer.
    if (!o->dragging && read_info(o)) InvalidateRect(o->overlay, nullptr, FALSE);
}

void refresh_info(ScrollOverlay *o)
{
    SCROLLBARINFO sbi;
    bar_shown(o->target, o->kind == 1 ? OBJID_VSCROLL : OBJID_HSCROLL, &sbi);
    o->arrow = sbi.dxyLineButton > 0 ? sbi.dxyLineButton : 0;
    read_info(o);
}

ScrollOverlayInfo plain_info(const ScrollOverlay *o)
{
    return {o->info.nMin, o->info.nMax, (int)o->info.nPage, o->info.nPos};
}

// Computed afresh from the overlay's client size and the stored values, so painting and hit tests
// agree.
ScrollOverlayMetrics metrics_of(const ScrollOverlay *o)
{
    RECT c;
    GetClientRect(o->overlay, &c);
    return scroll_overlay_metrics_of(o->kind == 1, c.right, c.bottom, plain_info(o), o->arrow);
}

// Signed, because with the mouse captured the pointer can be left of or above the overlay.
int along(const ScrollOverlay *o, LPARAM lp) { return o->kind == 1 ? (short)HIWORD(lp) : (short)LOWORD(lp); }

void fill(HDC dc, const RECT &r, COLORREF color)
{
    // An opaque text output with no text fills the rectangle without a brush to create and delete.
    COLORREF old = SetBkColor(dc, color);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// Draws the whole bar into a bitmap and copies it in one go, which avoids flicker; without a
// bitmap it draws straight to the target device context.
void paint_bar(ScrollOverlay *o, HDC target)
{
    // During a drag nPos already holds the position to show, so it must not be read over.
    if (!o->dragging) refresh_info(o);
    RECT c;
    GetClientRect(o->overlay, &c);
    int W = c.right, H = c.bottom;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bm = dc ? CreateCompatibleBitmap(target, W > 0 ? W : 1, H > 0 ? H : 1) : nullptr;
    HDC draw = bm ? dc : target;
    HGDIOBJ old_bm = bm ? SelectObject(dc, bm) : nullptr;
    COLORREF back = tint(0x2D2D2D);
    fill(draw, c, back);
    ScrollOverlayMetrics m = metrics_of(o);
    bool active = !m.full && IsWindowEnabled(o->target);
    COLORREF thumb = active ? ((o->dragging || o->hot == SCROLL_PART_THUMB) ? theme_selection_color() : tint(0x5A5A5A))
                            : tint(0x444444);
    AaCanvas canvas;
    bool vertical = o->kind == 1;
    int T = m.thickness;
    if (theme_aa_begin(&canvas, draw, W, H, back)) {
        // The thumb is inset by a fifth on both sides and fully rounded: a width of 17 gives an
        // inset of 3, a thumb 11 wide and a radius of 5.5.
        if (vertical)
            theme_aa_round_rect(&canvas, W / 5, m.thumb_start, W - 2 * (W / 5), m.thumb_length, (W - 2 * (W / 5)) / 2.0,
                                (long)thumb, -1, 0);
        else
            theme_aa_round_rect(&canvas, m.thumb_start, H / 5, m.thumb_length, H - 2 * (H / 5), (H - 2 * (H / 5)) / 2.0,
                                (long)thumb, -1, 0);
        // Height and half the base of the arrow triangle: three tenths of the thickness, at least
        // 3. A thickness of 17 gives 5.
        int s = T * 3 / 10 > 3 ? T * 3 / 10 : 3;
        for (int which = 0; which < 2; which++) {
            int part = which == 0 ? SCROLL_PART_FIRST_ARROW : SCROLL_PART_SECOND_ARROW;
            COLORREF color = o->hot == part ? theme_selection_color() : active ? tint(0xDCDCDC) : tint(0x666666);
            // With arrows of 17 and s = 5 the first triangle is centred on 8.5, its tip at 6 and
            // its base at 11. On a bar 300 long the second is centred on 291.5, tip 294 and base
            // 289.
            double mid = T / 2.0, centre = which == 0 ? m.arrow / 2.0 : m.length - m.arrow / 2.0;
            double tip = which == 0 ? centre - s / 2.0 : centre + s / 2.0, base = which == 0 ? tip + s : tip - s;
            POINT p[3];
            if (vertical) {
                // Coordinates are pixels times 4, and the 2 added is half a pixel.
                p[0] = {(int)(mid * 4) + 2, (int)(tip * 4) + 2};
                p[1] = {(int)((mid - s) * 4) + 2, (int)(base * 4) + 2};
                p[2] = {(int)((mid + s) * 4) + 2, (int)(base * 4) + 2};
            } else {
                p[0] = {(int)(tip * 4) + 2, (int)(mid * 4) + 2};
                p[1] = {(int)(base * 4) + 2, (int)((mid - s) * 4) + 2};
                p[2] = {(int)(base * 4) + 2, (int)((mid + s) * 4) + 2};
            }
            HBRUSH brush = CreateSolidBrush(color);
            HGDIOBJ ob = SelectObject(canvas.dc, brush), op = SelectObject(canvas.dc, GetStockObject(NULL_PEN));
            Polygon(canvas.dc, p, 3);
            // The old pen and brush go back first, as a brush must not be deleted while it is
            // selected.
            SelectObject(canvas.dc, op);
            SelectObject(canvas.dc, ob);
            DeleteObject(brush);
        }
        theme_aa_end(&canvas, draw, 0, 0);
    }
    if (bm) {
        BitBlt(target, 0, 0, W, H, dc, 0, 0, SRCCOPY);
        SelectObject(dc, old_bm);
        DeleteObject(bm);
    }
    if (dc) DeleteDC(dc);
}

// Scrolls the target so that its position becomes v.
void scroll_target_to(ScrollOverlay *o, int v)
{
    // The position is read from the target itself, because most of the ways below scroll by a
    // difference. Which way applies depends on the control's class.
    int bar = o->kind == 1 ? SB_VERT : SB_HORZ;
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    GetScrollInfo(o->target, bar, &si);
    int delta = v - si.nPos;
    if (!delta) return;
    char cls[64] = "";
    GetClassNameA(o->target, cls, sizeof cls);
    if (!lstrcmpiA(cls, "SysListView32")) {
        if (o->kind == 0) {
            ListView_Scroll(o->target, delta, 0);
        } else if ((GetWindowLongPtrA(o->target, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT) {
            // In report view the bar counts rows while ListView_Scroll takes pixels, so the
            // difference is multiplied by the height of the top row: 3 rows of 18 pixels scroll by
            // 54.
            RECT r = {};
            ListView_GetItemRect(o->target, ListView_GetTopIndex(o->target), &r, LVIR_BOUNDS);
            ListView_Scroll(o->target, 0, delta * (r.bottom - r.top));
        } else {
            ListView_Scroll(o->target, 0, delta);
        }
    } else if (!lstrcmpiA(cls, "ListBox") && o->kind == 1) {
        // A list box's vertical position is the index of its top item, so v is used as it stands.
        SendMessageA(o->target, LB_SETTOPINDEX, (WPARAM)v, 0);
    } else if (!lstrcmpiA(cls, "Edit")) {
        SendMessageA(o->target, EM_LINESCROLL, o->kind == 0 ? delta : 0, o->kind == 1 ? delta : 0);
    } else {
        // Other controls get the message of a thumb drag, with the position in its 16-bit high
        // word. Scroll area panels answer it through scroll_area_request.
        SendMessageA(o->target, o->kind == 1 ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, v), 0);
    }
}

void send_scroll(ScrollOverlay *o, int code)
{
    SendMessageA(o->target, o->kind == 1 ? WM_VSCROLL : WM_HSCROLL, (WPARAM)code, 0);
}

// Handles the input of a bar overlay. Cases that break repaint the overlay at the end; those that
// return do not.
LRESULT bar_input(ScrollOverlay *o, HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_MOUSEMOVE:
        if (o->dragging) {
            ScrollOverlayMetrics m = metrics_of(o);
            int v;
            if (!scroll_overlay_drag_position(m, plain_info(o), along(o, lp), o->grab, &v)) return 0;
            int stored = o->info.nPos;
            o->info.nPos = v;
            // The thumb is painted at the new position before the target scrolls, so it follows
            // the pointer even when the target is slow. nPos goes back to the old value while the
            // target scrolls and then takes the new one.
            HDC dc = GetDC(window);
            if (dc) {
                paint_bar(o, dc);
                ReleaseDC(window, dc);
            }
            o->info.nPos = stored;
            scroll_target_to(o, v);
            o->info.nPos = v;
            return 0;
        } else {
            // TrackMouseEvent reports one leave per request, so a new request is made only after
            // WM_MOUSELEAVE has cleared the flag.
            if (!o->tracking) {
                TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, window, 0};
                TrackMouseEvent(&t);
                o->tracking = 1;
            }
            int part = scroll_overlay_hit_part(metrics_of(o), along(o, lp));
            if (part == o->hot) return 0;
            o->hot = part;
        }
        break;
    case WM_MOUSELEAVE:
        o->hot = 0;
        o->tracking = 0;
        break;
    case WM_LBUTTONDOWN: {
        refresh_info(o);
        ScrollOverlayMetrics m = metrics_of(o);
        int c = along(o, lp), part = scroll_overlay_hit_part(m, c);
        if (IsWindowEnabled(o->target) && GetFocus() != o->target) SetFocus(o->target);
        // Capture keeps the moves and the button release coming when the pointer leaves the narrow
        // bar.
        SetCapture(window);
        o->pressed = part;
        if (part == SCROLL_PART_THUMB) {
            o->dragging = 1;
            // Keeps the point of the thumb that was gripped under the pointer during the drag.
            o->grab = c - m.thumb_start;
        } else {
            // Parts 1 to 4 less 1 are the codes 0 to 3: line up, line down, page up and page down.
            int code = part - 1;
            send_scroll(o, code > 3 ? 3 : code);
            o->fast = 0;
            // Repeats start after 300 ms; the first tick sets the same timer again with 50 ms.
            SetTimer(window, 1, 300, nullptr);
        }
        break;
    }
    case WM_TIMER:
        if (wp == 1 && o->pressed && o->pressed != SCROLL_PART_THUMB) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(window, &p);
            RECT c;
            GetClientRect(window, &c);
            int at = o->kind == 1 ? p.y : p.x;
            // A repeat needs the pointer still on the pressed part. Holding a page part therefore
            // stops once the thumb arrives under the pointer, and holding an arrow pauses while
            // the pointer is elsewhere.
            bool inside = PtInRect(&c, p) && scroll_overlay_hit_part(metrics_of(o), at) == o->pressed;
            if (inside) {
                int code = o->pressed - 1;
                send_scroll(o, code > 3 ? 3 : code);
            }
            if (!o->fast) {
                o->fast = 1;
                SetTimer(window, 1, 50, nullptr);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // ReleaseCapture sends WM_CAPTURECHANGED back into this case. Both fields are cleared
        // before it, so that second entry does nothing and the scroll ends once.
        if (o->pressed || o->dragging) {
            KillTimer(window, 1);
            send_scroll(o, SB_ENDSCROLL);
            o->pressed = 0;
            o->dragging = 0;
            if (GetCapture() == window) ReleaseCapture();
        }
        break;
    case WM_MOUSEWHEEL: return SendMessageA(o->target, msg, wp, lp);
    default: return DefWindowProcA(window, msg, wp, lp);
    }
    InvalidateRect(window, nullptr, FALSE);
    return 0;
}

LRESULT CALLBACK overlay_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    // The record arrives with the creation data and is tied to the window here. Messages that come
    // earlier find no record and take the default path.
    if (msg == WM_NCCREATE) {
        ScrollOverlay *o = (ScrollOverlay *)((CREATESTRUCTA *)lp)->lpCreateParams;
        SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)o);
        if (o) o->overlay = window;
        return DefWindowProcA(window, msg, wp, lp);
    }
    ScrollOverlay *o = (ScrollOverlay *)GetWindowLongPtrA(window, GWLP_USERDATA);
    if (!o) return DefWindowProcA(window, msg, wp, lp);
    // Claims the background as erased; painting covers the whole client area, and erasing first
    // would flicker.
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc) {
            if (o->kind == 2) {
                RECT c;
                GetClientRect(window, &c);
                fill(dc, c, o->plain_dark ? 0x171717 : tint(0x2D2D2D));
            } else {
                paint_bar(o, dc);
            }
        }
        EndPaint(window, &ps);
        return 0;
    }
    if (o->kind == 2) return DefWindowProcA(window, msg, wp, lp);
    return bar_input(o, window, msg, wp, lp);
}

// Tells whether the overlay still belongs to the current look. After a theme change it does not,
// and overlay_timer removes it.
bool kind_fits(const ScrollOverlay *o)
{
    bool gem = theme_is_gem() != 0;
    if (o->plain_dark) return !gem && !high_contrast_active && theme_is_dark();
    return gem;
}

VOID CALLBACK overlay_timer(HWND, UINT, UINT_PTR, DWORD)
{
    int visible = 0;
    // link points at the pointer that leads to the current record, so a record can be taken out at
    // the head or in the middle alike, without a previous one to remember.
    for (ScrollOverlay **link = &overlays; *link;) {
        ScrollOverlay *o = *link;
        if (!IsWindow(o->target) || !IsWindow(o->overlay) || !kind_fits(o)) {
            *link = o->next;
            free_overlay(o);
            continue;
        }
        update(o);
        if (IsWindowVisible(o->overlay)) visible++;
        link = &o->next;
    }
    // With the last overlay gone the timer stops; the next attach starts it again.
    if (!overlays) {
        KillTimer(nullptr, timer_id);
        timer_id = 0;
        timer_period = 0;
        return;
    }
    UINT period = visible ? 16 : 150;
    if (period != timer_period) {
        // A timer without a window gets its id from the system, so changing the period means
        // ending the old one and keeping the new id.
        KillTimer(nullptr, timer_id);
        timer_id = SetTimer(nullptr, 0, period, overlay_timer);
        timer_period = period;
    }
}

}  // namespace

// Has the form of a window enumeration callback and returns TRUE on every path, so one unsuitable
// or failed control does not end the enumeration.
BOOL CALLBACK scroll_overlay_attach(HWND window, LPARAM)
{
    if (!scrollable(window)) return TRUE;
    int plain_dark = !theme_is_gem();
    bool have = false;
    // Overlays of this control made for the other look are removed; those of the present look are
    // kept, which makes a repeated call harmless.
    for (ScrollOverlay **link = &overlays; *link;) {
        ScrollOverlay *o = *link;
        if (o->target == window && o->plain_dark == plain_dark) {
            have = true;
        } else if (o->target == window) {
            *link = o->next;
            free_overlay(o);
            continue;
        }
        link = &o->next;
    }
    if (have) return TRUE;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!class_registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = overlay_proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = class_name;
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return TRUE;
        class_registered = true;
    }
    // Overlays are siblings of the control, and without this style its own painting would draw
    // over them.
    SetWindowLongPtrA(window, GWL_STYLE, GetWindowLongPtrA(window, GWL_STYLE) | WS_CLIPSIBLINGS);
    // The gem look covers both bars and the size box, kinds 0 to 2; the plain dark look only kind
    // 2.
    for (int kind = plain_dark ? 2 : 0; kind <= 2; kind++) {
        ScrollOverlay *o = (ScrollOverlay *)std::calloc(1, sizeof *o);
        if (!o) break;
        o->target = window;
        o->kind = kind;
        o->plain_dark = plain_dark;
        o->info.cbSize = sizeof o->info;
        // Created hidden at 1 x 1; the next tick gives it its place and shows it. The record joins
        // the list only once its window exists, and is freed here if it does not.
        if (!CreateWindowExA(0, class_name, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, GetParent(window), nullptr,
                             instance, o)) {
            std::free(o);
            break;
        }
        o->next = overlays;
        overlays = o;
    }
    if (!timer_id && overlays) {
        timer_id = SetTimer(nullptr, 0, 16, overlay_timer);
        timer_period = 16;
    }
    return TRUE;
}
