/*
 * Puts the search model on screen: the controls, the list and the timer live here, while
 * candidates, change counts and the undo level stay in ram_search. Settings are not kept between
 * uses; read_settings collects them from the controls for each command, timer tick and list cell.
 * Commands and ticks change the model first, then show_results passes the new row count to the
 * list, which asks back through WM_NOTIFY for the cells it draws. S holds the handles of the one
 * window, set by on_create and cleared on WM_DESTROY, so a null S.window means the pane is closed.
 */
#include "ram_search_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debugger_shared.h"
#include "debugger_tools_win32.h"
#include "debugger_window_win32.h"
#include "shell/game_session.h"
#include "ram_search.h"
#include "ram_watch_win32.h"
#include "ui/dialogs_win32.h"
#include "ui/theme_win32.h"
#include "base/translation.h"
#include "ui/translation_win32.h"

namespace {

const char search_class[] = "VTRLRamSearch";

// The numbers carry meaning. Radio buttons of one group run without gaps because CheckRadioButton
// takes a first and a last ID, and a compare or operator ID minus the first of its group is the
// model's enum value: RS_EQUAL - RS_LESS is 4, RAM_SEARCH_EQUAL. Edit fields follow the order of
// their buttons, so one index places both.
enum : int {
    RS_LIST = 300,
    RS_MEMORY,
    RS_COUNT,
    RS_SIZE_1 = 310,
    RS_SIZE_2,
    RS_SIZE_4,
    RS_MISALIGNED,
    RS_SIGNED = 320,
    RS_UNSIGNED,
    RS_HEX,
    RS_PREVIOUS = 330,
    RS_SPECIFIC_VALUE,
    RS_SPECIFIC_ADDRESS,
    RS_CHANGES,
    RS_VALUE_EDIT = 341,
    RS_ADDRESS_EDIT,
    RS_CHANGES_EDIT,
    RS_LESS = 350,
    RS_GREATER,
    RS_LESS_SAME,
    RS_GREATER_SAME,
    RS_EQUAL,
    RS_NOT_EQUAL,
    RS_DIFFERENT,
    RS_MODULO,
    RS_DIFFERENT_EDIT = 358,
    RS_MODULO_EDIT,
    RS_SEARCH = 360,
    RS_RESET,
    RS_CLEAR,
    RS_UNDO,
    RS_ELIMINATE,
    RS_ADD_WATCH,
    RS_AUTOSEARCH,
};

// seen_ui is the font last handed to the controls, which on_timer compares with the current one.
// class_registered outlives the window, since WM_DESTROY clears only the two handles.
struct RamSearchWindow {
    HWND window, list;
    bool class_registered;
    HFONT seen_ui;
};
RamSearchWindow S;
RamSearch &RS = ram_search;

// The settings with the texts of their fields, read from the controls when needed.
struct ReadSettings {
    // The text pointers in s lead into these buffers, so the struct must stay in place and alive
    // while s is in use. Each text is cut to 39 characters.
    char value[40], address[40], changes[40], different[40], modulo[40];
    RamSearchSettings s;
};

bool checked(int id) { return IsDlgButtonChecked(S.window, id) == BST_CHECKED; }

void read_settings(ReadSettings *r)
{
    GetDlgItemTextA(S.window, RS_VALUE_EDIT, r->value, sizeof r->value);
    GetDlgItemTextA(S.window, RS_ADDRESS_EDIT, r->address, sizeof r->address);
    GetDlgItemTextA(S.window, RS_CHANGES_EDIT, r->changes, sizeof r->changes);
    GetDlgItemTextA(S.window, RS_DIFFERENT_EDIT, r->different, sizeof r->different);
    GetDlgItemTextA(S.window, RS_MODULO_EDIT, r->modulo, sizeof r->modulo);
    RamSearchSettings &s = r->s;
    s = ram_search_defaults();
    s.size = checked(RS_SIZE_4) ? 4 : checked(RS_SIZE_2) ? 2 : 1;
    s.misaligned = checked(RS_MISALIGNED);
    s.mode = checked(RS_HEX) ? RAM_SEARCH_HEX : checked(RS_UNSIGNED) ? RAM_SEARCH_UNSIGNED : RAM_SEARCH_SIGNED;
    // The last choice is the fallback: the loop tests the three buttons before it, and with none
    // of them checked compare stays at Number of Changes. The operator below works the same way,
    // with seven tests and Modulo as the fallback.
    s.compare = RAM_SEARCH_CHANGES;
    for (int i = 0; i < 3; i++)
        if (checked(RS_PREVIOUS + i)) {
            s.compare = i;
            break;
        }
    s.op = RAM_SEARCH_MODULO;
    for (int i = 0; i < 7; i++)
        if (checked(RS_LESS + i)) {
            s.op = i;
            break;
        }
    s.value_text = r->value;
    s.address_text = r->address;
    s.changes_text = r->changes;
    s.different_text = r->different;
    s.modulo_text = r->modulo;
}

void show_results(void)
{
    // The flag keeps the control from repainting everything on its own. The InvalidateRect that
    // follows does so once and without erasing, because the values may differ even when the count
    // is the same.
    SendMessageA(S.list, LVM_SETITEMCOUNT, (WPARAM)RS.result_count, LVSICF_NOINVALIDATEALL);
    InvalidateRect(S.list, nullptr, FALSE);
    char text[40];
    ram_search_count_text(text);
    set_window_text_tr(GetDlgItem(S.window, RS_COUNT), text);
    EnableWindow(GetDlgItem(S.window, RS_UNDO), RS.undo_available ? TRUE : FALSE);
}

// Reads the controls itself, so a caller that moves a radio mark must do that first.
void reset(void)
{
    ReadSettings r;
    read_settings(&r);
    ram_search_reset(r.s);
    show_results();
}

// Positions in the combo equal indices into RS.memories, which command relies on when it passes
// the selection to ram_search_choose_memory; the combo must therefore stay unsorted. CB_SETCURSEL
// raises no CBN_SELCHANGE, so refilling does not start another reset.
void fill_memories(void)
{
    HWND combo = GetDlgItem(S.window, RS_MEMORY);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < RS.memory_count; i++) send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM)RS.memories[i].label);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)RS.memory, 0);
}

// The selected lines in list order, in a new heap array (count in *n), or null.
int *selected_lines(int *n)
{
    *n = (int)SendMessageA(S.list, LVM_GETSELECTEDCOUNT, 0, 0);
    if (*n <= 0) return nullptr;
    // The caller frees this array; the null returned for an empty selection or failed allocation
    // can go to free as well.
    int *lines = (int *)std::malloc(sizeof(int) * (size_t)*n);
    if (!lines) {
        *n = 0;
        return nullptr;
    }
    int found = 0;
    // Each query starts after the line found before, with -1 standing for the start of the list,
    // and gives -1 when no selected line is left. The test of found keeps the writes within the
    // counted size.
    for (int i = (int)SendMessageA(S.list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); i >= 0 && found < *n;
         i = (int)SendMessageA(S.list, LVM_GETNEXTITEM, (WPARAM)i, LVNI_SELECTED))
        lines[found++] = i;
    *n = found;
    return lines;
}

void add_watch(uint32_t address, int bytes, int display) { ram_watch_add(address, bytes, display); }

// r is read before any radio mark moves, so only the branches that leave the controls alone use
// it. A new size, alignment or memory goes through reset, which reads the controls again.
void command(int id, int code)
{
    ReadSettings r;
    read_settings(&r);
    if (id >= RS_SIZE_1 && id <= RS_SIZE_4) {
        // BS_RADIOBUTTON buttons do not mark themselves, so the mark is moved here, and before
        // reset, which takes the size from it.
        CheckRadioButton(S.window, RS_SIZE_1, RS_SIZE_4, id);
        reset();
    } else if (id == RS_MISALIGNED) {
        // The box is a BS_AUTOCHECKBOX and has already toggled when its click arrives, so reset
        // sees the new state.
        reset();
    } else if (id >= RS_SIGNED && id <= RS_HEX) {
        CheckRadioButton(S.window, RS_SIGNED, RS_HEX, id);
        // Signed, Unsigned and Hex can be switched in mid-search: the candidates stay, and the
        // repaint fetches their texts in the new mode.
        InvalidateRect(S.list, nullptr, FALSE);
    } else if (id >= RS_PREVIOUS && id <= RS_CHANGES) {
        CheckRadioButton(S.window, RS_PREVIOUS, RS_CHANGES, id);
    } else if (id >= RS_LESS && id <= RS_MODULO) {
        CheckRadioButton(S.window, RS_LESS, RS_MODULO, id);
    } else if (id == RS_MEMORY && code == CBN_SELCHANGE) {
        int index = (int)SendDlgItemMessageA(S.window, RS_MEMORY, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected.
        if (index >= 0 && index < RS.memory_count) {
            ram_search_choose_memory(index);
            reset();
        }
    } else if (id == RS_SEARCH) {
        ram_search_run(r.s);
        show_results();
    } else if (id == RS_RESET) {
        reset();
    } else if (id == RS_CLEAR) {
        ram_search_clear_changes();
        show_results();
    } else if (id == RS_UNDO) {
        if (ram_search_undo()) show_results();
    } else if (id == RS_ELIMINATE || id == RS_ADD_WATCH) {
        int n = 0;
        int *lines = selected_lines(&n);
        if (id == RS_ELIMINATE) {
            ram_search_eliminate(lines, n);
            LVITEMA none = {};
            none.stateMask = LVIS_SELECTED;
            SendMessageA(S.list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
            show_results();
        } else {
            ram_search_watch_lines(lines, n, r.s.size, r.s.mode, add_watch);
        }
        std::free(lines);
    }
}

// Controls are created without a size, since layout places them afterwards. For a child window the
// menu parameter carries the control ID.
HWND add_control(const char *cls, const char *text, DWORD style, DWORD ex, int id)
{
    HWND c = create_window_tr(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, S.window, (HMENU)(INT_PTR)id,
                              GetModuleHandleA(nullptr), nullptr);
    if (c) SendMessageA(c, WM_SETFONT, (WPARAM)debugger_ui_font(), FALSE);
    return c;
}

void place(int id, int x, int y, int w, int h)
{
    // The z-order has to stay as it is, because it is also the Tab order, which comes from the
    // order of creation in on_create.
    SetWindowPos(GetDlgItem(S.window, id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives the controls a column of fixed width at the right and the list the rest. With a scale of 1
// and a client width of 760, pw is 236, px is 516 and lw is 500, so the list spans 8 to 508 and
// ends 8 short of the column. y runs down the column from block to block.
void layout(void)
{
    RECT c;
    GetClientRect(S.window, &c);
    auto u = debugger_scale;
    int pw = u(236), px = c.right - u(8) - pw, lw = px - u(16);
    int lh = c.bottom - u(40) - u(8);
    // The floor of 1 keeps width and height positive when the client area is smaller than the
    // column and margins.
    SetWindowPos(S.list, nullptr, u(8), u(8), lw > 1 ? lw : 1, lh > 1 ? lh : 1, SWP_NOZORDER | SWP_NOACTIVATE);
    place(RS_COUNT, u(8), c.bottom - u(28), lw > 1 ? lw : 1, u(20));
    int ch = u(22), bh = u(26), step = u(26), y = u(8), third = pw / 3, half = pw / 2;
    // For a drop-down combo this height includes the opened list, so 200 is the room for the
    // entries, not the height of the closed box.
    place(RS_MEMORY, px, y, pw, u(200));
    y += step + u(4);
    for (int i = 0; i < 3; i++) place(RS_SIZE_1 + i, px + third * i, y, third, ch);
    y += step;
    place(RS_MISALIGNED, px, y, pw, ch);
    y += step + u(4);
    for (int i = 0; i < 3; i++) place(RS_SIGNED + i, px + third * i, y, third, ch);
    y += step + u(4);
    place(RS_PREVIOUS, px, y, pw, ch);
    y += step;
    for (int i = 0; i < 3; i++) {
        place(RS_SPECIFIC_VALUE + i, px, y, u(140), ch);
        place(RS_VALUE_EDIT + i, px + u(144), y, pw - u(144), ch);
        y += step;
    }
    y += u(4);
    for (int i = 0; i < 6; i += 2) {
        place(RS_LESS + i, px, y, half, ch);
        place(RS_LESS + i + 1, px + half, y, half, ch);
        y += step;
    }
    for (int i = 0; i < 2; i++) {
        place(RS_DIFFERENT + i, px, y, u(140), ch);
        place(RS_DIFFERENT_EDIT + i, px + u(144), y, pw - u(144), ch);
        y += step;
    }
    y += u(8);
    // Two buttons and the gap of 6 fill the column: at a scale of 1, (236 - 6) / 2 is 115 each.
    int bw = (pw - u(6)) / 2;
    place(RS_SEARCH, px, y, bw, bh);
    place(RS_RESET, px + bw + u(6), y, bw, bh);
    y += bh + u(6);
    place(RS_CLEAR, px, y, pw, bh);
    y += bh + u(6);
    place(RS_UNDO, px, y, bw, bh);
    place(RS_ELIMINATE, px + bw + u(6), y, bw, bh);
    y += bh + u(6);
    place(RS_ADD_WATCH, px, y, pw, bh);
    y += bh + u(6);
    place(RS_AUTOSEARCH, px, y, pw, ch);
}

void set_fonts(void)
{
    S.seen_ui = debugger_ui_font();
    // add_control gives every control the UI font, the list included; this pass puts the mono font
    // on the list and must run again whenever the fonts change.
    for (HWND c = GetWindow(S.window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        SendMessageA(c, WM_SETFONT, (WPARAM)(c == S.list ? debugger_mono_font() : S.seen_ui), TRUE);
}

// The count 34 is repeated in the dialog_create_tooltips call in on_create, so adding or removing
// a tip means changing both.
const DialogTooltip search_tips[34] = {
    {RS_LIST, nullptr,
     "The addresses still in the search, with their value now, the value at the last search and how often it changed. "
     "Select some to add them to the RAM Watch or to drop them."},
    {RS_MEMORY, nullptr, "Which memory to search."},
    {RS_COUNT, nullptr, "How many addresses are left."},
    {RS_SIZE_1, nullptr, "Look at values of one byte."},
    {RS_SIZE_2, nullptr, "Look at values of two bytes (a word)."},
    {RS_SIZE_4, nullptr, "Look at values of four bytes (a long)."},
    {RS_MISALIGNED, nullptr,
     "Also look at odd addresses for words and longs (the 68000 cannot use them, so leave this off unless a game "
     "stores such values)."},
    {RS_SIGNED, nullptr, "Compare the values as signed numbers."},
    {RS_UNSIGNED, nullptr, "Compare the values as unsigned numbers."},
    {RS_HEX, nullptr, "Show the values in hex (compared as unsigned)."},
    {RS_PREVIOUS, nullptr, "Compare each value with what it was at the last search."},
    {RS_SPECIFIC_VALUE, nullptr, "Compare each value with the number typed beside it."},
    {RS_VALUE_EDIT, nullptr, "The number to compare with."},
    {RS_SPECIFIC_ADDRESS, nullptr, "Keep only the address typed beside it."},
    {RS_ADDRESS_EDIT, nullptr, "The address, in hex."},
    {RS_CHANGES, nullptr, "Compare how many times each value has changed with the number typed beside it."},
    {RS_CHANGES_EDIT, nullptr, "The number of changes."},
    {RS_LESS, nullptr, "Keep values that are less than what they are compared with."},
    {RS_GREATER, nullptr, "Keep values that are greater."},
    {RS_LESS_SAME, nullptr, "Keep values that are less than or the same."},
    {RS_GREATER_SAME, nullptr, "Keep values that are greater than or the same."},
    {RS_EQUAL, nullptr, "Keep values that are equal."},
    {RS_NOT_EQUAL, nullptr, "Keep values that are not equal."},
    {RS_DIFFERENT, nullptr, "Keep values that differ from the previous one by exactly the number typed beside it."},
    {RS_DIFFERENT_EDIT, nullptr, "The difference."},
    {RS_MODULO, nullptr, "Keep values that leave no remainder when divided by the number typed beside it."},
    {RS_MODULO_EDIT, nullptr, "The divisor."},
    {RS_SEARCH, nullptr, "Narrow the list with the comparison chosen. Press it again and again as the game changes."},
    {RS_RESET, nullptr, "Start over with every address of the memory."},
    {RS_CLEAR, nullptr, "Set the change counts back to zero."},
    {RS_UNDO, nullptr, "Take back the last search."},
    {RS_ELIMINATE, nullptr, "Drop the picked addresses from the list."},
    {RS_ADD_WATCH, nullptr, "Send the picked addresses to the RAM Watch."},
    {RS_AUTOSEARCH, nullptr, "Search at every moment while the game runs."},
};

// S.window must be set first, because add_control, layout and read_settings all go through it. The
// order at the end matters too: the memories must be known before the combo is filled, and the
// radio marks set before reset reads them.
void on_create(HWND hwnd)
{
    S.window = hwnd;
    // With LVS_OWNERDATA the control stores no rows. It is told a count, which can reach 0x40000,
    // and asks for the text of a cell when it needs it.
    S.list = add_control(WC_LISTVIEWA, "", WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                         WS_EX_CLIENTEDGE, RS_LIST);
    SendMessageA(S.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    static const char *const columns[4] = {"Address", "Value", "Previous", "Changes"};
    static const int widths[4] = {100, 110, 110, 70};
    for (int i = 0; i < 4; i++) {
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = const_cast<char *>(columns[i]);
        col.cx = debugger_scale(widths[i]);
        send_message_tr(S.list, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)&col);
    }
    add_control("COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, RS_MEMORY);
    add_control("STATIC", "", SS_NOPREFIX, 0, RS_COUNT);
    // WS_GROUP on the first button of each set marks where the arrow keys stop, so moving through
    // the sizes does not run on into the modes. Since these are not automatic buttons, command
    // moves the marks.
    const DWORD radio = WS_TABSTOP | BS_RADIOBUTTON;
    static const char *const sizes[3] = {"1 Byte", "2 Bytes", "4 Bytes"};
    for (int i = 0; i < 3; i++) add_control("BUTTON", sizes[i], radio | (i == 0 ? WS_GROUP : 0), 0, RS_SIZE_1 + i);
    add_control("BUTTON", "Misaligned values", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, RS_MISALIGNED);
    static const char *const modes[3] = {"Signed", "Unsigned", "Hex"};
    for (int i = 0; i < 3; i++) add_control("BUTTON", modes[i], radio | (i == 0 ? WS_GROUP : 0), 0, RS_SIGNED + i);
    add_control("BUTTON", "Previous Value", radio | WS_GROUP, 0, RS_PREVIOUS);
    static const char *const compares[3] = {"Specific Value", "Specific Address", "Number of Changes"};
    for (int i = 0; i < 3; i++) {
        add_control("BUTTON", compares[i], radio, 0, RS_SPECIFIC_VALUE + i);
        add_control("EDIT", "0", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, RS_VALUE_EDIT + i);
    }
    static const char *const ops[8] = {"<  Less",  ">  Greater",    "<=  Or Same",  ">=  Or Same",
                                       "=  Equal", "!=  Not Equal", "Different By", "Modulo"};
    for (int i = 0; i < 8; i++) add_control("BUTTON", ops[i], radio | (i == 0 ? WS_GROUP : 0), 0, RS_LESS + i);
    add_control("EDIT", "1", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, RS_DIFFERENT_EDIT);
    add_control("EDIT", "2", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, RS_MODULO_EDIT);
    add_control("BUTTON", "Search", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, RS_SEARCH);
    add_control("BUTTON", "Reset", WS_TABSTOP | BS_PUSHBUTTON, 0, RS_RESET);
    add_control("BUTTON", "Clear Change Counts", WS_TABSTOP | BS_PUSHBUTTON, 0, RS_CLEAR);
    // Starts disabled; show_results enables it once the model has an undo level.
    add_control("BUTTON", "Undo", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0, RS_UNDO);
    add_control("BUTTON", "Eliminate", WS_TABSTOP | BS_PUSHBUTTON, 0, RS_ELIMINATE);
    add_control("BUTTON", "Add Watch", WS_TABSTOP | BS_PUSHBUTTON, 0, RS_ADD_WATCH);
    add_control("BUTTON", "Autosearch", WS_TABSTOP | BS_AUTOCHECKBOX, 0, RS_AUTOSEARCH);
    CheckRadioButton(hwnd, RS_SIZE_1, RS_SIZE_4, RS_SIZE_1);
    CheckRadioButton(hwnd, RS_SIGNED, RS_HEX, RS_UNSIGNED);
    CheckRadioButton(hwnd, RS_PREVIOUS, RS_CHANGES, RS_PREVIOUS);
    CheckRadioButton(hwnd, RS_LESS, RS_MODULO, RS_EQUAL);
    set_fonts();
    dialog_create_tooltips(hwnd, search_tips, 34);
    theme_apply_window(hwnd);
    debugger_list_colors(S.list);
    ram_search_init_memories(game_path());
    fill_memories();
    layout();
    reset();
    SetTimer(hwnd, 1, 150, nullptr);
}

void on_timer(void)
{
    // A different font handle is the sign that the UI font was replaced while the pane was open.
    // The layout runs again because its measures go through debugger_scale.
    if (debugger_ui_font() != S.seen_ui) {
        set_fonts();
        layout();
    }
    ReadSettings r;
    read_settings(&r);
    int t = ram_search_tick(game_path(), r.s, checked(RS_AUTOSEARCH));
    if (t == 1) fill_memories();
    // After a new game or an automatic search the row count may differ. Otherwise the rows stay,
    // but the memory behind them goes on changing, so the visible values are redrawn.
    if (t != 0) show_results();
    else InvalidateRect(S.list, nullptr, FALSE);
}

LRESULT CALLBACK ram_search_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_DESTROY:
        KillTimer(hwnd, 1);
        // The result lines are dropped with the window; the reset in on_create builds them again
        // at the next opening. Null handles let ram_search_open create a new window and make close
        // and enable do nothing.
        RS.result_count = 0;
        S.window = S.list = nullptr;
        return 0;
    case WM_SIZE: layout(); return 0;
    case WM_GETMINMAXINFO: {
        auto *mm = (MINMAXINFO *)lp;
        // At a scale of 1 the column ends at 520 (Autosearch at 498, 22 high), so a height of 640
        // leaves room for all of it.
        mm->ptMinTrackSize.x = debugger_scale(660);
        mm->ptMinTrackSize.y = debugger_scale(640);
        return 0;
    }
    case WM_ERASEBKGND: debugger_fill_background(hwnd, (HDC)wp); return 1;
    case WM_COMMAND:
        // IDOK is 1 and cannot clash with the control IDs, which start at 300. Other
        // notifications, such as EN_CHANGE from an edit field, are ignored, as the fields are read
        // when needed.
        if (LOWORD(wp) == IDOK) command(RS_SEARCH, BN_CLICKED);  // Enter: the default button
        else if (HIWORD(wp) == BN_CLICKED || HIWORD(wp) == CBN_SELCHANGE) command(LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_NOTIFY: {
        auto *h = (NMHDR *)lp;
        if (h->idFrom == RS_LIST && h->code == LVN_GETDISPINFOA) {
            auto *di = (NMLVDISPINFOA *)lp;
            // The model's count can shrink before the control is told, so a row is checked against
            // the model and not against what the control believes.
            if ((di->item.mask & LVIF_TEXT) && di->item.iItem >= 0 && di->item.iItem < RS.result_count) {
                ReadSettings r;
                // Size and mode are read for each cell, which is why a repaint is enough to show a
                // new mode.
                read_settings(&r);
                char text[40];
                ram_search_line_text(di->item.iItem, di->item.iSubItem, r.s.size, r.s.mode, text);
                std::snprintf(di->item.pszText, (size_t)di->item.cchTextMax, "%s", text);
            }
            return 0;
        }
        // Any answer other than -1 is the result of the message; -1 leaves the notification to
        // DefWindowProcA.
        int r = theme_header_text_color((void *)lp);
        if (r != -1) return r;
        break;
    }
    case WM_TIMER:
        if (wp == 1) on_timer();
        return 0;
    default:
        if (HBRUSH b = theme_ctlcolor_message(msg, wp, lp)) return (LRESULT)b;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

void ram_search_open(HWND)
{
    if (S.window) {
        debugger_bring_forward(S.window);
        return;
    }
    if (!debugger_register_class(search_class, ram_search_proc, &S.class_registered)) return;
    // on_create stores the handle during this call, so the result is not needed here.
    debugger_create_pane_window(WS_EX_CONTROLPARENT, search_class, "RAM Search", WS_CLIPCHILDREN, debugger_scale(760),
                                debugger_scale(660));
}

int ram_search_pretranslate(MSG *msg) { return debugger_dialog_pretranslate(S.window, msg); }

void ram_search_close(void)
{
    if (S.window) DestroyWindow(S.window);
}

void ram_search_enable(int enable)
{
    if (S.window) EnableWindow(S.window, enable ? TRUE : FALSE);
}

HWND ram_search_window(void) { return S.window; }
