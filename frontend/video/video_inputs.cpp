// The geometry's inputs as the running program has them: the core's frame viewport, the VDP
// mode (through the shell's hooks), the core options and the video settings.
#include "base/app_settings.h"
#include "core/core.h"
#include "video_geometry.h"

namespace {

// Copies the core's frame viewport, the machine state and the video settings into the record that
// the geometry functions calculate from. It is installed as the read entry of
// video_geometry_source, so each program-facing geometry call goes through it and sees current
// values.
void read_program_inputs(VideoGeometryInputs *in)
{
    const FrameViewport &vp = frame_bitmap.viewport;
    in->vp_x = vp.x;
    in->vp_y = vp.y;
    in->vp_w = vp.w;
    in->vp_h = vp.h;
    in->console_model = console_model;
    in->wide_mode = video_hook_vdp_wide_mode() != 0;
    in->interlaced = video_hook_vdp_interlaced() != 0;
    in->double_height = core_config.interlaced_double_height != 0;
    in->ntsc_filter = core_config.ntsc_filter;
    in->lib32x = video_hook_lib32x_active();
    in->aspect = app_settings.aspect;
    in->rotation = app_settings.rotation;
    in->integer_scale = app_settings.integer_scale;
    in->gun_border = app_settings.gun_border;
    in->light_gun = video_hook_light_gun();
    in->buffer_exists = frame_bitmap.data != nullptr;
    in->game_running = video_hook_game_running();
    in->frames_run = video_hook_frames_run();
}

}  // namespace

static constexpr VideoGeometrySource program_geometry_source(void)
{
    VideoGeometrySource h = {};
    h.read = read_program_inputs;
    return h;
}

// The initializer is a constant expression, so the reader is in place before any dynamic
// initializer runs. The view entry starts out null.
VideoGeometrySource video_geometry_source = program_geometry_source();

int video_raw_frame(const uint16_t **pixels, int *pitch, int *w, int *h)
{
    // Returns 0 and leaves the outputs untouched when there is no frame.
    if (!frame_bitmap.data || !video_hook_game_running()) return 0;
    // Hands out the core's own buffer, not a copy.
    if (pixels) *pixels = frame_bitmap.data;
    if (pitch) *pitch = frame_bitmap.pitch;
    video_picture_size(w, h);
    return 1;
}
