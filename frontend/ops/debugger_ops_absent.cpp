#include "ops/debugger_ops.h"

#include "ops/absent.h"

namespace {

constexpr DebuggerOps absent(void)
{
    DebuggerOps o{};
    o.close_tool_windows = absent_nothing;
    o.holding = absent_zero;
    return o;
}

}  // namespace

DebuggerOps debugger_ops = absent();

void debugger_ops_reset(void) { debugger_ops = absent(); }
