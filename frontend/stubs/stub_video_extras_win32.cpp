// Stand-in until true exclusive fullscreen and the recorder are built.
#include "stubs/video_extras.h"

void video_fullscreen_refit(void) {}
void video_leave_true_exclusive(void) {}
int video_is_exclusive_window(void *) { return 0; }
int recorder_active_type(void) { return 0; }
int recorder_seconds(void) { return 0; }
