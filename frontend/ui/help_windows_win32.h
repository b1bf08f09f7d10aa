// The Keyboard Shortcuts window (templates 903 Normal, 913 Large) and the About window
// (900 Normal, 910 Large) over help_windows.h.
#pragma once

#include <windows.h>

#include "help_windows.h"

// What the program lends the two windows.
struct HelpWindowsHost {
    void (*hotkey_help_text)(char *out, int size);    // "action\tkeys" lines
    void (*about_click)(HWND about, POINT position);  // a click in About's client area
    int (*open_link)(const char *url);                // null: the shell opens it
};
extern HelpWindowsHost help_windows_host;

enum {
    SHORTCUTS_TEMPLATE = 903,  // 913 for the Large interface
    SHORTCUTS_TEMPLATE_LARGE = 913,
    SHORTCUTS_LIST = 1040,
    SHORTCUTS_TEXT = 1043,
    ABOUT_TEMPLATE = 900,  // 910 for the Large interface
    ABOUT_TEMPLATE_LARGE = 910,
    ABOUT_TEXT = 1000,
    ABOUT_ICON = 1058,
    ABOUT_LINK = 1069,
};

INT_PTR open_shortcut_list(HWND parent);
INT_PTR CALLBACK shortcut_list_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
INT_PTR open_about(HWND parent);
INT_PTR CALLBACK about_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
