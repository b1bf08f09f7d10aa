/*
 * Default video hooks, which show nothing and hand back an empty timing text.
 */
#include "ops/video_ops.h"

#include "ops/absent.h"

namespace {

void bar_none(int, int) {}
void timing_none(int, char *text, size_t size)
{
    // Even an empty string needs one byte, so size 0 writes nothing; with a larger size, text must
    // point to a real buffer.
    if (size) text[0] = 0;
}

constexpr VideoOps absent(void)
{
    VideoOps o{};
    o.clear_frame = absent_nothing;
    o.present = absent_nothing;
    o.double_field_rebuild = absent_nothing;
    o.vsync_allowed = absent_nothing_int;
    o.fps_show = absent_nothing_int;
    o.rewind_bar = bar_none;
    o.frame_timing_report = timing_none;
    o.fullscreen_after_open = absent_nothing;
    o.fullscreen_leave = absent_nothing;
    return o;
}

}  // namespace

VideoOps video_ops = absent();

void video_ops_reset(void) { video_ops = absent(); }
