// The debugger and its tool windows (memory viewer, Cheat Search) as a closing game
// needs them. Absent (until the debugger is built): no tool window is open.
#pragma once

struct DebuggerOps {
    void (*close_tool_windows)(void);
};
extern DebuggerOps debugger_ops;
void debugger_ops_reset(void);
