// The state slot's thumbnail: the frame bitmap's plain picture through the shell's one
// thumbnail encoder, which writes a temporary file and moves it over the old one.
#include "shell/state_slots.h"
#include "video/video_geometry.h"
#include "video/video_screenshot.h"

int state_thumbnail_write(const char *path)
{
    const uint16_t *pixels;
    int pitch, w, h;
    if (!path || !video_raw_frame(&pixels, &pitch, &w, &h) || w <= 0 || h <= 0) return 0;
    return state_thumbnail_write_picture(path, pixels, pitch, w, h);
}
