// Portable rules of presenting: the back-end table, the sync decision, the scanline overlay
// and the compositing of the on-screen display layer.
#pragma once

#include <cstdint>

#include "video_geometry.h"

struct PresentSync {
    int tearing;    // variable refresh is active
    int sync;       // sync interval handed to the swap chain
    int dwm_flush;  // wait for the compositor instead (when composition is on)
};
// renderer setting, whether its back end is ready, whether it tears, and the VSync wishes.
PresentSync video_present_sync(int renderer, int ready, int tearing_active, int vsync, int vsync_allowed);

// Fills a view-sized BGRA overlay: transparent, with every k-th row from the picture's top
// darkened, k = picture height / source height but at least 2.
void scanline_overlay_fill(uint32_t *px, int view_w, int view_h, int pic_top, int pic_bottom, int source_h,
                           int scanline_pct);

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

// Whether what a Direct3D back end presents reaches the screen. Until a renderer that
// started has shown it, the classic renderer draws every frame, and the screen is read at
// a few points before each present. Once the classic renderer's picture is seen there,
// the back end presents a few frames on its hidden surface, so that its slow first
// presents pass with that picture in view; then its surface is shown around the points
// with the same picture and a small mark at each point. The marks take two colours in
// turn, each taken from what the classic renderer showed at its point, so that neither is
// on the screen by chance. A renderer that presents into a window the system never shows
// (Wine with a child window) is found within half a second of its surface showing.
constexpr int SURFACE_PROBE_POINTS = 5;
constexpr int SURFACE_PROBE_MARK = 3;           // the side of a mark in pixels, centred on its point
constexpr int SURFACE_PROBE_WAIT_FRAMES = 60;   // for the classic renderer's picture to be seen
constexpr int SURFACE_PROBE_WARM_PRESENTS = 2;  // on the hidden surface
enum SurfaceProbeState { SURFACE_PROBE_IDLE, SURFACE_PROBE_WAITING, SURFACE_PROBE_WARMING, SURFACE_PROBE_SHOWING };
enum SurfaceProbeStep {
    SURFACE_PROBE_DRAW_PICTURE,   // the classic renderer's picture only, the surface hidden
    SURFACE_PROBE_DRAW_HIDDEN,    // the back end presents its marked picture on the hidden surface
    SURFACE_PROBE_DRAW_MARKS,     // the surface shown, its picture marked in the phase's colours
    SURFACE_PROBE_SHOWS,          // both colours were seen: the back end draws from now on
    SURFACE_PROBE_SHOWS_NOTHING,  // a colour never came to the screen
};
struct SurfaceProbe {
    int state;
    int phase;                            // 0 or 1: the colour on the screen
    int presents;                         // presents of that colour, on the hidden surface, or frames waited
    uint32_t phase_ms;                    // when it was first presented
    uint32_t base[SURFACE_PROBE_POINTS];  // what the classic renderer showed at each point
};
void surface_probe_start(SurfaceProbe *p);
// One present: of the points read, usable is how many the program's own window covers and
// matching how many of those show what is awaited there: the classic renderer's picture
// while waiting, else the phase's colour. Fewer than 3 usable points postpone the probe;
// a colour that shows nowhere after 6 presents and 500 ms fails it.
SurfaceProbeStep surface_probe_step(SurfaceProbe *p, int usable, int matching, uint32_t now_ms);
// Point i of the view: its middle, then the middles of its quarters.
void surface_probe_point(const VideoRect &view, int i, int *x, int *y);
// A mark colour (0xRRGGBB): each channel of what the screen showed moved 48, then 96,
// towards the middle.
uint32_t surface_probe_colour(uint32_t base_rgb, int phase);
int surface_probe_seen(uint32_t screen_rgb, uint32_t want_rgb);  // within 16 in every channel
