// Picture buffers in plain memory, and keeping a buffer of the size asked.
#include "video_surface.h"

#include <cstdlib>

namespace {

// Keeps picture buffers at the size asked, through a replaceable make function; each surface
// carries its own release, so it is freed correctly even after the table changes.
void memory_release(VideoSurface *s) { std::free(s->pixels); }

int memory_make(VideoSurface *s, int w, int h)
{
    // Rounds the row up to 4 bytes: width 3 needs 6 and gets 8.
    int pitch = (w * 2 + 3) & ~3;
    void *p = std::calloc((size_t)pitch * h, 1);
    if (!p) return 0;
    *s = VideoSurface{(uint16_t *)p, pitch, w, h, nullptr, nullptr, nullptr, memory_release};
    return 1;
}

}  // namespace

static constexpr VideoSurfaceOps memory_surface_ops(void)
{
    VideoSurfaceOps h = {};
    h.make = memory_make;
    return h;
}

VideoSurfaceOps video_surface_ops = memory_surface_ops();

void video_surface_ops_memory(void) { video_surface_ops = memory_surface_ops(); }

int video_surface_ensure(VideoSurface *s, int w, int h)
{
    if (s->pixels && s->w == w && s->h == h) return 1;
    // A new size loses the old picture, even when making the new buffer fails.
    video_surface_free(s);
    if (w <= 0 || h <= 0) return 0;
    VideoSurface made{};
    if (!video_surface_ops.make(&made, w, h) || !made.pixels) return 0;
    *s = made;
    return 1;
}

void video_surface_free(VideoSurface *s)
{
    if (s->pixels && s->release) s->release(s);
    *s = VideoSurface{};
}
