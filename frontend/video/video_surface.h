// The video output's picture buffers: RGB565 pixels with their row pitch, and on Windows the
// DIB section and memory DC that GDI blits from. The program binds DIB sections
// (video_surface_win32.cpp); elsewhere, and until then, plain memory is used.
#pragma once

#include <cstdint>

struct VideoSurface {
    uint16_t *pixels;
    int pitch;  // bytes, a multiple of 4
    int w, h;
    void *dc;                          // HDC, null for plain memory
    void *bitmap;                      // HBITMAP
    void *old;                         // the object the DC held before
    void (*release)(VideoSurface *s);  // frees what make made
};

struct VideoSurfaceOps {
    int (*make)(VideoSurface *s, int w, int h);  // 1 made, with its release
};
extern VideoSurfaceOps video_surface_ops;
void video_surface_ops_memory(void);  // back to plain memory

// Makes the buffer w x h unless it already is; 0 (and no buffer) when it cannot be made.
int video_surface_ensure(VideoSurface *s, int w, int h);
void video_surface_free(VideoSurface *s);

// The picture a drawing stage hands on.
struct VideoSource {
    const uint16_t *pixels;
    int pitch;
    int w, h;
    void *dc;  // HDC holding the pixels, or null
};
// Windows: the buffers become DIB sections with memory DCs (video_surface_win32.cpp).
void video_surface_use_dibs(void);
