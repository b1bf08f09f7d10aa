/*
 * Keeps the debugger table callable with no tool windows bound.
 */
#include "ops/debugger_ops.h"

#include "ops/absent.h"

namespace {

// Serves both void * entries: the message is not taken, and the window is not a tool window.
int zero_for(void *) { return 0; }

constexpr DebuggerOps absent(void)
{
    DebuggerOps o{};
    o.open_window = absent_nothing;
    o.filter_message = zero_for;
    o.is_tool_window = zero_for;
    o.enable_tool_windows = absent_nothing_int;
    o.close_tool_windows = absent_nothing;
    o.holding = absent_zero;
    return o;
}

}  // namespace

DebuggerOps debugger_ops = absent();

void debugger_ops_reset(void) { debugger_ops = absent(); }
