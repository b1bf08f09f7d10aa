// The look on Windows: start-up, the dark-mode entries, window-manager colours, Modern
// fonts, control-colour brushes and theme_apply_window with its per-class theming.
#include "theme_win32.h"

#include <commctrl.h>
#include <dwmapi.h>
#include <uxtheme.h>

#include <cstring>

#include "theme_buttons_win32.h"
#include "theme_combos_win32.h"
#include "scroll_overlay_win32.h"

// Applies the current look to native windows by retheming and subclassing them. theme_init looks
// up the uxtheme entries kept in theme_ux, and entries that stay null are skipped wherever they
// are used. theme_apply_window then does the window itself and walks its children in passes:
// fonts, check-box widths, per-class theming and, when dark, scroll overlays. Repeating it is
// expected, because SetWindowSubclass with the same procedure and id updates the entry instead of
// stacking another. The brush functions serve WM_CTLCOLOR* handlers, with GDI brushes that stay
// owned by the caches here.
ThemeUxEntries theme_ux;
ThemeHost theme_host;

namespace {

ThemeColor system_color(int index) { return GetSysColor(index); }
// Exists only for its initialiser: the comma expression installs system_color as the callback
// during static initialisation, before main runs, and then yields 1.
const int bound_system_color = (theme_system_color = system_color, 1);

// Compares without regard to case, so a class registered with different capitals still matches.
// The buffer holds 63 characters, enough for the names tested here.
bool class_is(HWND window, const char *name)
{
    char cls[64] = "";
    GetClassNameA(window, cls, sizeof cls);
    return lstrcmpiA(cls, name) == 0;
}

ThemeColor tint(ThemeColor c) { return theme_tint_color(c); }

// The control-colour brushes: the main one and four slots, remade only when the colour changes.
struct CachedBrush {
    HBRUSH brush;
    COLORREF color;
};
CachedBrush main_brush;
CachedBrush slot_brushes[4];

// The new brush is made before the old one is deleted. If creation fails, the old brush is
// returned and the old colour stays recorded, so the next call tries again; null comes back only
// when no brush was ever made. Callers must not delete the result, and a colour change in the same
// entry invalidates the handle returned before.
HBRUSH cached(CachedBrush &b, COLORREF color)
{
    if (!b.brush || b.color != color) {
        HBRUSH made = CreateSolidBrush(color);
        if (!made) return b.brush;
        if (b.brush) DeleteObject(b.brush);
        b.brush = made;
        b.color = color;
    }
    return b.brush;
}

// Expects a colour that is already final: only the text colour is tinted here. The background
// colour equals the brush colour, so the cells behind the text don't stand out from the fill.
HBRUSH brush_for(HDC dc, CachedBrush &b, COLORREF color)
{
    HBRUSH brush = cached(b, color);
    SetTextColor(dc, tint(0xF0F0F0));
    SetBkColor(dc, color);
    return brush;
}

void set_dwm(HWND window, DWORD attribute, DWORD value)
{
    DwmSetWindowAttribute(window, attribute, &value, sizeof value);
}

// Modern fonts.
ThemeFontCache modern_cache;

// Builds the substitute from the LOGFONTW that theme_modern_font passes as context; the key is not
// needed. It works on a copy, and width 0 lets GDI pick the width that suits the new height.
void *make_modern_font(void *context, ThemeFontKey)
{
    LOGFONTW lf = *(const LOGFONTW *)context;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfWidth = 0;
    lf.lfHeight = theme_modern_height(lf.lfHeight);
    MultiByteToWideChar(CP_ACP, 0, theme_ui_face(), -1, lf.lfFaceName, LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

// Fonts that carry icons rather than text. Swapping their face would lose the glyphs, so
// theme_modern_font returns them unchanged.
bool is_symbol_face(const wchar_t *face)
{
    return !lstrcmpiW(face, L"Segoe UI Symbol") || !lstrcmpiW(face, L"Segoe MDL2 Assets") ||
           !lstrcmpiW(face, L"Segoe Fluent Icons");
}

// Window property holding the font a control had before substitution. It is what lets the original
// come back when the Modern style is turned off.
const char base_font_property[] = "vnx_basefont";

// Always substitutes from the base font, never from an earlier substitute. With font F and
// substitute M, the first pass stores F and sends M; a second pass finds F, gets M again and sends
// nothing; with Modern off, theme_modern_font(F) returns F, which is sent back. A control that
// reports no font is skipped.
BOOL CALLBACK refresh_child_font(HWND child, LPARAM)
{
    HFONT current = (HFONT)SendMessageA(child, WM_GETFONT, 0, 0);
    if (!current) return TRUE;
    HFONT base = (HFONT)GetPropA(child, base_font_property);
    HFONT wanted;
    if (base) {
        wanted = theme_modern_font(base);
    } else {
        wanted = theme_modern_font(current);
        if (wanted != current) SetPropA(child, base_font_property, (HANDLE)current);
    }
    // No redraw is requested here, since theme_apply_child invalidates the control in a later
    // pass.
    if (wanted != current) SendMessageA(child, WM_SETFONT, (WPARAM)wanted, FALSE);
    return TRUE;
}

}  // namespace

// Replaces the stored base, so later passes start from this font and not the previous one. Unlike
// the child pass it asks for an immediate redraw. Nothing happens when the base is null or the
// control reports no font.
void theme_refresh_font(HWND child, HFONT base)
{
    HFONT current = (HFONT)SendMessageA(child, WM_GETFONT, 0, 0);
    if (!current || !base) return;
    SetPropA(child, base_font_property, (HANDLE)base);
    HFONT wanted = theme_modern_font(base);
    if (wanted != current) SendMessageA(child, WM_SETFONT, (WPARAM)wanted, TRUE);
}

namespace {

// Resized one pixel wider and back, so the control recomputes its frame.
void nudge_frame(HWND child, UINT flags)
{
    RECT r;
    GetWindowRect(child, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // A width of 200 goes to 201 and back to 200. Two calls are needed because SetWindowPos with
    // an unchanged size sends no WM_SIZE.
    SetWindowPos(child, nullptr, 0, 0, w + 1, h, flags | SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    SetWindowPos(child, nullptr, 0, 0, w, h, flags | SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void full_redraw(HWND child)
{
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Dark mode removes the sunken edge from whichever control has it; light mode puts it on Edit and
// SysListView32 controls that lack it, except the edit inside a combo box in the Modern style.
// When nothing changes it returns early, which avoids a needless resize and repaint.
void update_client_edge(HWND child, bool dark, bool modern)
{
    LONG_PTR ex = GetWindowLongPtrA(child, GWL_EXSTYLE);
    bool has = (ex & WS_EX_CLIENTEDGE) != 0;
    LONG_PTR wanted = ex;
    if (dark && has) {
        wanted = ex & ~(LONG_PTR)WS_EX_CLIENTEDGE;
    } else if (!dark && !has && (class_is(child, "Edit") || class_is(child, "SysListView32"))) {
        bool in_combo = class_is(child, "Edit") && class_is(GetParent(child), "ComboBox");
        if (!(modern && in_combo)) wanted = ex | WS_EX_CLIENTEDGE;
    }
    if (wanted == ex) return;
    SetWindowLongPtrA(child, GWL_EXSTYLE, wanted);
    // Windows caches frame metrics, so a changed extended style shows only after a SetWindowPos
    // with SWP_FRAMECHANGED.
    nudge_frame(child, SWP_FRAMECHANGED);
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
}

void allow_dark(HWND window, bool dark)
{
    if (theme_ux.allow_dark_mode_for_window) theme_ux.allow_dark_mode_for_window(window, dark);
}

// A null name makes SetWindowTheme drop the override and return the control to its default theme.
const wchar_t *dark_name(bool dark, const wchar_t *name) { return dark ? name : nullptr; }

// The list with control id 1060 is treated apart: it gets a darker background and no
// theme_list_view_proc, and theme_top_level_proc leaves its custom draw alone.
void theme_list_view(HWND child, bool dark)
{
    // The second argument is a mask, so only the grid-line bit is cleared and the other extended
    // styles stay.
    ListView_SetExtendedListViewStyleEx(child, LVS_EX_GRIDLINES, 0);
    bool game_list = GetDlgCtrlID(child) == 1060;
    if (!game_list) SetWindowSubclass(child, theme_list_view_proc, 6, 0);
    COLORREF back, text;
    // High contrast is tested before dark, so the user's system colours win over both palettes.
    if (high_contrast_active) {
        back = GetSysColor(COLOR_WINDOW);
        text = GetSysColor(COLOR_WINDOWTEXT);
    } else if (dark) {
        back = tint(game_list ? 0x242424 : 0x2D2D2D);
        text = tint(0xF0F0F0);
    } else {
        back = RGB(255, 255, 255);
        text = RGB(0, 0, 0);
    }
    ListView_SetBkColor(child, back);
    ListView_SetTextBkColor(child, back);
    ListView_SetTextColor(child, text);
    SetWindowSubclass(child, theme_list_view_notify_proc, 2, 0);
    nudge_frame(child, 0);
    full_redraw(child);
}

// Order matters: later SetWindowTheme calls replace earlier ones, so classes needing their own
// theme name must be kept out of the general DarkMode_Explorer branch.
void theme_apply_child(HWND child, bool dark)
{
    bool modern = *theme_settings.ui_style == 1;
    if (class_is(child, "ListBox")) SetWindowTheme(child, dark_name(dark, L"DarkMode_Explorer"), nullptr);
    if (class_is(child, "Button")) theme_button_follow_look(child);
    if (class_is(child, "ComboBox")) theme_combo_follow_look(child);
    if (class_is(child, "Static")) SetWindowSubclass(child, theme_static_proc, 3, 0);
    update_client_edge(child, dark, modern);
    allow_dark(child, dark);
    // Returns early because the general branch below would overwrite ItemsView with
    // DarkMode_Explorer.
    if (class_is(child, "SysHeader32")) {
        SetWindowTheme(child, dark_name(dark, L"ItemsView"), nullptr);
        SetWindowSubclass(child, theme_header_proc, 5, 0);
        nudge_frame(child, 0);
        full_redraw(child);
        return;
    }
    bool status = class_is(child, "msctls_statusbar32");
    if (class_is(child, "ComboBox")) {
        SetWindowTheme(child, dark_name(dark, L"DarkMode_CFD"), nullptr);
        // The drop-down list is a popup, not a child of the combo box, so EnumChildWindows misses
        // it and its handle has to be asked for.
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(child, &info) && info.hwndList)
            SetWindowTheme(info.hwndList, dark_name(dark, L"DarkMode_Explorer"), nullptr);
    } else if (class_is(child, "Edit")) {
        if (dark) SetWindowTheme(child, L"DarkMode_Explorer", nullptr);
        else if (class_is(GetParent(child), "ComboBox")) SetWindowTheme(child, L"", L"");
        else SetWindowTheme(child, nullptr, nullptr);
    } else if (!status) {
        SetWindowTheme(child, dark_name(dark, L"DarkMode_Explorer"), nullptr);
    }
    if (class_is(child, "SysListView32")) theme_list_view(child, dark);
    if (status) {
        if (dark) {
            SetWindowTheme(child, L"", L"");
            SendMessageA(child, SB_SETBKCOLOR, 0, (LPARAM)tint(0x202020));
        } else {
            SetWindowTheme(child, nullptr, nullptr);
            SendMessageA(child, SB_SETBKCOLOR, 0, (LPARAM)CLR_DEFAULT);
        }
        SetWindowSubclass(child, theme_status_bar_proc, 1, 0);
        RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    InvalidateRect(child, nullptr, TRUE);
}

BOOL CALLBACK fit_check_box_child(HWND child, LPARAM)
{
    if (class_is(child, "Button")) theme_fit_check_box_width(child);
    return TRUE;
}

BOOL CALLBACK apply_child(HWND child, LPARAM dark)
{
    theme_apply_child(child, dark != 0);
    return TRUE;
}

bool is_trackbar(HWND window) { return class_is(window, "msctls_trackbar32"); }

// A non-zero accent is enough by itself, even in high contrast. With accent 0, high contrast rules
// theming out, and otherwise ui_style 1 or a gem look is required.
bool list_views_themed(void)
{
    ThemeLook l = theme_look();
    if (l.accent != 0) return true;
    return !l.high_contrast_active && (l.ui_style == 1 || theme_look_is_gem(l));
}

// The selected rows of a list view filled with the accent.
LRESULT list_view_custom_draw(HWND parent, UINT msg, WPARAM wp, LPARAM lp)
{
    NMLVCUSTOMDRAW *cd = (NMLVCUSTOMDRAW *)lp;
    // The parent's own handling runs first, and its result is kept so that the flags it returned
    // are combined with those added below.
    LRESULT result = DefSubclassProc(parent, msg, wp, lp);
    DWORD stage = cd->nmcd.dwDrawStage;
    // CDRF_NOTIFYSUBITEMDRAW has the same value as CDRF_NOTIFYITEMDRAW, so this one flag asks for
    // item notifications at the first stage and for sub-item notifications at the second.
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) return result | CDRF_NOTIFYSUBITEMDRAW;
    if (stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) return result;
    HWND list = cd->nmcd.hdr.hwndFrom;
    int item = (int)cd->nmcd.dwItemSpec;
    if (!(ListView_GetItemState(list, item, LVIS_SELECTED) & LVIS_SELECTED)) return result;
    RECT r;
    if (!ListView_GetSubItemRect(list, item, cd->iSubItem, LVIR_BOUNDS, &r)) return result;
    // For sub-item 0, LVIR_BOUNDS describes the whole row. With left 0 and a first column 120
    // wide, right becomes 120; without this the fill would cover the other columns.
    if (cd->iSubItem == 0) r.right = r.left + ListView_GetColumnWidth(list, 0);
    HWND header = ListView_GetHeader(list);
    int columns = header ? Header_GetItemCount(header) : 1;
    // The last column's fill is stretched to the client edge, so the highlight has no gap after
    // it. With three columns that is sub-item 2; without a header the count is taken as 1.
    if (cd->iSubItem == columns - 1) {
        RECT client;
        GetClientRect(list, &client);
        r.right = client.right;
    }
    COLORREF accent = theme_accent_color();
    HBRUSH brush = CreateSolidBrush(accent);
    if (brush) {
        FillRect(cd->nmcd.hdc, &r, brush);
        DeleteObject(brush);
    }
    // With these bits cleared the control doesn't paint its own selection over the fill, and
    // CDRF_NEWFONT makes it take up the colours set here.
    cd->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
    cd->clrText = RGB(255, 255, 255);
    cd->clrTextBk = accent;
    return result | CDRF_NEWFONT;
}

// Sits above the window's own procedure. Most cases let that procedure answer first through
// DefSubclassProc and then add to or replace its result; whatever isn't handled passes straight
// on.
LRESULT CALLBACK theme_top_level_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR)
{
    switch (msg) {
    case WM_CTLCOLORLISTBOX: {
        LRESULT r = DefSubclassProc(window, msg, wp, lp);
        if (class_is((HWND)lp, "ComboLBox")) SetWindowSubclass((HWND)lp, theme_combo_list_frame_proc, 13, 0);
        return r;
    }
    case WM_COMMAND:
        // lp is zero for menu and accelerator commands, so testing it ensures there is a control
        // handle to query.
        if (HIWORD(wp) == CBN_DROPDOWN && lp) {
            LRESULT r = DefSubclassProc(window, msg, wp, lp);
            COMBOBOXINFO info = {};
            info.cbSize = sizeof info;
            if (GetComboBoxInfo((HWND)lp, &info) && info.hwndList) {
                SetWindowSubclass(info.hwndList, theme_combo_list_frame_proc, 13, 0);
                // Moves and resizes nothing; it makes the list recalculate its frame now that the
                // subclass is in place.
                SetWindowPos(info.hwndList, nullptr, 0, 0, 0, 0,
                             SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return r;
        }
        break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
        UINT type = msg == WM_DRAWITEM ? ((DRAWITEMSTRUCT *)lp)->CtlType : ((MEASUREITEMSTRUCT *)lp)->CtlType;
        if (type != ODT_COMBOBOX) break;
        LRESULT r = DefSubclassProc(window, msg, wp, lp);
        // A non-zero result means the window handled the item itself. The themed drawing or
        // measuring is only a fallback for combo items left unhandled.
        if (r) return r;
        if (msg == WM_DRAWITEM ? theme_draw_combo_item((void *)lp) : theme_measure_combo_item((void *)lp)) return 1;
        return r;
    }
    case WM_NOTIFY: {
        NMHDR *h = (NMHDR *)lp;
        if (h->code != NM_CUSTOMDRAW || GetDlgCtrlID(h->hwndFrom) == 1060) break;
        if (is_trackbar(h->hwndFrom))
            return theme_trackbar_custom_draw((NMCUSTOMDRAW *)lp, DefSubclassProc(window, msg, wp, lp));
        if (class_is(h->hwndFrom, "SysListView32") && list_views_themed())
            return list_view_custom_draw(window, msg, wp, lp);
        break;
    }
    // A subclass has to be removed before its window is gone. The message still goes on to
    // DefSubclassProc after the switch.
    case WM_NCDESTROY: RemoveWindowSubclass(window, theme_top_level_proc, id); break;
    }
    return DefSubclassProc(window, msg, wp, lp);
}

}  // namespace

// Falls back to 96 when the host supplied no pointer or the value is zero or negative, so scaling
// never collapses to nothing.
int theme_dpi(void)
{
    int dpi = theme_host.ui_dpi ? *theme_host.ui_dpi : 96;
    return dpi > 0 ? dpi : 96;
}

// MulDiv rounds to the nearest integer: at 144 dpi, 5 px gives 7.5 and so 8.
int theme_scale(int px) { return MulDiv(px, theme_dpi(), 96); }

// The registry value says light, the result says dark, so a stored 0 returns 1. A missing key, a
// failed read or a type other than REG_DWORD counts as light.
int theme_read_apps_dark(void)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD value = 1, size = sizeof value, type = 0;
    LONG rc = RegQueryValueExA(key, "AppsUseLightTheme", nullptr, &type, (BYTE *)&value, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD) return 0;
    return value == 0;
}

// Reads the Windows setting first, so it is known even if the uxtheme entries aren't found. The
// entries are fetched by ordinal, and the library is not freed because theme_ux keeps pointers
// into it. Without set_preferred_app_mode the rest is skipped and the other entries stay null.
void theme_init(void)
{
    windows_apps_dark = theme_read_apps_dark();
    HMODULE ux = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!ux) return;
    theme_ux = {};
    theme_ux.set_preferred_app_mode = (int(WINAPI *)(int))(void *)GetProcAddress(ux, MAKEINTRESOURCEA(135));
    if (!theme_ux.set_preferred_app_mode) return;
    theme_system_dark_mode = 1;
    theme_ux.allow_dark_mode_for_window = (BOOL(WINAPI *)(HWND, BOOL))(void *)GetProcAddress(ux, MAKEINTRESOURCEA(133));
    theme_ux.flush_menu_themes = (void(WINAPI *)(void))(void *)GetProcAddress(ux, MAKEINTRESOURCEA(136));
    theme_ux.refresh_color_policy = (void(WINAPI *)(void))(void *)GetProcAddress(ux, MAKEINTRESOURCEA(104));
    theme_ux.set_preferred_app_mode(theme_startup_app_mode(theme_look()));
    if (theme_ux.refresh_color_policy) theme_ux.refresh_color_policy();
}

// Returns 1 only when the window was themed again. The new setting is stored before the mode
// check, so it is current if the user later switches to following the system.
int theme_on_setting_change(HWND window)
{
    int dark = theme_read_apps_dark();
    if (dark == windows_apps_dark) return 0;
    windows_apps_dark = dark;
    if (*theme_settings.theme_mode != THEME_MODE_SYSTEM) return 0;
    theme_apply_window(window);
    return 1;
}

void theme_set_dwm_colors(HWND window, int dark)
{
    bool main = theme_host.main_window && window == *theme_host.main_window;
    ThemeDwmColors d = theme_dwm_colors(theme_look(), dark, main);
    set_dwm(window, 33, d.corner);
    set_dwm(window, 35, d.caption);
    set_dwm(window, 36, d.text);
    set_dwm(window, 34, d.border);
}

void theme_apply_dwm_colors(HWND window) { theme_set_dwm_colors(window, theme_is_dark()); }

void theme_apply_window(HWND window)
{
    if (!window) return;
    bool dark = theme_is_dark() != 0;
    SetWindowSubclass(window, theme_top_level_proc, 12, 0);
    if (theme_ux.set_preferred_app_mode) {
        theme_ux.set_preferred_app_mode(dark ? 2 : 3);
        if (theme_ux.refresh_color_policy) theme_ux.refresh_color_policy();
    }
    allow_dark(window, dark);
    SetWindowTheme(window, dark_name(dark, L"DarkMode_Explorer"), nullptr);
    set_dwm(window, 20, dark);
    // Both attributes get the same 0 or 1. set_dwm ignores the result, so a refusal of one doesn't
    // stop the rest.
    set_dwm(window, 19, dark);
    theme_set_dwm_colors(window, dark);
    // Separate passes, so each child has its final font before any check box is fitted, and both
    // are done before the per-class theming.
    EnumChildWindows(window, refresh_child_font, 0);
    EnumChildWindows(window, fit_check_box_child, 0);
    EnumChildWindows(window, apply_child, dark);
    if (dark) EnumChildWindows(window, scroll_overlay_attach, 0);
    if (theme_ux.flush_menu_themes) theme_ux.flush_menu_themes();
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    DrawMenuBar(window);
    InvalidateRect(window, nullptr, TRUE);
}

// Dialogs of class #32770, such as message boxes, can belong to a system module, so the class name
// admits them where the instance test would not.
static BOOL CALLBACK apply_thread_window(HWND window, LPARAM)
{
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    bool own = (HINSTANCE)GetWindowLongPtrA(window, GWLP_HINSTANCE) == GetModuleHandleA(nullptr);
    if (own || !std::strcmp(cls, "#32770")) theme_apply_window(window);
    return TRUE;
}

// Reaches only windows of the calling thread, so it has to be called on the thread that owns them.
void theme_apply_thread_windows(void) { EnumThreadWindows(GetCurrentThreadId(), apply_thread_window, 0); }

// Null means light mode: the device context is untouched and the caller should fall back to its
// default handling.
HBRUSH theme_ctl_brush(HDC dc)
{
    if (!theme_is_dark()) return nullptr;
    return brush_for(dc, main_brush, tint(0x202020));
}

// A slot outside 0 to 3 ignores the colour and uses the main brush. Give each colour its own slot:
// two colours sharing one would delete and remake the brush at every change.
HBRUSH theme_ctl_brush_color(HDC dc, COLORREF color, int slot)
{
    if (slot < 0 || slot > 3) return theme_ctl_brush(dc);
    if (!theme_is_dark()) return nullptr;
    return brush_for(dc, slot_brushes[slot], tint(color));
}

// A disabled or read-only edit counts as inactive when the slot is chosen. The colour from
// theme_ctlcolor_slot is used as it comes, without tint, and a negative slot selects the main
// brush.
HBRUSH theme_ctlcolor(HDC dc, HWND control)
{
    if (!theme_is_dark()) return nullptr;
    bool edit = control && class_is(control, "Edit");
    LONG_PTR style = control ? GetWindowLongPtrA(control, GWL_STYLE) : 0;
    bool inactive = edit && (!IsWindowEnabled(control) || (style & ES_READONLY));
    ThemeCtlSlot s = theme_ctlcolor_slot(theme_look(), edit, inactive);
    return s.slot < 0 ? brush_for(dc, main_brush, s.color) : brush_for(dc, slot_brushes[s.slot], s.color);
}

HBRUSH theme_ctlcolor_message(UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: return theme_ctlcolor((HDC)wparam, (HWND)lparam);
    default: return nullptr;
    }
}

// GDI silently substitutes a missing font, so creating one proves nothing. Selecting it and
// reading back the face name shows whether the Variable face is really installed. The answer is
// kept for the life of the process.
const char *theme_ui_face(void)
{
    static const char *face;
    if (face) return face;
    face = "Segoe UI";
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Segoe UI Variable Text");
    HDC dc = CreateCompatibleDC(nullptr);
    if (font && dc) {
        HGDIOBJ old = SelectObject(dc, font);
        char name[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof name, name);
        if (!lstrcmpiA(name, "Segoe UI Variable Text")) face = "Segoe UI Variable Text";
        // The font must be out of the device context before it can be deleted.
        SelectObject(dc, old);
    }
    if (dc) DeleteDC(dc);
    if (font) DeleteObject(font);
    return face;
}

// Returns the input itself when Modern is off, the font is null or unreadable, or it is a symbol
// font, so callers can compare handles to see whether anything changed.
HFONT theme_modern_font(HFONT font)
{
    if (*theme_settings.ui_style != 1 || !font) return font;
    LOGFONTW lf;
    if (!GetObjectW(font, sizeof lf, &lf) || lf.lfCharSet == SYMBOL_CHARSET || is_symbol_face(lf.lfFaceName))
        return font;
    // Holds the original height, before theme_modern_height. The face is left out because
    // substitutes all use theme_ui_face.
    ThemeFontKey key = {lf.lfHeight, lf.lfWeight, lf.lfItalic};
    return (HFONT)theme_font_substitute(&modern_cache, key, font, make_modern_font, &lf);
}
