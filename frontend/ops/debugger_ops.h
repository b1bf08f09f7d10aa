// The debugger and its tool windows as the menu, the message loop, the dialog runner, a
// closing game and the main window need them. Absent (until the debugger's windows are
// bound): no tool window is open and nothing holds the game.
#pragma once

struct DebuggerOps {
    void (*open_window)(void);  // Tools > Debugger... while a game is loaded
    // A message of the main loop (a MSG), offered to the tool windows first: 1 when taken.
    int (*filter_message)(void *msg);
    // 1 when the window (an HWND) is a debugger tool window (the Debugger, a chip view, the
    // Memory Viewer): activation going there is no loss of focus.
    int (*is_tool_window)(void *window);
    void (*enable_tool_windows)(int enable);  // 0 around a modal dialog, then 1
    void (*close_tool_windows)(void);
    // 1 while the CPU Debugger holds the game stopped inside the emulation of a frame:
    // nothing may run a frame, close the game or open another one then.
    int (*holding)(void);
};
extern DebuggerOps debugger_ops;
void debugger_ops_reset(void);
