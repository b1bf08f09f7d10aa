/*
 * Win32 helpers shared by the debugger's tool windows: fonts, tooltips, file dialogs, colours,
 * window classes and keyboard handling. The UI font drives the sizes: debugger_fonts_refresh
 * measures it, sets the unit behind debugger_scale and derives the fixed-pitch font, and both font
 * getters call it first. The file functions show a dialog and pass the chosen path to the readers
 * and writers of debugger_shared. Panes are created as children of debugger_embed_parent and left
 * in debugger_embed_child.
 */
#include "debugger_tools_win32.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <cstdlib>

#include "debugger_shared.h"
#include "debugger_window_win32.h"
#include "ui/program_windows_win32.h"
#include "base/translation.h"
#include "ui/theme_win32.h"
#include "ui/translation_win32.h"

namespace {

// The UI font that the unit and mono_font were last made from; a different handle triggers a
// rebuild.
HFONT seen_ui_font;
HFONT mono_font;

bool open_dialog_path(HWND owner, const char *title, const char *filter, const char *default_name, bool save,
                      char path[MAX_PATH])
{
    char filters[256];
    file_filter_build(filter, filters);
    // The dialog takes the suggested name from path and writes its result there. The precision of
    // 259 leaves room for the NUL in MAX_PATH.
    std::snprintf(path, MAX_PATH, "%.259s", default_name ? default_name : "");
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filters;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title ? tr(title) : nullptr;
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    return (save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn)) != 0;
}

}  // namespace

void debugger_fonts_refresh(void)
{
    HFONT font = ui_font();
    if (font == seen_ui_font && mono_font) return;
    seen_ui_font = font;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    debugger_set_font_unit((int)tm.tmHeight);
    LOGFONTA lf = {};
    if (font && GetObjectA(font, sizeof lf, &lf) == sizeof lf) {
        // Ten percent taller than the UI font; the sign is kept, so -12 becomes -13. The zero
        // width below lets GDI pick one to suit the height.
        lf.lfHeight = lf.lfHeight * 11 / 10;
        lf.lfWidth = 0;
        lf.lfWeight = FW_NORMAL;
        lf.lfQuality = CLEARTYPE_QUALITY;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Consolas");
        if (HFONT made = CreateFontIndirectA(&lf)) {
            // The old font goes only once its successor exists. Handles handed out earlier end
            // here, so windows must fetch the font again after a UI font change.
            if (mono_font) DeleteObject(mono_font);
            mono_font = made;
        }
    }
    if (!mono_font) mono_font = (HFONT)GetStockObject(SYSTEM_FIXED_FONT);
}

HFONT debugger_ui_font(void)
{
    debugger_fonts_refresh();
    return seen_ui_font ? seen_ui_font : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

HFONT debugger_mono_font(void)
{
    debugger_fonts_refresh();
    return mono_font;
}

HWND debugger_tooltip_create(HWND owner)
{
    HWND tip = create_window_tr(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (!tip) return nullptr;
    // Setting a maximum width is what makes a tooltip wrap long text over several lines.
    SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, debugger_scale(320));
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 400);
    SendMessageA(tip, WM_SETFONT, (WPARAM)debugger_ui_font(), FALSE);
    return tip;
}

void debugger_tooltip_set(HWND tooltip, HWND parent, HWND control, const char *text)
{
    if (!tooltip || !control || !text) return;
    TOOLINFOA ti = {};
    ti.cbSize = sizeof ti;
    // The tool is identified by its control's handle, and the tooltip subclasses the control to
    // see its mouse messages, so no relaying is needed.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent;
    ti.uId = (UINT_PTR)control;
    // The query copies the tool's present text into lpszText: it gets a buffer of its own.
    char present[1024] = {};
    ti.lpszText = present;
    // A control already registered gets its text replaced; adding it again would make a second
    // tool.
    bool known = SendMessageA(tooltip, TTM_GETTOOLINFOA, 0, (LPARAM)&ti) != 0;
    ti.lpszText = const_cast<char *>(text);
    send_message_tr(tooltip, known ? TTM_UPDATETIPTEXTA : TTM_ADDTOOLA, 0, (LPARAM)&ti);
}

bool debugger_save_file(HWND owner, const char *title, const char *default_name, const char *filter, const void *data,
                        size_t length)
{
    char path[MAX_PATH];
    // A cancelled dialog also gives false, but without the message that a failed write shows.
    if (!open_dialog_path(owner, title, filter, default_name, true, path)) return false;
    return debugger_write_file(path, data, length);
}

uint8_t *debugger_load_file(HWND owner, const char *title, const char *filter, uint32_t *length)
{
    if (length) *length = 0;
    char path[MAX_PATH];
    if (!open_dialog_path(owner, title, filter, nullptr, false, path)) return nullptr;
    return debugger_read_file(path, length);
}

COLORREF debugger_mean_color(COLORREF a, COLORREF b)
{
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

DebuggerColors debugger_colors(HDC dc)
{
    DebuggerColors k;
    // This call must come before the colours are read: in the dark case they are taken back from
    // dc.
    k.dark = theme_ctl_brush(dc) != nullptr;
    if (k.dark) {
        k.window = k.face = GetBkColor(dc);
        k.text = GetTextColor(dc);
    } else {
        k.window = GetSysColor(COLOR_WINDOW);
        k.face = GetSysColor(COLOR_BTNFACE);
        k.text = GetSysColor(COLOR_WINDOWTEXT);
    }
    k.dim = debugger_mean_color(k.window, k.text);
    return k;
}

TEXTMETRICA debugger_font_metrics(HFONT font)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm;
}

void tool_window_close(HWND window)
{
    HWND debugger = debugger_window();
    // An embedded pane closes the whole Debugger window. The message is posted, so the caller
    // finishes its own handling first; a window standing alone is destroyed at once.
    if (debugger && window && GetParent(window) == debugger) PostMessageA(debugger, WM_CLOSE, 0, 0);
    else if (window) DestroyWindow(window);
}

bool debugger_tab_between_controls(HWND window, const MSG *msg)
{
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_TAB) return false;
    bool back = GetKeyState(VK_SHIFT) < 0;
    HWND focus = GetFocus();
    // With the focus on the window itself or outside it, null makes the search start from the
    // first or last control.
    HWND from = (focus && focus != window && IsChild(window, focus)) ? focus : nullptr;
    HWND next = GetNextDlgTabItem(window, from, back ? TRUE : FALSE);
    if (next) SetFocus(next);
    // Tab counts as handled even when no control can take the focus.
    return true;
}

bool debugger_register_class(const char *name, WNDPROC procedure, bool *registered, UINT style, HBRUSH background)
{
    // The caller keeps one flag per class. It is set only on success, so a failed registration is
    // tried again at the next call.
    if (*registered) return true;
    WNDCLASSA wc = {};
    wc.style = style;
    wc.hbrBackground = background;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    if (!RegisterClassA(&wc)) return false;
    register_own_class_name(name);
    *registered = true;
    return true;
}

void debugger_create_pane_window(DWORD ex_style, const char *class_name, const char *title, DWORD style, int w, int h)
{
    debugger_embed_child = create_window_tr(ex_style, class_name, title, WS_CHILD | style, 0, 0, w, h,
                                            debugger_embed_parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

void debugger_bring_forward(HWND pane)
{
    // The pane may be a child, and only its top-level window can be restored or brought to the
    // foreground.
    HWND top = GetAncestor(pane, GA_ROOT);
    if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
    SetForegroundWindow(top);
}

int debugger_dialog_pretranslate(HWND window, MSG *msg)
{
    if (!window || !msg || !msg->hwnd || (msg->hwnd != window && !IsChild(window, msg->hwnd))) return 0;
    // Only an Escape sent to the window itself closes it here; one typed in a child control goes
    // on to IsDialogMessageA.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && msg->hwnd == window) {
        tool_window_close(window);
        return 1;
    }
    // Returning 1 claims the message, so what the dialog handling declines must be dispatched here
    // or it would be lost.
    if (!IsDialogMessageA(window, msg)) {
        TranslateMessage(msg);
        DispatchMessageA(msg);
    }
    return 1;
}

void debugger_fill_background(HWND window, HDC dc)
{
    RECT r;
    GetClientRect(window, &r);
    HBRUSH b = theme_ctl_brush(dc);
    FillRect(dc, &r, b ? b : GetSysColorBrush(COLOR_BTNFACE));
}

// The list view stores these colours itself, so this has to run again after a theme change. The DC
// serves only to ask the theme for them.
void debugger_list_colors(HWND list)
{
    HDC dc = GetDC(list);
    COLORREF back = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
    if (theme_ctl_brush(dc)) {
        back = GetBkColor(dc);
        text = GetTextColor(dc);
    }
    ReleaseDC(list, dc);
    SendMessageA(list, LVM_SETBKCOLOR, 0, back);
    SendMessageA(list, LVM_SETTEXTBKCOLOR, 0, back);
    SendMessageA(list, LVM_SETTEXTCOLOR, 0, text);
}
