/*
 * Runs the modal netplay dialog, where the user hosts a session, searches the local network or
 * joins a host by address. The button handlers read the controls, hand the values to the
 * netplay_dialog functions, which work on the one file-wide state, and then show state.status.
 * Hosting closes the dialog at once when it succeeds, while joining starts a timer and WM_TIMER
 * polls the attempt until it ends. init_dialog has to run first, because it opens the state and
 * posts the message that finishes the list's look. The two subclass procedures paint the group
 * boxes and the list's frame in theme colours.
 */
#include "netplay_dialog_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "dialogs_win32.h"
#include "theme.h"
#include "theme_win32.h"
#include "translation_win32.h"

namespace {

// Shared by every handler below, so only one of these dialogs can be open at a time.
NetplayDialogState state;
// Made anew at each background erase and freed in WM_DESTROY; null while no dialog has painted.
HBRUSH list_brush;

// Used for the list's items, its frame and the area behind it, so that the three match.
COLORREF list_color(void)
{
    return theme_is_dark() ? theme_tint_color(RGB(0x38, 0x38, 0x38)) : GetSysColor(COLOR_WINDOW);
}

void set_status(HWND dialog) { set_dlg_item_text_tr(dialog, NETPLAY_STATUS, state.status); }

int edit_number(HWND dialog, int id)
{
    // At most 15 characters are read. An empty or non-numeric field gives 0, and "80x" gives 80;
    // no range is checked here.
    char text[16] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return std::atoi(text);
}

// An edit's text as UTF-8, at most 63 characters.
void edit_text(HWND dialog, int id, char *out, int size)
{
    WCHAR wide[NETPLAY_DIALOG_FIELD_MAX + 1] = L"";
    GetDlgItemTextW(dialog, id, wide, NETPLAY_DIALOG_FIELD_MAX + 1);
    // The length of -1 makes the conversion include the terminator. On failure the buffer's
    // content can't be relied on, so it becomes an empty string.
    if (!WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr)) out[0] = 0;
    // The field may be a session code. SecureZeroMemory is not optimised away, as a plain memset
    // of a dying local can be.
    SecureZeroMemory(wide, sizeof wide);
}

void set_port(HWND dialog, int id, unsigned port)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", port);
    SetDlgItemTextA(dialog, id, text);
}

void set_address(HWND dialog, const char *address)
{
    WCHAR wide[64];
    // An address that doesn't fit in 64 wide characters, terminator included, leaves the field as
    // it was.
    if (MultiByteToWideChar(CP_UTF8, 0, address, -1, wide, 64)) SetDlgItemTextW(dialog, NETPLAY_JOIN_ADDRESS, wide);
}

// Turned off while a join is under way, so that no second attempt or search can touch the shared
// state. Cancel is not in the list and stays usable.
void enable_buttons(HWND dialog, BOOL on)
{
    for (int id : {NETPLAY_JOIN_BUTTON, NETPLAY_HOST_BUTTON, NETPLAY_FIND}) EnableWindow(GetDlgItem(dialog, id), on);
}

// Resets only the timer and the buttons; the attempt in state must have ended already or be closed
// by the caller.
void stop_connecting(HWND dialog)
{
    KillTimer(dialog, NETPLAY_POLL_TIMER);
    enable_buttons(dialog, TRUE);
}

void reset_frame(HWND list)
{
    // Nothing is moved or resized. SWP_FRAMECHANGED alone makes Windows work out the frame again
    // and repaint it, which reaches netplay_host_list_frame_proc.
    SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Runs from the posted NETPLAY_FINISH_LIST, when WM_INITDIALOG has returned and the first focus is
// set.
void finish_list_look(HWND dialog)
{
    HWND list = GetDlgItem(dialog, NETPLAY_HOST_LIST);
    reset_frame(list);
    // The mask names the grid lines and the value is 0, so only that style is cleared and full-row
    // selection stays.
    ListView_SetExtendedListViewStyleEx(list, LVS_EX_GRIDLINES, 0);
    ListView_SetBkColor(list, list_color());
    ListView_SetTextBkColor(list, list_color());
    InvalidateRect(list, nullptr, TRUE);
    if (GetFocus() == list) SetFocus(GetDlgItem(dialog, NETPLAY_HOST_PORT));
}

void size_column(HWND list)
{
    RECT client;
    GetClientRect(list, &client);
    ListView_SetColumnWidth(list, 0, LVSCW_AUTOSIZE);
    // Autosizing fits the longest row, which may be narrower than the list; the column then fills
    // the whole client width.
    if (ListView_GetColumnWidth(list, 0) < client.right) {
        ListView_SetColumnWidth(list, 0, client.right);
        RECT after;
        GetClientRect(list, &after);
        // The new width can change which scroll bars show. If the client area shrank from 300 to
        // 283, the column follows to 283 and needs no horizontal scrolling.
        if (after.right < client.right) ListView_SetColumnWidth(list, 0, after.right);
    }
    reset_frame(list);
}

// The search runs on this thread and no message is handled until it returns, hence the wait
// cursor.
void find_hosts(HWND dialog)
{
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    set_dlg_item_text_tr(dialog, NETPLAY_STATUS, "Looking for hosts on your network...");
    // Paints the status text now, as its WM_PAINT would otherwise wait until the search is over.
    UpdateWindow(GetDlgItem(dialog, NETPLAY_STATUS));
    int n = netplay_dialog_find(&state);
    SetCursor(old);
    HWND list = GetDlgItem(dialog, NETPLAY_HOST_LIST);
    ListView_DeleteAllItems(list);
    for (int i = 0; i < n; i++) {
        char row[256];
        netplay_dialog_host_row(&state.found[i], row, sizeof row);
        WCHAR wide[256];
        if (!MultiByteToWideChar(CP_UTF8, 0, row, -1, wide, 256)) MultiByteToWideChar(CP_ACP, 0, row, -1, wide, 256);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        // Row i must stay entry i of state.found, because WM_NOTIFY uses the row number as an
        // index into it.
        item.iItem = i;
        item.pszText = wide;
        SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    }
    size_column(list);
    // With no host found, the address and port already typed are kept.
    if (n) {
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        set_address(dialog, state.found[0].address);
        set_port(dialog, NETPLAY_JOIN_PORT, state.found[0].port);
    }
    // Replaces the searching text with the outcome.
    set_status(dialog);
}

void host(HWND dialog)
{
    // One UTF-16 unit takes at most three bytes in UTF-8, so this holds the longest field and its
    // terminator.
    char code[NETPLAY_DIALOG_FIELD_MAX * 3 + 1];
    edit_text(dialog, NETPLAY_HOST_CODE, code, sizeof code);
    // A zero-based index: 0 is the entry made for a delay of 1, and -1 means nothing is selected.
    int selection = (int)SendDlgItemMessageA(dialog, NETPLAY_DELAY, CB_GETCURSEL, 0, 0);
    int upnp = IsDlgButtonChecked(dialog, NETPLAY_UPNP) == BST_CHECKED;
    int ok = netplay_dialog_host_game(&state, edit_number(dialog, NETPLAY_HOST_PORT), code, selection, upnp);
    SecureZeroMemory(code, sizeof code);
    // Success closes the dialog with IDOK; on failure it stays open with the reason, and the user
    // can try again.
    if (ok) EndDialog(dialog, IDOK);
    else set_status(dialog);
}

// Only starts the attempt. Its end is seen in WM_TIMER, which polls state every 100 ms.
void join(HWND dialog)
{
    char address[NETPLAY_DIALOG_FIELD_MAX * 3 + 1], code[NETPLAY_DIALOG_FIELD_MAX * 3 + 1];
    edit_text(dialog, NETPLAY_JOIN_ADDRESS, address, sizeof address);
    edit_text(dialog, NETPLAY_JOIN_CODE, code, sizeof code);
    int ok = netplay_dialog_join(&state, address, edit_number(dialog, NETPLAY_JOIN_PORT), code);
    SecureZeroMemory(code, sizeof code);
    // Shown before the result is tested, so both a refusal and a started attempt get their text.
    set_status(dialog);
    if (!ok) return;
    enable_buttons(dialog, FALSE);
    SetTimer(dialog, NETPLAY_POLL_TIMER, 100, nullptr);
}

void init_dialog(HWND dialog)
{
    // Comes before everything that reads state, such as set_status below.
    netplay_dialog_open(&state);
    theme_apply_window(dialog);
    // The subclass paints with dark colours, so in a light theme the group boxes keep the system's
    // drawing.
    if (theme_is_dark()) netplay_group_boxes_subclass(dialog);
    const NetplayDialogHost &h = netplay_dialog_host;
    // The host's pointers may be null, and each then has a fallback: this port, a delay of 2 or
    // UPnP off.
    int port = h.port ? *h.port : 55455;
    char text[200];
    std::snprintf(text, sizeof text, "%d", port);
    SetDlgItemTextA(dialog, NETPLAY_HOST_PORT, text);
    SetDlgItemTextA(dialog, NETPLAY_JOIN_PORT, text);
    if (h.address) set_address(dialog, h.address);
    for (int d = 1; d <= NETPLAY_DIALOG_DELAYS; d++) {
        netplay_dialog_delay_text(d, text, sizeof text);
        send_dlg_item_message_tr(dialog, NETPLAY_DELAY, CB_ADDSTRING, 0, (LPARAM)text);
    }
    // Entries start at a delay of 1, so the index is the delay less one: the fallback 2 selects
    // index 1.
    SendDlgItemMessageA(dialog, NETPLAY_DELAY, CB_SETCURSEL, (WPARAM)((h.delay ? *h.delay : 2) - 1), 0);
    HWND list = GetDlgItem(dialog, NETPLAY_HOST_LIST);
    ListView_SetExtendedListViewStyleEx(list, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    SetWindowSubclass(list, netplay_host_list_frame_proc, 2, 0);
    RECT client;
    // The list needs a column before it can show rows; this one spans the client width until
    // size_column fits it.
    GetClientRect(list, &client);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = client.right;
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
    // Posted rather than sent, so that it is handled after WM_INITDIALOG returns.
    PostMessageA(dialog, NETPLAY_FINISH_LIST, 0, 0);
    CheckDlgButton(dialog, NETPLAY_UPNP, h.upnp && *h.upnp ? BST_CHECKED : BST_UNCHECKED);
    netplay_dialog_address_line(text, sizeof text);
    set_dlg_item_text_tr(dialog, NETPLAY_ADDRESS_LINE, text);
    set_status(dialog);
    static const DialogTooltip tips[] = {
        {NETPLAY_HOST_PORT, nullptr, "The port this game listens on. The other player joins this port."},
        {NETPLAY_DELAY,
         "Input Delay:", "Frames of input delay: more is smoother on a slow network, fewer feels more immediate."},
        {NETPLAY_HOST_CODE,
         "Session Code (Optional):", "A code the other player has to type to join. Leave it empty to let anyone join."},
        {NETPLAY_UPNP, nullptr,
         "Ask your router (UPnP) to forward the port while you host, so friends outside your home network can "
         "join. The port is closed again when you stop. Needs UPnP switched on in the router; if it is not, "
         "forward the port by hand."},
        {NETPLAY_HOST_BUTTON, nullptr, "Wait for another player to join this game."},
        {NETPLAY_HOST_LIST, nullptr, "Hosts found on your network. Pick one to fill in its address."},
        {NETPLAY_FIND, nullptr, "Look for hosts on your local network."},
        {NETPLAY_JOIN_ADDRESS, "Address:", "The address of the host to join."},
        {NETPLAY_JOIN_PORT, nullptr, "The port the host is listening on."},
        {NETPLAY_JOIN_CODE, "Code:", "The session code, if the host set one."},
        {NETPLAY_JOIN_BUTTON, nullptr, "Join the host at this address."},
        {IDCANCEL, nullptr, "Close this window."},
    };
    dialog_create_tooltips(dialog, tips, (int)(sizeof tips / sizeof tips[0]));
}

BOOL CALLBACK subclass_group_box(HWND child, LPARAM)
{
    char cls[16] = "";
    GetClassNameA(child, cls, sizeof cls);
    // Group boxes are of class Button, and their type is a value in the low style bits, not a flag
    // of its own, so the bits are masked and compared whole.
    if (!lstrcmpiA(cls, "Button") && (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
        SetWindowSubclass(child, netplay_group_box_paint_proc, 1, 0);
    // FALSE would end the enumeration at this child.
    return TRUE;
}

}  // namespace

void netplay_group_boxes_subclass(HWND dialog) { EnumChildWindows(dialog, subclass_group_box, 0); }

// Draws the whole box itself: the frame first, then a filled strip that breaks the top line, then
// the caption on that strip.
LRESULT CALLBACK netplay_group_box_paint_proc(HWND box, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(box, &ps);
        RECT r;
        GetClientRect(box, &r);
        char title[96] = "";
        GetWindowTextA(box, title, sizeof title);
        int length = (int)std::strlen(title);
        // The control's font has to be selected before the caption is measured.
        HGDIOBJ old_font = SelectObject(dc, (HGDIOBJ)SendMessageA(box, WM_GETFONT, 0, 0));
        SIZE caption = {};
        text_extent_tr(dc, title, length, &caption);
        TEXTMETRICA metrics = {};
        GetTextMetricsA(dc, &metrics);
        // Taking the height from the font gives an untitled box a line height too.
        caption.cy = metrics.tmHeight;
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x64, 0x64, 0x64));
        HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // The top line runs through the middle of the caption: a font height of 13 puts it 6
        // pixels down. The null brush leaves the inside unpainted.
        Rectangle(dc, r.left, r.top + caption.cy / 2, r.right, r.bottom);
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
        if (title[0]) {
            // The strip reaches 3 pixels past the text on both sides: a caption 40 wide is drawn
            // from 10 to 50 and the strip covers 7 to 53.
            RECT back = {r.left + 7, r.top, r.left + caption.cx + 13, r.top + caption.cy};
            HBRUSH fill = CreateSolidBrush(theme_tint_color(RGB(0x20, 0x20, 0x20)));
            FillRect(dc, &back, fill);
            DeleteObject(fill);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, theme_tint_color(RGB(0xF0, 0xF0, 0xF0)));
            text_out_tr(dc, r.left + 10, r.top, title, length);
        }
        SelectObject(dc, old_font);
        EndPaint(box, &ps);
        return 0;
    }
    // Reports the erasing as done, so the box doesn't wipe what lies behind it.
    if (msg == WM_ERASEBKGND) return 1;
    // A subclass has to be removed before its window is gone; the message still goes down the
    // chain.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(box, netplay_group_box_paint_proc, id);
    return DefSubclassProc(box, msg, wparam, lparam);
}

// Lets the list draw its frame, then paints over the border in the list's colour.
LRESULT CALLBACK netplay_host_list_frame_proc(HWND list, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR)
{
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(list, netplay_host_list_frame_proc, id);
        return DefSubclassProc(list, msg, wparam, lparam);
    }
    if (msg != WM_NCPAINT) return DefSubclassProc(list, msg, wparam, lparam);
    LRESULT result = DefSubclassProc(list, msg, wparam, lparam);
    LONG style = GetWindowLongA(list, GWL_STYLE);
    // Scroll bars belong to the non-client area, and the fill below would cover them.
    if (style & (WS_HSCROLL | WS_VSCROLL)) return result;
    HDC dc = GetWindowDC(list);
    if (!dc) return result;
    RECT window, client;
    GetWindowRect(list, &window);
    GetClientRect(list, &client);
    POINT origin = {0, 0};
    ClientToScreen(list, &origin);
    // The border's thickness: a window at 100 whose client area starts at 102 gives 2.
    int cx = origin.x - window.left, cy = origin.y - window.top;
    // The window DC has its origin at the window's corner, so the screen rectangle moves to 0, 0.
    OffsetRect(&window, -window.left, -window.top);
    // Cuts out the client area, so that the fill touches only the border.
    ExcludeClipRect(dc, cx, cy, cx + client.right, cy + client.bottom);
    HBRUSH brush = CreateSolidBrush(list_color());
    FillRect(dc, &window, brush);
    DeleteObject(brush);
    ReleaseDC(list, dc);
    return result;
}

INT_PTR CALLBACK netplay_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: init_dialog(dialog); return TRUE;
    case NETPLAY_FINISH_LIST: finish_list_look(dialog); return TRUE;
    case WM_ERASEBKGND: {
        HDC dc = (HDC)wparam;
        RECT r;
        GetClientRect(dialog, &r);
        // Comes back into this procedure and reaches theme_ctlcolor_message at its end, which
        // picks the dialog's brush.
        HBRUSH brush = (HBRUSH)SendMessageA(dialog, WM_CTLCOLORDLG, wparam, (LPARAM)dialog);
        FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        RECT list = window_rect_in_parent(GetDlgItem(dialog, NETPLAY_HOST_LIST), dialog);
        if (list_brush) DeleteObject(list_brush);
        list_brush = CreateSolidBrush(list_color());
        // Gives the area behind the list the list's colour before the list paints itself.
        FillRect(dc, &list, list_brush);
        // The returned TRUE only says the message was handled; its real result, that the
        // background is erased, travels through DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_TIMER:
        // KillTimer leaves a WM_TIMER already in the queue, so a late tick is dropped once no
        // attempt is running.
        if (wparam != NETPLAY_POLL_TIMER || !state.connecting) return FALSE;
        // 0 keeps polling, 1 means joined, and other values end the attempt with its status shown.
        switch (netplay_dialog_join_tick(&state)) {
        case 0: return TRUE;
        case 1:
            stop_connecting(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        default:
            stop_connecting(dialog);
            set_status(dialog);
            return TRUE;
        }
    case WM_NOTIFY: {
        const NMHDR *n = (const NMHDR *)lparam;
        if (n->idFrom == NETPLAY_HOST_LIST && n->code == LVN_ITEMCHANGED) {
            const NMLISTVIEW *v = (const NMLISTVIEW *)lparam;
            // Only a row that becomes selected counts, not one that loses the selection. iItem is
            // -1 when a change covers all rows, so it is checked before it indexes found.
            if ((v->uChanged & LVIF_STATE) && (v->uNewState & LVIS_SELECTED) && !(v->uOldState & LVIS_SELECTED) &&
                v->iItem >= 0 && v->iItem < state.found_count) {
                set_address(dialog, state.found[v->iItem].address);
                set_port(dialog, NETPLAY_JOIN_PORT, state.found[v->iItem].port);
            }
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case NETPLAY_HOST_BUTTON: host(dialog); return TRUE;
        case NETPLAY_FIND: find_hosts(dialog); return TRUE;
        case NETPLAY_JOIN_BUTTON: join(dialog); return TRUE;
        case IDCANCEL:
            // An attempt still running is closed before the dialog goes.
            if (state.connecting) {
                netplay_dialog_close(&state);
                stop_connecting(dialog);
            }
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    // Takes the same way as Cancel, so a running attempt is closed here too.
    case WM_CLOSE: SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); return TRUE;
    case WM_DESTROY:
        KillTimer(dialog, NETPLAY_POLL_TIMER);
        if (list_brush) DeleteObject(list_brush);
        // The variable outlives the dialog, and the next opening must not free this brush again.
        list_brush = nullptr;
        return FALSE;
    }
    // For the WM_CTLCOLOR messages a dialog procedure returns the brush itself, not TRUE.
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

INT_PTR open_netplay_dialog(HWND parent)
{
    int large = theme_settings.large_ui && *theme_settings.large_ui;
    return run_tool_dialog(large ? NETPLAY_TEMPLATE_LARGE : NETPLAY_TEMPLATE, parent, netplay_dialog_proc);
}
