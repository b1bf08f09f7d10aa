// The GDI side of the video output: the frame DIB, drawing the picture with its bars and
// on-screen display, presenting, and the renderer wrappers.
#include <windows.h>
#include <dwmapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "core/core.h"
#include "core/host.h"
#include "core/ntsc/ntsc.h"
#include "d3d_system_win32.h"
#include "shader_host.h"
#include "video_backends.h"
#include "video_bezel.h"
#include "video_filters.h"
#include "video_fullscreen_win32.h"
#include "video_output.h"
#include "video_present.h"
#include "video_repaint.h"
#include "video_stages.h"
#include "video_surface.h"
#include "video_vblank_win32.h"

namespace {

constexpr int FRAME_W = 720;
constexpr int FRAME_H = 576;
constexpr int FRAME_PITCH = FRAME_W * 2;
constexpr UINT_PTR OSD_TIMER_ID = 20052;

struct VideoOutputState {
    VideoSurface frame;  // the frame DIB with its memory DC
    uint16_t *pixels;
    HFONT osd_font;
    int osd_font_px;
    RECT last_picture_rect;
    int bars_painted;
    int frame_shown;
    OsdState osd;
    int timer_last_count;
    const char *const *menu_items;
    int menu_count;
    int menu_selected;
};

VideoOutputState vo;

int vsync_allowed = 1;
int flicker_history_update;
int renderer_worked;
int device_retry_count;
DWORD device_retry_at;

// Overlays of the Direct3D path: view-sized 32-bit DIBs kept between frames.
struct OverlayDib {
    HBITMAP bmp;
    HDC dc;
    HGDIOBJ old;
    uint32_t *px;
    int w, h;
};
OverlayDib scanline_overlay, osd_layer;
int scanline_key[6];
VideoRect osd_layer_dirty;

// Layer mode: osd_paint records what the layer compositing needs.
int osd_layer_mode;
VideoRect layer_rewind_rect;
int layer_message_count;
VideoRect layer_message_rect[OSD_MESSAGE_LINES];
int layer_message_alpha[OSD_MESSAGE_LINES];

// Whether what the Direct3D back end presents reaches the screen; the classic renderer
// draws until it is known.
SurfaceProbe probe;
int probe_announced;  // the line that the classic renderer draws meanwhile is in the log
enum { SURFACE_HIDDEN, SURFACE_AT_POINTS, SURFACE_WHOLE };
int surface_shape = SURFACE_WHOLE, surface_shape_w, surface_shape_h;  // a new surface is whole
constexpr UINT_PTR PROBE_TIMER_ID = 20053;
const char *const renderer_names[4] = {"GDI", "Direct3D 9", "Direct3D 11", "Direct3D 12"};

FrameTimingStats timing_game, timing_period;
double previous_present;  // seconds, 0 = none
long previous_refresh_count;
DWORD last_monitor_check;

HWND main_hwnd() { return video_window_host.main_window ? (HWND)video_window_host.main_window() : nullptr; }

void log_line(const char *text)
{
    if (video_window_host.log_line) video_window_host.log_line(text);
}

COLORREF colorref_of_rgb(uint32_t rgb) { return (COLORREF)osd_rgb_to_colorref(rgb); }

void fill_rect(HDC dc, int l, int t, int r, int b, COLORREF c)
{
    if (r <= l || b <= t) return;
    RECT rc{l, t, r, b};
    HBRUSH br = CreateSolidBrush(c);
    if (!br) return;
    FillRect(dc, &rc, br);
    DeleteObject(br);
}

int window_view(VideoRect *view)
{
    for (int kind = 2; kind <= 3; kind++) {
        const VideoBackendOps *ops = video_backend(kind);
        int w = 0, h = 0;
        if (ops && ops->true_exclusive_size && ops->true_exclusive_size(&w, &h)) {
            *view = VideoRect{0, 0, w, h};
            return 1;
        }
    }
    HWND wnd = main_hwnd();
    RECT rc;
    if (!wnd || !GetClientRect(wnd, &rc)) return 0;
    view->left = rc.left;
    view->top = rc.top + (video_window_host.toolbar_visible_height ? video_window_host.toolbar_visible_height() : 0);
    view->right = rc.right;
    view->bottom = rc.bottom;
    HWND bar = video_window_host.status_bar ? (HWND)video_window_host.status_bar() : nullptr;
    RECT br;
    if (bar && IsWindowVisible(bar) && GetWindowRect(bar, &br)) view->bottom -= br.bottom - br.top;
    if (view->top > view->bottom) view->bottom = view->top;
    return 1;
}

int fullscreen_mode()
{
    if (!app_settings.fullscreen_exclusive) return 0;
    return app_settings.fullscreen_true_exclusive ? 2 : 1;
}

// The preset of the settings into a new Direct3D 11 or 12 device, unless making the device
// loaded that preset again already.
void load_settings_preset(int kind)
{
    const char *path = app_settings.shader_preset_path;
    if ((kind != 2 && kind != 3) || !path[0]) return;
    if (shader_chain_active() && std::strcmp(shader_loaded_preset_path(), path) == 0) return;
    renderer_load_shader_preset(path);
}

int start_renderer(int kind)
{
    const VideoBackendOps *ops = video_backend(kind);
    if (!ops || !ops->create) return 0;
    if ((kind == 2 || kind == 3) && ops->set_tearing_wish) ops->set_tearing_wish(video_vrr_requested());
    int made = ops->create(main_hwnd());
    load_settings_preset(kind);
    if (made) {
        surface_probe_start(&probe);
        probe_announced = 0;
        surface_shape = SURFACE_WHOLE;
    }
    return made;
}

HWND surface_of(const VideoBackendOps *ops)
{
    return ops && ops->surface_window ? (HWND)ops->surface_window() : nullptr;
}

// The probe's points of the view in screen coordinates and what the screen shows there.
// A point is usable where the main window or the surface is what lies on top. *readable
// is 0 when the screen cannot be read.
void probe_read(HWND wnd, HWND surface, const VideoRect &view, int usable_at[SURFACE_PROBE_POINTS],
                uint32_t rgb_at[SURFACE_PROBE_POINTS], int *readable)
{
    *readable = 1;
    for (int i = 0; i < SURFACE_PROBE_POINTS; i++) usable_at[i] = rgb_at[i] = 0;
    int w = view.right - view.left, h = view.bottom - view.top;
    if (!wnd || !surface || !IsWindowVisible(wnd) || IsIconic(wnd) || w < 16 || h < 16) return;
    HDC screen = GetDC(nullptr);
    if (!screen) {
        *readable = 0;
        return;
    }
    for (int i = 0; i < SURFACE_PROBE_POINTS && *readable; i++) {
        int x, y;
        surface_probe_point(view, i, &x, &y);
        POINT p = {x, y};
        ClientToScreen(wnd, &p);
        HWND under = WindowFromPoint(p);
        if (under != wnd && under != surface) continue;
        COLORREF c = GetPixel(screen, p.x, p.y);
        if (c == CLR_INVALID) *readable = 0;
        usable_at[i] = 1;
        rgb_at[i] = ((uint32_t)GetRValue(c) << 16) | ((uint32_t)GetGValue(c) << 8) | GetBValue(c);
    }
    ReleaseDC(nullptr, screen);
}

// Runs outside any drawing: the renderer whose presents never showed gets a surface of
// its own, and when even that shows nothing the classic renderer takes over.
void CALLBACK probe_failed(HWND wnd, UINT, UINT_PTR id, DWORD)
{
    KillTimer(wnd, id);
    int kind = app_settings.renderer;
    const VideoBackendOps *ops = video_backend(kind);
    if (!ops || !ops->is_ready || !ops->is_ready()) return;
    HWND surface = surface_of(ops);
    char line[200];
    if (surface && !d3d_surface_is_popup(surface)) {
        snprintf(line, sizeof line,
                 "%s: nothing it presents to a child window shows on the screen; the picture gets a window of its own",
                 renderer_names[kind]);
        log_line(line);
        d3d_surface_popup = 1;
        renderer_switch(kind);
        video_invalidate_erase();
        return;
    }
    snprintf(line, sizeof line, "%s: nothing it presents shows on the screen; the classic renderer draws",
             renderer_names[kind]);
    log_line(line);
    renderer_switch(0);
    if (video_shell_host.renderer_shows_nothing) video_shell_host.renderer_shows_nothing(kind);
    vo.bars_painted = 0;
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// The probe's marks over a picture the back end drew: a small square of the phase's
// colour at each point.
void draw_probe_marks(const VideoBackendOps *ops, const VideoRect &view)
{
    if (!ops->draw_overlay) return;
    VideoRect local{0, 0, view.right - view.left, view.bottom - view.top};
    uint32_t px[SURFACE_PROBE_MARK * SURFACE_PROBE_MARK];
    if (ops->set_overlay_blend) ops->set_overlay_blend(1);
    for (int i = 0; i < SURFACE_PROBE_POINTS; i++) {
        uint32_t colour = 0xFF000000u | surface_probe_colour(probe.base[i], probe.phase);
        for (uint32_t &p : px) p = colour;
        int x, y;
        surface_probe_point(local, i, &x, &y);
        int l = x - SURFACE_PROBE_MARK / 2, t = y - SURFACE_PROBE_MARK / 2;
        ops->draw_overlay(px, SURFACE_PROBE_MARK * 4, SURFACE_PROBE_MARK, SURFACE_PROBE_MARK, l, t,
                          l + SURFACE_PROBE_MARK, t + SURFACE_PROBE_MARK);
    }
    if (ops->set_overlay_blend) ops->set_overlay_blend(0);
}

// A 32-bit top-down DIB with its own DC, for blending one OSD item over the picture.
struct TempDib {
    HBITMAP bmp;
    HDC dc;
    HGDIOBJ old;
    uint32_t *px;
};

bool temp_dib_make(TempDib *t, HDC like, int w, int h)
{
    *t = TempDib{};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    t->bmp = CreateDIBSection(like, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!t->bmp || !bits) {
        if (t->bmp) DeleteObject(t->bmp);
        *t = TempDib{};
        return false;
    }
    t->dc = CreateCompatibleDC(like);
    if (!t->dc) {
        DeleteObject(t->bmp);
        *t = TempDib{};
        return false;
    }
    t->old = SelectObject(t->dc, t->bmp);
    t->px = (uint32_t *)bits;
    return true;
}

void temp_dib_free(TempDib *t)
{
    if (t->dc) {
        SelectObject(t->dc, t->old);
        DeleteDC(t->dc);
    }
    if (t->bmp) DeleteObject(t->bmp);
    *t = TempDib{};
}

// The bezel's premultiplied copy as a DIB section with its DC, for AlphaBlend.
uint32_t *bezel_dib_make(int w, int h, void **handle)
{
    *handle = nullptr;
    TempDib *t = (TempDib *)calloc(1, sizeof(TempDib));
    HDC screen = t ? GetDC(nullptr) : nullptr;
    bool made = screen && temp_dib_make(t, screen, w, h);
    if (screen) ReleaseDC(nullptr, screen);
    if (!made) {
        free(t);
        return nullptr;
    }
    *handle = t;
    return t->px;
}

void bezel_dib_release(uint32_t *, void *handle)
{
    TempDib *t = (TempDib *)handle;
    if (!t) return;
    temp_dib_free(t);
    free(t);
}

// The bezel goes over the whole view in fullscreen only.
int bezel_wanted() { return app_settings.fullscreen && app_settings.bezel[0]; }

void overlay_free(OverlayDib *o)
{
    TempDib t{o->bmp, o->dc, o->old, o->px};
    temp_dib_free(&t);
    *o = OverlayDib{};
}

bool overlay_size(OverlayDib *o, HDC like, int w, int h)
{
    if (o->px && o->w == w && o->h == h) return true;
    overlay_free(o);
    TempDib t;
    if (w <= 0 || h <= 0 || !temp_dib_make(&t, like, w, h)) return false;
    *o = OverlayDib{t.bmp, t.dc, t.old, t.px, w, h};
    memset(o->px, 0, (size_t)w * h * 4);
    return true;
}

// Draws an item over black into a scratch bitmap and blends its non-black pixels onto the
// picture: mode 0 mixes 10:7 (the rewind bar), mode 1 by alpha (a fading message).
void blend_item(HDC dc, const VideoRect &view, RECT box, int mode, int alpha, void (*draw)(HDC, const void *),
                const void *ctx)
{
    if (box.left < view.left) box.left = view.left;
    if (box.top < view.top) box.top = view.top;
    if (box.right > view.right) box.right = view.right;
    if (box.bottom > view.bottom) box.bottom = view.bottom;
    int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 0 || h <= 0) return;
    if (osd_layer_mode) {
        draw(dc, ctx);
        VideoRect r{box.left - view.left, box.top - view.top, box.right - view.left, box.bottom - view.top};
        if (mode == 0) {
            layer_rewind_rect = r;
        } else if (layer_message_count < OSD_MESSAGE_LINES) {
            layer_message_rect[layer_message_count] = r;
            layer_message_alpha[layer_message_count++] = alpha;
        }
        return;
    }
    TempDib item, pic;
    if (!temp_dib_make(&item, dc, w, h)) return;
    if (!temp_dib_make(&pic, dc, w, h)) {
        temp_dib_free(&item);
        return;
    }
    memset(item.px, 0, (size_t)w * h * 4);
    BitBlt(pic.dc, 0, 0, w, h, dc, box.left, box.top, SRCCOPY);
    SetViewportOrgEx(item.dc, -box.left, -box.top, nullptr);
    draw(item.dc, ctx);
    GdiFlush();
    for (int i = 0; i < w * h; i++) {
        uint32_t a = item.px[i] & 0xFFFFFF;
        if (!a) continue;
        uint32_t p = pic.px[i], out = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
            uint32_t ic = (a >> sh) & 0xFF, pc = (p >> sh) & 0xFF, c;
            if (mode == 0) c = (ic * 10 + pc * 7) / 17;
            else c = (alpha * ic + (255 - alpha) * pc) / 255;
            out |= c << sh;
        }
        pic.px[i] = out;
    }
    BitBlt(dc, box.left, box.top, w, h, pic.dc, 0, 0, SRCCOPY);
    temp_dib_free(&pic);
    temp_dib_free(&item);
}

// Outlined text: the outline is the text's path stroked with a wide pen.
void osd_draw_text(HDC dc, int x, int y, UINT align, const char *text)
{
    int len = (int)strlen(text);
    if (!len) return;
    COLORREF colour = osd_text_colorref(app_settings.font_color);
    COLORREF outline = osd_outline_colorref(colour);
    HGDIOBJ old_font = vo.osd_font ? SelectObject(dc, vo.osd_font) : nullptr;
    int old_mode = SetBkMode(dc, TRANSPARENT);
    UINT old_align = SetTextAlign(dc, align);
    LOGBRUSH lb{BS_SOLID, outline, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                            osd_outline_pen_width(vo.osd_font_px), &lb, 0, nullptr);
    if (pen) {
        HGDIOBJ old_pen = SelectObject(dc, pen);
        if (BeginPath(dc)) {
            TextOutA(dc, x, y, text, len);
            EndPath(dc);
            StrokePath(dc);
        }
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    }
    COLORREF old_colour = SetTextColor(dc, colour);
    TextOutA(dc, x, y, text, len);
    SetTextColor(dc, old_colour);
    SetTextAlign(dc, old_align);
    SetBkMode(dc, old_mode);
    if (old_font) SelectObject(dc, old_font);
}

struct RewindDraw {
    OsdRewindBarLayout bar;
    char text[48];
};

void draw_rewind_bar(HDC dc, const void *ctx)
{
    const RewindDraw *r = (const RewindDraw *)ctx;
    const OsdRewindBarLayout &b = r->bar;
    fill_rect(dc, b.frame.left, b.frame.top, b.frame.right, b.frame.bottom, RGB(255, 255, 255));
    fill_rect(dc, b.track.left, b.track.top, b.track.right, b.track.bottom, 0x282828);
    fill_rect(dc, b.fill.left, b.fill.top, b.fill.right, b.fill.bottom, 0xFFAA50);
    osd_draw_text(dc, b.text_x, b.text_bottom, TA_CENTER | TA_BOTTOM, r->text);
}

struct MessageDraw {
    int x, y;
    UINT align;
    const char *text;
};

void draw_message(HDC dc, const void *ctx)
{
    const MessageDraw *m = (const MessageDraw *)ctx;
    osd_draw_text(dc, m->x, m->y, m->align, m->text);
}

int fps_shown() { return app_settings.show_fps && video_hook_game_running() && !video_hook_game_paused(); }

void paint_pause_menu(HDC dc, const VideoRect &view)
{
    OsdPauseMenuLayout m = osd_pause_menu_layout(view, vo.menu_count);
    int f = m.left, g = m.top;
    fill_rect(dc, f, g, f + m.width, g + m.height, 0x1C1818);
    fill_rect(dc, f + 1, g + 1, f + 239, g + 32, 0x3A3030);
    fill_rect(dc, f + 1, g + 32, f + 239, g + 33, 0xA09696);
    RECT frame{f, g, f + m.width, g + m.height};
    HBRUSH br = CreateSolidBrush(0xC8C8C8);
    if (br) {
        FrameRect(dc, &frame, br);
        DeleteObject(br);
    }
    osd_draw_text(dc, f + 120, g + 8, TA_CENTER | TA_TOP, "Paused");
    int y = g + 42;
    for (int i = 0; i < vo.menu_count; i++, y += m.item_height) {
        if (i == vo.menu_selected) fill_rect(dc, f + 10, y, f + 230, y + m.item_height - 4, 0xC86E28);
        if (vo.menu_items && vo.menu_items[i]) osd_draw_text(dc, f + 120, y + 4, TA_CENTER | TA_TOP, vo.menu_items[i]);
    }
}

void clamp_rect_to_view(RECT *r, const VideoRect &v)
{
    if (r->left < v.left) r->left = v.left;
    if (r->top < v.top) r->top = v.top;
    if (r->right > v.right) r->right = v.right;
    if (r->bottom > v.bottom) r->bottom = v.bottom;
}

void paint_bars(HDC dc, const VideoRect &view, const VideoRect &d)
{
    RECT dest{d.left, d.top, d.right, d.bottom};
    clamp_rect_to_view(&dest, view);
    COLORREF c = colorref_of_rgb(video_border_rgb());
    fill_rect(dc, view.left, view.top, view.right, dest.top, c);
    fill_rect(dc, view.left, dest.bottom, view.right, view.bottom, c);
    fill_rect(dc, view.left, dest.top, dest.left, dest.bottom, c);
    fill_rect(dc, dest.right, dest.top, view.right, dest.bottom, c);
}

void osd_timer_proc(HWND wnd, UINT, UINT_PTR id, DWORD)
{
    int n = osd_visible_message_count();
    if (n < vo.timer_last_count || n == 0) {
        vo.bars_painted = 0;
        InvalidateRect(wnd, nullptr, TRUE);
        if (n == 0) KillTimer(wnd, id);
    } else if (!video_hook_game_running() || video_hook_game_paused()) {
        InvalidateRect(wnd, nullptr, FALSE);  // the fade animates
    }
    vo.timer_last_count = n;
}

double perf_seconds(LONGLONG count)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart ? (double)count / (double)f.QuadPart : 0.0;
}

void draw_overlays(HDC dc, const VideoBackendOps *ops, const VideoRect &view, const VideoRect &dest, int source_h,
                   int scanlines);

// The classic renderer: halftone for every filter but Nearest, then the on-screen display.
void gdi_draw_picture(HDC dc, const VideoRect &view, const VideoRect &dest, const VideoSource &src)
{
    int dest_w = dest.right - dest.left, dest_h = dest.bottom - dest.top;
    if (app_settings.scaling_filter != 0) {
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
    } else {
        SetStretchBltMode(dc, COLORONCOLOR);
    }
    if (src.dc) {
        StretchBlt(dc, dest.left, dest.top, dest_w, dest_h, (HDC)src.dc, 0, 0, src.w, src.h, SRCCOPY);
    } else {
        struct {
            BITMAPINFOHEADER h;
            DWORD masks[3];
        } bi{};
        bi.h.biSize = sizeof(BITMAPINFOHEADER);
        bi.h.biWidth = src.pitch / 2;
        bi.h.biHeight = -src.h;
        bi.h.biPlanes = 1;
        bi.h.biBitCount = 16;
        bi.h.biCompression = BI_BITFIELDS;
        bi.masks[0] = 0xF800;
        bi.masks[1] = 0x07E0;
        bi.masks[2] = 0x001F;
        StretchDIBits(dc, dest.left, dest.top, dest_w, dest_h, 0, 0, src.w, src.h, src.pixels, (BITMAPINFO *)&bi,
                      DIB_RGB_COLORS, SRCCOPY);
    }
    osd_paint(dc, &view);
}

// The picture drawn by the back end with its overlays, not yet presented; false when it
// could not draw.
bool backend_draw(HDC dc, const VideoBackendOps *ops, const VideoRect &view, const VideoRect &dest,
                  const VideoSource &src, int scanlines)
{
    if (!ops->draw_frame ||
        !ops->draw_frame(src.pixels, src.pitch, src.w, src.h, dest.left - view.left, dest.top - view.top,
                         dest.right - view.left, dest.bottom - view.top, view.right - view.left, view.bottom - view.top,
                         app_settings.scaling_filter))
        return false;
    draw_overlays(dc, ops, view, dest, src.h, scanlines);
    return true;
}

// Whether the probe still runs for the back end: it stops for a back end that has no
// surface to read or that owns the screen.
bool probe_applies(const VideoBackendOps *ops)
{
    if (probe.state == SURFACE_PROBE_IDLE) return false;
    HWND surface = surface_of(ops);
    if (!ops || !ops->draw_frame || !surface || (ops->in_true_exclusive && ops->in_true_exclusive())) {
        probe.state = SURFACE_PROBE_IDLE;
        if (surface && surface_shape == SURFACE_AT_POINTS) SetWindowRgn(surface, nullptr, TRUE);
        surface_shape = SURFACE_WHOLE;
        return false;
    }
    return true;
}

// The surface hidden, shown only around the probe's points, or shown whole. Shown at the
// points alone, the classic renderer's picture stays in view around them while it is not
// yet known whether the surface shows anything.
void probe_show_surface(const VideoBackendOps *ops, HWND surface, const VideoRect &view, int how)
{
    int w = view.right - view.left, h = view.bottom - view.top;
    bool moved = how == SURFACE_AT_POINTS && (w != surface_shape_w || h != surface_shape_h);
    if (surface && (how == SURFACE_AT_POINTS || surface_shape == SURFACE_AT_POINTS) &&
        (how != surface_shape || moved)) {
        HRGN region = nullptr;
        if (how == SURFACE_AT_POINTS) {
            VideoRect local{0, 0, view.right - view.left, view.bottom - view.top};
            const int r = SURFACE_PROBE_MARK / 2 + 1;  // the mark and a pixel around it
            region = CreateRectRgn(0, 0, 0, 0);
            for (int i = 0; region && i < SURFACE_PROBE_POINTS; i++) {
                int x, y;
                surface_probe_point(local, i, &x, &y);
                HRGN square = CreateRectRgn(x - r, y - r, x + r + 1, y + r + 1);
                if (square) CombineRgn(region, region, square, RGN_OR);
                if (square) DeleteObject(square);
            }
        }
        if (!SetWindowRgn(surface, region, TRUE) && region) DeleteObject(region);
    }
    surface_shape = how;
    surface_shape_w = w;
    surface_shape_h = h;
    if (ops->show_surface) ops->show_surface(how != SURFACE_HIDDEN);
}

// One presented frame while the probe runs, after the classic renderer drew it: reads
// what the last present left on the screen, then shows the back end's picture with the
// probe's marks, hands the picture over to it, or hides its surface again.
void probe_frame(HDC dc, const VideoBackendOps *ops, const VideoRect &view, const VideoRect &dest,
                 const VideoSource &src)
{
    HWND wnd = main_hwnd(), surface = surface_of(ops);
    const char *name = renderer_names[app_settings.renderer];
    char line[200];
    int usable_at[SURFACE_PROBE_POINTS], readable;
    uint32_t rgb_at[SURFACE_PROBE_POINTS];
    probe_read(wnd, surface, view, usable_at, rgb_at, &readable);
    int usable = 0, matching = 0;
    for (int i = 0; i < SURFACE_PROBE_POINTS; i++) {
        if (!usable_at[i]) continue;
        usable++;
        uint32_t want;
        if (probe.state == SURFACE_PROBE_SHOWING) {
            want = surface_probe_colour(probe.base[i], probe.phase);
        } else {
            // What the classic renderer drew there.
            int x, y;
            surface_probe_point(view, i, &x, &y);
            COLORREF c = GetPixel(dc, x, y);
            if (c == CLR_INVALID) continue;
            want = ((uint32_t)GetRValue(c) << 16) | ((uint32_t)GetGValue(c) << 8) | GetBValue(c);
        }
        if (surface_probe_seen(rgb_at[i], want)) matching++;
    }
    int hidden = probe.state == SURFACE_PROBE_WAITING || probe.state == SURFACE_PROBE_WARMING;
    // A screen that cannot be read cannot tell: the back end is trusted.
    SurfaceProbeStep step =
        readable ? surface_probe_step(&probe, usable, matching, GetTickCount()) : SURFACE_PROBE_SHOWS;
    switch (step) {
    case SURFACE_PROBE_DRAW_PICTURE: probe_show_surface(ops, surface, view, SURFACE_HIDDEN); return;
    case SURFACE_PROBE_SHOWS_NOTHING:
        probe_show_surface(ops, surface, view, SURFACE_HIDDEN);
        vo.bars_painted = 0;
        if (wnd) {
            InvalidateRect(wnd, nullptr, FALSE);
            SetTimer(wnd, PROBE_TIMER_ID, 1, probe_failed);
        }
        return;
    case SURFACE_PROBE_SHOWS:
        probe.state = SURFACE_PROBE_IDLE;
        if (readable) {
            snprintf(line, sizeof line, "Renderer check: %s shows its picture%s", name,
                     d3d_surface_is_popup(surface) ? " (on a window of its own)" : "");
            log_line(line);
        }
        probe_show_surface(ops, surface, view, SURFACE_WHOLE);
        if (backend_draw(dc, ops, view, dest, src, 0) && ops->present) ops->present();
        return;
    case SURFACE_PROBE_DRAW_HIDDEN:
        if (!probe_announced) {
            probe_announced = 1;
            snprintf(line, sizeof line, "Renderer check: the classic renderer draws until %s shows its picture", name);
            log_line(line);
        }
        break;
    case SURFACE_PROBE_DRAW_MARKS: break;
    }
    // What the screen showed with the surface hidden gives the marks their colours.
    if (hidden)
        for (int i = 0; i < SURFACE_PROBE_POINTS; i++) probe.base[i] = rgb_at[i];
    probe_show_surface(ops, surface, view, step == SURFACE_PROBE_DRAW_MARKS ? SURFACE_AT_POINTS : SURFACE_HIDDEN);
    if (!backend_draw(dc, ops, view, dest, src, 0)) return;
    draw_probe_marks(ops, view);
    if (ops->present) ops->present();
}

}  // namespace

VideoWindowHost video_window_host;

// ---- start-up and shutdown -------------------------------------------------

int video_init(void)
{
    vo = VideoOutputState{};
    video_surface_use_dibs();
    bezel_buffer_ops = BezelBufferOps{};
    bezel_buffer_ops.make = bezel_dib_make;
    bezel_buffer_ops.release = bezel_dib_release;
    video_fullscreen_use_windows();
    video_repaint_ops = VideoRepaintOps{};
    video_repaint_ops.clear_frame = video_clear_frame;
    video_repaint_ops.invalidate_erase = video_invalidate_erase;
    video_repaint_ops.redraw_now = video_redraw_now;
    if (!video_surface_ensure(&vo.frame, FRAME_W, FRAME_H)) {
        vo = VideoOutputState{};
        return 0;
    }
    vo.pixels = vo.frame.pixels;
    memset(vo.pixels, 0, (size_t)FRAME_PITCH * FRAME_H);
    osd_font_create();

    core_set_video_buffer(vo.pixels, FRAME_W, FRAME_H, FRAME_PITCH);

    md_ntsc_table = calloc(1, MD_NTSC_TABLE_BYTES);
    sms_ntsc_table = calloc(1, SMS_NTSC_TABLE_BYTES);  // core/ntsc fills them
    if (!md_ntsc_table || !sms_ntsc_table) {
        video_shutdown();
        return 0;
    }
    video_set_ntsc_filter(core_config.ntsc_filter);
    video_geometry_source.view = window_view;

    for (int kind = 1; kind <= 3; kind++) {
        const VideoBackendOps *ops = video_backend(kind);
        if (ops && ops->set_adapter) ops->set_adapter(app_settings.adapter);
    }
    start_renderer(app_settings.renderer);  // a renderer that fails leaves drawing to GDI
    return 1;
}

void video_shutdown(void)
{
    vblank_thread_stop();
    video_fullscreen_shutdown();
    for (int kind = 1; kind <= 3; kind++) {
        const VideoBackendOps *ops = video_backend(kind);
        if (ops && ops->destroy) ops->destroy();
    }
    video_release_processing_buffers();
    video_filters_shutdown();
    overlay_free(&scanline_overlay);
    overlay_free(&osd_layer);
    bezel_drop(&bezel_state);
    bezel_state = BezelState{};
    memset(scanline_key, 0, sizeof scanline_key);
    osd_layer_dirty = VideoRect{0, 0, 0, 0};
    HWND wnd = main_hwnd();
    if (wnd) KillTimer(wnd, OSD_TIMER_ID);
    video_surface_free(&vo.frame);
    if (vo.osd_font) DeleteObject(vo.osd_font);
    free(md_ntsc_table);
    free(sms_ntsc_table);
    md_ntsc_table = nullptr;
    sms_ntsc_table = nullptr;
    core_set_video_buffer(nullptr, 0, 0, 0);
    vo = VideoOutputState{};
}

// ---- invalidation -----------------------------------------------------------

void video_clear_frame(void)
{
    vo.bars_painted = 0;
    vo.frame_shown = 0;
    if (vo.pixels) memset(vo.pixels, 0, (size_t)FRAME_PITCH * FRAME_H);
    HWND wnd = main_hwnd();
    if (wnd) InvalidateRect(wnd, nullptr, TRUE);
}

void video_invalidate(void)
{
    vo.bars_painted = 0;
    HWND wnd = main_hwnd();
    if (wnd) InvalidateRect(wnd, nullptr, FALSE);
}

void video_invalidate_erase(void)
{
    vo.bars_painted = 0;
    HWND wnd = main_hwnd();
    if (wnd) InvalidateRect(wnd, nullptr, TRUE);
}

void video_redraw_now(void)
{
    video_invalidate_erase();
    HWND wnd = main_hwnd();
    if (!wnd || !vo.frame_shown) return;
    HDC dc = GetDC(wnd);
    if (!dc) return;
    video_draw(dc);
    ReleaseDC(wnd, dc);
}

void video_paint(void *device_context)
{
    vo.bars_painted = 0;
    video_draw(device_context);
}

// ---- drawing ----------------------------------------------------------------

void video_draw(void *device_context)
{
    HDC dc = (HDC)device_context;
    if (!dc) return;
    VideoRect view;
    video_view_rect(&view);

    if (!video_hook_game_running() || !frame_bitmap.data || !vo.frame.dc) {
        renderer_show_surface(0);  // the game list or the empty window shows through GDI
        COLORREF c = RGB(255, 255, 255);
        if (video_window_host.theme_is_dark && video_window_host.theme_is_dark())
            c = video_window_host.theme_tint_color ? video_window_host.theme_tint_color(0x202020) : 0x202020;
        fill_rect(dc, view.left, view.top, view.right, view.bottom, c);
        osd_paint(dc, &view);
        return;
    }

    int w, h;
    video_picture_size(&w, &h);
    VideoRect dest;
    video_fit_picture(&view, w, h, &dest);

    GdiFlush();  // the stages write into DIB sections that earlier blits may still read
    VideoSource src{frame_bitmap.data, frame_bitmap.pitch, w, h, vo.frame.dc};
    const VideoBackendOps *ops =
        app_settings.renderer >= 1 && app_settings.renderer <= 3 ? video_backend(app_settings.renderer) : nullptr;
    int ready = ops && ops->is_ready ? ops->is_ready() : 0;
    // A back end that has not yet shown that its presents reach the screen leaves the
    // picture to the classic renderer.
    int backend = ready && !probe_applies(ops);
    int modern = app_settings.renderer == 2 || app_settings.renderer == 3;
    int preset = modern && backend && ops->preset_running ? ops->preset_running() : 0;
    PostprocessSettings pp = {app_settings.scanline_pct, app_settings.lcd_color,      app_settings.brightness_pct,
                              app_settings.contrast_pct, app_settings.saturation_pct, app_settings.gamma_pct,
                              app_settings.hue_degrees,  app_settings.brighten,       app_settings.flicker_blend,
                              app_settings.dither_smooth};
    int processor_scanlines = app_settings.renderer == 0 || !backend;
    if (video_postprocess_wanted(pp, processor_scanlines))
        video_postprocess_frame(&src, processor_scanlines, flicker_history_update);
    if (app_settings.rotation) video_rotate_frame(&src);

    RECT d{dest.left, dest.top, dest.right, dest.bottom};
    // GDI blends a bezel over the bars too: they are painted afresh under it every frame, so
    // its translucent parts do not build up.
    int bezel_over_bars = bezel_wanted() && (app_settings.renderer == 0 || !backend);
    if (!vo.bars_painted || !EqualRect(&d, &vo.last_picture_rect) || bezel_over_bars) {
        paint_bars(dc, view, dest);
        vo.bars_painted = 1;
        vo.last_picture_rect = d;
    }

    bool skip_filter = app_settings.shader_skip_filter && modern && preset;
    VideoSource filtered;
    if (!skip_filter && video_apply_render_filter(src.pixels, src.pitch, src.w, src.h, &filtered)) src = filtered;

    int dest_w = dest.right - dest.left, dest_h = dest.bottom - dest.top;
    if (app_settings.scaling_filter == 1 &&
        !(modern && backend && (preset || (ops->scaling_shader_ready && ops->scaling_shader_ready(1)))))
        video_sharp_nearest_prescale(&src, dest_w, dest_h);
    if (app_settings.scaling_filter == 3 && !(modern && backend) &&
        !(app_settings.renderer == 1 && backend && ops->scaling_shader_ready && ops->scaling_shader_ready(3)))
        video_sharp_bilinear_resample(&src, dest_w, dest_h);

    if (ops && ops->is_ready) {
        int r = ops->is_ready();
        if (r) {
            renderer_worked = 1;
            device_retry_count = 0;
        } else if (renderer_worked && device_retry_count < 5) {
            DWORD now = GetTickCount();
            if ((int32_t)(now - device_retry_at) >= 0) {
                device_retry_count++;
                device_retry_at = now + 3000;
                renderer_switch(app_settings.renderer);
                vo.bars_painted = 0;
                char line[160];
                snprintf(line, sizeof line, "The graphics device was lost: trying to bring it back (%d) -- %s",
                         device_retry_count, ops->is_ready() ? "done" : "not yet");
                log_line(line);
            }
            r = ops->is_ready();
        }
        if (r && probe_applies(ops)) {
            gdi_draw_picture(dc, view, dest, src);
            if (flicker_history_update) probe_frame(dc, ops, view, dest, src);
            return;
        }
        if (r && backend_draw(dc, ops, view, dest, src, 1)) {
            if (ops->present) ops->present();
            return;
        }
    }
    gdi_draw_picture(dc, view, dest, src);
}

namespace {

// Scanlines, then the on-screen display layer, over a picture a back end drew.
void draw_overlays(HDC dc, const VideoBackendOps *ops, const VideoRect &view, const VideoRect &dest, int source_h,
                   int scanlines)
{
    int vw = view.right - view.left, vh = view.bottom - view.top;
    if (vw <= 0 || vh <= 0 || !ops->draw_overlay) return;
    if (scanlines && app_settings.scanline_pct > 0 && overlay_size(&scanline_overlay, dc, vw, vh)) {
        int key[6] = {source_h, app_settings.scanline_pct, vw, vh, dest.top - view.top, dest.bottom - dest.top};
        if (memcmp(key, scanline_key, sizeof key) != 0) {
            scanline_overlay_fill(scanline_overlay.px, vw, vh, dest.top - view.top, dest.bottom - view.top, source_h,
                                  app_settings.scanline_pct);
            memcpy(scanline_key, key, sizeof key);
        }
        if (ops->set_overlay_blend) ops->set_overlay_blend(0);
        ops->draw_overlay(scanline_overlay.px, vw * 4, vw, vh, 0, 0, vw, vh);
    }
    if (bezel_wanted() && bezel_load(vw, vh)) {
        if (ops->set_overlay_blend) ops->set_overlay_blend(0);
        ops->draw_overlay(bezel_state.straight, vw * 4, vw, vh, 0, 0, vw, vh);
    }

    DWORD now = GetTickCount();
    if (!fps_shown() && vo.menu_count == 0 && osd_visible_message_count() == 0 && !osd_rewind_bar_showing(vo.osd, now))
        return;
    bool remade = !(osd_layer.px && osd_layer.w == vw && osd_layer.h == vh);
    if (!overlay_size(&osd_layer, dc, vw, vh)) return;
    if (remade) osd_layer_dirty = VideoRect{0, 0, 0, 0};
    VideoRect old = osd_layer_dirty;
    fill_rect(osd_layer.dc, old.left, old.top, old.right, old.bottom, 0);
    SetBoundsRect(osd_layer.dc, nullptr, DCB_RESET | DCB_ENABLE);
    VideoRect layer_view{0, 0, vw, vh};
    osd_layer_mode = 1;
    layer_rewind_rect = VideoRect{0, 0, 0, 0};
    layer_message_count = 0;
    osd_paint(osd_layer.dc, &layer_view);
    osd_layer_mode = 0;
    GdiFlush();
    RECT b;
    VideoRect bounds = layer_view;
    if (GetBoundsRect(osd_layer.dc, &b, 0) & DCB_SET) bounds = VideoRect{b.left, b.top, b.right, b.bottom};
    SetBoundsRect(osd_layer.dc, nullptr, DCB_DISABLE);
    bounds = video_rect_grow_clip(bounds, 8, vw, vh);
    VideoRect update = video_rect_union(bounds, old);
    osd_layer_dirty = bounds;

    osd_layer_set_alpha(osd_layer.px, vw, vh, update, 255, 1);
    osd_layer_set_alpha(osd_layer.px, vw, vh, layer_rewind_rect, 150, 0);
    for (int i = 0; i < layer_message_count; i++)
        osd_layer_set_alpha(osd_layer.px, vw, vh, layer_message_rect[i], layer_message_alpha[i], 0);
    VideoRect a = video_rect_align64(update, vw, vh);
    if (video_rect_empty(a)) return;
    if (ops->set_overlay_blend) ops->set_overlay_blend(1);
    ops->draw_overlay(osd_layer.px + (size_t)a.top * vw + a.left, vw * 4, a.right - a.left, a.bottom - a.top, a.left,
                      a.top, a.right, a.bottom);
    if (ops->set_overlay_blend) ops->set_overlay_blend(0);
}

}  // namespace

void video_set_vsync_allowed(int allowed) { vsync_allowed = allowed; }

int video_vrr_requested(void) { return app_settings.vrr && fullscreen_mode() != 2; }

void video_test_pass_renderer_check(void) { probe.state = SURFACE_PROBE_IDLE; }

void video_present_frame(void)
{
    HWND wnd = main_hwnd();
    video_true_exclusive_frame();
    HDC dc = wnd ? GetDC(wnd) : nullptr;
    int kind = app_settings.renderer;
    const VideoBackendOps *ops = kind >= 1 && kind <= 3 ? video_backend(kind) : nullptr;
    bool ready = ops && ops->is_ready && ops->is_ready();
    bool modern = (kind == 2 || kind == 3) && ready;
    PresentSync ps = video_present_sync(kind, ready, modern && ops->tearing_active ? ops->tearing_active() : 0,
                                        app_settings.vsync, vsync_allowed);
    int sync = ps.sync;
    if (!dc) return;
    flicker_history_update = 1;
    vo.frame_shown = 1;
    if (ready && ops->show_surface && probe.state == SURFACE_PROBE_IDLE) ops->show_surface(1);
    const VideoBackendOps *sync_ops = video_backend(kind == 3 ? 3 : 2);
    if (sync_ops && sync_ops->set_sync_interval) sync_ops->set_sync_interval(sync);

    LARGE_INTEGER t0, t1, tn;
    QueryPerformanceCounter(&t0);
    video_draw(dc);
    QueryPerformanceCounter(&t1);
    if (sync_ops && sync_ops->set_sync_interval) sync_ops->set_sync_interval(0);
    flicker_history_update = 0;

    DWORD now = GetTickCount();
    QueryPerformanceCounter(&tn);
    double t = perf_seconds(tn.QuadPart);
    if (!vblank_thread_exists() || now - last_monitor_check > 2000) {
        last_monitor_check = now;
        vblank_follow_window(wnd);
    }
    long refreshes = vblank_refresh_count();
    if (previous_present > 0 && t - previous_present < 0.25) {
        double u = (t - previous_present) * 1000.0;
        double draw = perf_seconds(t1.QuadPart - t0.QuadPart) * 1000.0;
        int d = (int)(refreshes - previous_refresh_count);
        frame_timing_add(&timing_game, u, draw, d);
        frame_timing_add(&timing_period, u, draw, d);
    }
    previous_present = t;
    previous_refresh_count = refreshes;

    BOOL composition = FALSE;
    if (ps.dwm_flush && SUCCEEDED(DwmIsCompositionEnabled(&composition)) && composition) DwmFlush();
    ReleaseDC(wnd, dc);
}

void video_frame_timing_report(int which, char *text, size_t size)
{
    FrameTimingStats &s = which ? timing_game : timing_period;
    frame_timing_format(s, vblank_seen(), vblank_thread_exists(), vblank_monitor_name(), text, size);
    s = FrameTimingStats{};
    if (which) previous_present = 0;
}

// ---- renderer wrappers --------------------------------------------------------

int renderer_is_ready(void)
{
    int kind = app_settings.renderer;
    if (kind == 0) return 1;
    if (kind < 1 || kind > 3) return 0;
    const VideoBackendOps *ops = video_backend(kind);
    return ops && ops->is_ready ? ops->is_ready() : 0;
}

int renderer_vrr_active(void)
{
    int kind = app_settings.renderer;
    if (kind != 2 && kind != 3) return 0;
    const VideoBackendOps *ops = video_backend(kind);
    return ops && ops->tearing_active ? ops->tearing_active() : 0;
}

void renderer_show_surface(int show)
{
    const VideoBackendOps *ops = video_backend(app_settings.renderer);
    if (ops && ops->show_surface) ops->show_surface(show);
}

void video_window_moved(void)
{
    for (int kind = 1; kind <= 3; kind++) d3d_surface_follow(surface_of(video_backend(kind)));
}

int renderer_switch(int kind)
{
    for (int k = 1; k <= 3; k++) {
        const VideoBackendOps *ops = video_backend(k);
        if (ops && ops->is_ready && ops->is_ready() && ops->destroy) ops->destroy();
    }
    for (int k = 1; k <= 3; k++) {
        const VideoBackendOps *ops = video_backend(k);
        if (ops && ops->set_adapter) ops->set_adapter(app_settings.adapter);
    }
    if (kind < 1 || kind > 3) return 0;
    return start_renderer(kind);
}

int renderer_reset_swap_chain(void)
{
    int kind = app_settings.renderer;
    const VideoBackendOps *ops = video_backend(kind);
    if ((kind == 2 || kind == 3) && ops && ops->is_ready && ops->is_ready() && ops->remake_swap_chain) {
        if (ops->set_tearing_wish) ops->set_tearing_wish(video_vrr_requested());
        if (ops->remake_swap_chain()) return 1;
    }
    return renderer_switch(kind);
}

int renderer_take_adapter(void)
{
    int kind = app_settings.renderer;
    const VideoBackendOps *ops = kind >= 1 && kind <= 3 ? video_backend(kind) : nullptr;
    if (!(ops && ops->is_ready && ops->is_ready() && ops->on_adapter && ops->on_adapter(app_settings.adapter)))
        return renderer_switch(kind);
    for (int k = 1; k <= 3; k++) {
        const VideoBackendOps *o = video_backend(k);
        if (o && o->set_adapter) o->set_adapter(app_settings.adapter);
    }
    return renderer_reset_swap_chain();
}

int renderer_shader_device(void **device)
{
    int kind = app_settings.renderer;
    if (kind != 2 && kind != 3) return 0;
    const VideoBackendOps *ops = video_backend(kind);
    void *d = nullptr;
    if (!ops || !ops->shader_device || !ops->shader_device(&d, nullptr, nullptr) || !d) return 0;
    if (device) *device = d;
    return 1;
}

int renderer_load_shader_preset(const char *path)
{
    void *device = nullptr;
    if (!renderer_shader_device(&device)) return 0;
    return app_settings.renderer == 3 ? shader_preset_load_d3d12(device, path) : shader_preset_load_d3d11(device, path);
}

const char *renderer_describe_scaling(int *fallback)
{
    static char text[160];
    int kind = app_settings.renderer;
    const VideoBackendOps *ops = video_backend(kind);
    int ready = ops && ops->is_ready ? ops->is_ready() : 0;
    int preset = ready && ops->preset_running ? ops->preset_running() : 0;
    int s = app_settings.scaling_filter;
    int shader = ready && ops->scaling_shader_ready ? ops->scaling_shader_ready(s) : 0;
    return renderer_scaling_text(kind, ready, preset, s, shader, fallback, text, sizeof text);
}

int video_flicker_history_update(void) { return flicker_history_update; }

// ---- on-screen display --------------------------------------------------------

void osd_font_create(void)
{
    if (vo.osd_font) DeleteObject(vo.osd_font);
    vo.osd_font_px = osd_font_pixels(app_settings.font_size);
    vo.osd_font = CreateFontA(-vo.osd_font_px, 0, 0, 0, 700, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Segoe UI");
}

void osd_font_recreate(void) { osd_font_create(); }

int bezel_load(int width, int height)
{
    return bezel_load_path(&bezel_state, app_settings.bezel, width, height, GetTickCount());
}

uint32_t video_border_rgb(void)
{
    return osd_bar_rgb(app_settings.gun_border, video_hook_light_gun(), app_settings.border_color);
}

int osd_show_message(const char *text, int milliseconds)
{
    int shown = app_settings.messages_shown;
    if (shown < 1) shown = 1;
    if (shown > OSD_MESSAGE_LINES) shown = OSD_MESSAGE_LINES;
    if (!osd_messages_push(&vo.osd, text, milliseconds, GetTickCount(), shown)) return 0;
    vo.bars_painted = 0;
    HWND wnd = main_hwnd();
    if (wnd) {
        InvalidateRect(wnd, nullptr, TRUE);
        SetTimer(wnd, OSD_TIMER_ID, 40, osd_timer_proc);
    }
    return 1;
}

int osd_visible_message_count(void)
{
    int shown = app_settings.messages_shown;
    if (shown < 1) shown = 1;
    return osd_messages_live(vo.osd, GetTickCount(), shown);
}

void osd_set_fps(int value) { vo.osd.fps = value; }

void osd_show_rewind_bar(int fill, int tenths) { osd_rewind_bar_set(&vo.osd, fill, tenths, GetTickCount()); }

void osd_show_pause_menu(const char *const *texts, int count, int selected)
{
    vo.menu_items = count > 0 ? texts : nullptr;
    vo.menu_count = count > 0 && texts ? count : 0;
    vo.menu_selected = selected;
    video_invalidate_erase();
}

void osd_paint(void *device_context, const VideoRect *view_in)
{
    HDC dc = (HDC)device_context;
    if (!dc || !view_in) return;
    const VideoRect view = *view_in;
    DWORD now = GetTickCount();
    int font = vo.osd_font_px ? vo.osd_font_px : osd_font_pixels(app_settings.font_size);

    int vw = view.right - view.left, vh = view.bottom - view.top;
    if (!osd_layer_mode && bezel_wanted() && bezel_load(vw, vh) && bezel_state.premultiplied_handle) {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, view.left, view.top, vw, vh, ((TempDib *)bezel_state.premultiplied_handle)->dc, 0, 0, vw, vh,
                   blend);
    }

    if (vo.menu_count > 0) paint_pause_menu(dc, view);

    int fps_on = fps_shown();
    if (fps_on) {
        OsdAnchor a = osd_anchor(view, app_settings.frame_rate_position, font);
        if (app_settings.fullscreen) {
            int right = (app_settings.frame_rate_position & 1) ? view.right : view.left + 110;
            fill_rect(dc, right - 110, a.y - 2, right, a.y + font + 8, colorref_of_rgb(video_border_rgb()));
        }
        char text[32];
        osd_fps_text(vo.osd.fps, text, sizeof text);
        osd_draw_text(dc, a.x, a.y, (a.right_aligned ? TA_RIGHT : TA_LEFT) | TA_TOP, text);
    }

    int rewind_on = osd_rewind_bar_showing(vo.osd, now);
    if (rewind_on) {
        RewindDraw r;
        r.bar = osd_rewind_bar_layout(view, vo.osd.rewind_bar_fill, font);
        osd_rewind_bar_text(vo.osd.rewind_bar_tenths, r.text, sizeof r.text);
        RECT box{r.bar.box.left, r.bar.box.top, r.bar.box.right, r.bar.box.bottom};
        blend_item(dc, view, box, 0, 0, draw_rewind_bar, &r);
    }

    int shown = app_settings.messages_shown;
    if (shown < 1) shown = 1;
    if (shown > OSD_MESSAGE_LINES) shown = OSD_MESSAGE_LINES;
    OsdMessagePlacement p = osd_message_placement(view, app_settings.message_position, app_settings.frame_rate_position,
                                                  fps_on, rewind_on, app_settings.font_size);
    int drawn = 0, y = p.first.y;
    UINT align = (p.first.right_aligned ? TA_RIGHT : TA_LEFT) | TA_TOP;
    for (int i = 0; i < shown; i++) {
        const OsdMessageLine &m = vo.osd.messages[i];
        if (!m.text[0] || !osd_tick_ahead(m.expiry, now)) continue;
        int left = osd_ms_left(m.expiry, now);
        if (left > 699) {
            osd_draw_text(dc, p.first.x, y, align, m.text);
        } else {
            SIZE sz{0, 0};
            HGDIOBJ old = vo.osd_font ? SelectObject(dc, vo.osd_font) : nullptr;
            GetTextExtentPoint32A(dc, m.text, (int)strlen(m.text), &sz);
            if (old) SelectObject(dc, old);
            int bx = p.first.right_aligned ? p.first.x - sz.cx - 6 : p.first.x - 6;
            RECT box{bx, y - 6, bx + sz.cx + 12, y - 6 + sz.cy + 12};
            MessageDraw md{p.first.x, y, align, m.text};
            blend_item(dc, view, box, 1, osd_message_alpha(left), draw_message, &md);
        }
        drawn++;
        y += p.step;
    }
    vo.osd.visible_message_count = drawn;
}
