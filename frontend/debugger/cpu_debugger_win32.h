// The CPU Debugger's window (class VTRLCpuDebugger), the split pane on top of the
// Debugger window: the run and step buttons with the status text, the code, register,
// call and breakpoint panes, the address box, the New Breakpoint dialog (class
// VTRLBreakpointEdit), and the nested message loop that holds a stopped game.
#pragma once

#include <windows.h>

// Makes the pane (a child of debugger_embed_parent, left in debugger_embed_child) after
// the engine's checks; an open one is brought forward.
void cpu_debugger_open(void);
// The window's share of debugger_pretranslate: 1 when the message was for it.
int cpu_debugger_pretranslate(MSG *msg);
void cpu_debugger_enable(int enable);
// The Continue button's width as last laid out (0 before), for the View button.
int cpu_debugger_button_width(void);
HWND cpu_debugger_window(void);
