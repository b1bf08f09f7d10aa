// The main menu's marks and generated submenus, the window title and the main
// window's size and placement.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/app_settings.h"
#include "commands.h"
#include "core/core.h"
#include "base/command_ids.h"
#include "menus.h"
#include "menus_tree_win32.h"
#include "base/notify.h"
#include "settings/settings_file.h"
#include "shell/state_slots.h"
#include "devices/input_frame.h"
#include "shell/game_session.h"
#include "shell/runloop.h"
#include "browser/browser_win32.h"
#include "hotkey_menus.h"
#include "netplay/netplay.h"
#include "ui/theme_menus_win32.h"
#include "ui/program_windows_win32.h"
#include "ui/theme_win32.h"
#include "video/recorder.h"
#include "video/shader_host.h"
#include "video/video_filters.h"
#include "ui/translation_win32.h"
#include "video/video_output.h"

// Keeps the main menu, the window title and the main window's size and bars in step with the
// program's state. menu_refresh_state gathers the facts and applies them to main_menu, the
// menu_build functions refill the submenus made at run time, and menu_reload does both on a
// freshly loaded menu. main_menu can be off the window while the bars are hidden, so code that
// needs to know what is on show asks GetMenu. A window_user_w above 0 marks a window size that is
// restored in place of the scale and saved with the placement.
int window_user_w, window_user_h;

// The window side's facts of the marks: the browser's selection, search bar, favourites
// and columns, and the shader chain.
static void fill_window_context(MenuContext *c)
{
    c->shader_params = shader_param_count();
    c->shader_chain = shader_chain_active();
    c->browser_selection = browser_has_selection();
    c->search_bar = browser_search_bar_visible();
    c->favorites_only = browser_favorites_only();
    for (int i = 0; i < BROWSER_COLUMNS; i++) c->column_hidden[i] = browser_column_hidden(i);
}

// The three slot submenus' labels and which slots can be chosen.
static void slot_items(HMENU root)
{
    for (int first : {CMD_SELECT_SLOT_0, CMD_LOAD_SLOT_0, CMD_SAVE_SLOT_0})
        if (void *slots = menu_find_slot_submenu(root, first)) state_slot_menu_update(slots, first);
}

void menu_refresh_state(void)
{
    if (!main_menu) return;
    MenuContext c;
    // Must run before fill_window_context: it resets the whole structure and would wipe the window
    // side's facts.
    menu_context_fill(&c);
    fill_window_context(&c);
    menu_apply_state(main_menu, &c, slot_items);
    if (!browser_is_shown()) {
        char slot[32];
        std::snprintf(slot, sizeof slot, "Slot %d", app_settings.state_slot);
        status_bar_set_side_text(slot);
    }
    browser_update_count_text();
    browser_update_bar_states();
    if (main_window) DrawMenuBar(main_window);
    main_window_apply_hide_all_bars();
}

// The File menu's Recent Files: its first submenu that is not the drive list.
static HMENU recent_files_submenu(void)
{
    HMENU file = main_menu ? GetSubMenu(main_menu, 0) : nullptr;
    if (!file) return nullptr;
    int n = GetMenuItemCount(file);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(file, i);
        if (!sub) continue;
        // An empty submenu gives -1, which is no drive id, so it is accepted. Recent Files has no
        // fixed first id to look for, as its first item depends on which slot is the first in use.
        int first = GetMenuItemCount(sub) > 0 ? (int)GetMenuItemID(sub, 0) : -1;
        if (first < CMD_DRIVE_FIRST || first > CMD_DRIVE_LAST) return sub;
    }
    return nullptr;
}

void menu_build_recent_files(void)
{
    HMENU sub = recent_files_submenu();
    if (!sub) return;
    // Static because of its size: 1100 bytes for each recent file.
    static char texts[SETTINGS_RECENT_FILES][1100];
    const char *ptrs[SETTINGS_RECENT_FILES];
    int ids[SETTINGS_RECENT_FILES], n = 0;
    for (int k = 0; k < SETTINGS_RECENT_FILES; k++) {
        const char *path = app_settings.recent_files[k];
        if (!path[0]) continue;
        char name[512];
        menu_recent_display_name(path, name, sizeof name);
        menu_recent_item_text(n + 1, name, nullptr, texts[n], sizeof texts[n]);
        // The id keeps the slot in the settings while the shown number counts on without gaps.
        // With slots 0 and 2 in use the items read 1 and 2, with the ids CMD_RECENT_FIRST and
        // CMD_RECENT_FIRST + 2.
        ids[n] = CMD_RECENT_FIRST + k;
        ptrs[n] = texts[n];
        n++;
    }
    theme_menu_unprepare(sub);  // frees the old items' text copies
    menu_fill_recent(sub, ids, ptrs, n);
    // Comes after the fill, so that it covers the new items.
    if (theme_menus_owner_drawn()) theme_menu_prepare(sub);
    if (main_window) DrawMenuBar(main_window);
}

void menu_build_languages(void)
{
    // The handle is looked up before the refill and used again after it, so fill_language_menu has
    // to refill this submenu in place.
    HMENU sub = main_menu ? menu_holder_of(main_menu, CMD_LANGUAGE_SYSTEM, nullptr) : nullptr;
    if (sub) theme_menu_unprepare(sub);  // the items it deletes are plain again
    fill_language_menu(main_menu, app_settings.language);
    if (sub && theme_menus_owner_drawn()) theme_menu_prepare(sub);
}

// The Render Filter submenu: first id 363, inside the menu that holds 310.
static HMENU render_filter_submenu(void)
{
    HMENU video = main_menu ? menu_holder_of(main_menu, CMD_FULLSCREEN, nullptr) : nullptr;
    // That search looks at direct entries alone, so the menu that holds the submenu has to be
    // found first.
    return video ? menu_find_submenu_by_first_id(video, CMD_RENDER_FILTER_NONE) : nullptr;
}

int menu_loop_open(void)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // Asks about the calling thread, so it has to be called on the thread that runs the menus. A
    // failed query counts as no menu open.
    return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE);
}

void menu_build_render_filters(void)
{
    HMENU sub = render_filter_submenu();
    if (!sub) return;
    if (menu_loop_open()) {
        // The items are the same; deleting the open popups would pull them from under Windows.
        menu_check_render_filter(sub, video_filter_current(), video_filter_count());
        return;
    }
    const char *names[RENDER_FILTER_IDS], *groups[RENDER_FILTER_IDS];
    int count = video_filter_count();
    // names and groups have room for RENDER_FILTER_IDS entries; filters past that get no item.
    if (count > RENDER_FILTER_IDS) count = RENDER_FILTER_IDS;
    for (int i = 0; i < count; i++) {
        names[i] = video_filter_name(i);
        groups[i] = video_filter_group(i);
    }
    theme_menu_unprepare(sub);
    menu_fill_render_filters(sub, count, names, groups, video_filter_current());
    if (theme_menus_owner_drawn()) theme_menu_prepare(sub);
    if (main_window) DrawMenuBar(main_window);
}

void menu_item_plain_text(int id, char *out, int size)
{
    // Cleared here as well, so that the caller gets an empty string while there is no main menu.
    if (size > 0) out[0] = 0;
    if (main_menu) menu_item_plain_text_in(main_menu, id, out, size);
}

void menu_parent_text(int id, char *out, int size)
{
    if (size > 0) out[0] = 0;
    if (main_menu) menu_parent_text_in(main_menu, id, out, size);
}

void main_window_update_title(void)
{
    if (!main_window) return;
    wchar_t title[300];
    if (!game_is_running()) {
        SetWindowTextW(main_window, L"Vantrel");
        return;
    }
    char name[64];
    wchar_t wide[128] = L"";
    // Header names are Shift-JIS on Japanese cartridges.
    // Bounded copies: the header fields are read no further than their arrays.
    char overseas[sizeof rom_header_info.overseas_name + 1] = "",
                                                         domestic[sizeof rom_header_info.domestic_name + 1] = "";
    // The copies are one byte longer than the fields and start zeroed, so a field filled to its
    // last byte still ends in a zero.
    std::memcpy(overseas, rom_header_info.overseas_name, sizeof rom_header_info.overseas_name);
    std::memcpy(domestic, rom_header_info.domestic_name, sizeof rom_header_info.domestic_name);
    if (header_title_name(overseas, domestic, name, sizeof name)) MultiByteToWideChar(932, 0, name, -1, wide, 128);
    // Without a usable header name the title falls back to game_stem(), converted with the
    // system's code page instead of 932.
    if (!wide[0]) MultiByteToWideChar(CP_ACP, 0, game_stem(), -1, wide, 128);
    _snwprintf(title, 300, L"%ls - Vantrel", wide);
    // _snwprintf writes no terminator when the text fills the buffer.
    title[299] = 0;
    SetWindowTextW(main_window, title);
}

// The work area of the nearest monitor, which is the screen less the taskbar. On failure out is
// not touched, so the caller's preset values stand.
static int work_area(RECT *out)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    HMONITOR m = MonitorFromWindow(main_window, MONITOR_DEFAULTTONEAREST);
    if (!GetMonitorInfoA(m, &mi)) return 0;
    *out = mi.rcWork;
    return 1;
}

int menu_bar_width(void *menu_arg)
{
    HMENU menu = menu_arg ? (HMENU)menu_arg : main_menu;
    int widths[64], n = 0;
    if (menu) {
        HDC dc = GetDC(main_window);
        // The texts are measured in the font chosen for the current way of drawing, as another
        // font would give other widths.
        HGDIOBJ font = (HGDIOBJ)(theme_menus_owner_drawn() ? ui_base_font() : GetStockObject(DEFAULT_GUI_FONT));
        HGDIOBJ old = SelectObject(dc, font);
        int count = GetMenuItemCount(menu);
        for (int i = 0; i < count && n < 64; i++) {
            char text[256] = "";
            // Entries without text add no width. The loop also ends at 64 entries, the size of
            // widths.
            if (GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION) <= 0) continue;
            SIZE s = {};
            GetTextExtentPoint32A(dc, text, (int)std::strlen(text), &s);
            widths[n++] = s.cx;
        }
        // The old font goes back before the DC is released.
        SelectObject(dc, old);
        ReleaseDC(main_window, dc);
    }
    return menu_bar_width_of(widths, n, theme_menus_owner_drawn());
}

// Works from the inside out: picture size, then the client height with toolbar and status bar,
// then the outer size with frame and menu. The result is set and then corrected against the client
// area Windows really gives.
void main_window_size_for_scale(int scale)
{
    if (!main_window) return;
    // Any scale below 1 means the one in the settings.
    if (scale < 1) scale = app_settings.scale;
    WindowSizeInput in = {};
    video_window_size_for_scale(scale, &in.picture_w, &in.picture_h);
    in.toolbar_shown = !app_settings.hide_toolbar;
    in.large_ui = app_settings.large_ui;
    in.dpi = ui_dpi;
    in.game = game_is_running();
    in.toolbar_total_width = toolbar_total_width();
    // Stands when the monitor cannot be queried.
    RECT wa = {0, 0, 1920, 1080};
    work_area(&wa);
    in.work_w = wa.right - wa.left;
    in.work_h = wa.bottom - wa.top;
    // Passed as a function because the toolbar's height depends on the width that is still being
    // worked out.
    in.toolbar_height_for_width = toolbar_height_for_width;
    int w = 0, h = 0;
    window_size_for_picture(&in, &w, &h);

    int status_h = 0;
    // Its own style, not IsWindowVisible: the window may not be shown yet.
    if (status_bar && (GetWindowLongA(status_bar, GWL_STYLE) & WS_VISIBLE)) {
        RECT sr;
        GetWindowRect(status_bar, &sr);
        status_h = sr.bottom - sr.top;
    }
    // The client height wanted: a status bar of 22, a picture of 448 and a toolbar of 30 give 500.
    int target = status_h + h + toolbar_height_for_width(w);
    LONG style = GetWindowLongA(main_window, GWL_STYLE), ex = GetWindowLongA(main_window, GWL_EXSTYLE);
    int has_menu = GetMenu(main_window) != nullptr;
    RECT r = {0, 0, w, target};
    // Allows for a menu bar of one line; the loop below deals with further lines.
    AdjustWindowRectEx(&r, (DWORD)style, has_menu, (DWORD)ex);
    int outer_w = r.right - r.left, outer_h = r.bottom - r.top;
    if (theme_is_dark() && has_menu) {
        int bar = menu_bar_width();
        if (outer_w < bar) outer_w = bar;
    }
    UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(main_window, nullptr, 0, 0, outer_w, outer_h, flags);
    // A menu bar that wraps onto more lines takes client height: grow to make up.
    for (int i = 0; i < 3; i++) {
        RECT c, o;
        // Lay the menu bar out for the new width first: a bar measured for the old
        // width would report one line too few.
        if (has_menu) DrawMenuBar(main_window);
        GetClientRect(main_window, &c);
        GetWindowRect(main_window, &o);
        int nw = 0, nh = 0;
        // The client rectangle starts at 0, so right and bottom are its width and height. A result
        // of 0 ends the loop, and three rounds are the limit, so that a bar that wraps anew after
        // a resize cannot keep it going.
        if (!window_size_correct(o.right - o.left, o.bottom - o.top, c.right, c.bottom, w, target, &nw, &nh)) break;
        SetWindowPos(main_window, nullptr, 0, 0, nw, nh, flags);
    }
}

void main_window_restore_size(void)
{
    // A fullscreen window keeps its size.
    if (!main_window || app_settings.fullscreen) return;
    if (window_user_w > 0)
        SetWindowPos(main_window, nullptr, 0, 0, window_user_w, window_user_h,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    else main_window_size_for_scale(app_settings.scale);
}

void main_window_remember_placement(void)
{
    // A fullscreen or minimized window's rectangle is not the place to come back to, so the stored
    // values stay.
    if (!main_window || app_settings.fullscreen || IsIconic(main_window)) return;
    app_settings.maximized = IsZoomed(main_window) != 0;
    // Returns before the rectangle is read: the stored position remains that of the window before
    // it was maximized.
    if (app_settings.maximized) return;
    RECT r;
    if (!GetWindowRect(main_window, &r)) return;
    app_settings.x = r.left;
    app_settings.y = r.top;
    if (window_user_w > 0) {
        app_settings.w = window_user_w;
        app_settings.h = window_user_h;
    }
}

void main_window_apply_topmost(void)
{
    if (!main_window) return;
    // The zeros are ignored because of the two flags. SWP_NOZORDER must not be added, as the
    // change of order is the whole point of the call.
    SetWindowPos(main_window, app_settings.always_on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Set to 1 by high_contrast_follow when a reload is put off because a menu is open.
int menu_reload_pending;

// Builds the new menu completely beside the old one, swaps main_menu, then refills and marks it.
// The old menu is destroyed last, once the window has let go of it.
void menu_reload(void)
{
    if (app_settings.large_ui) return;
    HMENU fresh = LoadMenuA(program_instance, MAKEINTRESOURCEA(2));
    if (!fresh) return;  // keep the menu we have
    HMENU old = main_menu;
    fill_language_menu(fresh, app_settings.language);
    tr_translate_menu(fresh);
    theme_set_main_menu(fresh);
    if (old && old != fresh) theme_menu_unprepare(old);
    if (theme_menus_owner_drawn()) theme_menu_prepare(fresh);
    theme_menu_icons_refresh(fresh);
    // Has to precede the calls below, since the build and refresh functions work on main_menu.
    main_menu = fresh;
    hotkey_refresh_menus();
    // The window gets the new menu just where it showed the old one. With the bars hidden GetMenu
    // gives null, and the menu stays off.
    if (main_window && GetMenu(main_window) == old) SetMenu(main_window, fresh);
    menu_build_recent_files();
    menu_build_render_filters();
    menu_refresh_state();
    if (main_window) DrawMenuBar(main_window);
    // Destroying a menu that is still attached would leave the window with a dead handle, hence
    // the second look at GetMenu.
    if (old && old != fresh && (!main_window || GetMenu(main_window) != old)) DestroyMenu(old);
}

static const int slot_submenu_ids[] = {CMD_SELECT_SLOT_0, CMD_LOAD_SLOT_0, CMD_SAVE_SLOT_0};

// Returns the first item's id itself as the kind, or 0 when the menu is null, empty or none of the
// three.
int menu_slot_submenu_kind(void *menu)
{
    HMENU m = (HMENU)menu;
    if (!m || GetMenuItemCount(m) <= 0) return 0;
    int first = (int)GetMenuItemID(m, 0);
    for (int id : slot_submenu_ids)
        if (first == id) return id;
    return 0;
}

// Searches at any depth, unlike menu_find_submenu_by_first_id. An entry's own submenu is tested
// before the search goes down into it.
void *menu_find_slot_submenu(void *menu, int first_id)
{
    HMENU m = (HMENU)menu;
    if (!m) return nullptr;
    int n = GetMenuItemCount(m);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(m, i);
        if (!sub) continue;
        if (GetMenuItemCount(sub) > 0 && (int)GetMenuItemID(sub, 0) == first_id) return sub;
        if (void *found = menu_find_slot_submenu(sub, first_id)) return found;
    }
    return nullptr;
}

void main_window_rebuild_accelerators(void)
{
    HACCEL old = accelerator_table;
    accelerator_table = (HACCEL)hotkey_build_accelerators();
    // The new table is already in accelerator_table here, so the variable does not point at a
    // destroyed one.
    if (old && old != accelerator_table) DestroyAcceleratorTable(old);
    hotkey_refresh_menus();
}

void high_contrast_follow(void)
{
    HIGHCONTRASTA hc = {};
    hc.cbSize = sizeof hc;
    int on = SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
    // The order counts: high_contrast_apply runs even when there is no main window yet. A 0 from
    // it ends the work here.
    if (!high_contrast_apply(on) || !main_window) return;
    theme_apply_thread_windows();
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // menu_reload destroys the old menu, which must not happen while Windows is showing it.
    if (GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE)) menu_reload_pending = 1;
    else menu_reload();
    theme_menu_icons_refresh(main_menu);
    RedrawWindow(main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    menu_refresh_state();
}

int hide_all_bars_active;
// applied is the state last put on the window, as against the one asked for in
// hide_all_bars_active. busy is set while a change is under way.
static int hide_all_bars_applied, hide_all_bars_busy;

int bars_hidden_while_playing(void) { return hide_all_bars_active && game_is_running(); }

void main_window_apply_hide_all_bars(void)
{
    if (!main_window || hide_all_bars_busy) return;
    int wanted = bars_hidden_while_playing();
    if (app_settings.fullscreen) {
        // Forgets the applied state, so that the first call after fullscreen finds a difference
        // and hides the bars again if that is still wanted.
        hide_all_bars_applied = 0;
        return;
    }
    int has_menu = GetMenu(main_window) != nullptr;
    // The second test catches a menu that was attached or removed elsewhere: with wanted and
    // applied both 1 but a menu on the window, the change is made again.
    if (wanted == hide_all_bars_applied && has_menu == !wanted) return;
    // SetMenu and SendMessageA run the window's handlers before they return. A call back into this
    // function from there stops at the busy test.
    hide_all_bars_busy = 1;
    if (wanted) {
        SetMenu(main_window, nullptr);
        if (status_bar) ShowWindow(status_bar, SW_HIDE);
    } else {
        SetMenu(main_window, main_menu);
        theme_paint_menu_bar(main_window, 1);
        if (status_bar && !app_settings.hide_statusbar) ShowWindow(status_bar, SW_SHOW);
    }
    hide_all_bars_applied = wanted;
    browser_relayout();
    RECT c;
    GetClientRect(main_window, &c);
    // Showing or hiding the status bar does not resize the client area, so the size message is
    // sent by hand to have the layout done again.
    SendMessageA(main_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    RedrawWindow(main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    hide_all_bars_busy = 0;
}

// Takes the window's rectangle in screen coordinates and returns a y in the same. With the top at
// 0 and a bar that ends at 20 the result is 21; without a bar it is the top plus the system's menu
// height.
int menu_bar_bottom(const void *rect_arg)
{
    const RECT *rect = (const RECT *)rect_arg;
    MENUBARINFO mb = {};
    mb.cbSize = sizeof mb;
    if (main_window && GetMenu(main_window) && GetMenuBarInfo(main_window, OBJID_MENU, 0, &mb))
        return rect->top < mb.rcBar.bottom ? mb.rcBar.bottom + 1 : rect->top + GetSystemMetrics(SM_CYMENU);
    return rect->top + GetSystemMetrics(SM_CYMENU);
}

void fullscreen_menu_show(int show)
{
    if (!main_window) return;
    int has_menu = GetMenu(main_window) != nullptr;
    // Already as asked, so a repeated call causes no repaint.
    if (has_menu == (show != 0)) return;
    RECT r;
    GetWindowRect(main_window, &r);
    RECT strip = r;
    // Measured before SetMenu takes the bar away, because its rectangle cannot be read afterwards.
    strip.bottom = menu_bar_bottom(&r);
    if (show) {
        SetMenu(main_window, main_menu);
        theme_paint_menu_bar(main_window, 1);
    } else {
        SetMenu(main_window, nullptr);
        // The strip the bar covered is painted black on the screen at once.
        HDC screen = GetDC(nullptr);
        FillRect(screen, &strip, (HBRUSH)GetStockObject(BLACK_BRUSH));
        ReleaseDC(nullptr, screen);
    }
    video_invalidate();
    InvalidateRect(main_window, nullptr, TRUE);
}
