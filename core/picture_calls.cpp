// The picture's buffer and viewport as a program sets them through calls rather than by
// writing the frame bitmap itself.
#include "core.h"

void core_set_video_buffer(uint16_t *pixels, int32_t width, int32_t height, int32_t pitch)
{
    frame_bitmap.data = pixels;
    if (!pixels) return;
    frame_bitmap.width = width;
    frame_bitmap.height = height;
    frame_bitmap.pitch = pitch;
    frame_bitmap.viewport = FrameViewport{0, 0, 0, 0, 0, 0, 3};
}

void core_picture_changed(void) { frame_bitmap.viewport.changed |= 3; }

void core_set_left_border(int32_t x)
{
    frame_bitmap.viewport.x = x;
    frame_bitmap.viewport.changed |= 3;
}

int core_take_picture_resized(void)
{
    if (!(frame_bitmap.viewport.changed & 1)) return 0;
    frame_bitmap.viewport.changed &= ~1;
    return 1;
}

void core_viewport_get(FrameViewport *out) { *out = frame_bitmap.viewport; }

void core_viewport_set(const FrameViewport *in) { frame_bitmap.viewport = *in; }
