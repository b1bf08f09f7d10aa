// Binds netplay into the shell's run loop and game session (netplay_ops).
#include "netplay/netplay.h"
#include "ops/netplay_ops.h"

namespace {

int frame_ready(void) { return netplay_frame_ready() ? 1 : 0; }
void stop(void) { netplay_stop(nullptr); }

}  // namespace

void netplay_ops_bind(void)
{
    NetplayOps &o = netplay_ops;
    o.active = netplay_active;
    o.state = netplay_state;
    o.frame_ready = frame_ready;
    o.poll = netplay_poll;
    o.begin_frame = netplay_begin_frame;
    o.end_frame = netplay_end_frame;
    o.stop = stop;
}
