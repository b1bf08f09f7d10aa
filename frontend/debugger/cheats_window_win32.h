// The modal Cheats window and its Code Converter.
#pragma once

#include <windows.h>

enum : int {
    CHEATS_TEMPLATE = 904,  // 914 with the large font
    CHEATS_TEMPLATE_LARGE = 914,
    CONVERTER_TEMPLATE = 964,  // 965
};

// Runs the window for the open game (running or only loaded); its list is saved when it
// closes and the status bar tells how many cheats are active.
void cheats_open_dialog(HWND owner);
