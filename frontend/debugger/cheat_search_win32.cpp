/*
 * Runs the modeless Cheat Search dialog and the small modal Change Value dialog on top of the
 * shared cheat_search state. Clicks and combo changes reach command, which reads the fields, calls
 * a cheat_search_ function, refills the list where the addresses may have changed and shows the
 * returned message in the status line. search_window is both the handle the helpers use and the
 * sign that the window exists: init_dialog sets it, closed clears it. The search core calls back
 * through cheat_search_view, which is filled and emptied at those same two moments.
 */
#include "cheat_search_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "base/app_settings.h"
#include "cheat_search.h"
#include "shell/game_session.h"
#include "machine.h"
#include "ui/dialogs_win32.h"
#include "ui/scroll_area_win32.h"
#include "ui/theme_win32.h"
#include "base/translation.h"
#include "ui/translation_win32.h"

namespace {

// These have to equal the control ids in the dialog templates, because GetDlgItem finds controls
// by number. CV_EDIT belongs to Change Value, the others to the search window.
enum : int {
    CS_HELP = 1600,
    CS_FIND = 1601,
    CS_VALUE = 1602,
    CS_FIRST = 1603,
    CS_NEXT = 1604,
    CS_STATUS = 1605,
    CS_LIST = 1606,
    CS_NAME = 1607,
    CS_SET_TO = 1608,
    CS_ADD = 1609,
    CS_MEMORY = 1610,
    CS_SIZE = 1611,
    CS_UNDO = 1660,
    CS_FREEZE = 1661,
    CS_UNFREEZE_ALL = 1662,
    CV_EDIT = 1663,
};
// Setting a timer with an id already in use restarts it, so a second message gets its full 5
// seconds instead of ending with the first.
constexpr UINT_PTR MESSAGE_TIMER = 7;
constexpr UINT MESSAGE_MS = 5000;

HWND search_window;
CheatSearch &C = cheat_search;

const char HELP_TEXT[] =
    "Finds where a value (lives, health, ammo, or with Size 2 bytes a score) is kept. 1. First Scan. 2. Change it in "
    "the game (lose a life ...). 3. Choose what to Find (and the Value), click Next Scan (Undo Scan takes it back); "
    "repeat until a few addresses are left. 4. Select one, type the value to hold in Set to, then Add Cheat, or "
    "double-click it to change its value, or Freeze it, to try it at once.";

// Tooltips are matched to controls by id. init_dialog takes the row count from sizeof, so rows can
// be added here alone.
const DialogTooltip search_tips[] = {
    {CS_MEMORY, "Memory:",
     "Which memory to search. Work RAM is where most games keep lives, health and score; a Mega CD game can also use "
     "the CD's own memory, and a 32X game its SDRAM (the memory of the two SH-2 processors, codes 06aaaaaa:dd). Word "
     "RAM is searched in whichever mode the game has it (in its 1M mode only the half the main CPU has at that moment "
     "is seen). Changing it starts a new search."},
    {CS_SIZE, "Size:",
     "How big the value is: 1 byte (0 to 255: lives, ammo) or 2 bytes (0 to 65535: score, money). A 2-byte value is "
     "saved as two cheats. Changing it starts a new search."},
    {CS_FIND, "Find:", "What to look for among the remaining addresses, compared with the last time you searched."},
    {CS_VALUE, "Value:", "For Find \"Equal to Value\": the number the game shows now (lives, ammo ...)."},
    {CS_FIRST, nullptr, "Start over: remember the memory as it is now (do this first)."},
    {CS_NEXT, nullptr,
     "Keep only the addresses that match; repeat until a few are left. Available after a First Scan."},
    {CS_UNDO, nullptr, "Take back the last Next Scan: the addresses come back as they were before it (one step)."},
    {CS_FREEZE, nullptr,
     "Hold the selected address at the Set to value, each frame, so the game cannot change it (lives that do not go "
     "down ...). Click again (Unfreeze) to let it go. Works without adding a cheat, and ends when the game stops."},
    {CS_UNFREEZE_ALL, nullptr, "Let go of every frozen address."},
    {CS_LIST, nullptr, "The addresses left. The value is what is there now. Double-click a row to change its value."},
    {CS_NAME, "Name:", "A name for the cheat."},
    {CS_SET_TO, "Set to:", "The value the cheat keeps the address at (0 to 255, or up to 65535 with Size 2 bytes)."},
    {CS_ADD, nullptr, "Add the selected address to the Cheats list as a RAM cheat."},
    {IDCANCEL, nullptr, "Close this window."},
};

HWND item(int id) { return GetDlgItem(search_window, id); }
HWND list(void) { return item(CS_LIST); }

void combo_add(int id, const char *text) { send_dlg_item_message_tr(search_window, id, CB_ADDSTRING, 0, (LPARAM)text); }
// Gives CB_ERR (-1) when nothing is selected; next_scan turns that into 0, the first entry.
int combo_selection(int id) { return (int)SendDlgItemMessageA(search_window, id, CB_GETCURSEL, 0, 0); }

void show_persistent_status(void)
{
    char text[CHEAT_SEARCH_MESSAGE];
    cheat_search_status_text(text);
    SetDlgItemTextA(search_window, CS_STATUS, text);
}

// A passing message replaces the count for 5 seconds.
void show_message(const char *text)
{
    // An empty message leaves the present status line and any running timer alone, so callers can
    // pass on a message that was never filled.
    if (!text || !*text) return;
    SetDlgItemTextA(search_window, CS_STATUS, text);
    SetTimer(search_window, MESSAGE_TIMER, MESSAGE_MS, nullptr);
}

// The search starts before row 0 and gives -1 when no row is selected, which row_offset accepts.
int selected_row(void) { return (int)SendMessageA(list(), LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }

// The offset comes from the row's lParam, stored by fill_list, not from the address text. -1
// stands for no row or a failed read.
int32_t row_offset(int row)
{
    if (row < 0) return -1;
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = row;
    if (!SendMessageA(list(), LVM_GETITEMA, 0, (LPARAM)&it)) return -1;
    return (int32_t)it.lParam;
}
int32_t selected_offset(void) { return row_offset(selected_row()); }

// LVM_SETITEMTEXT takes the row in wParam and needs only iSubItem and pszText, so the mask stays
// zero.
void set_cell(int row, int column, const char *text)
{
    LVITEMA it{};
    it.iSubItem = column;
    it.pszText = (char *)text;
    SendMessageA(list(), LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&it);
}

// An address that is not frozen gives an empty string, which blanks its Frozen cell.
void frozen_text(int32_t offset, char out[16])
{
    int at = cheat_search_frozen_index(offset);
    if (at < 0) out[0] = 0;
    else std::snprintf(out, 16, "%u", (unsigned)C.frozen[at].value);
}

// The Freeze caption follows the selected row, while Unfreeze All depends only on whether anything
// is frozen. Call this after a change to either.
void update_freeze_button(void)
{
    int32_t offset = selected_offset();
    bool frozen = offset >= 0 && cheat_search_frozen_index(offset) >= 0;
    set_dlg_item_text_tr(search_window, CS_FREEZE, frozen ? "Unfreeze" : "Freeze");
    EnableWindow(item(CS_UNFREEZE_ALL), C.frozen_count > 0);
}

// Rebuilds all rows, so the selection is lost and the Freeze button has to be refreshed at the
// end. It also writes the count into the status line, so a passing message must be shown after
// this call, not before it.
void fill_list(void)
{
    HWND l = list();
    SendMessageA(l, WM_SETREDRAW, FALSE, 0);
    SendMessageA(l, LVM_DELETEALLITEMS, 0, 0);
    static int32_t offsets[CHEAT_SEARCH_ROWS];
    int n = cheat_search_rows(offsets, CHEAT_SEARCH_ROWS);
    for (int i = 0; i < n; i++) {
        char address[16], now[16], before[16], frozen[16];
        cheat_search_address_text(C.kind, offsets[i], address);
        std::snprintf(now, sizeof now, "%u", (unsigned)cheat_search_read_value(offsets[i]));
        std::snprintf(before, sizeof before, "%u", (unsigned)C.scan.before_value[offsets[i]]);
        frozen_text(offsets[i], frozen);
        LVITEMA it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = i;
        it.pszText = address;
        it.lParam = offsets[i];
        // The control returns the row the item really got, which would differ from i if the list
        // sorted itself; the other cells must go to that row.
        int row = (int)SendMessageA(l, LVM_INSERTITEMA, 0, (LPARAM)&it);
        set_cell(row, 1, now);
        set_cell(row, 2, before);
        set_cell(row, 3, frozen);
    }
    SendMessageA(l, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(l, nullptr, TRUE);
    // Enter follows the state of the search: with 12 addresses left it presses Next Scan, with
    // none left or no scan started it presses First Scan.
    bool holds = C.started && C.scan.candidate_count > 0;
    EnableWindow(item(CS_NEXT), holds);
    EnableWindow(item(CS_UNDO), C.started && C.undo_available);
    SendMessageA(search_window, DM_SETDEFID, holds ? CS_NEXT : CS_FIRST, 0);
    update_freeze_button();
    show_persistent_status();
}

void text_of(int id, char *out, int size) { GetDlgItemTextA(search_window, id, out, size); }

// Passed to cheat_search_next_scan as a callback for a value too large for one byte. CB_SETCURSEL
// sends no CBN_SELCHANGE, so the CS_SIZE case in command does not run here; only the box moves,
// and the returned 1 tells the search that the user agreed.
int ask_two_bytes(void)
{
    int answer = show_message_box(search_window,
                                  "That value does not fit in 1 byte (0 to 255).\n\nSearch for it as a 2-byte value "
                                  "instead? This starts a new scan with Size 2 bytes.",
                                  "Cheat Search", MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return 0;
    SendDlgItemMessageA(search_window, CS_SIZE, CB_SETCURSEL, 1, 0);
    return 1;
}

void next_scan(void)
{
    char value[16];
    text_of(CS_VALUE, value, sizeof value);
    char m[CHEAT_SEARCH_MESSAGE];
    int find = combo_selection(CS_FIND);
    int ran = cheat_search_next_scan(find < 0 ? 0 : find, value, game_path(), ask_two_bytes, m);
    // The list is refilled only when the scan ran. The message comes second, since fill_list would
    // overwrite it with the count.
    if (ran) fill_list();
    show_message(m);
}

void add_cheat(void)
{
    char name[CHEAT_DESCRIPTION_SIZE], set_to[16], m[CHEAT_SEARCH_MESSAGE];
    text_of(CS_NAME, name, sizeof name);
    text_of(CS_SET_TO, set_to, sizeof set_to);
    // With no row selected the offset is -1; the reply in m is shown whatever the outcome.
    cheat_search_add_cheat(selected_offset(), name, set_to, m);
    show_message(m);
}

void toggle_freeze(void)
{
    char set_to[16], m[CHEAT_SEARCH_MESSAGE];
    text_of(CS_SET_TO, set_to, sizeof set_to);
    int row = selected_row();
    int32_t offset = row_offset(row);
    // Only this row's Frozen cell is rewritten, so the selection and scroll position survive,
    // which a fill_list would lose.
    if (cheat_search_toggle_freeze(offset, set_to, m)) {
        char frozen[16];
        frozen_text(offset, frozen);
        set_cell(row, 3, frozen);
        update_freeze_button();
    }
    show_message(m);
}

// A double-click on the empty part of the list comes with row -1, which row_offset turns into -1
// and the first test drops. Netplay is checked before the dialog opens, so nobody types a value
// that is then refused.
void change_value(int row)
{
    int32_t offset = row_offset(row);
    if (offset < 0 || !game_running) return;
    char m[CHEAT_SEARCH_MESSAGE];
    if (cheat_search_netplay_refuses(m)) {
        show_message(m);
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%u", (unsigned)cheat_search_read_value(offset));
    if (change_value_run(search_window, text) != IDOK) return;
    int v = 0;
    // The dialog hands back text, not a number, so the same check runs again to convert it into v;
    // a non-null result is a refusal.
    if (cheat_search_change_value_check(text, &v)) return;
    cheat_search_change_value(offset, v, m);
    char now[16];
    // The cell shows what memory holds after the write, read back instead of copied from v.
    std::snprintf(now, sizeof now, "%u", (unsigned)cheat_search_read_value(offset));
    set_cell(row, 1, now);
    show_message(m);
}

// Fills Set to with the selected address's present value as a starting point. When a row is only
// deselected, Set to keeps its text and just the buttons are updated.
void row_selected(void)
{
    int32_t offset = selected_offset();
    if (offset >= 0) {
        char now[16];
        std::snprintf(now, sizeof now, "%u", (unsigned)cheat_search_read_value(offset));
        SetDlgItemTextA(search_window, CS_SET_TO, now);
    }
    update_freeze_button();
}

// Works on the monitor that holds the owner, so the window opens beside the main window on a
// second screen too. Without an owner the window stays where it was created.
void place(HWND window)
{
    RECT own{}, main{};
    GetWindowRect(window, &own);
    HWND owner = GetWindow(window, GW_OWNER);
    if (!owner || !GetWindowRect(owner, &main)) return;
    RECT work{};
    MONITORINFO mi{};
    // GetMonitorInfo fails unless cbSize is set first.
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
    else SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int x = 0, y = 0;
    cheat_search_place({main.left, main.top, main.right, main.bottom}, {work.left, work.top, work.right, work.bottom},
                       own.right - own.left, own.bottom - own.top, &x, &y);
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// DestroyWindow sends WM_DESTROY before it returns, so closed has already cleared search_window
// and the callbacks by the end of this call.
void view_destroy(void)
{
    if (search_window) DestroyWindow(search_window);
}
void view_search_dropped(const char *message)
{
    if (!search_window) return;
    fill_list();
    show_message(message);
}

void init_dialog(HWND dialog)
{
    // This comes first because item, list, combo_add and fill_list work through search_window, and
    // CreateDialogParam has not yet returned the handle.
    search_window = dialog;
    cheat_search_view.destroy = view_destroy;
    cheat_search_view.search_dropped = view_search_dropped;
    set_dlg_item_text_tr(dialog, CS_HELP, HELP_TEXT);
    int kind = cheat_search_opening(game_path());
    // Entries are added in kind order, so the combo's index is the kind itself.
    for (int k = 0; k < CHEAT_SEARCH_KINDS; k++) combo_add(CS_MEMORY, cheat_search_kind_name(k));
    SendDlgItemMessageA(dialog, CS_MEMORY, CB_SETCURSEL, (WPARAM)kind, 0);
    // The position in this list is the find code given to cheat_search_next_scan, 0 for Equal to
    // Value up to 4 for Decreased; reordering it would change what a scan does.
    for (const char *f : {"Equal to Value", "Changed", "Unchanged", "Increased", "Decreased"}) combo_add(CS_FIND, f);
    combo_add(CS_SIZE, "1 Byte");
    combo_add(CS_SIZE, "2 Bytes");
    SendDlgItemMessageA(dialog, CS_SIZE, CB_SETCURSEL, (WPARAM)C.two_bytes, 0);
    bool holds = C.started != 0;
    // The last Find and Value come back only while a search is under way. A remembered find of 3
    // selects Increased; one outside 0 to 4 falls back to the first entry.
    SendDlgItemMessageA(dialog, CS_FIND, CB_SETCURSEL, holds && C.find >= 0 && C.find <= 4 ? (WPARAM)C.find : 0, 0);
    if (holds) SetDlgItemTextA(dialog, CS_VALUE, C.value_text);
    // Five digits are enough for the largest 2-byte value, 65535.
    SendDlgItemMessageA(dialog, CS_VALUE, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessageA(dialog, CS_SET_TO, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessageA(dialog, CS_NAME, EM_LIMITTEXT, 100, 0);
    HWND l = list();
    SendMessageA(l, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT r{};
    GetClientRect(l, &r);
    int width = r.right - r.left;
    const char *titles[4] = {"Address", "Value now", "Before", "Frozen"};
    // The shares add up to 98, so the columns stay inside the list: a width of 300 gives 84, 72,
    // 72 and 66, together 294.
    const int percent[4] = {28, 24, 24, 22};
    for (int i = 0; i < 4; i++) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = (char *)tr(titles[i]);
        col.cx = width * percent[i] / 100;
        SendMessageA(l, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)&col);
    }
    dialog_create_tooltips(dialog, search_tips, (int)(sizeof search_tips / sizeof search_tips[0]));
    theme_apply_window(dialog);
    fill_list();
}

// Runs on WM_DESTROY, while the child controls still exist and can be read. Find and Value are
// handed to cheat_search_remember for the next opening, and emptying cheat_search_view keeps the
// search core from calling into a window that is gone.
void closed(HWND dialog)
{
    char value[16];
    GetDlgItemTextA(dialog, CS_VALUE, value, sizeof value);
    int find = (int)SendDlgItemMessageA(dialog, CS_FIND, CB_GETCURSEL, 0, 0);
    cheat_search_remember(find < 0 ? 0 : find, value);
    KillTimer(dialog, MESSAGE_TIMER);
    cheat_search_view = CheatSearchView{};
    search_window = nullptr;
}

void command(HWND dialog, int id, int code)
{
    // Starts empty so that show_message does nothing if the call leaves it untouched.
    char m[CHEAT_SEARCH_MESSAGE] = "";
    switch (id) {
    case CS_FIRST:
        cheat_search_first_scan(game_path());
        fill_list();
        return;
    case CS_NEXT: next_scan(); return;
    case CS_UNDO:
        if (cheat_search_undo(m)) fill_list();
        show_message(m);
        return;
    case CS_FREEZE: toggle_freeze(); return;
    case CS_UNFREEZE_ALL:
        cheat_search_unfreeze_all(m);
        fill_list();
        show_message(m);
        return;
    case CS_ADD: add_cheat(); return;
    case CS_MEMORY:
        // Combo boxes also send focus and drop-down notifications; without this test those would
        // start a new search as well.
        if (code != CBN_SELCHANGE) return;
        cheat_search_choose_kind(combo_selection(CS_MEMORY), game_path());
        // The box is set from C.kind afterwards, so it shows the kind in use whatever the search
        // core made of the choice.
        SendDlgItemMessageA(dialog, CS_MEMORY, CB_SETCURSEL, (WPARAM)C.kind, 0);
        fill_list();
        return;
    case CS_SIZE:
        if (code != CBN_SELCHANGE) return;
        cheat_search_choose_size(combo_selection(CS_SIZE) == 1);
        fill_list();
        return;
    // Escape arrives here too. A modeless dialog must be ended with DestroyWindow, not EndDialog.
    case IDCANCEL: DestroyWindow(dialog); return;
    default: return;
    }
}

INT_PTR CALLBACK cheat_search_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: init_dialog(dialog); return TRUE;
    case WM_COMMAND: command(dialog, LOWORD(wparam), HIWORD(wparam)); return TRUE;
    case WM_NOTIFY: {
        const NMHDR *h = (const NMHDR *)lparam;
        if (h->idFrom != CS_LIST) return FALSE;
        if (h->code == LVN_ITEMCHANGED) {
            const NMLISTVIEW *v = (const NMLISTVIEW *)lparam;
            // Reacts only when the selected bit flips. A row going from 0 to focused and selected
            // (3) passes, as 3 ^ 0 contains LVIS_SELECTED (2); a mere focus change (1 ^ 0) does
            // not.
            if ((v->uChanged & LVIF_STATE) && ((v->uNewState ^ v->uOldState) & LVIS_SELECTED)) row_selected();
        } else if (h->code == NM_DBLCLK) {
            change_value(((const NMITEMACTIVATE *)lparam)->iItem);
        }
        return FALSE;
    }
    case WM_TIMER:
        if (wparam == MESSAGE_TIMER) {
            // Window timers repeat until killed, so this makes it fire once.
            KillTimer(dialog, MESSAGE_TIMER);
            show_persistent_status();
        }
        return TRUE;
    case WM_CLOSE: DestroyWindow(dialog); return TRUE;
    case WM_DESTROY: closed(dialog); return FALSE;
    }
    // Colour messages are among the few where a dialog procedure returns the result itself, here a
    // brush, instead of TRUE or FALSE.
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

// The caller's 16-character buffer arrives in lparam and is kept in DWLP_USER until OK. It is
// written only after the typed text passes the check, so Cancel leaves it as it was.
INT_PTR CALLBACK change_value_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        HWND edit = GetDlgItem(dialog, CV_EDIT);
        SendMessageA(edit, EM_LIMITTEXT, 5, 0);
        SetWindowTextA(edit, (const char *)lparam);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        theme_apply_window(dialog);
        SetFocus(edit);
        // FALSE tells the dialog manager that focus was set here; TRUE would let it move the focus
        // to its own choice.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            char *text = (char *)GetWindowLongPtrA(dialog, DWLP_USER);
            char typed[16];
            GetDlgItemTextA(dialog, CV_EDIT, typed, sizeof typed);
            int v = 0;
            // A refused value keeps the dialog open with focus back in the field, so the user can
            // correct it.
            if (const char *refusal = cheat_search_change_value_check(typed, &v)) {
                show_message_box(dialog, refusal, "Change Value", MB_OK | MB_ICONINFORMATION);
                SetFocus(GetDlgItem(dialog, CV_EDIT));
                return TRUE;
            }
            // Fifteen characters and the terminator fill the buffer exactly.
            std::snprintf(text, 16, "%.15s", typed);
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

}  // namespace

INT_PTR change_value_run(HWND owner, char text[16])
{
    // Any nonzero setting adds exactly 1, which selects the large-font template that follows the
    // normal one.
    int large = app_settings.large_ui ? 1 : 0;
    return run_modal_dialog(CHANGE_VALUE_TEMPLATE + large, owner, change_value_proc, (LPARAM)text);
}

void cheat_search_open(HWND main)
{
    // Only one window exists at a time; opening it again restores it if minimized and brings it
    // forward.
    if (search_window) {
        ShowWindow(search_window, SW_SHOWNORMAL);
        SetForegroundWindow(search_window);
        return;
    }
    int large = app_settings.large_ui ? 1 : 0;
    HWND w = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(CHEAT_SEARCH_TEMPLATE + large), main,
                                cheat_search_proc, 0);
    if (!w) return;
    // Size first, then position: place measures the window, so fitting it afterwards could leave
    // it in the wrong spot. Showing it last avoids a visible jump.
    fit_window_to_work_area(w);
    place(w);
    init_dialog_frame(w);
    ShowWindow(w, SW_SHOW);
}

// After a 1 the main loop must not translate or dispatch the message again, since IsDialogMessage
// has already processed it.
int cheat_search_dialog_message(void *msg)
{
    if (!search_window) return 0;
    return IsDialogMessageA(search_window, (MSG *)msg) ? 1 : 0;
}

void *cheat_search_window(void) { return search_window; }

void cheat_search_enable(int enable)
{
    if (search_window) EnableWindow(search_window, enable ? TRUE : FALSE);
}
