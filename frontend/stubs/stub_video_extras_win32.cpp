// Stand-ins for render filters, screenshots, fullscreen and the recorder.
#include "stubs/video.h"

#define WEAK

WEAK int video_select_render_filter_by_name(const char *) { return 0; }
WEAK int screenshot_wait_pending(void) { return 1; }
WEAK void video_fullscreen_refit(void) {}
WEAK void video_leave_true_exclusive(void) {}
WEAK int video_is_exclusive_window(void *) { return 0; }
WEAK int recorder_active_type(void) { return 0; }
WEAK int recorder_seconds(void) { return 0; }
