/*
 * Runs the single top-level window that hosts the debugging tools, with its handles and layout
 * state kept in the record D. Panes are made on demand: a creator takes its parent from
 * debugger_embed_parent and hands its window back through debugger_embed_child. A tab chosen in
 * the strip, in the View menu or by a caller goes through debugger_select_pane, which creates the
 * pane if needed, lays the window out and moves the focus. The window procedure turns sizing and
 * splitter drags into calls of debugger_layout. The shell reaches these functions through the
 * hooks that debugger_windows_bind fills in.
 */
#include "debugger_window_win32.h"

#include <windowsx.h>

#include "base/app_settings.h"
#include "chip_view_win32.h"
#include "cpu_debugger.h"
#include "cpu_debugger_win32.h"
#include "debugger_layout.h"
#include "debugger_shared.h"
#include "debugger_tools_win32.h"
#include "machine.h"
#include "ui/program_windows_win32.h"
#include "memory_spaces.h"
#include "memory_viewer_win32.h"
#include "netplay/netplay.h"
#include "ram_search_win32.h"
#include "ram_watch_win32.h"
#include "ops/debugger_ops.h"
#include "ui/dialogs_win32.h"
#include "ui/tab_strip_win32.h"
#include "ui/theme_buttons_win32.h"
#include "ui/theme_menus_win32.h"
#include "ui/theme_win32.h"
#include "base/translation.h"
#include "ui/translation_win32.h"

HWND debugger_embed_parent;
HWND debugger_embed_child;

namespace {

constexpr int TABS_ID = 1, VIEW_BUTTON_ID = 2;
const char debugger_class[] = "VTRLDebugger";

// on_destroy clears the handles but leaves class_registered set, because a window class outlives
// its windows. active and split_height are reset at the next opening.
struct DebuggerWindowState {
    HWND window;
    bool class_registered;
    HWND tabs;
    HWND view_button;
    HWND panes[DEBUGGER_PANES];
    // Index of the selected tab, below DEBUGGER_TABS; debugger_select_pane refuses other numbers.
    int active;
    // Pixel height of the top pane; zero until a layout with that pane has stored a computed
    // height, and over_splitter then finds no splitter.
    int split_height;
    bool dragging;
    // The child that had the focus when the window was deactivated, or null; WM_SETFOCUS gives it
    // back.
    HWND remembered_focus;
};
DebuggerWindowState D;

void chip_view_creator(int view) { chip_view_open(view); }
void create_memory(void) { memview_open(debugger_embed_parent); }
void create_vdp(void) { chip_view_creator(0); }
void create_sound(void) { chip_view_creator(1); }
void create_cpu_view(void) { chip_view_creator(2); }
void create_search(void) { ram_search_open(debugger_embed_parent); }
void create_watch(void) { ram_watch_open(debugger_embed_parent); }
void create_cpu_debugger(void) { cpu_debugger_open(); }
// Indexed by pane number, so the order must match the PANE_ constants.
void (*const creators[DEBUGGER_PANES])(void) = {create_memory, create_vdp,   create_sound,       create_cpu_view,
                                                create_search, create_watch, create_cpu_debugger};

// D is not told when a pane's window goes away on its own, so the stored handle is also checked
// with IsWindow. A dead pane counts as absent and can be created again.
bool pane_exists(int pane) { return D.panes[pane] && IsWindow(D.panes[pane]); }

// Text width plus scaled room at the sides, raised to at least 96 debugger units and to the width
// of the CPU Debugger's buttons. With both scales at 1 and a text 30 pixels wide, 30 + 18 + 16
// gives 64, which becomes 96.
int view_button_width(HDC dc)
{
    SIZE s = {};
    HGDIOBJ old = SelectObject(dc, ui_font());
    text_extent_tr(dc, "View", 4, &s);
    SelectObject(dc, old);
    bool large = app_settings.large_ui != 0;
    int w = s.cx + theme_scale(large ? 21 : 18) + theme_scale(large ? 19 : 16);
    if (w < debugger_scale(96)) w = debugger_scale(96);
    if (w < cpu_debugger_button_width()) w = cpu_debugger_button_width();
    return w;
}

void move(HWND w, const DebuggerRect &r)
{
    SetWindowPos(w, nullptr, r.x, r.y, r.w, r.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The splitter is the 6-unit strip right under the top pane, which itself starts below the 30-unit
// bar of the View button. At scale 1 with a split height of 200, y from 230 to 235 hits it.
bool over_splitter(int y)
{
    if (!pane_exists(PANE_CPU_DEBUGGER) || D.split_height <= 0) return false;
    int top = debugger_scale(30) + D.split_height;
    return y >= top && y < top + debugger_scale(6);
}

void show_view_menu(void)
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    auto radio = [](HMENU m, UINT id, const char *text, bool on) {
        append_menu_tr(m, MF_STRING, id, text);
        // The range is the item alone, so it gets the radio bullet without touching its
        // neighbours. Nothing needs unchecking, as the menu is built anew for each showing.
        if (on) CheckMenuRadioItem(m, id, id, id, MF_BYCOMMAND);
    };
    radio(menu, VIEW_MENU_MEMORY, "Memory", D.active == PANE_MEMORY);
    append_menu_tr(menu, MF_SEPARATOR, 0, nullptr);
    static const char *const views[3] = {"VDP", "Sound", "CPU"};
    for (int v = 0; v < 3; v++) {
        HMENU sub = CreatePopupMenu();
        // Only the chip view on the active tab has a marked page; -1 equals no page index. This
        // needs the three chip panes to be numbered in a row from PANE_VDP.
        int current = D.active == PANE_VDP + v ? chip_view_current_page(v) : -1;
        for (int p = 0; p < chip_view_page_count(v); p++)
            radio(sub, (UINT)debugger_view_page_item(v, p), chip_view_page_name(v, p), p == current);
        append_menu_tr(menu, MF_POPUP, (UINT_PTR)sub, views[v]);
    }
    append_menu_tr(menu, MF_SEPARATOR, 0, nullptr);
    radio(menu, VIEW_MENU_RAM_SEARCH, "RAM Search", D.active == PANE_RAM_SEARCH);
    radio(menu, VIEW_MENU_RAM_WATCH, "RAM Watch", D.active == PANE_RAM_WATCH);
    // Done once the menu is complete, and undone before DestroyMenu while the items still exist.
    if (theme_menus_owner_drawn()) theme_menu_prepare(menu);
    RECT r = {};
    GetWindowRect(D.view_button, &r);
    int item = show_popup_menu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, r.left, r.bottom);
    if (theme_menus_owner_drawn()) theme_menu_unprepare(menu);
    DestroyMenu(menu);
    int pane = 0, page = -1;
    if (debugger_view_choice(item, &pane, &page)) {
        // Selecting creates the pane when it is missing, so it comes before the choice of page. A
        // negative page leaves the pane's page as it is.
        debugger_select_pane(pane);
        if (page >= 0) chip_view_select_page(pane - PANE_VDP, page);
    }
}

// Focus goes to the window itself, whose WM_SETFOCUS passes it on to the remembered control or the
// active pane. The window may have been destroyed while the menu was up, hence the check.
void view_menu_and_focus(HWND hwnd)
{
    show_view_menu();
    if (IsWindow(hwnd)) SetFocus(hwnd);
}

void on_create(HWND hwnd)
{
    D.window = hwnd;
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA tabs_class = {};
    // Registering a class name twice fails, so the class is registered only when this module does
    // not have it yet.
    if (!GetClassInfoA(inst, "VNSettingsTabs", &tabs_class)) {
        tabs_class.lpfnWndProc = tab_strip_proc;
        tabs_class.hInstance = inst;
        tabs_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
        tabs_class.lpszClassName = "VNSettingsTabs";
        RegisterClassA(&tabs_class);
    }
    D.tabs = CreateWindowExA(0, "VNSettingsTabs", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0,
                             hwnd, (HMENU)(INT_PTR)TABS_ID, inst, nullptr);
    if (D.tabs) {
        tab_strip_set_tabs(D.tabs, debugger_tab_texts, DEBUGGER_TABS);
        // The strip's user data carries the index of the selected tab: debugger_select_pane writes
        // it, and WM_COMMAND reads it after a change.
        SetWindowLongPtrA(D.tabs, GWLP_USERDATA, 0);
    }
    D.view_button = create_window_tr(0, "BUTTON", "View", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 0, hwnd,
                                     (HMENU)(INT_PTR)VIEW_BUTTON_ID, inst, nullptr);
    if (D.view_button) SendMessageA(D.view_button, WM_SETFONT, (WPARAM)ui_font(), FALSE);
    theme_apply_window(hwnd);
}

// Windows destroys the child windows itself after the parent's WM_DESTROY, so only the handles are
// dropped. A null D.window makes debugger_open build a new window.
void on_destroy(void)
{
    D.window = D.tabs = D.view_button = D.remembered_focus = nullptr;
    D.dragging = false;
    for (HWND &p : D.panes) p = nullptr;
}

// A case that returns has finished the message; one that breaks hands it on to DefWindowProcA.
LRESULT CALLBACK debugger_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_DESTROY: on_destroy(); return 0;
    case WM_SIZE:
        if (wp != SIZE_MINIMIZED) debugger_layout();
        return 0;
    // On activation DefWindowProcA gives the window the focus, which leads to WM_SETFOCUS below.
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND focus = GetFocus();
            D.remembered_focus = (focus && focus != hwnd && IsChild(hwnd, focus)) ? focus : nullptr;
        }
        break;
    case WM_SETFOCUS: {
        HWND f = D.remembered_focus;
        // The remembered control may be gone by now. The View button is passed over, and the
        // active pane gets the focus instead.
        if (f && IsWindow(f) && IsChild(hwnd, f) && f != D.view_button) SetFocus(f);
        else if (pane_exists(D.active)) SetFocus(D.panes[D.active]);
        return 0;
    }
    case WM_CLOSE:
        // Resumed while its pane still exists, since DestroyWindow takes the panes with it.
        cpu_debugger_resume();
        DestroyWindow(hwnd);
        return 0;
    case WM_ERASEBKGND: debugger_fill_background(hwnd, (HDC)wp); return 1;
    case WM_SETCURSOR:
        // wp is the window under the pointer, so the children keep their own cursors. TRUE stops
        // DefWindowProcA from setting the arrow again.
        if (LOWORD(lp) == HTCLIENT && (HWND)wp == hwnd) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            if (over_splitter(p.y)) {
                SetCursor(LoadCursor(nullptr, IDC_SIZENS));
                return TRUE;
            }
        }
        break;
    case WM_GETMINMAXINFO: {
        auto *mm = (MINMAXINFO *)lp;
        mm->ptMinTrackSize.x = debugger_scale(720);
        mm->ptMinTrackSize.y = debugger_scale(520);
        return 0;
    }
    case WM_DRAWITEM: {
        auto *item = (DRAWITEMSTRUCT *)lp;
        if (item->CtlID != VIEW_BUTTON_ID) break;
        // The focus bit is removed from a copy, so the button is drawn as unfocused and the
        // caller's structure stays unchanged.
        DRAWITEMSTRUCT copy = *item;
        copy.itemState &= ~(UINT)ODS_FOCUS;
        theme_draw_push_button(&copy);
        return TRUE;
    }
    case WM_GETFONT: return (LRESULT)ui_font();
    case WM_COMMAND:
        if (LOWORD(wp) == TABS_ID && HIWORD(wp) == TAB_STRIP_CHANGED) {
            int pane = (int)GetWindowLongPtrA(D.tabs, GWLP_USERDATA);
            if (pane >= 0 && pane < DEBUGGER_TABS) debugger_select_pane(pane);
        } else if (LOWORD(wp) == VIEW_BUTTON_ID && HIWORD(wp) == BN_CLICKED) {
            view_menu_and_focus(hwnd);
        }
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command itself, so they are masked off before
        // comparing.
        if ((wp & 0xFFF0) == SC_CLOSE) {
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        if ((wp & 0xFFF0) == SC_KEYMENU) {
            // lp is the character typed with Alt, or 0 for Alt or F10 alone. Other characters end
            // here too and do not reach DefWindowProcA.
            if (lp == 'V' || lp == 'v' || lp == 0) view_menu_and_focus(hwnd);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (D.dragging) {
            D.split_height = debugger_split_for_pointer(GET_Y_LPARAM(lp));
            debugger_layout();
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (over_splitter(GET_Y_LPARAM(lp))) {
            D.dragging = true;
            // Capture keeps the moves and the button release coming when the pointer leaves the
            // window or crosses a pane.
            SetCapture(hwnd);
        }
        return 0;
    case WM_LBUTTONUP:
        if (D.dragging) ReleaseCapture();
        D.dragging = false;
        return 0;
    // Capture can be lost without a button release, for instance to another window, and the drag
    // must end then as well.
    case WM_CAPTURECHANGED: D.dragging = false; return 0;
    default:
        if (HBRUSH b = theme_ctlcolor_message(msg, wp, lp)) return (LRESULT)b;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

bool in_view(HWND view, HWND w) { return view && (w == view || IsChild(view, w)); }

// The open-game part of the shell's hooks.
void open_from_menu(void) { debugger_open(main_window, -1); }
int filter_message(void *msg) { return memview_pretranslate((MSG *)msg) || debugger_pretranslate((MSG *)msg); }
int is_tool_window(void *window)
{
    // memview_window may be null, so a null window is ruled out first; otherwise the two would
    // compare equal.
    return debugger_owns_window((HWND)window) || (window && (HWND)window == memview_window());
}
void enable_tool_windows(int enable)
{
    memview_enable(enable);
    debugger_enable_all(enable);
}
void close_with_game(void)
{
    memview_close();
    debugger_close_all();
}

}  // namespace

HWND debugger_window(void) { return D.window; }
int debugger_active_pane(void) { return D.active; }
HWND debugger_pane_window(int pane)
{
    return pane >= 0 && pane < DEBUGGER_PANES && pane_exists(pane) ? D.panes[pane] : nullptr;
}

// Does nothing without an open window or when the pane exists, so it may be called repeatedly. The
// child handle is cleared first, so a creator that makes no window leaves the slot null instead of
// holding an older handle.
void debugger_create_pane(int pane)
{
    if (!D.window || pane < 0 || pane >= DEBUGGER_PANES || pane_exists(pane)) return;
    debugger_embed_child = nullptr;
    debugger_embed_parent = D.window;
    creators[pane]();
    debugger_embed_parent = nullptr;
    D.panes[pane] = debugger_embed_child;
    debugger_embed_child = nullptr;
}

// The active index is set before the layout, which shows the tab pane matching it and hides the
// others.
void debugger_select_pane(int pane)
{
    if (!D.window || pane < 0 || pane >= DEBUGGER_TABS) return;
    D.active = pane;
    if (D.tabs) {
        SetWindowLongPtrA(D.tabs, GWLP_USERDATA, pane);
        InvalidateRect(D.tabs, nullptr, FALSE);
    }
    debugger_create_pane(pane);
    debugger_layout();
    if (pane_exists(pane)) SetFocus(D.panes[pane]);
}

// Creates the pane without switching to its tab; only when the window is not open yet does it open
// with that tab selected.
void debugger_ensure_pane(int pane)
{
    if (pane < 0 || pane >= DEBUGGER_TABS) return;
    if (!D.window) {
        debugger_open(main_window, pane);
        return;
    }
    debugger_create_pane(pane);
    debugger_layout();
}

// The owner is ignored. An open window is restored and brought forward, changing tabs only for a
// valid pane number; a new window turns an invalid number into tab 0.
void debugger_open(HWND, int pane)
{
    if (D.window) {
        if (pane >= 0 && pane < DEBUGGER_TABS) debugger_select_pane(pane);
        if (IsIconic(D.window)) ShowWindow(D.window, SW_RESTORE);
        SetForegroundWindow(D.window);
        BringWindowToTop(D.window);
        return;
    }
    if (!debugger_register_class(debugger_class, debugger_window_proc, &D.class_registered)) return;
    D.split_height = 0;
    D.active = 0;
    HWND w = create_window_tr(WS_EX_APPWINDOW, debugger_class, "Debugger", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              CW_USEDEFAULT, CW_USEDEFAULT, debugger_scale(1040), debugger_scale(760), nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (!w) return;
    // Created before the first debugger_select_pane, whose layout then already leaves room for it.
    // During netplay, or when the game and console model do not qualify, the window has tabs only.
    if (!netplay_active() && (memory_game_32x() || model_is_md_family(console_model)))
        debugger_create_pane(PANE_CPU_DEBUGGER);
    center_on_owner_monitor(w);
    init_dialog_frame(w);
    debugger_select_pane(pane < 0 || pane >= DEBUGGER_TABS ? 0 : pane);
    ShowWindow(w, SW_SHOW);
}

void debugger_layout(void)
{
    if (!D.window || !D.tabs) return;
    RECT c;
    GetClientRect(D.window, &c);
    // A minimised window has an empty client area; computing from that would overwrite the split
    // height.
    if (c.right <= 0 || c.bottom <= 0) return;
    bool cpu = pane_exists(PANE_CPU_DEBUGGER);
    DebuggerLayout l = debugger_layout_compute(c.right, c.bottom, cpu, D.split_height, tab_strip_height());
    if (cpu) {
        // The computed height is stored back, so over_splitter tests the strip where it really
        // lies, even after a drag beyond the limits.
        D.split_height = l.split_height;
        move(D.panes[PANE_CPU_DEBUGGER], l.cpu_pane);
        // SW_SHOWNA shows the pane without activating it, so a layout does not move the focus.
        ShowWindow(D.panes[PANE_CPU_DEBUGGER], SW_SHOWNA);
    }
    if (D.view_button) {
        HDC dc = GetDC(D.window);
        int w = view_button_width(dc);
        ReleaseDC(D.window, dc);
        int h = debugger_scale(26);
        SetWindowPos(D.view_button, nullptr, debugger_scale(8), (debugger_scale(30) - h) / 2, w, h,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    move(D.tabs, l.tabs);
    for (int p = 0; p < DEBUGGER_TABS; p++) {
        if (!pane_exists(p)) continue;
        if (p == D.active) {
            move(D.panes[p], l.pane);
            ShowWindow(D.panes[p], SW_SHOWNA);
        } else {
            // Hidden panes stay alive and keep their state for the next time their tab is chosen.
            ShowWindow(D.panes[p], SW_HIDE);
        }
    }
}

// The reset runs while the pane still exists. DestroyWindow then leads to on_destroy, so a second
// call finds no window and returns.
void debugger_close(void)
{
    if (!D.window) return;
    cpu_debugger_reset();
    DestroyWindow(D.window);
}

void debugger_close_all(void)
{
    debugger_close();
    ram_watch_close();
    // Repeated here because debugger_close returns early, without a reset, when the window is not
    // open.
    cpu_debugger_reset();
    ram_search_close();
    for (int v = 0; v < 3; v++)
        if (HWND w = (HWND)chip_view_window(v)) DestroyWindow(w);
}

void debugger_enable(int enable)
{
    if (D.window) EnableWindow(D.window, enable ? TRUE : FALSE);
}

void debugger_enable_all(int enable)
{
    debugger_enable(enable);
    ram_watch_enable(enable);
    cpu_debugger_enable(enable);
    ram_search_enable(enable);
    for (int v = 0; v < 3; v++)
        if (HWND w = (HWND)chip_view_window(v)) EnableWindow(w, enable ? TRUE : FALSE);
}

int debugger_is_window(HWND window) { return window && window == D.window; }

// Compares exact handles of top-level and view windows; a control inside one of them does not
// match.
int debugger_owns_window(HWND window)
{
    if (!window) return 0;
    if (window == D.window) return 1;
    for (int v = 0; v < 3; v++)
        if (window == (HWND)chip_view_window(v)) return 1;
    return 0;
}

int debugger_pretranslate(MSG *msg)
{
    if (!msg || !msg->hwnd) return 0;
    if (ram_watch_pretranslate(msg) || cpu_debugger_pretranslate(msg) || ram_search_pretranslate(msg)) return 1;
    for (int v = 0; v < 3; v++) {
        HWND view = (HWND)chip_view_window(v);
        if (!in_view(view, msg->hwnd)) continue;
        // A Tab key is used up by the focus change. Other messages are dispatched here, because
        // returning 1 tells the caller that the message is done.
        if (!debugger_tab_between_controls(view, msg)) {
            TranslateMessage(msg);
            DispatchMessageA(msg);
        }
        return 1;
    }
    return 0;
}

void debugger_windows_bind(void)
{
    debugger_ops.open_window = open_from_menu;
    debugger_ops.filter_message = filter_message;
    debugger_ops.is_tool_window = is_tool_window;
    debugger_ops.enable_tool_windows = enable_tool_windows;
    debugger_ops.close_tool_windows = close_with_game;
}
