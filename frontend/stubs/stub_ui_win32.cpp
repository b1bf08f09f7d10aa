#include "stubs/ui.h"

void taskbar_progress_reapply(void) {}
void storyware_follow_minimize(int) {}
int storyware_is_window(void *) { return 0; }
void window_refresh_font(void *) {}
