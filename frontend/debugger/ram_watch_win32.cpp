/*
 * Shows the watch list in a list view with a column of buttons, and turns clicks, double-clicks
 * and timer ticks into calls on the list functions. The entries stay in ram_watch_list; line i of
 * the view stands for entry i, so an edit that moves, adds or removes entries is followed by
 * refresh_list. Window handles sit in R, filled while the window is being created and nulled when
 * it is destroyed, so R.window doubles as the test for an open window. A timer reads the values
 * again and rewrites just the changed cells, while the editor runs a nested message loop that
 * shares its result flags through E.
 */
#include "ram_watch_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "debugger_layout.h"
#include "debugger_shared.h"
#include "debugger_tools_win32.h"
#include "debugger_window_win32.h"
#include "shell/game_session.h"
#include "ops/notice_ops.h"
#include "ram_watch.h"
#include "ui/dialogs_win32.h"
#include "ui/theme_win32.h"
#include "base/translation.h"
#include "ui/translation_win32.h"

namespace {

// Button i has the ID 110 + i, so Edit (5) is 115. The list's 100 gives -10 after the subtraction
// in WM_COMMAND and is rejected by the range test there.
constexpr int LIST_ID = 100, FIRST_BUTTON_ID = 110;
const char watch_class[] = "VTRLRamWatch";
const char editor_class[] = "VTRLWatchEdit";
const char wch_filter[] = "Gens watch lists (*.wch)|*.wch|All files (*.*)|*.*";
// Put in the Note column when a separator is drawn; refresh_list does not write it into the entry.
const char separator_note[] = "----------------------------";

// The order matters beyond the IDs: it indexes button_texts and button_tips, and layout puts the
// first four in the top row and the rest down the right side. A new button needs its text and tip
// at the same position.
enum WatchButton : int {
    WATCH_BTN_NEW_LIST,
    WATCH_BTN_OPEN,
    WATCH_BTN_SAVE,
    WATCH_BTN_APPEND,
    WATCH_BTN_NEW,
    WATCH_BTN_EDIT,
    WATCH_BTN_REMOVE,
    WATCH_BTN_DUPLICATE,
    WATCH_BTN_SEPARATOR,
    WATCH_BTN_MOVE_UP,
    WATCH_BTN_MOVE_DOWN,
    WATCH_BUTTONS
};
const char *const button_texts[WATCH_BUTTONS] = {"New List",  "Open...", "Save...",  "Append...",
                                                 "New...",    "Edit...", "Remove",   "Duplicate",
                                                 "Separator", "Move Up", "Move Down"};
const char *const button_tips[WATCH_BUTTONS] = {
    "Empty the list and start a new one.",
    "Load a list of watches from a .wch file (the format of Gens), replacing the one shown.",
    "Save the list to a .wch file.",
    "Add the watches of a .wch file to the end of the list.",
    "Add a watch: an address, its size and how to show it (and, if you like, a value to put there).",
    "Change the picked watch, or put a value into its address. Double-clicking a line does the same.",
    "Take the picked watch off the list.",
    "Make a copy of the picked watch under it.",
    "Add a blank line to keep groups of watches apart.",
    "Move the picked watch up one line.",
    "Move the picked watch down one line.",
};

struct RamWatchWindow {
    HWND window, list, tooltip;
    HWND buttons[WATCH_BUTTONS];
    bool class_registered, editor_registered;
    // The font last given to the buttons. on_timer compares it with the current one to notice that
    // the fonts have to be set again.
    HFONT seen_ui;
};
RamWatchWindow R;
WatchList &W = ram_watch_list;

// The list is single-selection, so the first selected item found from -1 is the selection. Gives
// -1 when nothing is selected or the window is closed.
int selected_line(void) { return R.list ? (int)SendMessageA(R.list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED) : -1; }

void set_cell(int line, int column, const char *text)
{
    LVITEMA item = {};
    item.iSubItem = column;
    // The message takes a non-const pointer but just reads the text, so casting away const is
    // harmless here.
    item.pszText = const_cast<char *>(text);
    SendMessageA(R.list, LVM_SETITEMTEXTA, (WPARAM)line, (LPARAM)&item);
}

// Gives an empty string for a separator, which has no value to format.
void value_text(int line, char out[WATCH_VALUE_TEXT])
{
    out[0] = '\0';
    if (!watch_is_separator(W.entries[line])) watch_format_value(W.entries[line], out);
}

// Rebuilds all lines from the entries, which also drops the selection and may move the scroll
// position; select names the line to pick afterwards, and -1 or an index out of range leaves none
// picked.
void refresh_list(int select)
{
    // Redrawing is off during the rebuild so that up to 512 insertions do not flicker. It must be
    // turned on again at the end, with an explicit invalidate because the changes made meanwhile
    // were not painted.
    SendMessageA(R.list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(R.list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < W.count; i++) {
        const WatchEntry &e = W.entries[i];
        char address[16] = "";
        if (!watch_is_separator(e)) std::snprintf(address, sizeof address, "%08X", e.address);
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = address;
        // Inserting creates the line with its address; the Value and Note cells can be set only
        // once the line exists.
        SendMessageA(R.list, LVM_INSERTITEMA, 0, (LPARAM)&item);
        char value[WATCH_VALUE_TEXT];
        value_text(i, value);
        set_cell(i, 1, value);
        set_cell(i, 2, watch_is_separator(e) ? separator_note : e.note);
    }
    if (select >= 0 && select < W.count) {
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(R.list, LVM_SETITEMSTATE, (WPARAM)select, (LPARAM)&state);
        SendMessageA(R.list, LVM_ENSUREVISIBLE, (WPARAM)select, FALSE);
    }
    SendMessageA(R.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(R.list, nullptr, TRUE);
}

// Places the children from the client size. At a scale of 1 and a client width of 620, the list
// runs from x = 8 to 500 (620 - 128 = 492 wide) and the right-hand buttons start at 620 - 112 =
// 508.
void layout(void)
{
    RECT c;
    GetClientRect(R.window, &c);
    int bw = debugger_scale(104), bh = debugger_scale(26);
    for (int i = 0; i < 4; i++)
        SetWindowPos(R.buttons[i], nullptr, debugger_scale(8) + debugger_scale(110) * i, debugger_scale(8), bw, bh,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    int lw = c.right - debugger_scale(128);
    if (lw < debugger_scale(100)) lw = debugger_scale(100);
    int lh = c.bottom - debugger_scale(8) - debugger_scale(42);
    // A very low window would give a zero or negative height, so at least one pixel is kept.
    SetWindowPos(R.list, nullptr, debugger_scale(8), debugger_scale(42), lw, lh > 1 ? lh : 1,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    for (int i = 4; i < WATCH_BUTTONS; i++)
        SetWindowPos(R.buttons[i], nullptr, c.right - debugger_scale(112),
                     debugger_scale(42) + debugger_scale(32) * (i - 4), bw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(R.list, LVM_SETCOLUMNWIDTH, 0, debugger_scale(100));
    SendMessageA(R.list, LVM_SETCOLUMNWIDTH, 1, debugger_scale(110));
    // The note column takes what the other two (100 + 110) leave, less 8 of slack and the room for
    // a vertical scroll bar, so that no horizontal bar appears. For a list 492 wide and a 17-pixel
    // bar that is 492 - 218 - 17 = 257; below 160 the column stops shrinking.
    int note = lw - debugger_scale(218) - GetSystemMetrics(SM_CXVSCROLL);
    SendMessageA(R.list, LVM_SETCOLUMNWIDTH, 2, note > debugger_scale(160) ? note : debugger_scale(160));
}

void set_fonts(void)
{
    R.seen_ui = debugger_ui_font();
    // The list gets the monospaced font so that addresses and values line up, the buttons the
    // normal one.
    SendMessageA(R.list, WM_SETFONT, (WPARAM)debugger_mono_font(), TRUE);
    for (HWND b : R.buttons) SendMessageA(b, WM_SETFONT, (WPARAM)R.seen_ui, TRUE);
}

// ---- the watch editor -------------------------------------------------------------------

enum : int { ED_ADDRESS = 201, ED_SIZE, ED_DISPLAY, ED_NOTE, ED_VALUE };
// Carries the outcome from the window procedure to the loop in watch_edit_dialog. There is one
// such object, so one editor can be open at a time.
struct Editor {
    HWND window;
    bool done, ok;
};
Editor E;

// Position and size are given unscaled and scaled here. For a child window the menu argument
// carries the control ID.
HWND editor_control(HWND parent, const char *cls, const char *text, DWORD style, DWORD ex, int x, int y, int w, int h,
                    int id)
{
    HWND c = create_window_tr(ex, cls, text, WS_CHILD | WS_VISIBLE | style, debugger_scale(x), debugger_scale(y),
                              debugger_scale(w), debugger_scale(h), parent, (HMENU)(INT_PTR)id,
                              GetModuleHandleA(nullptr), nullptr);
    if (c) SendMessageA(c, WM_SETFONT, (WPARAM)debugger_ui_font(), FALSE);
    return c;
}

LRESULT CALLBACK watch_edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            // The window is not destroyed here: the loop still has to read the fields, and keeps
            // the editor open if the input is not accepted.
            E.ok = LOWORD(wp) == IDOK;
            E.done = true;
            return 0;
        }
        break;
    case WM_CLOSE:
        E.ok = false;
        E.done = true;
        return 0;
    case WM_ERASEBKGND: debugger_fill_background(hwnd, (HDC)wp); return 1;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
        if (HBRUSH b = theme_ctlcolor((HDC)wp, (HWND)lp)) return (LRESULT)b;
        // Without a theme brush, labels take the button-face colour; the other control types fall
        // through to the default handling.
        if (msg == WM_CTLCOLORSTATIC) return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
        break;
    }
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Window class names are not case-sensitive, hence the comparison that ignores case.
bool is_class(HWND w, const char *name)
{
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    return lstrcmpiA(cls, name) == 0;
}

// The editor runs its own loop until OK is accepted, Cancel, Esc or its close box.
void watch_edit_dialog(bool editing)
{
    // The line is taken before the editor opens and is used again when OK is accepted: to find the
    // watch to change, or the place for a new one.
    int selected = selected_line();
    if (editing && (selected < 0 || watch_is_separator(W.entries[selected]))) {
        notice_ops.notify("Select a watch to edit it");
        return;
    }
    if (!debugger_register_class(editor_class, watch_edit_proc, &R.editor_registered)) return;
    char address[16], note[WATCH_NOTE_SIZE];
    int size = 0, display = 0;
    watch_editor_start(editing, selected, address, &size, &display, note);
    // The watch window can be a pane inside another window, so the editor is owned by, and later
    // disables, the top-level window around it.
    HWND top = GetAncestor(R.window, GA_ROOT);
    RECT frame = {0, 0, debugger_scale(300), debugger_scale(202)};
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // 300 by 202 is the client area the controls are laid out for; the caption and borders are
    // added to it. The buttons end at 166 + 26 = 192, which leaves 10 below them.
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    HWND ed = create_window_tr(WS_EX_DLGMODALFRAME, editor_class, editing ? "Edit Watch" : "New Watch", style, 0, 0,
                               frame.right - frame.left, frame.bottom - frame.top, top, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    if (!ed) return;
    E = Editor{ed, false, false};
    static const char *const labels[5] = {"Address (hex):", "Size:", "Show as:", "Note:", "Set value:"};
    // Rows are 30 apart. Labels start at 13, 43, 73 and so on, three below their fields at 10, 40
    // and 70, so that the texts line up.
    for (int i = 0; i < 5; i++) editor_control(ed, "STATIC", labels[i], 0, 0, 10, 13 + 30 * i, 96, 20, -1);
    editor_control(ed, "EDIT", address, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 108, 10, 180, 22, ED_ADDRESS);
    HWND sizes =
        editor_control(ed, "COMBOBOX", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 108, 40, 180, 120, ED_SIZE);
    HWND shows = editor_control(ed, "COMBOBOX", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 108, 70, 180, 120,
                                ED_DISPLAY);
    HWND note_edit =
        editor_control(ed, "EDIT", note, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 108, 100, 180, 22, ED_NOTE);
    editor_control(ed, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 108, 130, 180, 22, ED_VALUE);
    editor_control(ed, "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 108, 166, 86, 26, IDOK);
    editor_control(ed, "BUTTON", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, 0, 202, 166, 86, 26, IDCANCEL);
    // The order of these items and of the display items below is the contract with
    // WatchEditorFields: the selected index is passed on as size or display without translation.
    for (const char *s : {"Byte", "Word (2 Bytes)", "Long (4 Bytes)"})
        send_message_tr(sizes, CB_ADDSTRING, 0, (LPARAM)s);
    for (const char *s : {"Signed", "Unsigned", "Hex"}) send_message_tr(shows, CB_ADDSTRING, 0, (LPARAM)s);
    SendMessageA(sizes, CB_SETCURSEL, (WPARAM)size, 0);
    SendMessageA(shows, CB_SETCURSEL, (WPARAM)display, 0);
    // One less than the buffer, so a note of 95 characters and its terminating null fit when the
    // text is read back.
    SendMessageA(note_edit, EM_LIMITTEXT, WATCH_NOTE_SIZE - 1, 0);
    static const DialogTooltip tips[7] = {
        {ED_ADDRESS, nullptr,
         "The address to watch, in hex (68000 addresses: RAM at E00000 to FFFFFF, Z80 RAM at A00000; a 32X game's SDRAM at 6000000)."},
        {ED_SIZE, nullptr, "How many bytes the value has."},
        {ED_DISPLAY, nullptr, "How the value is shown: signed or unsigned decimal, or hex."},
        {ED_NOTE, nullptr, "A note shown beside the watch."},
        {ED_VALUE, nullptr, "A value to write to the address when you press OK (leave empty to write nothing)."},
        {IDOK, nullptr, "Keep the watch."},
        {IDCANCEL, nullptr, "Close without changing anything."},
    };
    dialog_create_tooltips(ed, tips, 7);
    theme_apply_window(ed);
    init_dialog_frame(ed);
    RECT over, mine;
    GetWindowRect(R.window, &over);
    GetWindowRect(ed, &mine);
    // Centres the editor on the watch window: left + right less the editor's width, halved. For a
    // window from 100 to 720 and an editor 306 wide, x is (820 - 306) / 2 = 257.
    SetWindowPos(ed, nullptr, (over.left + over.right - (mine.right - mine.left)) / 2,
                 (over.top + over.bottom - (mine.bottom - mine.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Disabling the top-level window makes the editor modal. Its timers still run, because the
    // loop below dispatches their messages, so the watched values keep updating.
    EnableWindow(top, FALSE);
    ShowWindow(ed, SW_SHOW);
    SetFocus(GetDlgItem(ed, ED_ADDRESS));
    // The outer loop goes round again when the input has to be corrected; the inner one pumps
    // messages until the editor is answered or its window is gone.
    for (;;) {
        // Closing the game destroys the Debugger window, and with it this owned editor.
        while (!E.done && IsWindow(ed)) {
            MSG m;
            if (!GetMessageA(&m, nullptr, 0, 0)) {
                // The quit message has been taken out of the queue by this nested loop, so it is
                // posted again for the program's main loop to see.
                PostQuitMessage((int)m.wParam);
                E.done = true;
                E.ok = false;
                break;
            }
            // Enter and Esc in a text field answer the editor directly. With the focus on a button
            // or a combo box the key goes to IsDialogMessageA instead, so that Enter on Cancel is
            // not taken as OK and an open drop-down list can use the key itself.
            if (m.message == WM_KEYDOWN && (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE) && IsChild(ed, m.hwnd) &&
                !is_class(m.hwnd, "Button") && !is_class(m.hwnd, "ComboBox") &&
                !is_class(GetParent(m.hwnd), "ComboBox")) {
                E.ok = m.wParam == VK_RETURN;
                E.done = true;
                break;
            }
            if (!IsDialogMessageA(ed, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        // The fields can be read only while the window exists. R.window is null once the watch
        // window has been destroyed, and there is then no list to refresh.
        if (!E.ok || !R.window || !IsWindow(ed)) break;
        char address_text[64] = {}, note_text[WATCH_NOTE_SIZE] = {}, value[24] = {};
        GetDlgItemTextA(ed, ED_ADDRESS, address_text, sizeof address_text);
        GetDlgItemTextA(ed, ED_NOTE, note_text, sizeof note_text);
        GetDlgItemTextA(ed, ED_VALUE, value, sizeof value);
        WatchEditorFields f{address_text, (int)SendMessageA(sizes, CB_GETCURSEL, 0, 0),
                            (int)SendMessageA(shows, CB_GETCURSEL, 0, 0), note_text, value};
        int select = -1;
        int r = watch_editor_accept(f, editing, selected, &select);
        if (r == WATCH_EDIT_STAY) {
            // The window and the typed text stay. Without clearing the flag the inner loop would
            // be skipped and the same input submitted again without end.
            E.done = false;
            continue;
        }
        // A refused watch closes the editor too, but leaves the list as it was, so nothing is
        // rebuilt.
        if (r == WATCH_EDIT_DONE) refresh_list(select);
        break;
    }
    // Enabled before the editor is destroyed: with its owner still disabled, Windows would
    // activate some other window instead.
    if (IsWindow(top)) EnableWindow(top, TRUE);
    if (IsWindow(ed)) DestroyWindow(ed);
    E = Editor{};
    if (IsWindow(top)) SetForegroundWindow(top);
}

// ---- files -------------------------------------------------------------------------------

void load_file(bool append)
{
    uint32_t length = 0;
    uint8_t *data = debugger_load_file(R.window, append ? "Append Watches" : "Open Watches", wch_filter, &length);
    if (!data) return;
    watch_parse_wch((const char *)data, length, !append);
    std::free(data);
    refresh_list(-1);
}

void save_file(void)
{
    size_t length = 0;
    char *text = watch_build_wch(&length);
    if (!text) return;
    // The message appears only after a successful save, while the text buffer is freed either way.
    if (debugger_save_file(R.window, "Save Watches", "watches.wch", wch_filter, text, length))
        notice_ops.notify("Watches saved");
    std::free(text);
}

void command(int button)
{
    // Read once, before a command changes the list; the list functions below take this line and
    // give back the one to select.
    int sel = selected_line();
    switch (button) {
    case WATCH_BTN_NEW_LIST:
        // An empty list is cleared without asking.
        if (W.count > 0 && show_message_box(R.window, "Remove every watch from this list?", "RAM Watch",
                                            MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        ram_watch_clear();
        refresh_list(-1);
        break;
    case WATCH_BTN_OPEN: load_file(false); break;
    case WATCH_BTN_SAVE: save_file(); break;
    case WATCH_BTN_APPEND: load_file(true); break;
    case WATCH_BTN_NEW: watch_edit_dialog(false); break;
    case WATCH_BTN_EDIT: watch_edit_dialog(true); break;
    case WATCH_BTN_REMOVE:
        if (sel < 0) notice_ops.notify("Select a watch to remove it");
        else refresh_list(watch_remove(sel));
        break;
    case WATCH_BTN_DUPLICATE:
        if (sel < 0 || watch_is_separator(W.entries[sel])) notice_ops.notify("Select a watch to duplicate it");
        else if (int line = watch_duplicate(sel); line >= 0) refresh_list(line);
        break;
    case WATCH_BTN_SEPARATOR:
        // Works without a selection too: with -1 the separator goes to the end.
        if (int line = watch_add_separator(sel); line >= 0) refresh_list(line);
        break;
    case WATCH_BTN_MOVE_UP:
    case WATCH_BTN_MOVE_DOWN:
        if (sel >= 0) {
            int line = watch_move(sel, button == WATCH_BTN_MOVE_UP ? -1 : 1);
            // At the top or bottom the same line comes back, and the rebuild is skipped.
            if (line != sel) refresh_list(line);
        }
        break;
    default: break;
    }
}

void on_timer(HWND hwnd)
{
    // A hidden window does no reading, so its values and highlights stand still until it is shown
    // again.
    if (!IsWindowVisible(hwnd)) return;
    // A different font handle means the fonts were replaced; sizes may have changed with them, so
    // the children are placed again as well.
    if (debugger_ui_font() != R.seen_ui) {
        set_fonts();
        layout();
    }
    uint8_t changed[WATCH_MAX];
    int r = watch_tick(game_path(), changed);
    // After a change of game the view still shows the old lines, so it is rebuilt before any cell
    // is set.
    if (r & WATCH_TICK_EMPTIED) refresh_list(-1);
    for (int i = 0; i < W.count; i++) {
        if (!changed[i]) continue;
        char value[WATCH_VALUE_TEXT];
        value_text(i, value);
        // Setting just this cell keeps the selection and the scroll position, which a full rebuild
        // ten times a second would disturb.
        set_cell(i, 1, value);
    }
    // The end of a highlight changes the colour but not the text, so no cell is set and the list
    // has to be repainted explicitly.
    if (r & WATCH_TICK_REPAINT) InvalidateRect(R.list, nullptr, FALSE);
}

// A list view asks in stages: the first two answers request a call for each line and then for each
// cell, and without them the cell stage would not arrive. There the Value cell (column 1) is
// coloured while its entry has highlight ticks left.
LRESULT custom_draw(NMLVCUSTOMDRAW *cd)
{
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        int line = (int)cd->nmcd.dwItemSpec;
        if (cd->iSubItem == 1 && line >= 0 && line < W.count && W.entries[line].highlight > 0)
            cd->clrText = theme_is_dark() ? RGB(255, 110, 110) : RGB(200, 0, 0);
        return CDRF_DODEFAULT;
    }
    default: return CDRF_DODEFAULT;
    }
}

void on_create(HWND hwnd)
{
    // Set first because layout, called further down, works through R.window. It also makes the
    // window count as open before the creating call has returned.
    R.window = hwnd;
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // Created with no size; layout gives the list and the buttons their places once all of them
    // exist.
    R.list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0,
                             0, 0, hwnd, (HMENU)(INT_PTR)LIST_ID, inst, nullptr);
    SendMessageA(R.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    static const char *const columns[3] = {"Address", "Value", "Note"};
    static const int widths[3] = {100, 110, 220};
    for (int i = 0; i < 3; i++) {
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = const_cast<char *>(columns[i]);
        col.cx = debugger_scale(widths[i]);
        send_message_tr(R.list, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)&col);
    }
    add_column_fit_menu(R.list);
    for (int i = 0; i < WATCH_BUTTONS; i++)
        R.buttons[i] =
            create_window_tr(0, "BUTTON", button_texts[i], WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0,
                             0, hwnd, (HMENU)(INT_PTR)(FIRST_BUTTON_ID + i), inst, nullptr);
    set_fonts();
    R.tooltip = debugger_tooltip_create(hwnd);
    debugger_tooltip_set(R.tooltip, hwnd, R.list,
                         "The watched addresses and their values. A value turns red for a moment when it changes.");
    for (int i = 0; i < WATCH_BUTTONS; i++) debugger_tooltip_set(R.tooltip, hwnd, R.buttons[i], button_tips[i]);
    theme_apply_window(hwnd);
    debugger_list_colors(R.list);
    // The current game is recorded before the first tick, so that tick does not take it for a new
    // game. Opening the window starts with an empty list.
    std::snprintf(W.game_path, sizeof W.game_path, "%s", game_path());
    ram_watch_clear();
    layout();
    refresh_list(-1);
    // Ten ticks a second, so a highlight of six ticks lasts about 0.6 seconds.
    SetTimer(hwnd, 1, 100, nullptr);
}

LRESULT CALLBACK ram_watch_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_DESTROY:
        KillTimer(hwnd, 1);
        // The tooltip is destroyed explicitly. Clearing the handles afterwards makes selected_line
        // give -1 and lets ram_watch_open create a new window.
        if (R.tooltip) DestroyWindow(R.tooltip);
        R.tooltip = nullptr;
        R.window = R.list = nullptr;
        return 0;
    case WM_SIZE: layout(); return 0;
    case WM_GETMINMAXINFO: {
        auto *mm = (MINMAXINFO *)lp;
        mm->ptMinTrackSize.x = debugger_scale(440);
        mm->ptMinTrackSize.y = debugger_scale(300);
        return 0;
    }
    case WM_ERASEBKGND: debugger_fill_background(hwnd, (HDC)wp); return 1;
    case WM_COMMAND: {
        int id = LOWORD(wp) - FIRST_BUTTON_ID;
        if (id >= 0 && id < WATCH_BUTTONS && HIWORD(wp) == BN_CLICKED) command(id);
        return 0;
    }
    case WM_NOTIFY: {
        auto *h = (NMHDR *)lp;
        // The drawing flags have to be returned from the window procedure itself, or the list view
        // would not ask for the later stages.
        if (h->idFrom == LIST_ID && h->code == NM_CUSTOMDRAW) return custom_draw((NMLVCUSTOMDRAW *)lp);
        // Double-clicking with no line selected is ignored here, which avoids the editor's message
        // about selecting a watch.
        if (h->idFrom == LIST_ID && h->code == NM_DBLCLK && selected_line() >= 0) {
            watch_edit_dialog(true);
            return 0;
        }
        int r = theme_header_text_color((void *)lp);
        if (r != -1) return r;
        break;
    }
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE) {
            tool_window_close(hwnd);
            return 0;
        }
        break;
    case WM_TIMER:
        if (wp == 1) on_timer(hwnd);
        return 0;
    case WM_DPICHANGED: {
        // The new fonts come first, then the rectangle Windows suggests for the new DPI. layout is
        // called explicitly because an unchanged size sends no WM_SIZE, while the scaled measures
        // still differ.
        set_fonts();
        const RECT *r = (const RECT *)lp;
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        layout();
        return 0;
    }
    default:
        if (HBRUSH b = theme_ctlcolor_message(msg, wp, lp)) return (LRESULT)b;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

void ram_watch_open(HWND)
{
    if (R.window) {
        debugger_bring_forward(R.window);
        return;
    }
    if (!debugger_register_class(watch_class, ram_watch_proc, &R.class_registered)) return;
    // The returned handle is not needed: on_create stores it in R.window during this call.
    debugger_create_pane_window(0, watch_class, "RAM Watch", WS_CLIPCHILDREN, debugger_scale(620), debugger_scale(430));
}

void ram_watch_add(uint32_t address, int bytes, int display)
{
    WatchEntry e = watch_entry_for(address, bytes, display);
    // The window must exist before the insertion, because on_create empties the list and would
    // drop a watch added earlier. The entry is a local copy and survives that.
    if (!R.window) debugger_ensure_pane(PANE_RAM_WATCH);
    if (!R.window) return;
    // Position -1 appends, so the new watch is the last line. A refused one leaves the list and
    // its selection alone.
    if (watch_insert(e, -1)) refresh_list(W.count - 1);
}

int ram_watch_pretranslate(MSG *msg) { return debugger_dialog_pretranslate(R.window, msg); }

void ram_watch_close(void)
{
    // WM_DESTROY runs inside this call and clears the handles in R. The list is emptied even when
    // no window was open.
    if (R.window) DestroyWindow(R.window);
    W.game_path[0] = '\0';
    ram_watch_clear();
}

void ram_watch_enable(int enable)
{
    if (R.window) EnableWindow(R.window, enable ? TRUE : FALSE);
}

HWND ram_watch_window(void) { return R.window; }
