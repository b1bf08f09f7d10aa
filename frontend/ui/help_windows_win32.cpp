/*
 * Runs the Keyboard Shortcuts and About windows on Windows. The shortcut window asks the host for
 * its text, has it split into rows and puts each one in a two-column list. About fills in its
 * texts, checks that the link control really shows a link, swaps in an owner-drawn button if not,
 * and then sizes the window to the text. Both kinds of link carry the same control id, so layout
 * and messages work with either. The dialog procedures handle what is special to their window and
 * pass the rest to common_message.
 */
#include "help_windows_win32.h"

#include <commctrl.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <cstdio>
#include <cstring>

#include "dialogs_win32.h"
#include "theme.h"
#include "theme_win32.h"
#include "base/translation.h"
#include "translation_win32.h"

// Each entry may be null and is tested before it is called.
HelpWindowsHost help_windows_host;

namespace {

int large_interface(void) { return theme_settings.large_ui && *theme_settings.large_ui; }

// What both windows answer alike: OK and Cancel end with their id, closing with IDCANCEL,
// the colours are the theme's. 1 when msg was answered.
int common_message(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR *result)
{
    *result = TRUE;
    switch (msg) {
    case WM_COMMAND:
        // Other commands count as not answered, and the dialog procedure then returns FALSE for
        // them.
        if (LOWORD(wparam) != IDOK && LOWORD(wparam) != IDCANCEL) return 0;
        EndDialog(dialog, LOWORD(wparam));
        return 1;
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return 1;
    }
    *result = (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
    // A non-zero value is the theme's answer to a colour message, which a dialog procedure returns
    // directly. Zero means the message was not handled here.
    return *result != 0;
}

void add_shortcut_row(void *context, const char *action, const char *keys)
{
    HWND list = (HWND)context;
    WCHAR wide_action[256], wide_keys[256];
    // A text that needs more than 256 units makes the conversion fail and leaves the buffer
    // undefined, so that cell is shown empty.
    if (!MultiByteToWideChar(CP_UTF8, 0, action, -1, wide_action, 256)) wide_action[0] = 0;
    if (!MultiByteToWideChar(CP_UTF8, 0, keys, -1, wide_keys, 256)) wide_keys[0] = 0;
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    item.pszText = wide_action;
    // Creates the row with its first column; the position the list returns is then used to set the
    // second.
    int at = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (at < 0) return;
    item.iSubItem = 1;
    item.pszText = wide_keys;
    SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)at, (LPARAM)&item);
}

void add_column(HWND list, int index, const char *title, int width)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_SUBITEM | LVCF_WIDTH;
    column.pszText = (char *)title;
    column.iSubItem = index;
    column.cx = width;
    send_message_tr(list, LVM_INSERTCOLUMNA, (WPARAM)index, (LPARAM)&column);
}

void init_shortcuts(HWND dialog)
{
    static const DialogTooltip tips[2] = {
        {SHORTCUTS_LIST, nullptr, "Every keyboard shortcut. Change them in Input > Hotkeys."},
        {IDOK, nullptr, "Close this window."},
    };
    dialog_create_tooltips(dialog, tips, 2);
    HWND list = GetDlgItem(dialog, SHORTCUTS_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client = {};
    GetClientRect(list, &client);
    int w = client.right - client.left;
    // The two columns take 80 percent together: a list 500 pixels wide gets 210 and 190, with 100
    // left over.
    add_column(list, 0, "Action", w * 42 / 100);
    add_column(list, 1, "Shortcut", w * 38 / 100);
    add_column_fit_menu(list);
    static char text[4096];
    // The buffer is static and keeps the text of the last opening, so it is emptied in case no
    // host callback fills it. The terminator written after the call bounds the text even if the
    // callback used every byte.
    text[0] = 0;
    if (help_windows_host.hotkey_help_text) help_windows_host.hotkey_help_text(text, sizeof text);
    text[sizeof text - 1] = 0;
    shortcut_list_rows(text, add_shortcut_row, list);
    theme_apply_window(dialog);
    if (theme_is_dark()) {
        HWND header = (HWND)SendMessageW(list, LVM_GETHEADER, 0, 0);
        if (header) SetWindowTheme(header, L"ItemsView", nullptr);
    }
    set_dlg_item_text_tr(dialog, SHORTCUTS_TEXT,
                         "Change any of these under Input > Hotkeys. Player 1 keyboard defaults: arrows or WASD, Num "
                         "1 2 3 = A B C, Num 4 5 6 = X Y Z, Enter = Start, Right Shift = Mode (Input > Controls). A "
                         "connected gamepad works without setup.");
}

// Holds an icon this window has to destroy. The smaller one from LoadIconA is shared and must not
// be destroyed, so it is never stored here.
HICON about_icon;

void move_to(HWND dialog, HWND control, int top)
{
    // A child window is placed in its parent's client coordinates, so the screen rectangle would
    // not do. The left edge is kept and just the top changes.
    RECT r = window_rect_in_parent(control, dialog);
    SetWindowPos(control, nullptr, r.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The text control grows to its text; the link and Close follow it, and the window keeps
// the bottom margin Close had.
void fit_about(HWND dialog)
{
    HWND text = GetDlgItem(dialog, ABOUT_TEXT), link = GetDlgItem(dialog, ABOUT_LINK), close = GetDlgItem(dialog, IDOK);
    if (!text || !close) return;
    RECT tr_rect = window_rect_in_parent(text, dialog), close_rect = window_rect_in_parent(close, dialog), client;
    GetClientRect(dialog, &client);
    // Taken before anything moves, because afterwards the distance from Close to the window's
    // bottom is no longer the one in the template.
    int margin = client.bottom - close_rect.bottom;

    WCHAR wide[2048];
    int length = GetWindowTextW(text, wide, 2048);
    HDC dc = GetDC(text);
    // The text must be measured in the control's own font, since a new device context starts with
    // a different one and would give another height.
    HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(text, WM_GETFONT, 0, 0));
    RECT measured = {0, 0, tr_rect.right - tr_rect.left, 0};
    // DT_CALCRECT draws nothing; it keeps the given width, wraps the words and sets the bottom of
    // the rectangle to the height needed.
    DrawTextW(dc, wide, length, &measured, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(text, dc);

    int text_height = measured.bottom - measured.top + 2;
    SetWindowPos(text, nullptr, 0, 0, tr_rect.right - tr_rect.left, text_height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    int bottom = tr_rect.top + text_height;
    int link_height = 0;
    if (link) {
        RECT lr;
        GetWindowRect(link, &lr);
        link_height = lr.bottom - lr.top;
        // Positions run downwards from the text. With its bottom at 210, a line height of 16 and a
        // link 16 high, the link goes to 210 + 2 + 32 = 244 and Close to 244 + 16 + 32 = 292.
        // Without a link, Close goes to 210 + 32 = 242.
        move_to(dialog, link, bottom + 2 + 2 * metrics.tmHeight);
        bottom += 2 + 2 * metrics.tmHeight;
    }
    int close_top = bottom + link_height + 2 * metrics.tmHeight;
    move_to(dialog, close, close_top);
    int close_height = close_rect.bottom - close_rect.top;
    RECT window;
    GetWindowRect(dialog, &window);
    // SetWindowPos takes the outer height, so the title bar and borders are added to the client
    // height. Close at 292 and 23 high, with a margin of 10 and a frame of 30, gives 355.
    int frame = (window.bottom - window.top) - (client.bottom - client.top);
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, close_top + close_height + margin + frame,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The link's address: through the program's opener when it lends one, else the shell's.
void open_link(const WCHAR *url)
{
    // One UTF-16 unit becomes at most three bytes in UTF-8 and at most two in a double-byte ANSI
    // code page.
    char utf8[L_MAX_URL_LENGTH * 3], ansi[L_MAX_URL_LENGTH * 2];
    if (help_windows_host.open_link) {
        if (WideCharToMultiByte(CP_UTF8, 0, url, -1, utf8, sizeof utf8, nullptr, nullptr))
            help_windows_host.open_link(utf8);
        // When the host lends an opener the shell is not used, even if the conversion failed.
        return;
    }
    if (WideCharToMultiByte(CP_ACP, 0, url, -1, ansi, sizeof ansi, nullptr, nullptr))
        ShellExecuteA(nullptr, "open", ansi, nullptr, nullptr, SW_SHOWNORMAL);
}

// Enter on the focused link opens it as a click does, where a dialog would press its
// default button.
LRESULT CALLBACK link_button_proc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    const MSG *key = (const MSG *)lp;
    // lp points to a MSG for WM_GETDLGCODE alone and may be null even then, so the message is
    // tested before key is read. Asking for all keys makes the dialog manager deliver Enter to the
    // button.
    if (m == WM_GETDLGCODE && key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) return DLGC_WANTALLKEYS;
    if (m == WM_KEYDOWN && wp == VK_RETURN) {
        // Sends the same notification as a click, so about_dialog_proc has a single place that
        // opens the link.
        SendMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(ABOUT_LINK, BN_CLICKED), (LPARAM)w);
        return 0;
    }
    // A subclass has to be removed before its window is gone, and this is the last message the
    // window receives.
    if (m == WM_NCDESTROY) RemoveWindowSubclass(w, link_button_proc, id);
    return DefSubclassProc(w, m, wp, lp);
}

// A SysLink that took the dialog's font before its text shows the markup as plain text
// under Wine and has no link: it gives way to a button the window draws as the link.
void link_the_control_cannot(HWND dialog)
{
    HWND link = GetDlgItem(dialog, ABOUT_LINK);
    LITEM item = {};
    item.mask = LIF_ITEMINDEX | LIF_URL;
    // The zeroed item asks for link 0. If the control can return it, the markup was understood and
    // nothing is replaced.
    if (!link || SendMessageW(link, LM_GETITEM, 0, (LPARAM)&item)) return;
    RECT r = window_rect_in_parent(link, dialog);
    HFONT font = (HFONT)SendMessageA(link, WM_GETFONT, 0, 0);
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, ABOUT_LINK_LABEL, (int)std::strlen(ABOUT_LINK_LABEL), &size);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    // The button takes over the id ABOUT_LINK, so GetDlgItem, WM_COMMAND and WM_DRAWITEM find it
    // as they would the old control. Its width is that of the label plus 4 pixels.
    HWND button = CreateWindowExA(0, "Button", ABOUT_LINK_LABEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                  r.left, r.top, size.cx + 4, r.bottom - r.top, dialog, (HMENU)(INT_PTR)ABOUT_LINK,
                                  GetModuleHandleA(nullptr), nullptr);
    // If no button could be made, the old control stays in place.
    if (!button) return;
    SendMessageA(button, WM_SETFONT, (WPARAM)font, FALSE);
    SetWindowSubclass(button, link_button_proc, 1, 0);
    SetWindowPos(button, link, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // its place in the tab order
    // Destroyed last, because the line above still needs the old control as the place to insert
    // after.
    DestroyWindow(link);
}

// The drawn link: the label underlined in the link colour, with the focus rectangle.
void draw_link(const DRAWITEMSTRUCT *d)
{
    // Uses the theme's background so the button does not stand out, or the system's dialog colour
    // when the theme gives no brush.
    HBRUSH face = theme_ctlcolor(d->hDC, d->hwndItem);
    FillRect(d->hDC, &d->rcItem, face ? face : GetSysColorBrush(COLOR_BTNFACE));
    LOGFONTA lf = {};
    HFONT base = (HFONT)SendMessageA(d->hwndItem, WM_GETFONT, 0, 0);
    // Reads the description of the button's font so that the link differs from it in the underline
    // alone.
    GetObjectA(base ? (HGDIOBJ)base : GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfUnderline = TRUE;
    HFONT underlined = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(d->hDC, underlined);
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, theme_is_dark() ? RGB(0x6C, 0xB8, 0xFF) : RGB(0x00, 0x66, 0xCC));
    RECT text = d->rcItem;
    DrawTextA(d->hDC, ABOUT_LINK_LABEL, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (d->itemState & ODS_FOCUS) DrawFocusRect(d->hDC, &d->rcItem);
    // The old font goes back first, since a font still selected in a device context must not be
    // deleted.
    SelectObject(d->hDC, old);
    DeleteObject(underlined);
}

// The drawn button sends no address with its click, unlike the link control, so the address comes
// from the constant.
void open_about_link(void)
{
    WCHAR url[L_MAX_URL_LENGTH];
    if (MultiByteToWideChar(CP_UTF8, 0, ABOUT_LINK_ADDRESS, -1, url, L_MAX_URL_LENGTH)) open_link(url);
}

int drawn_link(HWND dialog, HWND control)
{
    HWND link = GetDlgItem(dialog, ABOUT_LINK);
    if (!link || link != control) return 0;
    // The id alone cannot tell the two kinds apart; the window class can. A link control sets its
    // own hand cursor, so just the drawn button needs one from the dialog.
    char cls[16] = "";
    GetClassNameA(link, cls, sizeof cls);
    return lstrcmpiA(cls, "Button") == 0;
}

void init_about(HWND dialog)
{
    theme_apply_window(dialog);
    static const DialogTooltip tips[1] = {{IDOK, nullptr, "Close this window."}};
    dialog_create_tooltips(dialog, tips, 1);
    // The program icon; a 64 x 64 copy of it, held while the window is open, when Large.
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HICON icon = nullptr;
    if (large_interface()) icon = about_icon = (HICON)LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON, 64, 64, 0);
    // Used for the normal size and also when the large image could not be loaded.
    if (!icon) icon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    if (icon) SendDlgItemMessageA(dialog, ABOUT_ICON, STM_SETICON, (WPARAM)icon, 0);
    char text[2048];
    about_text(text, sizeof text);
    set_dlg_item_text_tr(dialog, ABOUT_TEXT, text);
    char markup[256];
    about_link_markup(markup, sizeof markup);
    // Set without translation, so the markup and its address reach the control as they are.
    SetDlgItemTextA(dialog, ABOUT_LINK, markup);
    // Needs the markup in place, because it asks the control whether a link came out of it.
    // fit_about follows, so it moves whichever control now has the id and measures the final text.
    link_the_control_cannot(dialog);
    fit_about(dialog);
    SetFocus(GetDlgItem(dialog, IDOK));
}

}  // namespace

INT_PTR CALLBACK shortcut_list_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (msg == WM_INITDIALOG) {
        init_shortcuts(dialog);
        return TRUE;
    }
    INT_PTR result = FALSE;
    return common_message(dialog, msg, wparam, lparam, &result) ? result : FALSE;
}

INT_PTR CALLBACK about_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: init_about(dialog); return FALSE;  // the focus is set
    case WM_NOTIFY: {
        const NMHDR *h = (const NMHDR *)lparam;
        if (h->idFrom == ABOUT_LINK && (h->code == NM_CLICK || h->code == NM_RETURN)) {
            // The cast to NMLINK holds for click and return notifications from the link control,
            // which carry the address of the link chosen.
            open_link(((const NMLINK *)lparam)->item.szUrl);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DRAWITEM:
        if (wparam != ABOUT_LINK) return FALSE;
        draw_link((const DRAWITEMSTRUCT *)lparam);
        return TRUE;
    case WM_COMMAND:
        // The drawn link: a click, Space or Enter.
        if (LOWORD(wparam) != ABOUT_LINK) break;
        if (HIWORD(wparam) == BN_CLICKED) open_about_link();
        // Other notifications from the link are answered here too, so they do not go on to
        // common_message.
        return TRUE;
    case WM_SETCURSOR:
        if (!drawn_link(dialog, (HWND)wparam)) return FALSE;
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        // A dialog procedure's return value says that the message was handled; the message's own
        // result goes into DWLP_MSGRESULT. TRUE there keeps the default handling from setting the
        // arrow again.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (help_windows_host.about_click)
            help_windows_host.about_click(dialog, POINT{(short)LOWORD(lparam), (short)HIWORD(lparam)});
        return TRUE;
    case WM_DESTROY:
        if (about_icon) DestroyIcon(about_icon);
        // Cleared so that the next opening at normal size, which does not set it, has no stale
        // handle to destroy.
        about_icon = nullptr;
        return FALSE;
    }
    INT_PTR result = FALSE;
    return common_message(dialog, msg, wparam, lparam, &result) ? result : FALSE;
}

INT_PTR open_shortcut_list(HWND parent)
{
    return run_tool_dialog(large_interface() ? SHORTCUTS_TEMPLATE_LARGE : SHORTCUTS_TEMPLATE, parent,
                           shortcut_list_dialog_proc);
}

INT_PTR open_about(HWND parent)
{
    // The large template differs in its id alone; the same procedure serves both, so their
    // controls must share ids.
    return run_tool_dialog(large_interface() ? ABOUT_TEMPLATE_LARGE : ABOUT_TEMPLATE, parent, about_dialog_proc);
}
