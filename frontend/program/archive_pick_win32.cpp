// The archive picker "Choose a Game": a search box over a list of the archive's games.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/archive_list.h"
#include "ui/program_windows_win32.h"
#include "base/notify.h"
#include "ui/theme_win32.h"

namespace {

constexpr int ID_SEARCH = 301, ID_LIST = 302;

// State of one open picker, kept on the stack of pick_game_in_archive. names and sizes are
// borrowed, parallel arrays of count entries. rows maps a list row to an index into them: with
// rows {4, 9}, the second row is game 9. picked stays -1 until a game is chosen.
struct Picker {
    const char *const *names;
    const uint32_t *sizes;
    int count;
    std::vector<int> rows;
    HWND window, search, list;
    int done, picked;
};
// The window procedure finds its state through this pointer, so only one picker can be open at a
// time.
Picker *picker;

// Rebuilds rows and the list together from the search text; they must keep the same order, because
// picker_play looks up the selected row in rows.
void picker_refilter(Picker *p)
{
    char text[128] = "";
    GetWindowTextA(p->search, text, sizeof text);
    // The filter may match every game, so rows gets room for all of them first and is cut to the n
    // matches afterwards.
    p->rows.assign((size_t)(p->count > 0 ? p->count : 1), 0);
    int n = picker_filter(p->names, p->count, text, p->rows.data());
    p->rows.resize((size_t)n);
    // Redrawing is off while the list is refilled, so it doesn't repaint for each item.
    SendMessageA(p->list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(p->list);
    for (int i = 0; i < n; i++) {
        int g = p->rows[(size_t)i];
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char *>(p->names[g]);
        ListView_InsertItem(p->list, &item);
        char size[32];
        picker_size_text(p->sizes[g], size, sizeof size);
        ListView_SetItemText(p->list, i, 1, size);
    }
    // The first match is selected, so typing a few letters and pressing Enter is enough to play
    // it.
    if (n > 0) ListView_SetItemState(p->list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageA(p->list, WM_SETREDRAW, TRUE, 0);
}

// Turns the selected row into a game index and ends the loop. Without a selection, as when the
// search matches nothing, it only gives a notice and the picker stays open.
void picker_play(Picker *p)
{
    int row = ListView_GetNextItem(p->list, -1, LVNI_SELECTED);
    if (row < 0 || row >= (int)p->rows.size()) {
        notify("Pick a game from the list");
        return;
    }
    p->picked = p->rows[(size_t)row];
    p->done = 1;
}

LRESULT CALLBACK picker_procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    Picker *p = picker;
    // Messages sent while CreateWindowExA is still running arrive before p->window is set, so they
    // go to the default procedure.
    if (p && p->window == window) {
        switch (message) {
        case WM_COMMAND:
            if (LOWORD(w) == IDOK) picker_play(p);
            if (LOWORD(w) == IDCANCEL) p->done = 1;
            if (LOWORD(w) == ID_SEARCH && HIWORD(w) == EN_CHANGE) picker_refilter(p);
            return 0;
        case WM_NOTIFY: {
            const NMHDR *h = (const NMHDR *)l;
            if (h->idFrom == ID_LIST && h->code == NM_DBLCLK) picker_play(p);
            return 0;
        }
        // Only the flag is set here; the window is destroyed after the loop, once the owner is
        // enabled again.
        case WM_CLOSE: p->done = 1; return 0;
        }
    }
    return DefWindowProcA(window, message, w, l);
}

// Positions and sizes are given for scale 1.0: at 1.25 a width of 90 becomes 112 pixels, the
// fraction being dropped.
HWND child(HWND parent, const char *kind, const char *text, DWORD style, int x, int y, int w, int h, int id,
           double scale, HFONT font)
{
    HWND c = CreateWindowExA(kind == WC_EDITA || kind == WC_LISTVIEWA ? WS_EX_CLIENTEDGE : 0, kind, text,
                             WS_CHILD | WS_VISIBLE | style, (int)(x * scale), (int)(y * scale), (int)(w * scale),
                             (int)(h * scale), parent, (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(c, WM_SETFONT, (WPARAM)font, TRUE);
    return c;
}

}  // namespace

int pick_game_in_archive(void *owner_window, const char *archive_path, const char *const *names, const uint32_t *sizes,
                         int count)
{
    if (count <= 0) return -1;
    HWND owner = (HWND)owner_window;
    // The class is registered once per process; after a failure the next call tries again.
    static bool registered;
    if (!registered) {
        WNDCLASSA c = {};
        c.lpfnWndProc = picker_procedure;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        c.lpszClassName = "VTRLArchivePick";
        registered = RegisterClassA(&c) != 0;
    }
    HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    double scale = 1.0;
    if (HDC dc = GetDC(nullptr)) {
        TEXTMETRICA tm;
        HGDIOBJ old = SelectObject(dc, font);
        // The layout is meant for a font 13 pixels high: a height of 26 gives scale 2.0, and a
        // failed query leaves 1.0.
        if (GetTextMetricsA(dc, &tm) && tm.tmHeight > 0) scale = tm.tmHeight / 13.0;
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    RECT r = {0, 0, (LONG)(560 * scale), (LONG)(400 * scale)};
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // r holds the wanted client area, so it is widened by caption and border before it is used as
    // the window size.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    int w = r.right - r.left, h = r.bottom - r.top;
    RECT o = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner) GetWindowRect(owner, &o);
    int x = o.left + ((o.right - o.left) - w) / 2, y = o.top + ((o.bottom - o.top) - h) / 2;
    // Kept inside the work area.
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The size is cut before the position is corrected, because the right and bottom tests need
    // the final width and height.
    if (w > work.right - work.left) w = work.right - work.left;
    if (h > work.bottom - work.top) h = work.bottom - work.top;
    if (x + w > work.right) x = work.right - w;
    if (y + h > work.bottom) y = work.bottom - h;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;

    Picker p = {names, sizes, count, {}, nullptr, nullptr, nullptr, 0, -1};
    picker = &p;
    p.window = CreateWindowExA(0, "VTRLArchivePick", "Choose a Game", style, x, y, w, h, owner, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    if (!p.window) {
        picker = nullptr;
        return -1;
    }
    const char *file = archive_path;
    // Leaves file just after the last separator of either kind, so "games\pack.zip" is shown as
    // "pack.zip".
    for (const char *c = archive_path; *c; c++)
        if (*c == '\\' || *c == '/') file = c + 1;
    char title[700];
    std::snprintf(title, sizeof title, "%s holds %d games. Pick the one to play:", file, count);
    child(p.window, "STATIC", title, SS_ENDELLIPSIS, 12, 12, 536, 18, 0, scale, font);
    child(p.window, "STATIC", "Search:", 0, 12, 42, 60, 16, 0, scale, font);
    p.search = child(p.window, WC_EDITA, "", ES_AUTOHSCROLL | WS_TABSTOP, 74, 38, 474, 22, ID_SEARCH, scale, font);
    p.list = child(p.window, WC_LISTVIEWA, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, 12, 70, 536,
                   274, ID_LIST, scale, font);
    ListView_SetExtendedListViewStyle(p.list, LVS_EX_FULLROWSELECT);
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<char *>("Name");
    // The name column takes what the size column leaves, less 4 and a scroll bar: at scale 1.0
    // with a bar of 17 pixels, 442 - 17 = 425.
    column.cx = (int)((536 - 90 - 4) * scale) - GetSystemMetrics(SM_CXVSCROLL);
    ListView_InsertColumn(p.list, 0, &column);
    column.pszText = const_cast<char *>("Size");
    column.cx = (int)(90 * scale);
    ListView_InsertColumn(p.list, 1, &column);
    child(p.window, "BUTTON", "Play", BS_DEFPUSHBUTTON | WS_TABSTOP, 360, 356, 90, 28, IDOK, scale, font);
    child(p.window, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 458, 356, 90, 28, IDCANCEL, scale, font);
    theme_apply_window(p.window);
    // The first fill has to wait until the search box, the list and both columns exist.
    picker_refilter(&p);
    // A disabled owner takes no input, which makes the picker modal although this function runs
    // its own loop.
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(p.window, SW_SHOW);
    SetFocus(p.search);

    MSG m;
    while (!p.done) {
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (got <= 0) {
            // A WM_QUIT is left for the outer loop.
            if (got == 0) PostQuitMessage((int)m.wParam);
            break;
        }
        // These keys are caught before IsDialogMessageA, which would otherwise use them for its
        // own dialog handling.
        if (m.message == WM_KEYDOWN && IsChild(p.window, m.hwnd)) {
            if (m.wParam == VK_ESCAPE) {
                p.done = 1;
                continue;
            }
            if (m.wParam == VK_RETURN) {
                picker_play(&p);
                continue;
            }
            // Up and Down move the list's selection while the focus stays in the search box, so
            // typing can go on.
            if (m.hwnd == p.search && (m.wParam == VK_UP || m.wParam == VK_DOWN)) {
                int rows = ListView_GetItemCount(p.list);
                int row = ListView_GetNextItem(p.list, -1, LVNI_SELECTED);
                int next = row + (m.wParam == VK_UP ? -1 : 1);
                // With no selection row is -1 and Up would give -2, so either key starts at the
                // first row.
                if (row < 0) next = 0;
                if (next >= 0 && next < rows) {
                    ListView_SetItemState(p.list, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                    ListView_EnsureVisible(p.list, next, FALSE);
                }
                continue;
            }
        }
        // A message handled here has already been dispatched, so it must not reach
        // DispatchMessageA a second time.
        if (IsDialogMessageA(p.window, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // Enabled before the picker is destroyed: Windows can't activate a disabled owner and would
    // bring some other window forward.
    if (owner) EnableWindow(owner, TRUE);
    DestroyWindow(p.window);
    if (owner) SetForegroundWindow(owner);
    picker = nullptr;
    return p.picked;
}

// The session's picker hook over the games of the last listing.
static int pick_game(const char *path, char *name, int size)
{
    // Returns 0 when the listing fails, holds no games or the picker is cancelled; otherwise 1,
    // with the chosen game's name cut to fit size.
    ArchiveListing listing;
    if (!archive_list(path, &listing) || listing.games <= 0) return 0;
    // The picker's answer is used as an index into archive_games afterwards, so that listing must
    // not change while the dialog is open.
    std::vector<const char *> names((size_t)listing.games);
    std::vector<uint32_t> sizes((size_t)listing.games);
    for (int i = 0; i < listing.games; i++)
        names[(size_t)i] = archive_games[i].name, sizes[(size_t)i] = archive_games[i].size;
    int picked = pick_game_in_archive(main_window, path, names.data(), sizes.data(), listing.games);
    if (picked < 0) return 0;
    std::snprintf(name, (size_t)size, "%s", archive_games[picked].name);
    return 1;
}

void archive_pick_bind(void)
{
    archive_ops.list = archive_list;
    archive_ops.pick_game = pick_game;
}
