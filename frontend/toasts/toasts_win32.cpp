/*
 * Shows the toast as a child of the main window and the credits as a popup, and passes keys,
 * clicks and timer ticks to the decisions in toasts.cpp. A birthday goes from birthday_toast_check
 * to toast_show, and the typed word goes from credits_key_typed to credits_open. Both windows run
 * on their own timers and clear their handle when destroyed, so a null handle means no window is
 * up. toast_host must point at the shell's values, and toasts_bind must run before the hidden
 * clicks can be timed or heard.
 */
#include "toasts_win32.h"

#include <mmsystem.h>

#include <cstdio>

#include "ui/theme_win32.h"
#include "ui/translation_win32.h"

// Starts with null pointers. The helpers test each one before use, so until it is filled in there
// is no main window and toast_show only keeps the text.
ToastHost toast_host;

namespace {

// At most one toast exists. toast_show replaces it, and WM_DESTROY sets it back to null.
HWND toast;
HFONT toast_font;
HWND credits;
HFONT credits_font;
int credits_position;
// Timer numbers belong to a window, so the toast and the credits can both use 1.
constexpr UINT_PTR TOAST_CLOSE_TIMER = 1, TOAST_PLACE_TIMER = 2, CREDITS_TIMER = 1;
constexpr int ABOUT_ICON_ID = 1058;

HWND main_hwnd(void) { return toast_host.main_window ? *toast_host.main_window : nullptr; }
int large(void) { return toast_host.large_ui && *toast_host.large_ui; }
// A missing DPI or one below 96 counts as 96. MulDiv rounds to the nearest pixel: 55 at 144 DPI is
// 82.5 and gives 83.
int scaled(int px) { return MulDiv(px, toast_host.dpi && *toast_host.dpi >= 96 ? *toast_host.dpi : 96, 96); }

LRESULT CALLBACK toast_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_NCHITTEST: return HTTRANSPARENT;  // clicks reach what lies below
    // Claims the erase is done, because WM_PAINT fills the shape itself and a separate erase would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        int corner = scaled(large() ? 16 : 14);
        HBRUSH fill = CreateSolidBrush(RGB(28, 28, 32));
        HPEN edge = CreatePen(PS_SOLID, 1, RGB(90, 151, 255));
        HGDIOBJ old_brush = SelectObject(dc, fill), old_pen = SelectObject(dc, edge);
        RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
        // The old pen and brush go back first, since GDI objects must not be deleted while
        // selected into a device context.
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(edge);
        DeleteObject(fill);
        HGDIOBJ old_font = SelectObject(dc, toast_font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        draw_text_tr(dc, toast_text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old_font);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wp == TOAST_CLOSE_TIMER) DestroyWindow(hwnd);
        else toast_reposition();
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, TOAST_CLOSE_TIMER);
        KillTimer(hwnd, TOAST_PLACE_TIMER);
        // Compared first, so destroying one window cannot clear the handle of another.
        if (toast == hwnd) toast = nullptr;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void register_class_once(const char *name, WNDPROC proc, int *done)
{
    // done is set only when registration succeeds, so a failure is tried again at the next call.
    if (*done) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.lpszClassName = name;
    *done = RegisterClassA(&wc) != 0;
}

HFONT make_font(int height, int weight)
{
    // A negative height asks for the height of the characters rather than of the whole line cell.
    return CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "Segoe UI");
}

LRESULT CALLBACK credits_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // Going from 420 to -600 takes 1020 ticks, so at 30 ms each the credits run for at least 30.6
    // seconds.
    case WM_CREATE: SetTimer(hwnd, CREDITS_TIMER, 30, nullptr); return 0;
    case WM_TIMER:
        if (!credits_scroll_tick(&credits_position)) DestroyWindow(hwnd);
        else InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: DestroyWindow(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        // The frame is composed off screen and copied in one step, so the cleared background is
        // never seen between ticks.
        HDC mem = CreateCompatibleDC(dc);
        // Made from dc, not mem: a new memory context holds a monochrome bitmap, and a bitmap
        // compatible with it would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old_bitmap = SelectObject(mem, bitmap);
        FillRect(mem, &client, (HBRUSH)GetStockObject(BLACK_BRUSH));
        // Made at the first paint and kept for later openings. Its height is not scaled by DPI,
        // and neither are the line spacing and the window size.
        if (!credits_font) credits_font = make_font(22, FW_BOLD);
        HGDIOBJ old_font = SelectObject(mem, credits_font);
        SetBkMode(mem, TRANSPARENT);
        for (int i = 0; i < CREDITS_LINES; i++) {
            if (!credits_lines[i][0] || !credits_line_visible(credits_position, i, client.bottom)) continue;
            RECT band = {0, credits_position + CREDITS_LINE_HEIGHT * i, client.right,
                         credits_position + CREDITS_LINE_HEIGHT * (i + 1)};
            SetTextColor(mem, (COLORREF)credits_line_colour(i));
            draw_text_tr(mem, credits_lines[i], -1, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
        // Font and bitmap are deselected before the bitmap and the memory context are deleted.
        SelectObject(mem, old_font);
        SelectObject(mem, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(mem);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, CREDITS_TIMER);
        if (credits == hwnd) credits = nullptr;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

void credits_open(void)
{
    static int registered;
    register_class_once("VtrlCredits", credits_proc, &registered);
    // Set before the window is created, because WM_CREATE already starts the timer that moves it.
    credits_position = CREDITS_SCROLL_START;
    HWND owner = main_hwnd();
    const int w = 360, h = 420;
    // Without a main window the credits are centred on the primary screen. With one spanning 100
    // to 1100 across, x is 100 + (1000 - 360) / 2 = 420.
    RECT around = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner) GetWindowRect(owner, &around);
    int x = around.left + (around.right - around.left - w) / 2, y = around.top + (around.bottom - around.top - h) / 2;
    credits = create_window_tr(WS_EX_TOOLWINDOW, "VtrlCredits", "Credits", WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, w,
                               h, owner, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!credits) return;
    theme_apply_window(credits);
    ShowWindow(credits, SW_SHOW);
    // Key messages go to the window with the focus, and the credits need them to close on a key
    // press.
    SetFocus(credits);
}

uint32_t tick_clock(void) { return GetTickCount(); }

}  // namespace

void toast_reposition(void)
{
    HWND parent = main_hwnd();
    if (!toast || !parent) return;
    RECT pr, tr;
    GetClientRect(parent, &pr);
    GetWindowRect(toast, &tr);
    int w = tr.right - tr.left, h = tr.bottom - tr.top;
    // A child is placed in its parent's client coordinates. In a 1000 x 700 client area at 96 DPI,
    // a 300 x 40 toast with the small layout lands at x = 350, y = 700 - 55 - 40 = 605.
    int x = (pr.right - w) / 2, y = pr.bottom - scaled(large() ? 65 : 55) - h;
    // Raises the toast above its siblings without taking the focus. It is also what first shows
    // the toast, which is created without WS_VISIBLE.
    SetWindowPos(toast, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void toast_show(const char *text)
{
    // Kept before the parent test, so toast_text changes even when no window can be shown.
    toast_keep_text(text);
    HWND parent = main_hwnd();
    if (!parent) return;
    static int registered;
    register_class_once("VtrlToast", toast_proc, &registered);
    int big = large();
    // The old window goes before its font, which it paints with. Its WM_DESTROY also stops both
    // timers and clears toast.
    if (toast) DestroyWindow(toast);
    if (toast_font) DeleteObject(toast_font);
    toast_font = make_font(scaled(big ? 19 : 16), FW_SEMIBOLD);

    HDC dc = GetDC(parent);
    HGDIOBJ old = SelectObject(dc, toast_font);
    RECT text_rect = {0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only widens text_rect to fit the text, so the font must
    // already be selected.
    draw_text_tr(dc, toast_text, -1, &text_rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(parent, dc);

    int w = text_rect.right + scaled(big ? 52 : 44), h = text_rect.bottom + scaled(big ? 24 : 20);
    toast = CreateWindowExA(0, "VtrlToast", "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, w, h, parent, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    if (!toast) return;
    int corner = scaled(big ? 16 : 14);
    // The system owns the region after this call, so it is not deleted here. Its right and bottom
    // edges are exclusive, hence the extra pixel.
    SetWindowRgn(toast, CreateRoundRectRgn(0, 0, w + 1, h + 1, corner, corner), FALSE);
    toast_reposition();
    SetTimer(toast, TOAST_CLOSE_TIMER, 6000, nullptr);
    // Placing it again every 100 ms keeps the toast centred near the bottom while the main window
    // is resized.
    SetTimer(toast, TOAST_PLACE_TIMER, 100, nullptr);
}

void birthday_toast_check(void)
{
    int month = 0, day = 0;
    char fake[16];
    DWORD n = GetEnvironmentVariableA("VANTREL_TEST_TODAY", fake, sizeof fake);
    // A value such as 10-29 replaces today's date, and sscanf has then already filled month and
    // day. A missing, overlong or half-readable value falls through to the local date, which
    // overwrites both.
    if (n > 0 && n < sizeof fake && std::sscanf(fake, "%d-%d", &month, &day) == 2) {
    } else {
        SYSTEMTIME now;
        GetLocalTime(&now);
        month = now.wMonth;
        day = now.wDay;
    }
    const char *text = birthday_text_for(month, day);
    if (!text) return;
    toast_is_birthday = 1;
    toast_show(text);
}

void credits_key_typed(int vk, unsigned flags)
{
    int list = toast_host.list_shown && toast_host.list_shown();
    // GetKeyState sets the top bit while a key is down, which makes its result negative.
    int held = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
    // The key is fed before credits is tested, so the letters stay up to date while the window is
    // open and a second one is not created.
    if (credits_keys_feed(&credits_keys, vk, flags, list, held) == CREDITS_KEY_WORD && !credits) credits_open();
}

void easter_egg_about_click(HWND dialog, POINT position)
{
    HWND icon = GetDlgItem(dialog, ABOUT_ICON_ID);
    RECT r;
    int inside = 0;
    if (icon && GetWindowRect(icon, &r)) {
        // GetWindowRect answers in screen coordinates, while position is tested as a point of the
        // dialog's client area. The rectangle is converted as its two corner points.
        MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
        inside = PtInRect(&r, position);
    }
    easter_egg_about_click_on_icon(inside);
}

int resource_sound_play(int resource)
{
    HMODULE module = GetModuleHandleA(nullptr);
    // A resource that is not found leaves the later steps null, and the function returns 0 without
    // playing.
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(resource), (LPCSTR)RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void *data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return 0;
    // SND_ASYNC returns while the sound still plays from data, so that memory must outlive the
    // call. Resource memory stays valid as long as its module is loaded. The result is not
    // checked, so 1 means found, not heard.
    PlaySoundA((LPCSTR)data, nullptr, SND_MEMORY | SND_NODEFAULT | SND_ASYNC);
    return 1;
}

// Until this runs, the host's clock stays at 0 and its player is silent, so clicks are counted
// without regard to time.
void toasts_bind(void)
{
    easter_egg_host.now_ms = tick_clock;
    easter_egg_host.play = resource_sound_play;
}
