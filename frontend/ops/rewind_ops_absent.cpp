/*
 * Gives the rewind table its defaults: a request for the popped frame's sound yields null and a
 * length of 0, never a stale length.
 */
#include "ops/rewind_ops.h"

#include "ops/absent.h"

namespace {

void push_none(const int16_t *, int) {}
const int16_t *no_sound(int *frames)
{
    if (frames) *frames = 0;
    return nullptr;
}

constexpr RewindOps absent(void)
{
    RewindOps o{};
    o.reset = absent_nothing;
    o.push = push_none;
    o.pop = absent_zero;
    o.count = absent_zero;
    o.frame_sound = no_sound;
    return o;
}

}  // namespace

RewindOps rewind_ops = absent();

void rewind_ops_reset(void) { rewind_ops = absent(); }
