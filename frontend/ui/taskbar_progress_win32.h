// The taskbar button's progress through ITaskbarList3 on a worker thread, and game
// shortcuts (.lnk files) on the desktop or in the Start menu (rules in
// taskbar_progress.h).
#pragma once

#include <windows.h>

#include "taskbar_progress.h"

// Never blocks: records the request and wakes the worker (made on first use; without it
// nothing is shown).
void taskbar_progress_set(HWND window, int state, int percent);
// The taskbar button was made again ("TaskbarButtonCreated"): show the progress anew.
void taskbar_progress_reapply(void);
// start_menu 0: the desktop, 1: the Start menu's Programs folder. 1 when saved.
int create_game_shortcut(const char *game_path, int start_menu);
