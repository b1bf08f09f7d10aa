// Fullscreen of the main window: borderless, Exclusive Fullscreen (a display-mode change)
// and True Exclusive Fullscreen (a Direct3D 11 or 12 swap chain on a window of its own).
#pragma once

#include <windows.h>

constexpr UINT WM_APP_LEAVE_TRUE_EXCLUSIVE = WM_APP + 44;

void video_fullscreen_use_windows(void);  // the display interface becomes Windows' own
void video_set_fullscreen(int on);
int video_fullscreen_active(void);
void video_enter_true_exclusive(void);
void video_leave_true_exclusive(void);
void video_leave_true_exclusive_now(void);
int video_true_exclusive_active(void);
int video_true_exclusive_pending(void);
int video_is_exclusive_window(void *window);
void video_fullscreen_refit(void);
void video_smooth_motion_set_rate(void);
// Before and after drawing a presented frame: tries true exclusive once when it is due, and
// leaves it when the back end no longer holds the screen.
void video_true_exclusive_frame(void);
// At shutdown: true exclusive left, every changed display mode put back.
void video_fullscreen_shutdown(void);

// The Settings window's list fillers.
int monitor_names_for_settings(char (*names)[96], int max);
int monitor_index_for_settings(void);
int monitor_modes_for_settings(int (*modes)[2], int max);
