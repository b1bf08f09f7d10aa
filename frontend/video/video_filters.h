// Choosing the render filter and the NTSC filter (the two never run together), running the
// chosen render filter on a picture, and the frames of the 32X core library.
#pragma once

#include <cstdint>

#include "video_surface.h"

enum {
    FILTER_OUT_W = 4320,
    FILTER_OUT_H = 3456,
};

// i outside the table means none. 1 when filter i is now current.
int video_select_render_filter(int i);
// The filter of that name (the settings' text); 0, and none chosen, when there is none.
int video_select_render_filter_by_name(const char *name);
int video_filter_count(void);
const char *video_filter_name(int i);   // "" out of range
const char *video_filter_group(int i);  // null out of range
int video_filter_current(void);         // -1 for none
// Frees the filter output buffer.
void render_filter_buffer_free(void);
// None chosen, and every filter buffer freed (video shutdown).
void video_filters_shutdown(void);
// The chosen filter over the picture: its scale with the output in *out, or 0 (out unchanged)
// when none is chosen, its buffer is missing, the picture is too large or the filter failed.
int video_apply_render_filter(const uint16_t *pixels, int pitch, int w, int h, VideoSource *out);

// 0 off, 1 Composite, 2 S-Video, 3 RGB: builds both tables from the type's preset.
void video_set_ntsc_filter(int type);

// An RGB565 frame of the 32X core library into the frame bitmap.
void video_frame_from_32x(const void *pixels, int width, int height, int pitch);
// The NTSC look of type 1-3 over a picture, row by row in place (rows cut to 720).
void ntsc_look_rows(uint16_t *pixels, int pitch, int w, int h, int type);
