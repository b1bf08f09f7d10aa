// Stand-in until the window toolkit is built: the taskbar progress, the Storyware window
// and the font refresh the shell calls (the translation layer, the theme of windows,
// controls and menus and the dialog runner are in frontend/ui/).
#pragma once

void taskbar_progress_reapply(void);
void storyware_follow_minimize(int minimized);
int storyware_is_window(void *window);

// Fonts of the main window's children.
void window_refresh_font(void *window);
