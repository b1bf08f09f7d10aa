// The debugger and its tool windows (memory viewer, Cheat Search) as a closing game
// and the main window need them. Absent (until the debugger is built): no tool window
// is open and nothing holds the game.
#pragma once

struct DebuggerOps {
    void (*close_tool_windows)(void);
    // 1 while the CPU Debugger holds the game stopped inside the emulation of a frame:
    // nothing may run a frame, close the game or open another one then.
    int (*holding)(void);
};
extern DebuggerOps debugger_ops;
void debugger_ops_reset(void);
