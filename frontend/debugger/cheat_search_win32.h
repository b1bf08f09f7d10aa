// Cheat Search's modeless window beside the main window, and the Change Value dialog.
#pragma once

#include <windows.h>

enum : int {
    CHEAT_SEARCH_TEMPLATE = 950,  // 951 with the large font
    CHANGE_VALUE_TEMPLATE = 978,  // 979
};

void cheat_search_open(HWND main);
// A message of the main loop for the window: true when it took it.
int cheat_search_dialog_message(void *msg);
void *cheat_search_window(void);
// Disabled (0) while a modal tool dialog runs, enabled (1) after.
void cheat_search_enable(int enable);
// Change Value: text (16 characters) holds the value shown and gets the new one; the size
// is the search's. IDOK or IDCANCEL.
INT_PTR change_value_run(HWND owner, char text[16]);
