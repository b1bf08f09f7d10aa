// Render filter and NTSC filter selection. The filter table, its memory and the filters
// are the render filter registry's (frontend/filters); this keeps which row is current, the
// output buffer the rows draw into, and the rule that the NTSC filter and a render filter
// exclude each other.
#include "video_filters.h"

#include <cstdio>

#include "base/app_settings.h"
#include "core/core.h"
#include "core/host.h"
#include "filters/render_filter.h"
#include "core/ntsc/ntsc.h"
#include "video_geometry.h"
#include "video_repaint.h"

namespace {

int current = -1;
VideoSurface filter_out;

// Drops the choice here, in the saved settings and in the registry together, so that none of the
// three still names a filter the others have given up. The output buffer is left alone; freeing it
// is the caller's step.
void forget_filter(void)
{
    current = -1;
    app_settings.render_filter[0] = 0;
    render_filter_select(-1);
}

}  // namespace

int video_filter_count(void) { return render_filter_count(); }

const char *video_filter_name(int i)
{
    const RenderFilterRow *row = render_filter_get(i);
    return row ? row->name : "";
}

const char *video_filter_group(int i)
{
    const RenderFilterRow *row = render_filter_get(i);
    return row ? row->group : nullptr;
}

int video_filter_current(void) { return current; }

void render_filter_buffer_free(void) { video_surface_free(&filter_out); }

// The output buffer is secured before the registry is asked, and current is set only after both
// succeed. A failure at either step therefore ends with no filter, even if another one was running
// before.
int video_select_render_filter(int i)
{
    const RenderFilterRow *row = render_filter_get(i);
    if (!row) {
        forget_filter();
        render_filter_buffer_free();
    } else if (!video_surface_ensure(&filter_out, FILTER_OUT_W, FILTER_OUT_H)) {
        forget_filter();
        video_hook_status_message("Not enough memory for the filter output buffer", "");
        return 0;
    } else if (render_filter_select(i)) {
        current = i;
        std::snprintf(app_settings.render_filter, sizeof app_settings.render_filter, "%.63s", row->name);
        // core_config_set takes a whole configuration, so a copy with just the NTSC filter turned
        // off goes through it.
        if (core_config.ntsc_filter) {
            CoreConfig c = core_config;
            c.ntsc_filter = 0;
            core_config_set(&c);
            video_repaint_ops.clear_frame();
        }
    } else {
        forget_filter();
        render_filter_buffer_free();
        video_hook_status_message("Not enough memory for the %s filter", row->name);
    }
    video_repaint_ops.redraw_now();
    // The row test matters for i = -1: current equals i then too, yet choosing none must return 0.
    return row && current == i;
}

int video_select_render_filter_by_name(const char *name)
{
    int i = render_filter_find(name);
    if (i < 0) {
        video_select_render_filter(-1);
        return 0;
    }
    return video_select_render_filter(i);
}

void video_filters_shutdown(void)
{
    // Unlike forget_filter, this leaves the name in app_settings, so the choice can still be
    // looked up by name later.
    current = -1;
    render_filter_buffer_free();
    render_filter_free_all();
}

int video_apply_render_filter(const uint16_t *pixels, int pitch, int w, int h, VideoSource *out)
{
    const RenderFilterRow *row = render_filter_get(current);
    // The size is checked with the row's scale before anything is drawn: 720 x 576 at scale 6
    // fills the 4320 x 3456 buffer exactly, so a higher scale needs a smaller picture.
    if (!row || !filter_out.pixels || w > 720 || h > 576 || w * row->scale > FILTER_OUT_W ||
        h * row->scale > FILTER_OUT_H)
        return 0;
    int k = render_filter_apply(current, pixels, pitch, w, h, filter_out.pixels, filter_out.pitch);
    if (k <= 0) return 0;
    *out = VideoSource{filter_out.pixels, filter_out.pitch, w * k, h * k, filter_out.dc};
    return k;
}

void video_set_ntsc_filter(int type)
{
    if (type < NTSC_OFF || type > NTSC_RGB) type = NTSC_OFF;
    CoreConfig c = core_config;
    c.ntsc_filter = (uint8_t)type;
    core_config_set(&c);
    // The tables are rebuilt only for a real type; an out-of-range one has already become off.
    if (type != NTSC_OFF) {
        if (current >= 0) {
            forget_filter();
            render_filter_buffer_free();
        }
        md_ntsc_build_table(md_ntsc_table, md_ntsc_preset(type));
        sms_ntsc_build_table(sms_ntsc_table, sms_ntsc_preset(type));
    }
    video_repaint_ops.clear_frame();
}
