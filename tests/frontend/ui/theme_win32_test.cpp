// The look on a real window manager: a dialog holding every control class the theme
// paints, taken through Light, Dark and Sapphire in Classic and Modern, probed pixel by
// pixel, then switched 200 times with the process's GDI objects counted.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/ui/scroll_overlay.h"
#include "frontend/ui/theme_buttons_win32.h"
#include "frontend/ui/theme_paint.h"
#include "frontend/ui/theme_win32.h"
#include "win32_folder.h"
#include "win32_screenshot.h"

namespace {

int32_t mode, style, large, accent, icons, fullscreen;
int dpi = 96;
int32_t row_lines;
HWND dialog;

enum : int {
    ID_STATUS = 10,
    ID_HEADER,
    ID_LIST,
    ID_GAME_LIST,
    ID_TRACK,
    ID_STATIC,
    ID_EDIT,
    ID_COMBO,
    ID_DEFAULT,
    ID_CHECK,
    ID_LISTBOX
};

INT_PTR CALLBACK themed_dialog(HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return (INT_PTR)theme_ctlcolor((HDC)wp, (HWND)lp);
    }
    (void)window;
    return FALSE;
}

HWND child(const char *cls, DWORD child_style, int x, int y, int w, int h, int id, const char *text = "")
{
    HWND made = CreateWindowExA(0, cls, text, child_style | WS_CHILD | WS_VISIBLE, x, y, w, h, dialog,
                                (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(made, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);  // as dialogs have
    return made;
}

void pump(void)
{
    for (int round = 0; round < 1; round++) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        RedrawWindow(dialog, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(20);
    }
}

COLORREF pixel(HWND window, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(window, &p);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
}

bool near_colour(COLORREF a, COLORREF b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if (d < -12 || d > 12) return false;
    }
    return true;
}

void add_report_list(HWND list, int rows)
{
    LVCOLUMNA col = {};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 150;  // two columns wider than the list: both bars
    col.pszText = (char *)"Name";
    ListView_InsertColumn(list, 0, &col);
    col.pszText = (char *)"Size";
    ListView_InsertColumn(list, 1, &col);
    for (int i = 0; i < rows; i++) {
        char text[32];
        std::snprintf(text, sizeof text, "Row %d", i);
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = text;
        ListView_InsertItem(list, &item);
    }
    ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
}

void build_dialog(void)
{
    struct {
        DLGTEMPLATE t;
        WORD menu, cls, title;
    } tpl = {};
    tpl.t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    tpl.t.cx = 330;
    tpl.t.cy = 260;
    dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &tpl.t, nullptr, themed_dialog, 0);
    ASSERT_NE(dialog, nullptr);
    SetWindowPos(dialog, HWND_TOP, 20, 20, 620, 470, SWP_SHOWWINDOW);

    HWND status = child(STATUSCLASSNAMEA, SBARS_SIZEGRIP, 0, 0, 0, 0, ID_STATUS);
    int rights[17];
    for (int i = 0; i < 17; i++) rights[i] = 30 * (i + 1);
    rights[16] = -1;
    SendMessageA(status, SB_SETPARTS, 17, (LPARAM)rights);
    // Longer than any fixed buffer a painter might read it into.
    std::string long_name(700, 'x');
    SendMessageA(status, SB_SETTEXTA, 0, (LPARAM)long_name.c_str());
    for (int i = 1; i < 17; i++) SendMessageA(status, SB_SETTEXTA, (WPARAM)i, (LPARAM) "i");

    HWND header = child(WC_HEADERA, HDS_HORZ, 10, 10, 300, 24, ID_HEADER);
    HDITEMA item = {};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.fmt = HDF_LEFT | HDF_STRING;
    item.cxy = 150;
    item.pszText = (char *)"Title";
    Header_InsertItem(header, 0, &item);
    item.cxy = 12;  // shows only its fill
    item.pszText = (char *)"W";
    Header_InsertItem(header, 1, &item);

    add_report_list(child(WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS, 10, 40, 280, 120, ID_LIST), 14);
    add_report_list(child(WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS, 300, 40, 280, 120, ID_GAME_LIST), 3);
    SetWindowLongPtrA(GetDlgItem(dialog, ID_GAME_LIST), GWLP_ID, 1060);
    child(TRACKBAR_CLASSA, TBS_HORZ, 10, 170, 200, 30, ID_TRACK);
    HWND label = child("Static", SS_LEFT, 220, 175, 100, 16, ID_STATIC, "Disabled label");
    EnableWindow(label, FALSE);
    child("Edit", ES_AUTOHSCROLL | WS_BORDER, 330, 175, 100, 22, ID_EDIT, "text");
    SetWindowLongPtrA(GetDlgItem(dialog, ID_EDIT), GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    HWND combo = child("ComboBox", CBS_DROPDOWN | WS_VSCROLL, 440, 175, 120, 200, ID_COMBO);
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "One");
    child("Button", BS_DEFPUSHBUTTON, 10, 210, 100, 28, ID_DEFAULT, "OK");
    child("Button", BS_AUTOCHECKBOX | WS_TABSTOP, 120, 214, 150, 20, ID_CHECK, "Check me");
    HWND lb = child("ListBox", WS_VSCROLL | LBS_NOTIFY, 300, 210, 120, 60, ID_LISTBOX);
    for (int i = 0; i < 12; i++) SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM) "entry");
}

void apply(int m, int s, int a = 0)
{
    mode = m;
    style = s;
    accent = a;
    theme_apply_window(dialog);
    pump();
}

HWND item(int id) { return GetDlgItem(dialog, id); }

void pump_for(int ms)
{
    DWORD end = GetTickCount() + (DWORD)ms;
    while ((int)(end - GetTickCount()) > 0) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        Sleep(5);
    }
}

// The overlay windows among the dialog's children: all of them, and the visible ones.
void count_overlays(int *all, int *visible)
{
    *all = *visible = 0;
    for (HWND w = FindWindowExA(dialog, nullptr, "VNScrollOverlay", nullptr); w;
         w = FindWindowExA(dialog, w, "VNScrollOverlay", nullptr)) {
        (*all)++;
        if (IsWindowVisible(w)) (*visible)++;
    }
}

void mouse(int x, int y, DWORD flags)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    SendInput(1, &in, sizeof in);
    pump_for(40);
}

RECT bar_rect(HWND target, LONG which)
{
    SCROLLBARINFO sbi = {};
    sbi.cbSize = sizeof sbi;
    GetScrollBarInfo(target, which, &sbi);
    return sbi.rcScrollBar;
}

int listbox_top(void) { return (int)SendMessageA(item(ID_LISTBOX), LB_GETTOPINDEX, 0, 0); }

bool has_client_edge(HWND w) { return (GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0; }

HWND combo_edit(void)
{
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    GetComboBoxInfo(item(ID_COMBO), &info);
    return info.hwndItem;
}

// Timing-sensitive by nature: a held scroll arrow's repeats are counted over 450 ms of the
// clock.
TEST(ThemeWin32, TimingSensitiveDialogOfEveryControlThroughTheLooks)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    theme_settings = {&mode, &style, &large, &accent, &icons, &fullscreen};
    theme_host = ThemeHost{};
    theme_host.main_window = &dialog;
    theme_host.ui_dpi = &dpi;
    theme_host.browser_row_lines = &row_lines;
    theme_init();  // missing dark-mode entries are skipped
    build_dialog();
    ASSERT_NE(dialog, nullptr);
    SetForegroundWindow(dialog);
    SetFocus(item(ID_CHECK));

    struct Look {
        const char *name;
        int mode, style;
    };
    const Look looks[] = {{"light_classic", 1, 0}, {"light_modern", 1, 1},     {"dark_classic", 2, 0},
                          {"dark_modern", 2, 1},   {"sapphire_classic", 3, 0}, {"sapphire_modern", 3, 1}};
    for (const Look &l : looks) {
        SCOPED_TRACE(l.name);
        apply(l.mode, l.style);
        SetFocus(item(ID_CHECK));
        pump();
        bool dark = l.mode != 1;
        COLORREF background = dark ? theme_tint_color(0x202020) : GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(pixel(dialog, 600, 300), background);
        if (dark) {
            // Status bar: the tinted ground (between the long text's end and the next parts).
            EXPECT_EQ(pixel(item(ID_STATUS), 62, 2), theme_tint_color(0x202020));
            EXPECT_EQ(pixel(item(ID_HEADER), 100, 2), theme_tint_color(0x191919));
            EXPECT_EQ(pixel(item(ID_HEADER), 155, 12), theme_tint_color(0x191919));  // the narrow item
            EXPECT_FALSE(has_client_edge(item(ID_EDIT)));
        }
        // The default button is drawn in the accent wherever the program draws buttons: also
        // in plain Dark where the system has no dark buttons of its own (Wine).
        if (l.style == 1 || l.mode == 3 || (dark && !theme_system_dark_mode))
            EXPECT_TRUE(near_colour(pixel(item(ID_DEFAULT), 6, 14), theme_tab_accent_color()))
                << std::hex << pixel(item(ID_DEFAULT), 6, 14);
        // The focused unticked check box is bordered in the tab accent.
        RECT cr;
        GetClientRect(item(ID_CHECK), &cr);
        EXPECT_TRUE(near_colour(pixel(item(ID_CHECK), 1, cr.bottom / 2), theme_tab_accent_color()))
            << std::hex << pixel(item(ID_CHECK), 1, cr.bottom / 2);
        if (l.mode == 1 && l.style == 0) save_screenshot(test_own_folder() + "theme_light_classic.bmp");
        if (l.mode == 2 && l.style == 1) save_screenshot(test_own_folder() + "theme_dark_modern.bmp");
        if (l.mode == 3 && l.style == 1) save_screenshot(test_own_folder() + "theme_sapphire_modern.bmp");
    }

    // A chosen accent colours list selections even in Classic Light; the game list keeps its own.
    apply(1, 0, 19);
    RECT row;
    ListView_GetItemRect(item(ID_LIST), 0, &row, LVIR_BOUNDS);
    EXPECT_EQ(pixel(item(ID_LIST), 100, (row.top + row.bottom) / 2), (COLORREF)0x0098B8);
    ListView_GetItemRect(item(1060), 0, &row, LVIR_BOUNDS);
    EXPECT_NE(pixel(item(1060), 60, (row.top + row.bottom) / 2), (COLORREF)0x0098B8);

    // Overlays: a gem theme lays both bars and the size box over each scrollable control
    // (the report lists and the list box); plain Dark only the size box, shown only while
    // both bars are (the first report list).
    int all = 0, visible = 0;
    apply(3, 0);
    pump_for(100);
    count_overlays(&all, &visible);
    EXPECT_EQ(all, 9);
    EXPECT_EQ(visible, 5);
    save_screenshot(test_own_folder() + "theme_sapphire_overlays.bmp");

    // Dragging the report list's thumb moves its top row by whole rows.
    HWND list = item(ID_LIST);
    SCROLLBARINFO sbi = {};
    sbi.cbSize = sizeof sbi;
    GetScrollBarInfo(list, OBJID_VSCROLL, &sbi);
    RECT vbar = sbi.rcScrollBar;
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(list, SB_VERT, &si);
    ScrollOverlayMetrics m = scroll_overlay_metrics_of(1, vbar.right - vbar.left, vbar.bottom - vbar.top,
                                                       {si.nMin, si.nMax, (int)si.nPage, si.nPos}, sbi.dxyLineButton);
    int x = (vbar.left + vbar.right) / 2, y = vbar.top + m.thumb_start + m.thumb_length / 2;
    EXPECT_EQ(ListView_GetTopIndex(list), 0);
    mouse(x, y, 0);
    mouse(x, y, MOUSEEVENTF_LEFTDOWN);
    mouse(x, y + 30, 0);
    mouse(x, y + 30, MOUSEEVENTF_LEFTUP);
    int top = ListView_GetTopIndex(list);
    EXPECT_GT(top, 0);
    RECT first, head;
    ListView_GetItemRect(list, top, &first, LVIR_BOUNDS);
    GetWindowRect(ListView_GetHeader(list), &head);
    EXPECT_EQ(first.top, head.bottom - head.top);

    // A held arrow repeats, only while the pointer stays on it.
    RECT lbar = bar_rect(item(ID_LISTBOX), OBJID_VSCROLL);
    int lx = (lbar.left + lbar.right) / 2, ly = lbar.bottom - (lbar.right - lbar.left) / 2;
    mouse(lx, ly, 0);
    mouse(lx, ly, MOUSEEVENTF_LEFTDOWN);
    EXPECT_EQ(listbox_top(), 1);
    pump_for(450);
    int held = listbox_top();
    EXPECT_GT(held, 2);
    mouse(lx - 60, ly, 0);
    int off = listbox_top();
    pump_for(200);
    EXPECT_EQ(listbox_top(), off);
    mouse(lx - 60, ly, MOUSEEVENTF_LEFTUP);

    apply(2, 0);
    pump_for(400);
    count_overlays(&all, &visible);
    EXPECT_EQ(all, 3);  // one per control is left
    EXPECT_EQ(visible, 1);

    // Light again gives edits and lists their client edges back, but not the edit inside a
    // combo box in Modern.
    apply(2, 1);
    EXPECT_FALSE(has_client_edge(item(ID_LIST)));
    apply(1, 1);
    EXPECT_TRUE(has_client_edge(item(ID_EDIT)));
    EXPECT_TRUE(has_client_edge(item(ID_LIST)));
    EXPECT_FALSE(has_client_edge(combo_edit()));

    // Brushes and fonts are cached: after a first round the GDI object count stays flat.
    // (The report lists, whose immediate repaints are slow here, sit the switches out.)
    // Wine counts no GDI objects (0): there one round is switched, to no count.
    ShowWindow(item(ID_LIST), SW_HIDE);
    ShowWindow(item(1060), SW_HIDE);
    DWORD started = GetTickCount();
    DWORD after_first = 0;
    int switches = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) ? 200 : 6;
    for (int i = 0; i < switches; i++) {
        const Look &l = looks[i % 6];
        mode = l.mode;
        style = l.style;
        theme_apply_window(dialog);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        UpdateWindow(dialog);
        if (i == 5) after_first = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    }
    DWORD at_end = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    std::printf("GDI objects after the first round: %lu, after %d switches: %lu (%lu ms)\n", after_first, switches,
                at_end, GetTickCount() - started);
    EXPECT_LE(at_end, after_first);
    DestroyWindow(dialog);
}

// The drop-down push button and the free-standing check glyph, painted into a bitmap in
// each style: the arrow in the text colour where the layout puts it, the flat looks' fill,
// a label left of the arrow; the glyph's accent fill and its empty outline.
TEST(ThemeWin32, DropDownPushButtonAndCheckGlyph)
{
    theme_settings = {&mode, &style, &large, &accent, &icons, &fullscreen};
    theme_host = ThemeHost{};
    theme_host.main_window = &dialog;
    theme_host.ui_dpi = &dpi;
    theme_host.browser_row_lines = &row_lines;
    theme_init();
    HWND parent =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 60, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "", WS_CHILD | BS_OWNERDRAW, 0, 0, 160, 28, parent, (HMENU)1401,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(button, nullptr);
    SendMessageA(button, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
    SetCursorPos(1000, 1000);  // not hot
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 160, 28);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);

    struct Look {
        const char *name;
        int mode, style;
    };
    const Look looks[] = {
        {"light_classic", 1, 0}, {"dark_classic", 2, 0}, {"light_modern", 1, 1}, {"dark_modern", 2, 1}};
    for (const Look &l : looks) {
        SCOPED_TRACE(l.name);
        mode = l.mode;
        style = l.style;
        const bool dark = l.mode != 1, flat = l.style == 1;
        DRAWITEMSTRUCT di = {};
        di.CtlType = ODT_BUTTON;
        di.CtlID = 1401;
        di.itemAction = ODA_DRAWENTIRE;
        di.hwndItem = button;
        di.hDC = dc;
        di.rcItem = {0, 0, 160, 28};
        SetWindowTextA(button, "");
        theme_draw_push_button(&di);
        const ThemeLook now = theme_look();
        const COLORREF text =
            flat ? theme_button_colors(now, dark, 0, 0, 0, 0).text : theme_drop_button_colors(now, dark, 0, 0, 0).text;
        ThemeDropButtonLayout at = theme_drop_button_layout({0, 0, 160, 28}, 0, 0);
        EXPECT_EQ(GetPixel(dc, at.arrow[0].x + 5, at.arrow[0].y + 2), text);
        EXPECT_NE(GetPixel(dc, at.arrow[0].x + 5, at.arrow[0].y - 2), text);  // above the flat edge
        if (flat) {
            EXPECT_TRUE(near_colour(GetPixel(dc, 20, 14), theme_button_colors(now, dark, 0, 0, 0, 0).fill));
        }

        SetWindowTextA(button, "Restore Defaults");
        theme_draw_push_button(&di);
        // Smoothed glyphs: count the pixels nearer the text colour than the fill beside them.
        auto distance = [](COLORREF a, COLORREF b) {
            int d = 0;
            for (int shift = 0; shift < 24; shift += 8)
                d += std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF));
            return d;
        };
        const COLORREF ground = GetPixel(dc, 6, 14);
        int text_pixels = 0;
        for (int x = 8; x < at.arrow[0].x - 8; x++)
            for (int y = 4; y < 24; y++) {
                COLORREF c = GetPixel(dc, x, y);
                text_pixels += distance(c, text) < distance(c, ground);
            }
        EXPECT_GT(text_pixels, 20);
    }

    mode = 1;
    style = 0;
    RECT all = {0, 0, 160, 28};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    theme_draw_check_glyph(dc, 4, 4, 16, 1, RGB(255, 255, 255));
    EXPECT_TRUE(near_colour(GetPixel(dc, 4 + 8, 4 + 3), theme_tab_accent_color()));
    theme_draw_check_glyph(dc, 40, 4, 16, 0, RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 40 + 8, 4 + 8), RGB(255, 255, 255));
    EXPECT_NE(GetPixel(dc, 40, 4 + 8), RGB(255, 255, 255));  // the outline

    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyWindow(parent);
}

}  // namespace

// The toolkit's two host functions: no Languages folder, no log.
const char *path_resolve(const char *name) { return name; }

int log_printf(const char *, ...) { return 0; }
