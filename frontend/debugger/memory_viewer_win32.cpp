/*
 * Draws 16-byte rows of console memory in a child window and turns keys, mouse, scroll bar and
 * clipboard into calls on the shared model. V holds the one open window, its controls and the
 * measured font; M holds position, selection and change marks. Handlers change M first, then
 * refresh the scroll bar, the rows and the status line, and painting reads the bytes afresh from
 * M's position. A 100 ms timer follows font changes, a new game and changed bytes. WM_CREATE fills
 * V.window and WM_DESTROY clears it, so a null V.window means closed for all the entry points at
 * the end.
 */
#include "memory_viewer_win32.h"

#include <windowsx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "debugger_shared.h"
#include "debugger_tools_win32.h"
#include "debugger_window_win32.h"
#include "shell/game_session.h"
#include "memory_spaces.h"
#include "memory_viewer.h"
#include "ops/notice_ops.h"
#include "ui/dialogs_win32.h"
#include "ui/theme_menus_win32.h"
#include "ui/theme_win32.h"
#include "base/translation.h"
#include "ui/translation_win32.h"

namespace {

constexpr int COMBO_ID = 101, EDIT_ID = 102, GO_ID = 103, STATUS_ID = 104;
const char viewer_class[] = "VTRLMemoryViewer";

// One instance serves the whole program, so at most one viewer exists at a time. edit_proc keeps
// the address field's own procedure, which the replacement calls. measured_mono and measured_ui
// are the fonts behind char_width and row_height, while seen_ui is the font the timer last laid
// the window out for. last_status is the text already shown in the status control.
struct MemoryViewerWindow {
    HWND window, combo, edit, go, status, tooltip;
    WNDPROC edit_proc;
    bool class_registered;
    int char_width, row_height;
    HFONT measured_mono, measured_ui, seen_ui;
    char last_status[MEMVIEW_STATUS_SIZE];
};
MemoryViewerWindow V;
MemoryViewerModel &M = memview_model;

int band(void) { return debugger_scale(38); }

struct Colors {
    COLORREF rows, band, text, change, address;
};

Colors colors(HDC dc)
{
    DebuggerColors k = debugger_colors(dc);
    // The mark for changed bytes is a lighter red on a dark theme, so that it stays readable
    // against the background.
    return Colors{k.window, k.face, k.text, k.dark ? RGB(255, 110, 110) : RGB(200, 0, 0), k.dim};
}

void measure(void)
{
    HFONT mono = debugger_mono_font(), ui = debugger_ui_font();
    // The width test forces the first measurement, since V starts zeroed. Afterwards the work is
    // repeated only when one of the two fonts is another one.
    if (mono == V.measured_mono && ui == V.measured_ui && V.char_width > 0) return;
    V.measured_mono = mono;
    V.measured_ui = ui;
    TEXTMETRICA tm = debugger_font_metrics(mono);
    V.char_width = tm.tmAveCharWidth > 0 ? (int)tm.tmAveCharWidth : debugger_scale(8);
    V.row_height = (int)tm.tmHeight + debugger_scale(3);
}

// Counts whole rows below the band. With a client height of 500, a band of 38 and rows of 17
// pixels, 462 / 17 gives 27. The result is held to 1-256, because the snapshot and change arrays
// have room for 256 rows.
void set_visible_rows(void)
{
    RECT c;
    GetClientRect(V.window, &c);
    int rows = V.row_height > 0 ? (c.bottom - band()) / V.row_height : 1;
    M.visible_rows = rows < 1 ? 1 : rows > MEMVIEW_MAX_ROWS ? MEMVIEW_MAX_ROWS : rows;
}

void update_scrollbar(void)
{
    // The row count comes first because the page size below is taken from it, and the top row is
    // clamped before it becomes the thumb position.
    set_visible_rows();
    memview_clamp_top();
    int64_t rows = memview_row_count();
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    // SIF_DISABLENOSCROLL greys the bar instead of hiding it when all rows fit, so the client
    // width does not jump. With nMax at rows - 1 and a page of visible_rows, Windows stops the
    // thumb at the last full page: 100 rows with 24 visible end at position 76.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMax = rows > 0 ? (int)(rows - 1) : 0;
    si.nPage = (UINT)M.visible_rows;
    si.nPos = (int)M.top_row;
    SetScrollInfo(V.window, SB_VERT, &si, TRUE);
}

void invalidate_rows(void)
{
    RECT c;
    GetClientRect(V.window, &c);
    c.top = band();
    InvalidateRect(V.window, &c, FALSE);
}

void update_status(void)
{
    char text[MEMVIEW_STATUS_SIZE];
    memview_status(text);
    // The timer comes here every 100 ms, so an unchanged text is not set again and the control
    // does not repaint for nothing.
    if (std::strcmp(text, V.last_status) == 0) return;
    std::snprintf(V.last_status, sizeof V.last_status, "%s", text);
    set_window_text_tr(V.status, text);
}

// For changes of M.top_row made directly by the handlers, which may leave it out of range until
// update_scrollbar clamps it. Change marks belong to screen cells, not to addresses, so a new
// snapshot is requested once the rows have moved.
void after_scroll(void)
{
    update_scrollbar();
    M.snapshot_top = -1;
    invalidate_rows();
}

void layout(void)
{
    RECT c;
    GetClientRect(V.window, &c);
    int h = debugger_scale(24), y = (band() - h) / 2;
    int x = debugger_scale(8);
    // For a drop-down list the height includes the opened list, hence 300 units and not the 24 of
    // the other controls.
    SetWindowPos(V.combo, nullptr, x, y, debugger_scale(190), debugger_scale(300), SWP_NOZORDER | SWP_NOACTIVATE);
    x += debugger_scale(190) + debugger_scale(12);
    SetWindowPos(V.edit, nullptr, x, y, debugger_scale(96), h, SWP_NOZORDER | SWP_NOACTIVATE);
    x += debugger_scale(96) + debugger_scale(6);
    SetWindowPos(V.go, nullptr, x, y, debugger_scale(44), h, SWP_NOZORDER | SWP_NOACTIVATE);
    x += debugger_scale(44) + debugger_scale(14);
    // The status line takes what is left of the band up to an 8-unit margin, but at least 40
    // units, so its width never turns negative in a narrow pane.
    int w = c.right - debugger_scale(8) - x;
    SetWindowPos(V.status, nullptr, x, y, w < debugger_scale(40) ? debugger_scale(40) : w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    set_visible_rows();
}

// Entries are added in the order of M.kinds and the combo box does not sort, so a combo index is
// also an index into M.kinds. CB_SETCURSEL sends no CBN_SELCHANGE, so filling the list does not
// choose a kind again.
void fill_combo(void)
{
    SendMessageA(V.combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < M.kind_count; i++)
        send_message_tr(V.combo, CB_ADDSTRING, 0, (LPARAM)memory_kind_name(M.kinds[i]));
    SendMessageA(V.combo, CB_SETCURSEL, (WPARAM)M.selected, 0);
}

void build_kinds(void)
{
    memview_build_kind_list(game_path());
    fill_combo();
}

// Everything is drawn into a memory bitmap and copied to the window in one step, which avoids
// flicker. The bitmap covers the whole client area, and that is why WM_ERASEBKGND has nothing to
// erase.
void paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC target = BeginPaint(hwnd, &ps);
    RECT c;
    GetClientRect(hwnd, &c);
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, c.right > 0 ? c.right : 1, c.bottom > 0 ? c.bottom : 1);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    Colors col = colors(dc);
    RECT rows = c, top = c;
    rows.top = top.bottom = band();
    HBRUSH b = CreateSolidBrush(col.rows);
    FillRect(dc, &rows, b);
    DeleteObject(b);
    b = CreateSolidBrush(col.band);
    FillRect(dc, &top, b);
    DeleteObject(b);
    HGDIOBJ old_font = SelectObject(dc, debugger_mono_font());
    SetBkMode(dc, TRANSPARENT);
    int kind = memview_kind();
    int64_t size = kind < 0 ? 0 : memory_space_size(kind);
    int d = memview_address_digits(), w = V.char_width, x0 = debugger_scale(8);
    // Without an anchor the selection is the cursor's byte alone. The anchor may lie on either
    // side of the cursor, so the two are sorted into an inclusive range.
    int64_t sel_a = M.anchor < 0 ? M.cursor : M.anchor;
    int64_t sel_lo = sel_a < M.cursor ? sel_a : M.cursor, sel_hi = sel_a < M.cursor ? M.cursor : sel_a;
    COLORREF accent = theme_accent_color();
    // The loop goes one row past the whole rows to fill the partly visible one at the bottom.
    for (int i = 0; kind >= 0 && i <= M.visible_rows; i++) {
        int64_t row = M.top_row + i, first = row * 16;
        if (first >= size) break;
        int y = band() + i * V.row_height;
        char text[16];
        memview_row_address(row, text);
        SetTextColor(dc, col.address);
        text_out_tr(dc, x0, y + 1, text, (int)std::strlen(text));
        for (int k = 0; k < 16; k++) {
            int value = memory_space_read(kind, first + k);
            // A negative value means there is no readable byte here, which ends this row only.
            if (value < 0) break;
            int cell = 16 * i + k;
            // The extra bottom row can lie outside the change array: with 256 visible rows, i =
            // 256 gives cell 4096, one past the last. Such cells are drawn without a mark.
            COLORREF color = (cell < MEMVIEW_CELLS && M.changes[cell]) ? col.change : col.text;
            // Positions are counted in character columns after the d address digits. Each byte
            // takes three columns, with one more blank before the ninth. With d = 6, byte 0 starts
            // at column 8, byte 8 at column 33, and the characters at column 59.
            int hx = x0 + w * (d + 2 + 3 * k + (k > 7 ? 1 : 0)), cx = x0 + w * (d + 53 + k);
            if (M.cursor >= 0 && first + k >= sel_lo && first + k <= sel_hi) {
                HBRUSH sb = CreateSolidBrush(accent);
                RECT hr = {hx - 1, y, hx + 2 * w + 1, y + V.row_height}, cr = {cx, y, cx + w, y + V.row_height};
                FillRect(dc, &hr, sb);
                FillRect(dc, &cr, sb);
                DeleteObject(sb);
                // White replaces the change colour too, so a changed byte inside the selection
                // shows no red.
                color = RGB(255, 255, 255);
            }
            SetTextColor(dc, color);
            // A high digit waiting for its partner is shown in place of the byte, for example "A_"
            // for digit 10. The character column still shows the value in memory.
            if (M.pending && first + k == M.cursor) std::snprintf(text, sizeof text, "%X_", M.pending_digit);
            else std::snprintf(text, sizeof text, "%02X", value);
            text_out_tr(dc, hx, y + 1, text, 2);
            char ch = (value >= 32 && value <= 126) ? (char)value : '.';
            text_out_tr(dc, cx, y + 1, &ch, 1);
        }
    }
    RECT line = {0, band() - 1, c.right, band()};
    b = CreateSolidBrush(col.address);
    FillRect(dc, &line, b);
    DeleteObject(b);
    BitBlt(target, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
    // The old font and bitmap go back first, because a bitmap cannot be deleted while it is
    // selected into a device context.
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(hwnd, &ps);
}

// Accepts null, which copy passes on when there is no text, and then leaves the clipboard as it
// was.
void copy_text(const char *text)
{
    if (!text || !OpenClipboard(V.window)) return;
    EmptyClipboard();
    size_t n = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
    if (block) {
        if (void *p = GlobalLock(block)) {
            std::memcpy(p, text, n);
            GlobalUnlock(block);
            // Once SetClipboardData succeeds the system owns the block and it must not be freed
            // here. Only after a failure is it still ours.
            if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}

// The model returns a heap buffer or null. The clipboard gets its own copy, so the buffer is freed
// in either case.
void copy(int mode)
{
    char *text = memview_copy_text_of(mode);
    copy_text(text);
    std::free(text);
}

void paste(int mode)
{
    if (M.cursor < 0) return;
    if (!memview_is_writable()) {
        memview_paste_text("", mode);  // says the memory cannot be changed
        return;
    }
    if (!OpenClipboard(V.window)) return;
    int written = 0;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        if (const char *text = (const char *)GlobalLock(h)) {
            // The clipboard block may come from another program and need not end in a zero byte.
            // It is copied by its size into a buffer one byte longer, and the added zero ends the
            // string for the parser.
            size_t room = GlobalSize(h);
            char *copy_of = (char *)std::malloc(room + 1);
            if (copy_of) {
                std::memcpy(copy_of, text, room);
                copy_of[room] = '\0';
                written = memview_paste_text(copy_of, mode);
                std::free(copy_of);
            }
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    if (written > 0) invalidate_rows();
}

void dump(void)
{
    int kind = memview_kind();
    if (kind < 0) return;
    int64_t start = 0;
    uint32_t length = 0;
    // The range comes from the model: a selection of more than one byte, or else the whole kind. A
    // length of 0 leaves nothing to save.
    memview_dump_range(&start, &length);
    if (length == 0) return;
    uint8_t *data = (uint8_t *)std::malloc(length);
    if (!data) return;
    for (uint32_t i = 0; i < length; i++) {
        int v = memory_space_read(kind, start + i);
        // Unreadable bytes are stored as 0 and not skipped, so byte i of the file always stands
        // for offset start + i.
        data[i] = (uint8_t)(v < 0 ? 0 : v);
    }
    char name[48];
    memview_dump_name(name);
    if (debugger_save_file(V.window, "Dump to File", name, "Binary files (*.bin)|*.bin|All files (*.*)|*.*", data,
                           length)) {
        char message[96];
        format_string(message, sizeof message, "%d bytes written", (int)length);
        notice_ops.notify(message);
    }
    std::free(data);
}

// Refreshes the view after the model moved the cursor. scrolled is the answer of
// memview_set_cursor, that is, whether the top row had to follow.
void cursor_moved(bool scrolled)
{
    if (scrolled) update_scrollbar();
    invalidate_rows();
    update_status();
}

void jump(void)
{
    char text[32] = {};
    GetWindowTextA(V.edit, text, sizeof text);
    // On failure the focus stays in the address field, so the text can be corrected. After a jump
    // it goes to the rows, and the next keys act there.
    if (!memview_jump_to(text)) return;
    update_scrollbar();
    invalidate_rows();
    update_status();
    SetFocus(V.window);
}

LRESULT CALLBACK memview_address_edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        jump();
        return 0;
    }
    // TranslateMessage still posts a WM_CHAR for the Enter key handled above. It is swallowed,
    // since a single-line edit control beeps at it.
    if (msg == WM_CHAR && wp == '\r') return 0;
    return CallWindowProcA(V.edit_proc, hwnd, msg, wp, lp);
}

void context_menu(HWND hwnd, LPARAM lp)
{
    POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    // Windows sends -1 when the menu was opened from the keyboard. The menu then appears at a
    // fixed point near the window's upper left corner.
    if (lp == -1) {
        RECT r;
        GetWindowRect(hwnd, &r);
        p = {r.left + 60, r.top + 58};
    }
    POINT client = p;
    ScreenToClient(hwnd, &client);
    int64_t offset = memview_hit_test(client.x, client.y, V.char_width, V.row_height);
    // This may move the cursor, so it has to come before the flags below, which grey items by the
    // cursor.
    memview_context_point(offset);
    cursor_moved(false);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    UINT copy_flags = MF_STRING | (M.cursor < 0 ? MF_GRAYED : 0);
    UINT paste_flags = MF_STRING | (M.cursor < 0 || !memview_is_writable() ? MF_GRAYED : 0);
    append_menu_tr(menu, copy_flags, 1, "Copy\tCtrl+C");
    append_menu_tr(menu, copy_flags, 2, "Copy Numbers");
    append_menu_tr(menu, copy_flags, 3, "Copy Characters");
    append_menu_tr(menu, copy_flags, 4, "Copy Address");
    append_menu_tr(menu, MF_SEPARATOR, 0, nullptr);
    append_menu_tr(menu, paste_flags, 5, "Paste\tCtrl+V");
    append_menu_tr(menu, paste_flags, 6, "Paste to Numbers");
    append_menu_tr(menu, paste_flags, 7, "Paste to Characters");
    append_menu_tr(menu, MF_SEPARATOR, 0, nullptr);
    append_menu_tr(menu, MF_STRING, 8, "Dump to File...");
    append_menu_tr(menu, MF_STRING, 9, "Go To...");
    if (theme_menus_owner_drawn()) theme_menu_prepare(menu);
    // TPM_RETURNCMD makes the call return the chosen item's number, or 0 when the menu is
    // dismissed, which falls to the default case.
    int item = show_popup_menu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, p.x, p.y);
    if (theme_menus_owner_drawn()) theme_menu_unprepare(menu);
    DestroyMenu(menu);
    switch (item) {
    case 1: copy(MEMVIEW_COPY_HEX); break;
    case 2: copy(MEMVIEW_COPY_NUMBERS); break;
    case 3: copy(MEMVIEW_COPY_CHARACTERS); break;
    case 4: copy(MEMVIEW_COPY_ADDRESS); break;
    case 5: paste(MEMVIEW_PASTE); break;
    case 6: paste(MEMVIEW_PASTE_NUMBERS); break;
    case 7: paste(MEMVIEW_PASTE_CHARACTERS); break;
    case 8: dump(); break;
    case 9:
        SetFocus(V.edit);
        SendMessageA(V.edit, EM_SETSEL, 0, -1);
        break;
    default: break;
    }
}

// Returns false only when there are no memories, and the key then goes on to DefWindowProc. Hex
// digits are not handled here: they end in the default case and arrive again as WM_CHAR.
bool key_down(HWND hwnd, WPARAM key)
{
    if (M.kind_count <= 0) return false;
    bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (ctrl && key == 'C') {
        copy(MEMVIEW_COPY_HEX);
        return true;
    }
    if (ctrl && key == 'V') {
        paste(MEMVIEW_PASTE);
        return true;
    }
    int k;
    switch (key) {
    case VK_ESCAPE: k = MEMVIEW_KEY_ESCAPE; break;
    case VK_PRIOR: k = MEMVIEW_KEY_PAGE_UP; break;
    case VK_NEXT: k = MEMVIEW_KEY_PAGE_DOWN; break;
    case VK_HOME: k = MEMVIEW_KEY_HOME; break;
    case VK_END: k = MEMVIEW_KEY_END; break;
    case VK_LEFT: k = MEMVIEW_KEY_LEFT; break;
    case VK_RIGHT: k = MEMVIEW_KEY_RIGHT; break;
    case VK_UP: k = MEMVIEW_KEY_UP; break;
    case VK_DOWN: k = MEMVIEW_KEY_DOWN; break;
    default: return true;
    }
    int r = memview_key(k, shift);
    // A closing window gets no repaint or status update, so this returns before the code below
    // touches it.
    if (r & MEMVIEW_KEY_CLOSE) {
        tool_window_close(hwnd);
        return true;
    }
    if (r & MEMVIEW_KEY_SCROLLED) after_scroll();
    if (r & MEMVIEW_KEY_REPAINT) invalidate_rows();
    update_status();
    return true;
}

// Extends the selection while the button is held. Capture delivers positions outside the window
// too, so above or below the rows each mouse move scrolls one row and y is pulled back to the
// nearest whole row. With a band of 38 and 20 rows of 17 pixels, y = 400 becomes 362, inside the
// last row.
void drag(HWND hwnd, LPARAM lp)
{
    int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    RECT c;
    GetClientRect(hwnd, &c);
    if (y < band() + 1) {
        if (M.top_row > 0) {
            M.top_row--;
            after_scroll();
        }
        y = band() + 1;
    } else if (y >= band() + M.visible_rows * V.row_height) {
        // This can step past the end of the memory; after_scroll clamps it before the hit test
        // uses the top row.
        M.top_row++;
        after_scroll();
        y = band() + (M.visible_rows - 1) * V.row_height + 1;
    }
    int64_t offset = memview_hit_test(x, y, V.char_width, V.row_height);
    if (offset >= 0 && offset != M.cursor) cursor_moved(memview_set_cursor(offset, true));
}

void on_create(HWND hwnd)
{
    // Set before anything else, because layout, the scroll bar and the status code all work on
    // V.window.
    V.window = hwnd;
    HINSTANCE inst = GetModuleHandleA(nullptr);
    measure();
    V.seen_ui = debugger_ui_font();
    V.combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
                              0, 0, 0, hwnd, (HMENU)(INT_PTR)COMBO_ID, inst, nullptr);
    V.edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0,
                             0, hwnd, (HMENU)(INT_PTR)EDIT_ID, inst, nullptr);
    V.go = create_window_tr(0, "BUTTON", "Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                            (HMENU)(INT_PTR)GO_ID, inst, nullptr);
    V.status = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_CENTERIMAGE, 0, 0, 0, 0, hwnd,
                               (HMENU)(INT_PTR)STATUS_ID, inst, nullptr);
    for (HWND w : {V.combo, V.edit, V.go, V.status}) SendMessageA(w, WM_SETFONT, (WPARAM)debugger_ui_font(), FALSE);
    // The old procedure must be stored before the new one is installed, since the new one hands
    // nearly all messages on to it.
    V.edit_proc = (WNDPROC)GetWindowLongPtrA(V.edit, GWLP_WNDPROC);
    SetWindowLongPtrA(V.edit, GWLP_WNDPROC, (LONG_PTR)memview_address_edit_proc);
    // The controls exist by now, as build_kinds fills the combo box. The reset precedes the list,
    // and the scroll bar comes after it because its range depends on the selected memory.
    memview_model_reset();
    build_kinds();
    layout();
    update_scrollbar();
    theme_apply_window(hwnd);
    V.tooltip = debugger_tooltip_create(hwnd);
    debugger_tooltip_set(
        V.tooltip, hwnd, V.combo,
        "Which memory is shown: the 68000 RAM, Z80 RAM, video memories, ROM and, in some games, more.");
    debugger_tooltip_set(V.tooltip, hwnd, V.edit, "Type an address in hex and press Enter to jump to it.");
    debugger_tooltip_set(V.tooltip, hwnd, V.go, "Jump to the address typed beside it.");
    SetTimer(hwnd, 1, 100, nullptr);
    update_status();
}

void on_timer(HWND hwnd)
{
    if (!IsWindowVisible(hwnd)) return;
    // A changed UI font alters the character size and the band, so everything is measured and laid
    // out again before the model is asked for changes.
    if (debugger_ui_font() != V.seen_ui) {
        V.seen_ui = debugger_ui_font();
        measure();
        layout();
        update_scrollbar();
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    int r = memview_tick(game_path());
    if (r & MEMVIEW_TICK_REBUILT) {
        fill_combo();
        update_scrollbar();
        layout();
        invalidate_rows();
        // The status line waits for the next tick, 100 ms later.
        return;
    }
    if (r & MEMVIEW_TICK_REPAINT) invalidate_rows();
    update_status();
}

void on_vscroll(WPARAM wp)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    // The position in wParam has only 16 bits, while a 4 MB memory has 262144 rows. The 32-bit
    // track position is read from the scroll bar instead.
    si.fMask = SIF_TRACKPOS;
    GetScrollInfo(V.window, SB_VERT, &si);
    switch (LOWORD(wp)) {
    case SB_LINEUP: M.top_row -= 1; break;
    case SB_LINEDOWN: M.top_row += 1; break;
    // A page moves one row less than the screen holds, so one row stays in view as a link.
    case SB_PAGEUP: M.top_row -= M.visible_rows - 1; break;
    case SB_PAGEDOWN: M.top_row += M.visible_rows - 1; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: M.top_row = si.nTrackPos; break;
    case SB_TOP: M.top_row = 0; break;
    // Deliberately one past the last row; the clamp in after_scroll brings it back.
    case SB_BOTTOM: M.top_row = memview_row_count(); break;
    default: return;
    }
    after_scroll();
}

LRESULT CALLBACK memview_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_DESTROY:
        KillTimer(hwnd, 1);
        if (V.tooltip) DestroyWindow(V.tooltip);
        V.tooltip = nullptr;
        // The next viewer has a new, empty status control. Without this reset an equal text would
        // be taken as already shown.
        V.last_status[0] = '\0';
        V.window = nullptr;
        M.kind_count = 0;
        return 0;
    case WM_SIZE:
        layout();
        update_scrollbar();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_PAINT: paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETMINMAXINFO: {
        auto *mm = (MINMAXINFO *)lp;
        mm->ptMinTrackSize.x = debugger_scale(520);
        mm->ptMinTrackSize.y = debugger_scale(220);
        return 0;
    }
    case WM_CONTEXTMENU:
        if (M.kind_count > 0) context_menu(hwnd, lp);
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        if (key_down(hwnd, wp)) return 0;
        break;
    case WM_CHAR:
        // memview_type reports a change but not whether the top row moved, so the scroll bar is
        // refreshed every time.
        if (memview_type((int)wp)) cursor_moved(true);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == COMBO_ID && HIWORD(wp) == CBN_SELCHANGE) {
            int index = (int)SendMessageA(V.combo, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives -1 when nothing is selected.
            if (index >= 0 && index < M.kind_count) {
                memview_choose_kind(index);
                update_scrollbar();
                invalidate_rows();
                update_status();
                SetFocus(hwnd);
            }
            return 0;
        }
        if (LOWORD(wp) == GO_ID) {
            jump();
            return 0;
        }
        break;
    case WM_TIMER:
        if (wp == 1) on_timer(hwnd);
        return 0;
    case WM_VSCROLL: on_vscroll(wp); return 0;
    case WM_MOUSEMOVE:
        // Only a press that hit a byte takes the capture, so a drag begun on the band or on blank
        // space selects nothing.
        if ((wp & MK_LBUTTON) && GetCapture() == hwnd) drag(hwnd, lp);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        int64_t offset = memview_hit_test(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), V.char_width, V.row_height);
        if (offset >= 0) {
            cursor_moved(memview_set_cursor(offset, (wp & MK_SHIFT) != 0));
            SetCapture(hwnd);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_MOUSEWHEEL: {
        int delta = GET_WHEEL_DELTA_WPARAM(wp);
        // One notch is 120 and moves three rows; turning the wheel forward is positive and lowers
        // the top row.
        M.top_row -= delta * 3 / 120;
        after_scroll();
        return 0;
    }
    case WM_DPICHANGED: {
        measure();
        layout();
        update_scrollbar();
        // lParam carries the rectangle Windows suggests for the new scale.
        const RECT *r = (const RECT *)lp;
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        if (HBRUSH b = theme_ctlcolor_message(msg, wp, lp)) return (LRESULT)b;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

void memview_open(HWND)
{
    if (V.window) {
        debugger_bring_forward(V.window);
        return;
    }
    if (!debugger_register_class(viewer_class, memview_window_proc, &V.class_registered)) return;
    measure();
    // A row needs d + 69 columns, 76 with seven address digits, so 80 columns show it whole.
    int w = 80 * V.char_width + debugger_scale(40), h = band() + 24 * V.row_height + debugger_scale(40);
    debugger_create_pane_window(0, viewer_class, "Memory Viewer", WS_CLIPCHILDREN | WS_VSCROLL, w, h);
}

// Returns 1 when the message belonged to the viewer and has been dealt with here, so the caller
// must not dispatch it again. Messages for other windows return 0 untouched.
int memview_pretranslate(MSG *msg)
{
    if (!V.window || !msg || !msg->hwnd) return 0;
    if (msg->hwnd != V.window && !IsChild(V.window, msg->hwnd)) return 0;
    if (!debugger_tab_between_controls(V.window, msg)) {
        TranslateMessage(msg);
        DispatchMessageA(msg);
    }
    return 1;
}

void memview_close(void)
{
    // WM_DESTROY clears V.window during this call, so closing twice does nothing.
    if (V.window) DestroyWindow(V.window);
}

void memview_enable(int enable)
{
    if (V.window) EnableWindow(V.window, enable ? TRUE : FALSE);
}

HWND memview_window(void) { return V.window; }
