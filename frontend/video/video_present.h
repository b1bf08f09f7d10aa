// Portable rules of presenting: the back-end table, the sync decision, the scanline overlay
// and the compositing of the on-screen display layer.
#pragma once

#include <cstdint>

#include "video_geometry.h"

struct PresentSync {
    int tearing;   // variable refresh is active
    int sync;      // sync interval handed to the swap chain
    int dwm_flush; // wait for the compositor instead (when composition is on)
};
// renderer setting, whether its back end is ready, whether it tears, and the VSync wishes.
PresentSync video_present_sync(int renderer, int ready, int tearing_active, int vsync, int vsync_allowed);

// Fills a view-sized BGRA overlay: transparent, with every k-th row from the picture's top
// darkened, k = picture height / source height but at least 2.
void scanline_overlay_fill(uint32_t *px, int view_w, int view_h, int pic_top, int pic_bottom,
                           int source_h, int scanline_pct);

// Alpha of the on-screen display layer inside one rectangle: non-black pixels get `alpha`,
// black ones become fully transparent when clear_black is set.
void osd_layer_set_alpha(uint32_t *px, int layer_w, int layer_h, const VideoRect &r, int alpha, int clear_black);
VideoRect video_rect_union(const VideoRect &a, const VideoRect &b);  // empty rectangles ignored
VideoRect video_rect_grow_clip(const VideoRect &r, int by, int w, int h);
VideoRect video_rect_align64(const VideoRect &r, int w, int h);
inline bool video_rect_empty(const VideoRect &r) { return r.right <= r.left || r.bottom <= r.top; }

// The Settings window's text for who scales the picture. renderer 0-3, ready: its back end
// is ready, preset: a shader preset runs, shader_ready: the back end's pixel shader for
// scaling_filter compiled. *fallback (may be null) is set when the wish is not met.
const char *renderer_scaling_text(int renderer, int ready, int preset, int scaling_filter, int shader_ready,
                                  int *fallback, char *buf, int size);

// The picture settings that decide whether the processor post-processing runs.
struct PostprocessSettings {
    int scanline_pct, lcd_color, brightness_pct, contrast_pct, saturation_pct, gamma_pct, hue_degrees;
    int brighten, flicker_blend, dither_smooth;
};
// gdi_scanlines: the scanlines fall to the processor (GDI chosen, or its back end not ready).
int video_postprocess_wanted(const PostprocessSettings &s, int gdi_scanlines);

// Whether what a Direct3D back end presents reaches the screen. Once a renderer starts, the
// first presents of a running game fill the view with two probe colours in turn, and the
// screen is read at a few points before each next present: a renderer that presents into a
// window the system never shows (Wine with a child window) is found within half a second.
enum SurfaceProbeState { SURFACE_PROBE_IDLE, SURFACE_PROBE_WAITING, SURFACE_PROBE_SHOWING };
enum SurfaceProbeStep {
    SURFACE_PROBE_DRAW_PICTURE,  // present the picture as usual
    SURFACE_PROBE_DRAW_COLOUR,   // present surface_probe_colour of the probe's phase
    SURFACE_PROBE_SHOWS,         // both colours were seen: the picture shows
    SURFACE_PROBE_SHOWS_NOTHING, // a colour never came to the screen
};
struct SurfaceProbe {
    int state;
    int phase;           // 0 or 1: the colour on the screen
    int presents;        // presents of that colour
    uint32_t phase_ms;   // when it was first presented
};
void surface_probe_start(SurfaceProbe *p);
// One present: of the points read, usable is how many the program's own window covers and
// matching how many of those show the phase's colour. Fewer than 3 usable points postpone
// the probe; a colour that shows nowhere after 6 presents and 500 ms fails it.
SurfaceProbeStep surface_probe_step(SurfaceProbe *p, int usable, int matching, uint32_t now_ms);
// The probe colours (0xRRGGBB): each channel of the border colour moved 48, then 96, towards
// the middle, so neither is a colour that GDI paints around the picture.
uint32_t surface_probe_colour(uint32_t border_rgb, int phase);
int surface_probe_seen(uint32_t screen_rgb, uint32_t want_rgb);  // within 16 in every channel
