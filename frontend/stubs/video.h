// Video output services the shell calls (stand-in until frontend/video lands).
#pragma once

int video_init(void);
void video_shutdown(void);
void video_paint(void *device_context);
void video_invalidate(void);
void video_window_size_for_scale(int scale, int *width, int *height);
double video_picture_aspect(void);
int video_select_render_filter_by_name(const char *name);
void renderer_show_surface(int show);
int screenshot_wait_pending(void);
void osd_show_pause_menu(const char *const *items, int count, int selected);
void video_fullscreen_refit(void);
void video_leave_true_exclusive(void);
int video_is_exclusive_window(void *window);
int recorder_active_type(void);
int recorder_seconds(void);
void osd_show_message(const char *text, int seconds);
