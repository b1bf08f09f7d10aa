/*
 * Shows a page's picture in a window of its own and reports the mouse over it as a pen position.
 * One static record, book, holds the state, so at most one window exists at a time. Opening loads
 * the page, creates the window if there is none, fits it to the picture and sets the title, in
 * that order. Painting and pen reading go through the same fitted rectangle, so the pen agrees
 * with what is drawn. Destroying the window frees the picture but keeps the window's rectangle for
 * the next opening.
 */
#include "storyware_win32.h"

#include <cstring>

#include "base/command_ids.h"
#include "theme.h"
#include "theme_win32.h"
#include "translation_win32.h"

StorywareWindowHost storyware_window_host;

namespace {

// width and height belong to picture and are 0 whenever it is null. remembered is the window's
// rectangle at its last destruction and counts once has_remembered is set. size_set is the outer
// size fit_to_picture last applied; another size after a drag sets user_sized, which ends the
// automatic fitting.
struct Book {
    HWND window;
    int page;
    HBITMAP picture;
    int width, height;
    char folder[600];
    RECT remembered;
    int has_remembered;
    SIZE size_set;
    int user_sized, minimized_by_user, minimized_with_main, class_registered;
} book;

const char class_name[] = "VTRLStoryware";

// The host lends a pointer to the handle, read again on each call, so a main window created after
// the host was set is still found.
HWND main_window(void) { return storyware_window_host.main_window ? *storyware_window_host.main_window : nullptr; }

const char *game(void)
{
    const char *g = storyware_host.game_name ? storyware_host.game_name() : "";
    return g ? g : "";
}

void free_picture(void)
{
    if (book.picture) DeleteObject(book.picture);
    book.picture = nullptr;
    book.width = book.height = 0;
}

// The old picture goes first, so a page that fails to load leaves book.picture null and painting
// falls back to the help text.
void load_page(int page)
{
    free_picture();
    StorywarePicture p = {};
    if (!storyware_load_page(page, &p, book.folder, sizeof book.folder)) return;
    uint32_t *bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP dib = theme_make_dib(screen, p.width, p.height, &bits);
    ReleaseDC(nullptr, screen);
    if (dib && bits) {
        // Rows of 32-bit pixels need no padding, so one copy moves the whole picture: 800 x 600 is
        // 1,920,000 bytes.
        std::memcpy(bits, p.pixels, (size_t)p.width * (size_t)p.height * 4);
        book.picture = dib;
        book.width = p.width;
        book.height = p.height;
    } else if (dib) {
        DeleteObject(dib);
    }
    storyware_picture_free(&p);
}

StorywareRect client_rect(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

int register_class(void)
{
    // The class outlives the window and may be registered once only; after a failure the flag
    // stays clear and the next opening tries again.
    if (book.class_registered) return 1;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = storyware_window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_CROSS);
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(1));
    if (!wc.hIcon) wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.lpszClassName = class_name;
    if (!RegisterClassExA(&wc)) return 0;
    book.class_registered = 1;
    return 1;
}

RECT work_area_of(HWND window)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HMONITOR m = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (m && GetMonitorInfoA(m, &mi)) r = mi.rcWork;
    return r;
}

void create_window(void)
{
    if (!register_class()) return;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = theme_scale(520), h = theme_scale(700);
    // A remembered rectangle wins. Otherwise the book goes to the right of the main window if its
    // full width fits there: a main window ending at 1200 and a width of 520 reach 1720, which
    // fits a work area ending at 1920. Failing that, Windows picks the place.
    if (book.has_remembered) {
        x = book.remembered.left;
        y = book.remembered.top;
        w = book.remembered.right - book.remembered.left;
        h = book.remembered.bottom - book.remembered.top;
    } else if (HWND m = main_window()) {
        RECT mr, work = work_area_of(m);
        GetWindowRect(m, &mr);
        if (mr.right + w <= work.right) {
            x = mr.right;
            y = mr.top;
            if (y + h > work.bottom) h = work.bottom - y;
        }
    }
    book.window = create_window_tr(0, class_name, "Storyware", WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    if (!book.window) return;
    theme_apply_window(book.window);
    // Shown without activation, so the keyboard stays with the window that had it.
    ShowWindow(book.window, SW_SHOWNOACTIVATE);
}

void fit_to_picture(void)
{
    HWND w = book.window;
    if (!book.picture || book.user_sized || IsZoomed(w) || IsIconic(w)) return;
    RECT work = work_area_of(w);
    DWORD style = (DWORD)GetWindowLongA(w, GWL_STYLE), ex = (DWORD)GetWindowLongA(w, GWL_EXSTYLE);
    // The frame's size is measured by growing a 100 x 100 client area: a result of 116 x 139 means
    // 16 extra pixels across and 39 down.
    RECT frame = {0, 0, 100, 100};
    AdjustWindowRectEx(&frame, style, FALSE, ex);
    int extra_w = frame.right - frame.left - 100, extra_h = frame.bottom - frame.top - 100;
    int cw, ch;
    storyware_client_size(book.width, book.height, work.right - work.left - extra_w, work.bottom - work.top - extra_h,
                          &cw, &ch);
    int ww = cw + extra_w, wh = ch + extra_h;
    SetWindowPos(w, nullptr, 0, 0, ww, wh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    book.size_set = {ww, wh};
    RECT r;
    GetWindowRect(w, &r);
    int nx = r.left, ny = r.top;
    // Moves the window back by what sticks out: a right edge at 2000 against 1920 shifts it 80
    // left. The left and top limits come last, so a window larger than the work area still shows
    // its top left corner.
    if (r.right > work.right) nx -= r.right - work.right;
    if (r.bottom > work.bottom) ny -= r.bottom - work.bottom;
    if (nx < work.left) nx = work.left;
    if (ny < work.top) ny = work.top;
    if (nx != r.left || ny != r.top) SetWindowPos(w, nullptr, nx, ny, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void set_title(void)
{
    char title[300];
    storyware_title(game(), book.page, title, sizeof title);
    set_window_text_tr(book.window, title);
    // Repaints even when the new page left the window's size unchanged.
    InvalidateRect(book.window, nullptr, FALSE);
}

}  // namespace

HWND storyware_window(void) { return book.window; }

void storyware_open(int page)
{
    book.page = page;
    // The page and its picture are set before the window exists, because its first paint reads
    // them.
    load_page(page);
    if (!book.window) create_window();
    if (!book.window) return;
    fit_to_picture();
    set_title();
}

void storyware_on_game_open(void)
{
    // Without a window, page 0 is loaded as a trial and the book opens only if that gives a
    // picture. A window already open goes to page 0 either way.
    if (!book.window) {
        book.page = 0;
        load_page(0);
        if (!book.picture) return;
    }
    storyware_open(0);
}

void storyware_close(void)
{
    // WM_DESTROY is handled inside this call, so book.window is null when it returns.
    if (book.window) DestroyWindow(book.window);
}

void storyware_retheme(void)
{
    if (!book.window) return;
    theme_apply_window(book.window);
    SetWindowPos(book.window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(book.window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

void storyware_follow_minimize(int minimized)
{
    if (!book.window) {
        book.minimized_with_main = 0;
        return;
    }
    if (minimized) {
        // Only a window minimized here is marked, so one that was already down stays down when the
        // main window comes back.
        if (!IsIconic(book.window)) {
            ShowWindow(book.window, SW_SHOWMINNOACTIVE);
            book.minimized_with_main = 1;
        }
    } else if (book.minimized_with_main) {
        book.minimized_with_main = 0;
        if (IsIconic(book.window)) ShowWindow(book.window, SW_SHOWNOACTIVATE);
    }
}

int storyware_is_foreground(void) { return book.window && GetForegroundWindow() == book.window; }

int storyware_is_window(void *window) { return book.window && (HWND)window == book.window; }

// Answers 0, with the button outputs untouched, unless the topmost window under the cursor is the
// book. In the margin beside the picture the position is still given, clamped, but both buttons
// read as up.
int storyware_pen_state(int *x, int *y, int *pen_down, int *second_button)
{
    POINT p;
    if (!book.window || !GetCursorPos(&p) || WindowFromPoint(p) != book.window) return 0;
    ScreenToClient(book.window, &p);
    // A size of 0 stands for no picture and makes the whole client area the pen's surface.
    StorywareRect r =
        storyware_fit_rect(client_rect(book.window), book.picture ? book.width : 0, book.picture ? book.height : 0);
    int inside = 0;
    if (!storyware_pen_position(r, p.x, p.y, x, y, &inside)) return 0;
    *pen_down = inside && (GetAsyncKeyState(VK_LBUTTON) & 0x8000) ? 1 : 0;
    *second_button = inside && (GetAsyncKeyState(VK_RBUTTON) & 0x8000) ? 1 : 0;
    return 1;
}

void storyware_paint(HWND window, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);
    HBRUSH back = CreateSolidBrush(RGB(32, 32, 32));
    FillRect(dc, &client, back);
    DeleteObject(back);
    if (book.picture && client.right > 8 && client.bottom > 8) {
        StorywareRect f = storyware_fit_rect(client_rect(window), book.width, book.height);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, book.picture);
        SetStretchBltMode(dc, HALFTONE);
        // Windows asks for the brush origin to be set again after choosing HALFTONE, or the brush
        // may be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, f.left, f.top, f.right - f.left, f.bottom - f.top, source, 0, 0, book.width, book.height,
                   SRCCOPY);
        // The picture must leave the DC before it can be selected elsewhere or deleted.
        SelectObject(source, old);
        DeleteDC(source);
        return;
    }
    char text[1400];
    storyware_help_text(game(), book.page, book.folder, text, sizeof text);
    int inset = theme_scale(16);
    RECT r = {client.left + inset, client.top + inset, client.right - inset, client.bottom - inset};
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(210, 210, 210));
    draw_text_tr(dc, text, -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
}

LRESULT CALLBACK storyware_window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        storyware_paint(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    // storyware_paint fills the whole client area itself, so a separate erase would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
        if (wparam == VK_PRIOR && main_window())
            PostMessageA(main_window(), WM_COMMAND, CMD_STORYWARE_PREVIOUS_PAGE, 0);
        else if (wparam == VK_NEXT && main_window())
            PostMessageA(main_window(), WM_COMMAND, CMD_STORYWARE_NEXT_PAGE, 0);
        else if (wparam == VK_ESCAPE) PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SIZE:
        if (wparam == SIZE_MINIMIZED) {
            book.minimized_by_user = 1;
        } else {
            HWND m = main_window();
            // Any minimizing sets the flag, storyware_follow_minimize's included, so restoring the
            // book while the main window is down brings that up too.
            if (book.minimized_by_user && m && IsIconic(m)) ShowWindow(m, SW_RESTORE);
            book.minimized_by_user = 0;
            if (wparam == SIZE_MAXIMIZED) book.user_sized = 1;
        }
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_EXITSIZEMOVE: {
        RECT r;
        GetWindowRect(window, &r);
        // A plain move leaves the size equal to size_set and fitting goes on; 616 x 839 dragged to
        // 700 x 839 ends it.
        if (r.right - r.left != book.size_set.cx || r.bottom - r.top != book.size_set.cy) book.user_sized = 1;
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE) {
            if (storyware_window_host.set_input_focus) storyware_window_host.set_input_focus(1);
        } else if ((HWND)lparam != main_window() && main_window()) {
            SendMessageA(main_window(), WM_ACTIVATE, WA_INACTIVE, lparam);
        }
        break;
    case WM_DESTROY:
        // The rectangle must be read here, while the handle is still valid.
        GetWindowRect(window, &book.remembered);
        book.has_remembered = 1;
        book.window = nullptr;
        free_picture();
        return 0;
    }
    return DefWindowProcA(window, msg, wparam, lparam);
}
