// Portable rules of presenting.
#include "video_present.h"

#include "video_backends.h"

// Decides how a frame reaches the screen and helps the overlay layers, without calling the
// graphics system itself. Small functions pick the waiting method, fill or mark layer pixels,
// combine dirty rectangles and word the scaling description. The surface probe is a state machine
// kept in the caller's SurfaceProbe: it is started once, then stepped per present with counts of
// screen points that match, and each answer says what to draw next.
const VideoBackendOps *video_backends[4];

// Renderer 0 and numbers out of range give null, and so does a slot that has not been filled.
const VideoBackendOps *video_backend(int renderer)
{
    return renderer >= 1 && renderer <= 3 ? video_backends[renderer] : nullptr;
}

// At most one of the three results is set. Direct3D 11 or 12 waits through sync, unless tearing is
// active, which rules out both kinds of waiting. Direct3D 9, GDI or a renderer that is not ready
// falls to dwm_flush when vsync is wanted and allowed.
PresentSync video_present_sync(int renderer, int ready, int tearing_active, int vsync, int vsync_allowed)
{
    PresentSync p{0, 0, 0};
    bool modern = (renderer == 2 || renderer == 3) && ready;
    p.tearing = modern && tearing_active;
    p.sync = vsync && vsync_allowed && modern && !p.tearing;
    p.dwm_flush = !p.sync && !p.tearing && vsync && vsync_allowed;
    return p;
}

void scanline_overlay_fill(uint32_t *px, int view_w, int view_h, int pic_top, int pic_bottom, int source_h,
                           int scanline_pct)
{
    if (!px || view_w <= 0 || view_h <= 0) return;
    // Zero is fully transparent, so a reused buffer loses its old lines even when no scanlines are
    // wanted.
    for (long i = 0; i < (long)view_w * view_h; i++) px[i] = 0;
    if (scanline_pct <= 0) return;
    if (scanline_pct > 100) scanline_pct = 100;
    // One dark row per source row: a 960 pixel high picture of 240 lines gets k = 4. The minimum
    // of 2 keeps clear rows between the dark ones.
    int k = source_h > 0 ? (pic_bottom - pic_top) / source_h : 0;
    if (k < 2) k = 2;
    // Black whose alpha carries the strength: 50 percent gives 89, and 100 percent gives 178, so
    // the picture still shows through.
    uint32_t dark = (uint32_t)(scanline_pct * 178 / 100) << 24;
    int end = pic_bottom < view_h ? pic_bottom : view_h;
    // Stepping by whole periods keeps the lines in phase with a picture that starts above the
    // view: from -5 with k = 4 the first row is 3.
    int t = pic_top;
    while (t < 0) t += k;
    for (int y = t; y < end; y += k)
        for (int x = 0; x < view_w; x++) px[(long)y * view_w + x] = dark;
}

// Colour tells drawn from undrawn: a pixel with any colour bits gets the alpha, while pure black
// is left alone or made transparent with clear_black. Text that must stay visible therefore cannot
// be pure black.
void osd_layer_set_alpha(uint32_t *px, int w, int h, const VideoRect &r_in, int alpha, int clear_black)
{
    VideoRect r = video_rect_grow_clip(r_in, 0, w, h);
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++) {
            uint32_t &p = px[(long)y * w + x];
            if (p & 0xFFFFFF) p = (p & 0xFFFFFF) | ((uint32_t)alpha << 24);
            else if (clear_black) p = 0;
        }
}

// An empty rectangle is skipped, since its coordinates would otherwise stretch the union.
VideoRect video_rect_union(const VideoRect &a, const VideoRect &b)
{
    if (video_rect_empty(a)) return b;
    if (video_rect_empty(b)) return a;
    return VideoRect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                     a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// An empty rectangle stays empty however large `by` is, and whatever falls outside the w by h
// surface comes back as all zeros. With `by` 0 it only clips.
VideoRect video_rect_grow_clip(const VideoRect &r, int by, int w, int h)
{
    if (video_rect_empty(r)) return VideoRect{0, 0, 0, 0};
    VideoRect o{r.left - by, r.top - by, r.right + by, r.bottom + by};
    if (o.left < 0) o.left = 0;
    if (o.top < 0) o.top = 0;
    if (o.right > w) o.right = w;
    if (o.bottom > h) o.bottom = h;
    if (video_rect_empty(o)) return VideoRect{0, 0, 0, 0};
    return o;
}

// Grows outwards to multiples of 64, so 70 to 130 becomes 64 to 192. The clip comes last, so an
// edge at the surface border need not be a multiple.
VideoRect video_rect_align64(const VideoRect &r, int w, int h)
{
    if (video_rect_empty(r)) return VideoRect{0, 0, 0, 0};
    VideoRect o{r.left & ~63, r.top & ~63, (r.right + 63) & ~63, (r.bottom + 63) & ~63};
    return video_rect_grow_clip(o, 0, w, h);
}

#include <cstdio>

// The result is always buf, which must outlive the use of the returned pointer. The checks go by
// precedence: a renderer that is not ready hides the preset, and a preset hides the Scaling
// Filter.
const char *renderer_scaling_text(int renderer, int ready, int preset, int s, int shader_ready, int *fallback,
                                  char *buf, int size)
{
    int fb = 0;
    const char *text = nullptr;
    if (renderer == 2 || renderer == 3) {
        const char *name = renderer == 2 ? "Direct3D 11" : "Direct3D 12";
        if (!ready) {
            fb = 1;
            text = renderer == 2 ? "Direct3D 11 is not working (the classic renderer draws): Bilinear"
                                 : "Direct3D 12 is not working (the classic renderer draws): Bilinear";
        } else if (preset) {
            fb = 1;
            text = "a shader preset scales the picture, the Scaling Filter is not used";
        } else if (s == 0 || s == 2) {
            text = name;
        } else if (shader_ready) {
            snprintf(buf, size, "%s pixel shader", name);
            text = buf;
        } else {
            fb = 1;
            snprintf(buf, size,
                     s == 1 ? "%s, but its shader did not compile: the picture is enlarged on the processor"
                            : "%s, but its shader did not compile: Bilinear",
                     name);
            text = buf;
        }
    } else {
        if (renderer == 1 && ready) {
            if (s <= 2) text = "Direct3D 9";
            else if (shader_ready) text = "Direct3D 9 pixel shader";
        }
        if (!text) {
            if (s == 3) {
                text = "on the processor (Sharp Bilinear)";
            } else if (s == 4) {
                fb = 1;
                text = renderer == 1 ? "Direct3D 9, but its shader did not compile: Bilinear"
                                     : "the classic renderer has no Bicubic: Bilinear";
            } else {
                text = renderer == 1 ? "Direct3D 9" : "the classic renderer";
            }
        }
    }
    if (fallback) *fallback = fb;
    // Text already formatted in buf is not copied, as snprintf must not read from its own
    // destination.
    if (text != buf) snprintf(buf, size, "%s", text);
    return buf;
}

// Scanlines count only when gdi_scanlines is set; by themselves they do not otherwise call for the
// pass.
int video_postprocess_wanted(const PostprocessSettings &s, int gdi_scanlines)
{
    if (s.scanline_pct > 0 && gdi_scanlines) return 1;
    return s.lcd_color || s.brightness_pct != 0 || s.contrast_pct != 100 || s.saturation_pct != 100 ||
           s.gamma_pct != 100 || s.hue_degrees != 0 || s.brighten || s.flicker_blend || s.dither_smooth;
}

void surface_probe_start(SurfaceProbe *p) { *p = SurfaceProbe{SURFACE_PROBE_WAITING, 0, 0, 0, {}}; }

// Runs from waiting through warming to showing, then idle. The marks must be seen in two phases
// with different colours, so one chance match is not enough. A verdict is returned once, and later
// calls just draw the picture.
SurfaceProbeStep surface_probe_step(SurfaceProbe *p, int usable, int matching, uint32_t now_ms)
{
    const int least_points = 3, least_presents = 6;
    const uint32_t least_ms = 500;
    if (p->state == SURFACE_PROBE_IDLE) return SURFACE_PROBE_DRAW_PICTURE;
    // Too few readable points prove nothing, so the probe starts over, even from the middle of a
    // phase.
    if (usable < least_points) {
        p->state = SURFACE_PROBE_WAITING;
        p->presents = 0;
        return SURFACE_PROBE_DRAW_PICTURE;
    }
    if (p->state == SURFACE_PROBE_WAITING) {
        // The back end's first presents may hold the program for seconds: they wait until
        // the classic renderer's picture is on the screen, or a second's frames went by.
        if (matching < usable && ++p->presents < SURFACE_PROBE_WAIT_FRAMES) return SURFACE_PROBE_DRAW_PICTURE;
        p->state = SURFACE_PROBE_WARMING;
        // Counts the hidden draw that this very return asks for; the later resets to 1 do the same
        // for the marks.
        p->presents = 1;
        return SURFACE_PROBE_DRAW_HIDDEN;
    }
    if (p->state == SURFACE_PROBE_WARMING) {
        if (p->presents < SURFACE_PROBE_WARM_PRESENTS) {
            p->presents++;
            return SURFACE_PROBE_DRAW_HIDDEN;
        }
        p->state = SURFACE_PROBE_SHOWING;
        p->phase = 0;
        p->presents = 1;
        p->phase_ms = now_ms;
        return SURFACE_PROBE_DRAW_MARKS;
    }
    // Every usable point must match. The first success only moves on to phase 1 with fresh
    // counters, the second ends the probe.
    if (matching >= usable) {
        if (p->phase == 1) {
            p->state = SURFACE_PROBE_IDLE;
            return SURFACE_PROBE_SHOWS;
        }
        p->phase = 1;
        p->presents = 1;
        p->phase_ms = now_ms;
        return SURFACE_PROBE_DRAW_MARKS;
    }
    // Failure needs both limits: at 60 frames a second the 500 ms decide, at 5 the number of
    // presents. The unsigned difference stays right when the tick count wraps.
    if (p->presents >= least_presents && now_ms - p->phase_ms >= least_ms) {
        p->state = SURFACE_PROBE_IDLE;
        return SURFACE_PROBE_SHOWS_NOTHING;
    }
    p->presents++;
    return SURFACE_PROBE_DRAW_MARKS;
}

// Points lie on the quarter lines: in a 400 by 400 view at the origin, point 0 is (200, 200) and
// point 3 is (100, 300). An index out of range gives the centre.
void surface_probe_point(const VideoRect &view, int i, int *x, int *y)
{
    static const int fx[SURFACE_PROBE_POINTS] = {2, 1, 3, 1, 3}, fy[SURFACE_PROBE_POINTS] = {2, 1, 1, 3, 3};
    if (i < 0 || i >= SURFACE_PROBE_POINTS) i = 0;
    *x = view.left + (view.right - view.left) * fx[i] / 4;
    *y = view.top + (view.bottom - view.top) * fy[i] / 4;
}

// Channels move towards the middle, so none leaves 0 to 255: 0xFF0010 becomes 0xCF3040 in phase 0
// and 0x9F6070 in phase 1. Base and phases differ by 48 or more per channel, well beyond the
// tolerance of surface_probe_seen.
uint32_t surface_probe_colour(uint32_t base_rgb, int phase)
{
    const int step = phase ? 96 : 48;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int c = (int)((base_rgb >> shift) & 0xFF);
        c += c < 128 ? step : -step;
        out |= (uint32_t)c << shift;
    }
    return out;
}

// Allows 16 steps either way per channel for small colour changes on the screen; the top byte is
// ignored.
int surface_probe_seen(uint32_t screen_rgb, uint32_t want_rgb)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int d = (int)((screen_rgb >> shift) & 0xFF) - (int)((want_rgb >> shift) & 0xFF);
        if (d < -16 || d > 16) return 0;
    }
    return 1;
}
