// What the debugger's tool windows share on Windows: the UI and monospaced fonts (which
// set the size unit of debugger_scale), tooltips, the Save As and Open helpers, and the
// close-on-Esc rule of the panes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Follows the program's UI font; the monospaced font is Consolas at 110 percent of it.
void debugger_fonts_refresh(void);
HFONT debugger_ui_font(void);
HFONT debugger_mono_font(void);

HWND debugger_tooltip_create(HWND owner);
void debugger_tooltip_set(HWND tooltip, HWND parent, HWND control, const char *text);

// A Save As dialog, then the whole buffer written; false when cancelled or not written.
bool debugger_save_file(HWND owner, const char *title, const char *default_name, const char *filter, const void *data,
                        size_t length);
// An Open dialog, then the whole file in a new heap buffer (the caller frees it), or null.
uint8_t *debugger_load_file(HWND owner, const char *title, const char *filter, uint32_t *length);

// Registers a tool window class once (arrow cursor, the name kept as the program's own,
// the class style and background brush given);
// true when it is registered.
bool debugger_register_class(const char *name, WNDPROC procedure, bool *registered, UINT style = 0,
                             HBRUSH background = nullptr);
// A pane: a child of debugger_embed_parent at 0,0, left in debugger_embed_child.
void debugger_create_pane_window(DWORD ex_style, const char *class_name, const char *title, DWORD style, int w, int h);
// An open pane asked for again: its top-level window is restored and brought forward.
void debugger_bring_forward(HWND pane);
// A message for the window or inside it goes through its dialog keys (Tab between its
// controls; Esc on the window itself closes the Debugger) or is dispatched: true. Other
// messages: false.
int debugger_dialog_pretranslate(HWND window, MSG *msg);
// The tool windows' background: the theme's brush in the dark look, else button face.
void debugger_fill_background(HWND window, HDC dc);
// A list view in the theme's dialog colours in the dark look, else the window colours.
void debugger_list_colors(HWND list);

// The panes' drawing colours: in the dark look the theme's background (window and face)
// and text, else the system's window, button-face and window-text colours; dim is the
// mean of window and text.
struct DebuggerColors {
    bool dark;
    COLORREF window, face, text, dim;
};
DebuggerColors debugger_colors(HDC dc);
COLORREF debugger_mean_color(COLORREF a, COLORREF b);
// A font's metrics, measured on the screen.
TEXTMETRICA debugger_font_metrics(HFONT font);

// Esc in a pane: the whole Debugger window closes (a window outside it is destroyed).
void tool_window_close(HWND window);
// Tab and Shift+Tab between the tab stops inside a window; true when the key was a Tab.
bool debugger_tab_between_controls(HWND window, const MSG *msg);
