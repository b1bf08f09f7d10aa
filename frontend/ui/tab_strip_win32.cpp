// The tab strip: painting in the Classic and Modern styles, selection by mouse and
// arrow keys, and the message-filter hook that gives Alt + access key to the first strip.
#include "tab_strip_win32.h"

#include <cstring>

#include "theme_win32.h"
#include "translation_win32.h"

namespace {

const char prop_tabs[] = "vn_tabs", prop_count[] = "vn_ntabs", prop_cues[] = "vncues", prop_accel[] = "vnacc";
constexpr int MAX_TABS = 32;
// Longest name in bytes that gets an underlined key; the marked copy needs two more, for the
// ampersand and the final null.
constexpr size_t UNDERLINED_NAME_MAX = 89;

int hot_tab = -1;
// Set and cleared together. The strip that installed the hook keeps it until it is destroyed;
// strips created meanwhile get no Alt keys from it.
HHOOK filter_hook;
HWND hooked_strip;

int large_interface(void) { return theme_settings.large_ui && *theme_settings.large_ui; }
int px(int normal, int large) { return theme_scale(large_interface() ? large : normal); }

int tab_count(HWND strip)
{
    HANDLE count = GetPropA(strip, prop_count);
    // Without a list the count is 6, matching settings_tab_names in tab_names. The limit of
    // MAX_TABS protects the callers' fixed arrays.
    int n = GetPropA(strip, prop_tabs) && count ? (int)(INT_PTR)count : 6;
    return n < 0 ? 0 : n > MAX_TABS ? MAX_TABS : n;
}

const char *const *tab_names(HWND strip)
{
    const char *const *names = (const char *const *)GetPropA(strip, prop_tabs);
    return names ? names : settings_tab_names;
}

int current_tab(HWND strip) { return (int)GetWindowLongPtrA(strip, GWLP_USERDATA); }

// The translated names.
int translated_names(HWND strip, const char **out)
{
    int n = tab_count(strip);
    const char *const *names = tab_names(strip);
    for (int i = 0; i < n; i++) out[i] = tr(names[i] ? names[i] : "");
    return n;
}

// Tab widths in the parent's font.
int tab_widths(HWND strip, int *widths)
{
    HDC dc = GetDC(strip);
    // Must be the font that paint selects, or clicks would not match the tabs as drawn.
    HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(GetParent(strip), WM_GETFONT, 0, 0));
    int n = tab_count(strip);
    for (int i = 0; i < n; i++) widths[i] = tab_strip_tab_width(strip, dc, i);
    SelectObject(dc, old);
    ReleaseDC(strip, dc);
    return n;
}

void fill(HDC dc, RECT r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void frame(HDC dc, RECT r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

void draw_name(HDC dc, HWND strip, int index, RECT r, COLORREF color, bool with_key)
{
    const char *names[MAX_TABS];
    translated_names(strip, names);
    const char *name = names[index];
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    int position = 0;
    size_t n = std::strlen(name);
    if (with_key && n <= UNDERLINED_NAME_MAX && tab_strip_access_key(strip, index, &position)) {
        // Copies the name with an ampersand before its key: "System" with position 1 becomes
        // "S&ystem". The second copy's extra byte brings the final null along.
        char marked[UNDERLINED_NAME_MAX + 2];
        std::memcpy(marked, name, (size_t)position);
        marked[position] = '&';
        std::memcpy(marked + position + 1, name + position, n - (size_t)position + 1);
        // Until the keyboard cues are shown, the ampersand is swallowed without drawing an
        // underline.
        if (!GetPropA(strip, prop_accel)) format |= DT_HIDEPREFIX;
        // Already translated: drawn as it is.
        wchar_t wide[UNDERLINED_NAME_MAX + 2];
        if (MultiByteToWideChar(CP_UTF8, 0, marked, -1, wide, UNDERLINED_NAME_MAX + 2))
            DrawTextW(dc, wide, -1, &r, format);
        return;
    }
    wchar_t wide[256];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 256)) DrawTextW(dc, wide, -1, &r, format | DT_NOPREFIX);
}

// Draws everything into a bitmap and copies it over in one step, so no half-drawn strip is seen.
// The page colour and the bottom line come first, and the tabs are laid over them from left to
// right.
void paint(HWND strip, HDC target)
{
    RECT client;
    GetClientRect(strip, &client);
    int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ old_font = SelectObject(dc, (HGDIOBJ)SendMessageA(GetParent(strip), WM_GETFONT, 0, 0));
    SettingsColors c;
    settings_colors(&c);
    fill(dc, client, c.page);
    fill(dc, RECT{0, h - 1, w, h}, c.frame);
    int widths[MAX_TABS];
    int n = tab_widths(strip, widths);
    int current = current_tab(strip);
    bool modern = theme_settings.ui_style && *theme_settings.ui_style == 1;
    int x = tab_strip_left_px(theme_dpi());
    for (int i = 0; i < n; i++) {
        RECT tab = {x, 0, x + widths[i], h};
        bool selected = i == current, hot = i == hot_tab && !selected;
        if (modern) {
            if (hot) {
                int top = px(3, 4), bottom = h - px(4, 5);
                AaCanvas canvas;
                // Two pixels stay free on each side of the hover shape, hence the 4 here and the 2
                // in theme_aa_end.
                int cw = widths[i] - 4, ch = bottom - top;
                if (theme_aa_begin(&canvas, dc, cw, ch, c.page)) {
                    theme_aa_round_rect(&canvas, 0, 0, cw, ch, px(8, 9) / 2.0, (long)c.hover_fill, -1, 0);
                    theme_aa_end(&canvas, dc, tab.left + 2, top);
                }
            }
            draw_name(dc, strip, i, tab, selected ? c.selected_text : c.text, false);
            if (selected) {
                int inset = px(8, 9);
                // Stops one pixel short of the bottom to leave the frame line visible: with a
                // height of 24 and an unscaled 3, the bar covers rows 21 and 22.
                fill(dc, RECT{tab.left + inset, h - px(3, 4), tab.right - inset, h - 1}, theme_tab_accent_color());
            }
        } else {
            if (selected) {
                // The selected tab starts at the very top and is a pixel wider on each side, while
                // the others start lower, so it stands out in front of them.
                RECT box = {tab.left - 1, 0, tab.right + 1, h};
                fill(dc, box, c.tab);
                frame(dc, box, c.frame);
                fill(dc, RECT{box.left + 1, 1, box.right - 1, 1 + px(3, 4)}, theme_accent_color());
            } else {
                RECT box = {tab.left, px(3, 4), tab.right, h};
                fill(dc, box, hot ? c.hover_fill : c.tab_fill);
                frame(dc, box, c.frame);
            }
            draw_name(dc, strip, i, tab, selected ? c.selected_text : c.text, true);
            if (selected && GetFocus() == strip && GetPropA(strip, prop_cues)) {
                int inset = px(4, 5);
                RECT focus = {tab.left + inset, inset, tab.right - inset, h - inset};
                DrawFocusRect(dc, &focus);
            }
        }
        x += widths[i];
    }
    BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected, so the DC gets its old objects back first.
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Sees the messages of dialog loops on this thread before they are dispatched, so Alt + key works
// whichever control has the focus. Returning 1 ends the message's handling; anything unmatched
// goes to the next hook.
LRESULT CALLBACK tab_strip_msgfilter_hook(int code, WPARAM wp, LPARAM lp)
{
    MSG *m = (MSG *)lp;
    if (code == MSGF_DIALOGBOX && m && m->message == WM_SYSCHAR && hooked_strip && IsWindow(hooked_strip)) {
        HWND parent = GetParent(hooked_strip);
        // Limits the keys to the strip's own parent window and its children; the same Alt key
        // elsewhere passes through.
        if (m->hwnd == parent || IsChild(parent, m->hwnd)) {
            WPARAM ch = m->wParam;
            int key = ch >= 'A' && ch <= 'Z' ? (int)(ch - 'A' + 'a') : (int)ch;
            int n = tab_count(hooked_strip);
            for (int i = 0; i < n; i++) {
                // Keys are worked out afresh from the translated names, just as for drawing, so
                // they follow the underlined letters. The test of key keeps a 0 from matching a
                // tab that has no access key.
                if (key && tab_strip_access_key(hooked_strip, i, nullptr) == key) {
                    SetFocus(hooked_strip);
                    tab_strip_select(hooked_strip, i);
                    return 1;
                }
            }
        }
    }
    return CallNextHookEx(filter_hook, code, wp, lp);
}

}  // namespace

// Only the pointer is stored, so the array and its strings must stay valid for as long as the
// strip uses them.
void tab_strip_set_tabs(HWND strip, const char *const *names, int count)
{
    SetPropA(strip, prop_tabs, (HANDLE)names);
    SetPropA(strip, prop_count, (HANDLE)(INT_PTR)count);
}

int tab_strip_height(void) { return tab_strip_height_px(large_interface(), theme_dpi()); }

// The caller must have selected the parent's font into dc. A text 40 pixels wide with a padding of
// 14 gives 68.
int tab_strip_tab_width(HWND strip, HDC dc, int index)
{
    if (index < 0 || index >= tab_count(strip)) return 0;
    const char *name = tab_names(strip)[index];
    SIZE size = {};
    text_extent_tr(dc, name ? name : "", name ? (int)std::strlen(name) : 0, &size);
    return size.cx + 2 * tab_strip_padding_px(large_interface(), theme_dpi());
}

int tab_strip_hit_test(HWND strip, int x, int y)
{
    int widths[MAX_TABS];
    int n = tab_widths(strip, widths);
    return tab_strip_hit_index(widths, n, tab_strip_left_px(theme_dpi()), tab_strip_height(), x, y);
}

void tab_strip_select(HWND strip, int index)
{
    // Ignoring bad indexes lets callers pass a missed hit test's -1 or step past either end with
    // the arrows. Ignoring the current tab means the parent is told of real changes only.
    if (index < 0 || index >= tab_count(strip) || index == current_tab(strip)) return;
    // Stored before the parent is notified, because SendMessageA runs its handler at once and
    // current_tab must already give the new tab.
    SetWindowLongPtrA(strip, GWLP_USERDATA, index);
    InvalidateRect(strip, nullptr, FALSE);
    SendMessageA(GetParent(strip), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(strip), TAB_STRIP_CHANGED), (LPARAM)strip);
}

int tab_strip_access_key(HWND strip, int index, int *position)
{
    const char *names[MAX_TABS];
    int n = translated_names(strip, names);
    return tab_strip_access_key_of(names, n, index, position);
}

void settings_colors(SettingsColors *out)
{
    *out = settings_colors_of(theme_look(), GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT));
}

LRESULT CALLBACK tab_strip_proc(HWND strip, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        if (!filter_hook) {
            filter_hook = SetWindowsHookExA(WH_MSGFILTER, tab_strip_msgfilter_hook, nullptr, GetCurrentThreadId());
            if (filter_hook) hooked_strip = strip;
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(strip, &ps);
        paint(strip, dc);
        EndPaint(strip, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    // Without this a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        if (wp == VK_LEFT) tab_strip_select(strip, current_tab(strip) - 1);
        else if (wp == VK_RIGHT) tab_strip_select(strip, current_tab(strip) + 1);
        else break;
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(strip);
        // The casts keep coordinates signed: 0xFFFF, a pixel left of the strip, becomes -1 and not
        // 65535.
        tab_strip_select(strip, tab_strip_hit_test(strip, (short)LOWORD(lp), (short)HIWORD(lp)));
        return 0;
    case WM_MOUSEMOVE: {
        int tab = tab_strip_hit_test(strip, (short)LOWORD(lp), (short)HIWORD(lp));
        if (tab != hot_tab) {
            // Windows sends WM_MOUSELEAVE only on request and once per request, so it is asked for
            // again with each change of tab.
            TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, strip, 0};
            TrackMouseEvent(&t);
            hot_tab = tab;
            InvalidateRect(strip, nullptr, FALSE);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        hot_tab = -1;
        InvalidateRect(strip, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(strip, nullptr, FALSE); return 0;
    case WM_UPDATEUISTATE: {
        LRESULT r = DefWindowProcA(strip, msg, wp, lp);
        WORD action = LOWORD(wp), flags = HIWORD(wp);
        auto apply = [&](WORD flag, const char *prop) {
            if (!(flags & flag)) return;
            // Clearing a hide flag means showing the cue, so UIS_CLEAR sets the property and
            // UIS_SET removes it. A fresh strip has neither property and shows no cues.
            if (action == UIS_CLEAR) SetPropA(strip, prop, (HANDLE)1);
            else if (action == UIS_SET) RemovePropA(strip, prop);
        };
        apply(UISF_HIDEFOCUS, prop_cues);
        apply(UISF_HIDEACCEL, prop_accel);
        InvalidateRect(strip, nullptr, FALSE);
        return r;
    }
    case WM_NCDESTROY:
        RemovePropA(strip, prop_cues);
        RemovePropA(strip, prop_accel);
        // Releasing the hook with its owner lets the next strip created install its own.
        if (strip == hooked_strip) {
            UnhookWindowsHookEx(filter_hook);
            filter_hook = nullptr;
            hooked_strip = nullptr;
        }
        break;
    }
    return DefWindowProcA(strip, msg, wp, lp);
}
