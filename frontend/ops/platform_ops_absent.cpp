/*
 * Answers for the system when no platform calls are bound, and again after a reset.
 */
#include "ops/platform_ops.h"

#include "ops/absent.h"

namespace {

// 0 tells the caller that nothing was written.
int write_none(const char *, const void *, int) { return 0; }
int box_no(const char *, int) { return 0; }
uint32_t ms_none(void) { return 0; }
double clock_none(void) { return 0.0; }
// Returns at once while now stays at 0.0, so a loop waiting for a later time would not end on this
// table.
void wait_none(double, int) {}

// Constant-initialised, so a binding made before main is never overwritten.
constexpr PlatformOps absent(void)
{
    PlatformOps o{};
    o.path_kind = absent_zero_text;
    o.delete_file = absent_nothing_text;
    o.write_file = write_none;
    o.delete_tree = absent_nothing_text;
    o.message_box = box_no;
    o.shift_held = absent_zero;
    o.ctrl_held = absent_zero;
    o.tick_ms = ms_none;
    o.now = clock_none;
    o.wait = wait_none;
    o.keep_awake = absent_nothing;
    o.keep_awake_release = absent_nothing;
    o.in_background = absent_zero;
    return o;
}

}  // namespace

PlatformOps platform_ops = absent();

void platform_ops_reset(void) { platform_ops = absent(); }
