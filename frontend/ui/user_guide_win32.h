// The User Guide window: the topic list beside a rich edit that shows one topic at a
// time, with the program's logo over the Introduction (the text is user_guide.h's).
#pragma once

#include <windows.h>

// What the program lends the window; a null entry is skipped.
struct UserGuideHost {
    HBITMAP (*load_logo)(int height, int *width);       // premultiplied 32-bit top-down DIB, or null
    void (*logo_click)(void);                           // the logo's easter egg
    int (*logo_wobble)(int elapsed_ms, int amplitude);  // the logo's sideways offset
};
extern UserGuideHost user_guide_host;

constexpr int USER_GUIDE_TEMPLATE = 906, USER_GUIDE_TEMPLATE_LARGE = 917;
constexpr int USER_GUIDE_TOPIC_LIST = 1091, USER_GUIDE_TEXT = 1068;
constexpr int USER_GUIDE_COPY = 2101, USER_GUIDE_SELECT_ALL = 2102;

INT_PTR open_user_guide(HWND parent);
INT_PTR CALLBACK user_guide_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
void user_guide_show_topic(HWND dialog);
void user_guide_place_logo(HWND edit);
LRESULT CALLBACK user_guide_logo_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK user_guide_edit_proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
