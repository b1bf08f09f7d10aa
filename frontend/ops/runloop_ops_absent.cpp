/*
 * Fills each run loop hook during start-up, so the loop can call through the table before the
 * program binds it, or without that.
 */
#include "ops/runloop_ops.h"

#include "ops/absent.h"

namespace {

constexpr RunLoopOps absent(void)
{
    RunLoopOps o{};
    o.session_start = absent_nothing;
    o.session_end = absent_nothing;
    o.log_statistics = absent_nothing;
    o.reset_deadline = absent_nothing;
    o.smooth_motion_check = absent_nothing;
    return o;
}

}  // namespace

RunLoopOps runloop_ops = absent();

void runloop_ops_reset(void) { runloop_ops = absent(); }
