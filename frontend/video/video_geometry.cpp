// Picture geometry over an inputs record, and the program-facing forms that read it.
#include "video_geometry.h"

#include "core/core.h"

namespace {

// Turns the core's viewport and the picture settings into a picture size, a displayed shape, a
// destination rectangle and a window size. The geometry_ functions work only on the record they
// are given. The video_ forms fill a fresh record through video_geometry_source and pass it on. A
// size must come from the same inputs as the call that uses it, because the filtered width is
// undone from the record and not from the width passed in.
bool is_md_family(const VideoGeometryInputs &in) { return model_is_md_family(in.console_model); }
bool is_game_gear(const VideoGeometryInputs &in) { return in.console_model == CONSOLE_GAME_GEAR; }
// In 32X mode the filter setting has no effect on any width here.
bool ntsc_widens(const VideoGeometryInputs &in) { return in.ntsc_filter != 0 && !in.lib32x; }
bool four_three(const VideoGeometryInputs &in) { return in.aspect == 2 && !is_game_gear(in); }
bool console_shape(const VideoGeometryInputs &in) { return in.aspect == 0 && is_md_family(in); }

// Both interlaced fields drawn into one doubled picture: the shape is the one field's.
bool double_height_shape(const VideoGeometryInputs &in)
{
    // 4:3 is left out because its width already follows the full height: 448 lines give 597.3, and
    // halving the height afterwards would double the ratio to 2.67.
    return in.interlaced && in.double_height && !in.lib32x && !four_three(in);
}

// The width the core drew before the NTSC filter widened it.
int pre_ntsc_width(const VideoGeometryInputs &in)
{
    // The viewport offset is the border on one side, so it counts twice.
    int w = in.vp_w + 2 * in.vp_x;
    if (w <= 0) w = in.wide_mode ? 320 : 256;
    return w;
}

}  // namespace

// Without a viewport the size is 320x224. Either output pointer may be null.
void geometry_picture_size(const VideoGeometryInputs &in, int *w_out, int *h_out)
{
    int w = in.vp_w + 2 * in.vp_x;
    int h = in.vp_h + 2 * in.vp_y;
    if (w <= 0) w = 320;
    if (h <= 0) h = 224;
    if (ntsc_widens(in)) {
        if (in.wide_mode) {
            // A 320-pixel line gives (317 / 4 + 1) * 8 = 640. Widths under 3 are left as they are.
            if (w - 3 >= 0) w = ((w - 3) / 4 + 1) * 8;
        } else {
            // A 256-pixel line gives (256 / 3 + 1) * 7 = 602.
            w = (w / 3 + 1) * 7;
        }
    }
    if (in.interlaced && in.double_height) h *= 2;
    if (w > 720) w = 720;
    if (h > 576) h = 576;
    if (w_out) *w_out = w;
    if (h_out) *h_out = h;
}

// Returns the width in square pixels for the given height. Both console modes come out equal: 256
// * 8/7 and 320 * 32/35 are each about 292.6. With the NTSC filter on, the w passed in is replaced
// by the unfiltered width.
double geometry_display_width(const VideoGeometryInputs &in, int w, int h)
{
    if (ntsc_widens(in)) w = pre_ntsc_width(in);
    if (four_three(in)) return h * 4.0 / 3.0;
    // The Mega Drive's pixel clocks: 256-pixel mode pixels are wider than square,
    // 320-pixel mode pixels narrower.
    if (console_shape(in)) return w <= 299 ? w * (8.0 / 7.0) : w * (32.0 / 35.0);
    return w;
}

// Each step is 2% of the view's shorter side. At 1920x1080 with step 2, p is 2160 and the border
// is 43 pixels. It is dropped unless more than 8 pixels remain between the two borders.
int geometry_gun_border(const VideoGeometryInputs &in, const VideoRect &view)
{
    if (in.gun_border < 1 || in.gun_border > 4 || !in.light_gun) return 0;
    int vw = view.right - view.left;
    int vh = view.bottom - view.top;
    int m = vw < vh ? vw : vh;
    int p = in.gun_border * m;
    int b = 1, threshold = 10;
    if (p > 49) {
        b = p / 50;
        threshold = 2 * b + 8;
    }
    return m > threshold ? b : 0;
}

void geometry_fit_picture(const VideoGeometryInputs &in, const VideoRect &view_in, int w, int h, VideoRect *out)
{
    VideoRect view = view_in;
    int b = geometry_gun_border(in, view);
    view.left += b;
    view.top += b;
    view.right -= b;
    view.bottom -= b;

    int vw = view.right - view.left;
    int vh = view.bottom - view.top;
    if (vw < 1) vw = 1;
    if (vh < 1) vh = 1;
    if (h < 1) h = 1;

    int dw = vw, dh = vh;
    // Aspect 3 skips all shaping and fills the view inside the border.
    if (in.aspect != 3) {
        double shown = geometry_display_width(in, w, h);
        int hh = double_height_shape(in) ? h / 2 : h;
        if (hh < 1) hh = 1;
        double r = shown / hh;
        if (r <= 0) r = 1;
        // An odd number of quarter turns swaps width and height, so the ratio is inverted.
        if (in.rotation & 1) r = 1.0 / r;
        // Tries the full height first and falls back to the full width if that is too wide. A
        // 320x224 console picture in 1920x1080 has ratio 1.306 and becomes 1411x1080.
        dw = (int)(vh * r + 0.5);
        dh = vh;
        if (dw > vw) {
            dw = vw;
            dh = (int)(vw / r + 0.5);
        }

        if (in.integer_scale) {
            int big_w;
            if (four_three(in) || console_shape(in)) big_w = (int)(shown + 0.5);
            else if (ntsc_widens(in)) big_w = pre_ntsc_width(in);
            else big_w = w;
            // The height still counts both fields, so the width is doubled to match: 293x224
            // becomes 586x448 and keeps its shape.
            if (double_height_shape(in)) big_w *= 2;
            int cw = big_w, ch = h;
            if (in.rotation & 1) {
                cw = h;
                ch = big_w;
            }
            if (cw >= 1 && ch >= 1) {
                int kx = vw / cw, ky = vh / ch;
                int k = kx < ky ? kx : ky;
                // A view smaller than one whole step keeps the fitted size from above. Otherwise
                // 293x224 in 1920x1080 takes the smaller of 6 and 4 and becomes 1172x896.
                if (k >= 1) {
                    dw = k * cw;
                    dh = k * ch;
                }
            }
        }
    }
    if (dw < 1) dw = 1;
    if (dh < 1) dh = 1;

    // Centres the picture, and an odd spare pixel ends up on the right or at the bottom.
    out->left = view.left + (vw - dw) / 2;
    out->top = view.top + (vh - dh) / 2;
    out->right = out->left + dw;
    out->bottom = out->top + dh;
}

void geometry_window_size_for_scale(const VideoGeometryInputs &in, int n, int *w_out, int *h_out)
{
    if (n < 1) n = 1;
    if (n > 10) n = 10;
    int bw = 320, bh = 224;
    // Until a game has run frames the viewport is not consulted and 320x224 stands in.
    if (in.buffer_exists && in.game_running && in.frames_run && (in.lib32x || model_has_md_vdp(in.console_model))) {
        geometry_picture_size(in, &bw, &bh);
        // Window scales count unfiltered pixels and single-field lines, so the widening and the
        // doubling are taken out again.
        if (ntsc_widens(in)) bw = in.wide_mode ? 320 : 256;
        if (in.interlaced && in.double_height) bh /= 2;
    }
    int w, h;
    if (four_three(in) || console_shape(in)) {
        // Scales before rounding: 3 * 292.57 gives 878, where rounding first would give 879.
        w = (int)(n * geometry_display_width(in, bw, bh) + 0.5);
        h = n * bh;
    } else {
        w = n * bw;
        h = n * bh;
    }
    if (in.rotation & 1) {
        int t = w;
        w = h;
        h = t;
    }
    if (w_out) *w_out = w;
    if (h_out) *h_out = h;
}

// Returns width over height before rotation. 0.0 means there is no fixed shape, as with the
// stretch setting.
double geometry_picture_aspect(const VideoGeometryInputs &in)
{
    if (in.aspect == 3) return 0.0;
    int w, h;
    geometry_picture_size(in, &w, &h);
    if (h <= 0) return 0.0;
    int hh = double_height_shape(in) ? h / 2 : h;
    if (hh <= 0) return 0.0;
    return geometry_display_width(in, w, h) / hh;
}

// ---- program-facing forms -------------------------------------------------

VideoShellHost video_shell_host;

int video_hook_game_running(void) { return video_shell_host.game_running ? video_shell_host.game_running() : 0; }
int video_hook_game_paused(void) { return video_shell_host.game_paused ? video_shell_host.game_paused() : 0; }
int video_hook_lib32x_active(void) { return video_shell_host.lib32x_active ? video_shell_host.lib32x_active() : 0; }
int video_hook_frames_run(void)
{
    return video_shell_host.runloop_has_run_frames ? video_shell_host.runloop_has_run_frames() : 0;
}
int video_hook_light_gun(void) { return video_shell_host.light_gun_present ? video_shell_host.light_gun_present() : 0; }

int video_hook_vdp_wide_mode(void) { return video_shell_host.vdp_wide_mode ? video_shell_host.vdp_wide_mode() : 0; }
int video_hook_vdp_interlaced(void) { return video_shell_host.vdp_interlaced ? video_shell_host.vdp_interlaced() : 0; }

void video_read_geometry_inputs(VideoGeometryInputs *in)
{
    *in = VideoGeometryInputs{};
    // With no reader set the record stays all zero, and the size functions then use their
    // fallbacks.
    if (video_geometry_source.read) video_geometry_source.read(in);
}

void video_picture_size(int *w, int *h)
{
    VideoGeometryInputs in;
    video_read_geometry_inputs(&in);
    geometry_picture_size(in, w, h);
}

double picture_display_width(int w, int h)
{
    VideoGeometryInputs in;
    video_read_geometry_inputs(&in);
    return geometry_display_width(in, w, h);
}

void video_view_rect(VideoRect *view)
{
    *view = VideoRect{0, 0, 0, 0};
    // The return value is not needed, because the rectangle was zeroed and stays empty if nothing
    // is written.
    if (video_geometry_source.view) video_geometry_source.view(view);
    if (view->top > view->bottom) view->bottom = view->top;
}

void video_get_view_area(VideoRect *view) { video_view_rect(view); }

void video_fit_picture(const VideoRect *view, int w, int h, VideoRect *out)
{
    VideoGeometryInputs in;
    video_read_geometry_inputs(&in);
    geometry_fit_picture(in, *view, w, h, out);
}

// Size and rectangle come from one reading of the inputs, so they cannot disagree if a setting
// changes between two calls.
void video_picture_rect(VideoRect *out, int *w_out, int *h_out)
{
    VideoGeometryInputs in;
    video_read_geometry_inputs(&in);
    int w, h;
    geometry_picture_size(in, &w, &h);
    VideoRect view;
    video_view_rect(&view);
    geometry_fit_picture(in, view, w, h, out);
    if (w_out) *w_out = w;
    if (h_out) *h_out = h;
}

void video_picture_geometry(PictureGeometry *out) { video_picture_rect(&out->dest, &out->width, &out->height); }

void video_window_size_for_scale(int n, int *w, int *h)
{
    VideoGeometryInputs in;
    video_read_geometry_inputs(&in);
    geometry_window_size_for_scale(in, n, w, h);
}

double video_picture_aspect(void)
{
    VideoGeometryInputs in;
    video_read_geometry_inputs(&in);
    return geometry_picture_aspect(in);
}

void video_hook_status_message(const char *format, const char *arg)
{
    if (video_shell_host.status_message) video_shell_host.status_message(format, arg);
}
