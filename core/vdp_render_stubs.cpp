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

void render_bg_mode4(int line) { backdrop_line(line); }
void render_bg_tms_graphics1(int line) { backdrop_line(line); }
void render_bg_tms_graphics2(int line) { backdrop_line(line); }
void render_bg_tms_multicolor(int line) { backdrop_line(line); }
void render_bg_tms_multicolor_m2(int line) { backdrop_line(line); }
void render_bg_tms_text(int line) { backdrop_line(line); }
void render_bg_tms_text_m2(int line) { backdrop_line(line); }
void render_bg_tms_invalid(int line) { backdrop_line(line); }

void render_sprites_m4(int list) { no_sprites(list); }
void render_sprites_tms(int list) { no_sprites(list); }
void parse_sprites_m4(int line) { no_sprites(line); }
void parse_sprites_tms(int line) { no_sprites(line); }
