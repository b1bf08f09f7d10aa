// The Debugger window (class VTRLDebugger): the CPU Debugger as a split pane on top and,
// on six tabs under it, the Memory Viewer, the three chip views, RAM Search and RAM Watch;
// the View button's menu; and the rules by which the shell treats the tool windows.
#pragma once

#include <windows.h>

// While a pane's creator runs: the Debugger window, which the creator makes its parent;
// the creator leaves its new window in debugger_embed_child.
extern HWND debugger_embed_parent;
extern HWND debugger_embed_child;

// Pane -1 only brings an open window forward (and opens one on the Memory tab).
void debugger_open(HWND owner, int pane);
void debugger_ensure_pane(int pane);
void debugger_select_pane(int pane);
void debugger_create_pane(int pane);
void debugger_layout(void);
void debugger_close(void);
// The game closes: the window with its panes, the watch list and the search.
void debugger_close_all(void);
void debugger_enable(int enable);
void debugger_enable_all(int enable);
HWND debugger_window(void);
int debugger_active_pane(void);
HWND debugger_pane_window(int pane);
int debugger_is_window(HWND window);
int debugger_owns_window(HWND window);
int debugger_pretranslate(MSG *msg);
// Binds the shell's debugger hooks (frontend/program/program_bind_win32.cpp).
void debugger_windows_bind(void);
