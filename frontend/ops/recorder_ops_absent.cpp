/*
 * Fills the recorder table with functions that do nothing, so callers need no null test; a reset
 * copies these defaults over whatever was bound.
 */
#include "ops/recorder_ops.h"

#include "ops/absent.h"

namespace {

double seconds_none(void) { return 0.0; }
void feed_none(const int16_t *, int) {}

constexpr RecorderOps absent(void)
{
    RecorderOps o{};
    o.active = absent_zero;
    o.gif = absent_zero;
    o.seconds = seconds_none;
    o.feed = feed_none;
    o.stop = absent_nothing;
    o.stop_async = absent_nothing;
    return o;
}

}  // namespace

RecorderOps recorder_ops = absent();

void recorder_ops_reset(void) { recorder_ops = absent(); }
