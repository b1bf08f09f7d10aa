/*
 * Keeps the netplay table callable with no session.
 */
#include "ops/netplay_ops.h"

#include "ops/absent.h"

namespace {

constexpr NetplayOps absent(void)
{
    NetplayOps o{};
    o.active = absent_zero;
    o.state = absent_zero;
    // 0 here too, so a caller must ask active or state first or it would wait for input that never
    // comes.
    o.frame_ready = absent_zero;
    o.poll = absent_nothing;
    o.begin_frame = absent_nothing;
    o.end_frame = absent_nothing;
    o.stop = absent_nothing;
    return o;
}

}  // namespace

NetplayOps netplay_ops = absent();

void netplay_ops_reset(void) { netplay_ops = absent(); }
