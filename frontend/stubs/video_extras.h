// Stand-in until true exclusive fullscreen and the recorder of the video output are
// built: no recording runs, fullscreen is the borderless window.
#pragma once

void video_fullscreen_refit(void);
void video_leave_true_exclusive(void);
int video_is_exclusive_window(void *window);
int recorder_active_type(void);
int recorder_seconds(void);
