// The repaint calls before the window side binds its own.
#include "video_repaint.h"

#include <cstring>

#include "core/core.h"

namespace {

// Fills the repaint table with defaults that need no window: the frame bitmap is zeroed if it has
// data, and the other two calls do nothing.
void clear_pixels(void)
{
    const FrameBitmap &fb = frame_bitmap;
    if (fb.data && fb.pitch > 0 && fb.height > 0) std::memset(fb.data, 0, (size_t)fb.pitch * fb.height);
}
void nothing(void) {}

}  // namespace

static constexpr VideoRepaintOps absent_video_repaint_ops(void)
{
    VideoRepaintOps h = {};
    h.clear_frame = clear_pixels;
    h.invalidate_erase = nothing;
    h.redraw_now = nothing;
    return h;
}

// A constexpr initialiser fills the table before other start-up code can call it.
VideoRepaintOps video_repaint_ops = absent_video_repaint_ops();

void video_repaint_ops_reset(void) { video_repaint_ops = absent_video_repaint_ops(); }
