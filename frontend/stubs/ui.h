// Stand-in until the window toolkit is built: the Storyware window and the font refresh
// the shell calls (the translation layer, the theme of windows, controls and menus, the
// dialog runner, the program's dialogs and the taskbar progress are in frontend/ui/).
#pragma once

void storyware_follow_minimize(int minimized);
int storyware_is_window(void *window);

// Fonts of the main window's children.
void window_refresh_font(void *window);
