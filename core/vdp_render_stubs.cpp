// Placeholder line renderers: each background renderer paints the active line with the
// backdrop; sprite drawing and scanning do nothing. The real renderers replace this file.
#include <cstring>

#include "machine.h"
#include "vdp.h"

static void backdrop_line(int line) {
    (void)line;
    int32_t w = frame_bitmap.viewport.w;
    if (w < 0) w = 0;
    if (w > 480) w = 480;
    memset(line_buffer[0] + 32, 0x40, (size_t)w);
}

static void no_sprites(int arg) { (void)arg; }


