/*
 * Does nothing and reports no window as the Storyware one.
 */
#include "stubs/ui.h"

void storyware_follow_minimize(int) {}
int storyware_is_window(void *) { return 0; }
void window_refresh_font(void *) {}
