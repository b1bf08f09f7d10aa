/*
 * Shows the details of the loaded game in a two-column list and copies them to the clipboard.
 * open_game_information asks the host whether there is anything to show and then runs the dialog.
 * On opening, init_dialog gathers the data again, has it formatted as a text table and splits that
 * into rows, each of which add_row puts in the list while the shared row store keeps a copy. The
 * Copy button and the row menu read from that store, not from the list, so a list index must match
 * its store index. The store is emptied before filling and again when the window is destroyed.
 */
#include "game_info_win32.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs_win32.h"
#include "theme.h"
#include "theme_win32.h"
#include "base/translation.h"
#include "base/utf8_text.h"
#include "translation_win32.h"

// gather is null until the program sets it, and both places that use it test for that.
GameInfoHost game_info_host;

int text_to_utf8(UINT code_page, const char *text, char *out, int size)
{
    if (size <= 0) return 0;
    WCHAR wide[600];
    // MB_ERR_INVALID_CHARS makes bytes that are not valid in the code page fail instead of turning
    // into substitute characters. The 600 units include the terminator, so a longer text fails as
    // well.
    int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, -1, wide, 600);
    if (n > 0 && WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr) > 0) return 1;
    std::snprintf(out, (size_t)size, "%s", text);
    return 0;
}

// Measures first, then converts into a block of exactly that size; length includes the terminator
// because the input length is -1. Once the clipboard is open, every path reaches CloseClipboard,
// since leaving it open would block other programs.
int clipboard_set_utf8(HWND owner, const char *text)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0 || !OpenClipboard(owner)) return 0;
    EmptyClipboard();
    int done = 0;
    // SetClipboardData requires movable memory, which is why the block is locked to be filled and
    // unlocked before it is handed over.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(WCHAR) * (size_t)length);
    if (block) {
        WCHAR *wide = (WCHAR *)GlobalLock(block);
        if (!wide) {
            GlobalFree(block);
        } else {
            MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, length);
            GlobalUnlock(block);
            // On success the system owns the block and it must not be freed here; after a failure
            // it is still ours.
            if (SetClipboardData(CF_UNICODETEXT, block)) done = 1;
            else GlobalFree(block);
        }
    }
    CloseClipboard();
    return done;
}

namespace {

const UINT_PTR copied_timer = 1;

int from_shift_jis(const char *text, char *out, size_t size) { return text_to_utf8(932, text, out, (int)size); }

// At most count - 1 UTF-16 units: a UTF-8 byte never gives more than one.
void to_wide(const char *text, WCHAR *out, int count)
{
    static char cut[1601];
    // Cuts by bytes: a count of 201 keeps at most 200 bytes, so at most 200 units and a
    // terminator. The cut may fall inside a multi-byte character, hence the trim before
    // converting.
    std::snprintf(cut, (size_t)count < sizeof cut ? (size_t)count : sizeof cut, "%s", text);
    utf8_trim_partial(cut);
    if (!MultiByteToWideChar(CP_UTF8, 0, cut, -1, out, count)) out[0] = 0;
}

// The callback given to game_info_fill_rows; context is the list's window handle. Each row goes in
// at the current item count, that is at the end, which keeps the list in the order of the row
// store. The static buffers are reused for each row, which works because the list view copies the
// text it is given.
void add_row(void *context, const char *field, const char *value)
{
    HWND list = (HWND)context;
    static WCHAR wide_field[201], wide_value[1601];
    to_wide(field, wide_field, 201);
    to_wide(value, wide_value, 1601);
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    item.pszText = wide_field;
    int at = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    if (at < 0) return;
    item.iItem = at;
    item.iSubItem = 1;
    item.pszText = wide_value;
    SendMessageW(list, LVM_SETITEMTEXTW, (WPARAM)at, (LPARAM)&item);
}

void add_column(HWND list, int index, const char *title)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_SUBITEM;
    column.pszText = (char *)title;
    column.iSubItem = index;
    send_message_tr(list, LVM_INSERTCOLUMNA, (WPARAM)index, (LPARAM)&column);
}

// The order matters: the old rows are freed before the fill, the columns exist before rows are
// added, and the column widths are set once the list holds its rows.
void init_dialog(HWND dialog)
{
    theme_apply_window(dialog);
    game_info_free_rows();
    static const DialogTooltip tips[3] = {
        {GAME_INFO_LIST, nullptr, "Details of the running game. Right-click a row to copy its value."},
        {GAME_INFO_COPY, nullptr, "Copy the whole table to the clipboard."},
        {IDOK, nullptr, "Close this window."},
    };
    dialog_create_tooltips(dialog, tips, 3);

    HWND list = GetDlgItem(dialog, GAME_INFO_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    add_column(list, 0, "Field");
    add_column(list, 1, "Value");

    GameInfoSource source = {};
    if (game_info_host.gather) game_info_host.gather(&source);
    // Set after gather, so whatever the host writes into the source cannot replace the converter.
    source.from_shift_jis = from_shift_jis;
    static char table[GAME_INFO_TABLE_MAX];
    game_info_format_table(&source, table, sizeof table);
    // A full table is cut at 4095 bytes, possibly in the middle of a UTF-8 character.
    utf8_trim_partial(table);
    game_info_fill_rows(table, add_row, list);

    // Turns 16 horizontal dialog units into pixels, so the fixed part of the first column follows
    // the dialog's font.
    RECT units = {16, 0, 0, 0};
    MapDialogRect(dialog, &units);
    RECT client = {};
    GetClientRect(list, &client);
    int s = units.left, w = client.right - client.left;
    // The columns share what is left after that fixed part. With s = 28 and w = 528 the first gets
    // 28 + 160 = 188 and the second 320, leaving 20 pixels free.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, s + (w - s) * 32 / 100);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, (w - s) * 64 / 100);
    add_column_fit_menu(list);
    theme_apply_window(dialog);
    if (theme_is_dark()) {
        HWND header = (HWND)SendMessageW(list, LVM_GETHEADER, 0, 0);
        if (header) SetWindowTheme(header, L"ItemsView", nullptr);
    }
}

// The button reads "Copied" for 1.5 seconds until the timer message puts "Copy" back. Another
// click sets the same timer id again, which restarts the wait instead of adding a second timer.
void copy_table(HWND dialog)
{
    char *text = game_info_copy_text();
    if (!text) return;
    clipboard_set_utf8(dialog, text);
    std::free(text);
    set_dlg_item_text_tr(dialog, GAME_INFO_COPY, "Copied");
    SetTimer(dialog, copied_timer, 1500, nullptr);
}

void row_menu(HWND dialog, HWND list, LPARAM lparam)
{
    // The coordinates are signed: on a monitor left of or above the primary one they are negative,
    // and without the casts to short they would become large positive numbers.
    POINT p = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
    // -1 means the menu was opened from the keyboard. There is no pointer position then, so it
    // appears near the list's corner and works on the row already selected.
    if (lparam == -1) {
        RECT r;
        GetWindowRect(list, &r);
        p = {r.left + 20, r.top + 20};
    } else {
        LVHITTESTINFO hit = {};
        hit.pt = p;
        ScreenToClient(list, &hit.pt);
        int row = (int)SendMessageW(list, LVM_HITTEST, 0, (LPARAM)&hit);
        // Selects the row under the pointer so that the menu acts on it. A click below the last
        // row leaves the selection unchanged.
        if (row >= 0) {
            LVITEMW item = {};
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            item.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
        }
    }
    int selected = (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // With nothing selected the menu still opens, but its entry is grey.
    append_menu_tr(menu, MF_STRING | (selected < 0 ? MF_GRAYED : 0), 1, "Copy");
    int chosen = show_popup_menu(menu, TPM_RIGHTBUTTON, p.x, p.y);
    DestroyMenu(menu);
    if (chosen == 1 && selected >= 0) clipboard_set_utf8(dialog, game_info_row_copy_text(selected));
}

}  // namespace

INT_PTR CALLBACK game_info_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: init_dialog(dialog); return TRUE;
    case WM_TIMER:
        if (wparam == copied_timer) {
            KillTimer(dialog, copied_timer);
            set_dlg_item_text_tr(dialog, GAME_INFO_COPY, "Copy");
        }
        return TRUE;
    case WM_CONTEXTMENU:
        // wparam is the window that was right-clicked; elsewhere in the dialog the message is left
        // to the default handling.
        if ((HWND)wparam == GetDlgItem(dialog, GAME_INFO_LIST)) {
            row_menu(dialog, (HWND)wparam, lparam);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wparam);
        if (id == GAME_INFO_COPY && HIWORD(wparam) == BN_CLICKED) {
            copy_table(dialog);
        } else if (id == IDOK || id == IDCANCEL) {
            // Stops a pending "Copied" reset before the dialog ends.
            KillTimer(dialog, copied_timer);
            EndDialog(dialog, id);
        } else {
            return FALSE;
        }
        return TRUE;
    }
    case WM_CLOSE:
        KillTimer(dialog, copied_timer);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_DESTROY: game_info_free_rows(); return FALSE;
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

INT_PTR open_game_information(HWND parent)
{
    // This first call just decides whether the dialog opens; its result is dropped and init_dialog
    // gathers afresh.
    GameInfoSource probe = {};
    if (!game_info_host.gather || !game_info_host.gather(&probe)) return 0;
    int large = theme_settings.large_ui && *theme_settings.large_ui;
    return run_tool_dialog(large ? GAME_INFO_TEMPLATE_LARGE : GAME_INFO_TEMPLATE, parent, game_info_dialog_proc);
}
