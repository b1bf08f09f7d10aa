// Stand-in until the render filters, screenshots, true exclusive fullscreen and the
// recorder of the video output are built: no filter is known, no screenshot or
// recording runs, fullscreen is the borderless window.
#pragma once

int video_select_render_filter_by_name(const char *name);
int screenshot_wait_pending(void);
void video_fullscreen_refit(void);
void video_leave_true_exclusive(void);
int video_is_exclusive_window(void *window);
int recorder_active_type(void);
int recorder_seconds(void);
