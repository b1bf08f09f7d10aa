// Stand-in until the render filters, screenshots, true exclusive fullscreen and the
// recorder are built.
#include "stubs/video_extras.h"

int video_select_render_filter_by_name(const char *) { return 0; }
int screenshot_wait_pending(void) { return 1; }
void video_fullscreen_refit(void) {}
void video_leave_true_exclusive(void) {}
int video_is_exclusive_window(void *) { return 0; }
int recorder_active_type(void) { return 0; }
int recorder_seconds(void) { return 0; }
