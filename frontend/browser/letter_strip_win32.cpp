// The letter strip beside the list: "#" and A to Z, dim where no shown title begins with
// the letter; a click or a drag with the button held jumps the list to the letter's run.
#include "browser_win32.h"
#include "game_list.h"
#include "ui/theme_win32.h"
#include "ui/translation_win32.h"

namespace {

// The cell under the mouse, or -1; paint draws it larger and WM_MOUSELEAVE resets it.
int hover = -1;
HFONT bold_font;
// Holds the UI font's own height, not the enlarged one, so that it can be compared with the next
// query.
LONG bold_for_height;

HFONT ui_font(void)
{
    HFONT f = browser_host.ui_font ? browser_host.ui_font() : nullptr;
    return f ? f : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

// The UI font bold and 1.7 times as tall, made again when the UI font's height changes.
HFONT hover_font(void)
{
    LOGFONTA lf = {};
    if (!GetObjectA(ui_font(), sizeof lf, &lf)) return nullptr;
    if (bold_font && bold_for_height == lf.lfHeight) return bold_font;
    if (bold_font) DeleteObject(bold_font);
    bold_for_height = lf.lfHeight;
    // A height of -12 becomes -20, and width 0 lets the system pick a width to match.
    lf.lfHeight = lf.lfHeight * 17 / 10;
    lf.lfWeight = FW_BOLD;
    lf.lfWidth = 0;
    bold_font = CreateFontIndirectA(&lf);
    return bold_font;
}

int cell_under(HWND strip, LPARAM lp)
{
    RECT r;
    GetClientRect(strip, &r);
    // The cast to short keeps the sign: with the mouse captured, y is negative above the strip and
    // would otherwise read as a large number.
    return letter_strip_cell_at((short)HIWORD(lp), r.bottom);
}

void paint(HWND strip)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(strip, &ps);
    RECT r;
    GetClientRect(strip, &r);
    int dark = theme_is_dark();
    HBRUSH back = CreateSolidBrush(dark ? theme_tint_color(0x202020) : GetSysColor(COLOR_BTNFACE));
    // The whole strip is filled once before the letters, so a later cell does not wipe the part of
    // the larger letter that runs into it; WM_ERASEBKGND can therefore do nothing.
    FillRect(dc, &r, back);
    DeleteObject(back);
    HGDIOBJ old = SelectObject(dc, ui_font());
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < LETTER_CELLS; i++) {
        RECT cell = {0, letter_strip_cell_top(i, r.bottom), r.right, letter_strip_cell_top(i + 1, r.bottom)};
        int available = game_list.letter_available[i] != 0;
        // '@' comes just before 'A', so cell 1 gives 'A' and cell 26 gives 'Z'.
        char text[2] = {i ? (char)('@' + i) : '#', 0};
        SetTextColor(dc, available ? (dark ? 0xF0F0F0 : 0x000000) : theme_tint_color(dark ? 0x707070 : 0xA8A8A8));
        HFONT bold = i == hover ? hover_font() : nullptr;
        if (i == hover && available) {
            HBRUSH hot = CreateSolidBrush(theme_tint_color(dark ? 0x505050 : 0xF0D8C0));
            FillRect(dc, &cell, hot);
            DeleteObject(hot);
        }
        if (bold) {
            SelectObject(dc, bold);
            draw_text_tr(dc, text, 1, &cell, DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            // Puts the normal font back for the cells that follow and takes bold_font out of the
            // device context, since hover_font may delete it later.
            SelectObject(dc, ui_font());
        } else {
            draw_text_tr(dc, text, 1, &cell, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
    }
    SelectObject(dc, old);
    EndPaint(strip, &ps);
}

}  // namespace

void letter_strip_jump(int cell)
{
    HWND list = browser_controls.list;
    if (!list || cell < 0 || cell >= LETTER_CELLS) return;
    // The list view answers -1 when no row is selected.
    int selected = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    int target = letter_strip_target(cell, selected);
    if (target < 0) return;
    // Past the end first, so that the target comes to the top of the view.
    SendMessageA(list, LVM_ENSUREVISIBLE, (WPARAM)(game_list.row_count - 1), FALSE);
    SendMessageA(list, LVM_ENSUREVISIBLE, (WPARAM)target, FALSE);
    LVITEMA state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)target, (LPARAM)&state);
}

LRESULT CALLBACK letter_strip_proc(HWND strip, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: paint(strip); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: {
        int cell = cell_under(strip, lp);
        // Leaving early while the cell stays the same makes a drag jump once per cell entered
        // instead of on each mouse move.
        if (cell == hover) return 0;
        hover = cell;
        InvalidateRect(strip, nullptr, FALSE);
        // Windows cancels the tracking once it has sent WM_MOUSELEAVE, so it is asked for again
        // here.
        TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, strip, 0};
        TrackMouseEvent(&t);
        if ((wp & MK_LBUTTON) && cell >= 0) letter_strip_jump(cell);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // Capture keeps the mouse messages coming when a drag leaves the strip.
        SetCapture(strip);
        int cell = cell_under(strip, lp);
        if (cell >= 0) letter_strip_jump(cell);
        return 0;
    }
    case WM_LBUTTONUP:
        if (GetCapture() == strip) ReleaseCapture();
        return 0;
    case WM_MOUSELEAVE:
        hover = -1;
        InvalidateRect(strip, nullptr, FALSE);
        return 0;
    default: return DefWindowProcA(strip, msg, wp, lp);
    }
}
