// Video output services the shell calls: the output and picture geometry of
// frontend/video (stand-ins in stub_video_win32.cpp while its Windows library is
// not built), and stand-ins for the rest in stub_video_extras_win32.cpp.
#pragma once
#include "video/video_geometry.h"

#ifdef VANTREL_HAS_VIDEO_OUTPUT  // set by the build when the video library is built
#include "video/video_output.h"
#else
int video_init(void);
void video_shutdown(void);
void video_paint(void *device_context);
void video_invalidate(void);
int osd_show_message(const char *text, int milliseconds);
void osd_show_pause_menu(const char *const *texts, int count, int selected);
void renderer_show_surface(int show);
#endif

int video_select_render_filter_by_name(const char *name);
int screenshot_wait_pending(void);
void video_fullscreen_refit(void);
void video_leave_true_exclusive(void);
int video_is_exclusive_window(void *window);
int recorder_active_type(void);
int recorder_seconds(void);
