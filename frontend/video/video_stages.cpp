// The processor stages as the drawing pipeline runs them: their buffers, made on first use
// and kept, and the settings that drive them. The Double Field rebuild's program form.
#include "video_stages.h"

#include <cstdlib>

#include "base/app_settings.h"
#include "core/core.h"
#include "video_double_field.h"
#include "video_geometry.h"
#include "video_repaint.h"
#include "video_postprocess.h"

namespace {

// Runs the processor's picture stages, each of which reads the VideoSource it is given, draws into
// a buffer kept here and points the source at that buffer. A stage that returns 0 leaves the
// source as it was, so the caller can go on with the earlier picture. The buffers belong to this
// code and a source only borrows them, so it must not be used after the same stage runs again or
// the buffers are released. Sharp Nearest and Sharp Bilinear share one buffer.
VideoSurface post_buffer, rotation_buffer, scaling_buffer;
uint16_t *adjust_table;
// Starts true so that the first table is built; later it marks a table made from older settings.
bool adjust_dirty = true;
uint8_t brighten5[32], brighten6[64];
bool brighten_built;
uint16_t flicker_a[FLICKER_HISTORY_W * FLICKER_HISTORY_H], flicker_b[FLICKER_HISTORY_W * FLICKER_HISTORY_H];
SharpBilinearAxis axis_x, axis_y;

PostprocessSettings settings_now(void)
{
    const AppSettings &s = app_settings;
    return PostprocessSettings{s.scanline_pct, s.lcd_color,   s.brightness_pct, s.contrast_pct,  s.saturation_pct,
                               s.gamma_pct,    s.hue_degrees, s.brighten,       s.flicker_blend, s.dither_smooth};
}

void take(VideoSource *src, const VideoSurface &s, int w, int h) { *src = VideoSource{s.pixels, s.pitch, w, h, s.dc}; }

}  // namespace

int video_postprocess_frame(VideoSource *src, int processor_scanlines, int advance_history)
{
    // The buffer has the fixed size of the flicker history, so a change of picture size does not
    // make it anew.
    if (!video_surface_ensure(&post_buffer, FLICKER_HISTORY_W, FLICKER_HISTORY_H)) return 0;
    if (!brighten_built) {
        brighten_tables_build(brighten5, brighten6);
        brighten_built = true;
    }
    PostprocessSettings s = settings_now();
    const uint16_t *table = nullptr;
    // Neutral settings pass no table at all, and a dirty mark waits until the table is needed.
    if (!picture_adjust_neutral(s)) {
        if (!adjust_table) {
            adjust_table = (uint16_t *)std::malloc(PICTURE_ADJUST_ENTRIES * sizeof(uint16_t));
            adjust_dirty = true;
        }
        if (adjust_table && adjust_dirty) {
            picture_adjust_table_build(adjust_table, s);
            adjust_dirty = false;
        }
        table = adjust_table;  // without memory the pass runs without it
    }
    PostprocessPass pass{};
    pass.adjust = table;
    if (s.brighten) {
        pass.brighten5 = brighten5;
        pass.brighten6 = brighten6;
    }
    pass.dither = s.dither_smooth;
    pass.flicker = s.flicker_blend;
    // The strength is held to 100, so 130 gives 100; it is 0 when the processor does not draw the
    // scanlines.
    pass.scanline_pct = processor_scanlines && s.scanline_pct > 0 ? (s.scanline_pct > 100 ? 100 : s.scanline_pct) : 0;
    pass.history_a = flicker_a;
    pass.history_b = flicker_b;
    pass.advance_history = advance_history;
    // Larger pictures are cut at the right and bottom, because the output and both history arrays
    // have room for no more.
    int w = src->w < FLICKER_HISTORY_W ? src->w : FLICKER_HISTORY_W;
    int h = src->h < FLICKER_HISTORY_H ? src->h : FLICKER_HISTORY_H;
    postprocess_pass(pass, src->pixels, src->pitch, w, h, post_buffer.pixels, post_buffer.pitch);
    take(src, post_buffer, w, h);
    return 1;
}

int video_rotate_frame(VideoSource *src)
{
    int r = app_settings.rotation;
    // The buffer is a square of the greatest side, so it needs no remaking when the rotation or
    // picture shape changes.
    if (r < 1 || r > 3 || !video_surface_ensure(&rotation_buffer, ROTATION_MAX_SIDE, ROTATION_MAX_SIDE)) return 0;
    int w, h;
    if (!rotate_picture(src->pixels, src->pitch, src->w, src->h, r, rotation_buffer.pixels, rotation_buffer.pitch, &w,
                        &h))
        return 0;
    take(src, rotation_buffer, w, h);
    return 1;
}

int video_sharp_nearest_prescale(VideoSource *src, int dest_w, int dest_h)
{
    int kx, ky;
    sharp_nearest_factors(src->w, src->h, dest_w, dest_h, &kx, &ky);
    // With both factors at 1 the blocks would only copy the picture.
    if (kx <= 1 && ky <= 1) return 0;
    int w = src->w * kx, h = src->h * ky;
    // src must not lie in scaling_buffer here, since a change of size frees the old pixels before
    // the new ones are drawn.
    if (!video_surface_ensure(&scaling_buffer, w, h)) return 0;
    scale_blocks(src->pixels, src->pitch, src->w, src->h, kx, ky, scaling_buffer.pixels, scaling_buffer.pitch);
    take(src, scaling_buffer, w, h);
    return 1;
}

int video_sharp_bilinear_resample(VideoSource *src, int dest_w, int dest_h)
{
    if ((dest_w == src->w && dest_h == src->h) || dest_w < 1 || dest_w > SCALED_MAX_SIDE || dest_h < 1 ||
        dest_h > SCALED_MAX_SIDE)
        return 0;
    // Both axis tables must be ready before the blend, which reads them for the columns and rows.
    if (!sharp_bilinear_axis(&axis_x, dest_w, src->w) || !sharp_bilinear_axis(&axis_y, dest_h, src->h)) return 0;
    if (!video_surface_ensure(&scaling_buffer, dest_w, dest_h)) return 0;
    sharp_bilinear_blend(src->pixels, src->pitch, axis_x, axis_y, dest_w, dest_h, scaling_buffer.pixels,
                         scaling_buffer.pitch);
    take(src, scaling_buffer, dest_w, dest_h);
    return 1;
}

void video_invalidate_adjustments(void)
{
    // Needed after a change to any adjustment setting, because the table is otherwise reused as it
    // is. The rebuild itself waits for video_postprocess_frame.
    adjust_dirty = true;
    video_repaint_ops.invalidate_erase();
}

void video_release_processing_buffers(void)
{
    video_surface_free(&post_buffer);
    video_surface_free(&rotation_buffer);
    video_surface_free(&scaling_buffer);
    std::free(adjust_table);
    adjust_table = nullptr;
    // With the pointer null and the mark set, a later frame allocates and builds the table afresh.
    adjust_dirty = true;
    sharp_bilinear_free(&axis_x);
    sharp_bilinear_free(&axis_y);
}

void video_double_field_rebuild(void)
{
    FrameGeometry geometry;
    core_picture_geometry(&geometry);
    bool applies = video_hook_game_running() && frame_bitmap.data && geometry.interlaced &&
                   core_config.interlaced_double_height && !video_hook_lib32x_active() && !app_settings.deinterlacing;
    if (!applies) {
        // Fields kept from before the mode went off must not be joined with those that come after
        // it returns.
        if (double_field_history_count()) double_field_history_reset();
        return;
    }
    int w, h;
    video_picture_size(&w, &h);
    if (w <= 0 || h <= 3) return;
    // Only the lowest bit of odd_field is passed on, so the field number is 0 or 1.
    double_field_frame(frame_bitmap.data, frame_bitmap.pitch, w, h, geometry.odd_field & 1);
}

void video_reset_field_history(void) { double_field_history_reset(); }
