// The geometry of the frame the frame bitmap holds, read from the video chip or from a
// picture drawn outside the machine core.
#include "core.h"
#include "machine.h"
#include "vdp.h"

namespace {

// A picture drawn outside the machine core stands in the frame bitmap; the video chip's
// own width and interlace are not its.
struct OutsidePicture {
    uint8_t shown;
    uint8_t wide;
};
OutsidePicture outside_picture;

}  // namespace

void core_picture_geometry(FrameGeometry *out)
{
    if (outside_picture.shown) {
        out->wide = outside_picture.wide;
        out->interlaced = 0;
    } else {
        out->wide = vdp_h40();
        out->interlaced = vdp.interlaced;
    }
    out->odd_field = vdp.odd_field;
    out->lines = vdp.frame_lines;
}

int core_picture_from_outside(int32_t width, int32_t height)
{
    outside_picture.shown = 1;
    outside_picture.wide = width > 319;
    FrameViewport &vp = frame_bitmap.viewport;
    if (width == vp.w && height == vp.h && vp.x == 0 && vp.y == 0) return 0;
    vp.w = width;
    vp.h = height;
    vp.x = vp.y = 0;
    return 1;
}

void picture_from_machine(void) { outside_picture = OutsidePicture{}; }
