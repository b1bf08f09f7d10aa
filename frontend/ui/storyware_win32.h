// The Storyware book window beside the main window (class VTRLStoryware) over storyware.h:
// the page's picture, the mouse as the Pico pen, Page Up and Page Down turning the page.
#pragma once

#include <windows.h>

#include "storyware.h"

// What the program lends the window: its main window, the input's focus call.
struct StorywareWindowHost {
    HWND *main_window;
    void (*set_input_focus)(int focused);
};
extern StorywareWindowHost storyware_window_host;

void storyware_open(int page);
void storyware_on_game_open(void);
void storyware_close(void);
void storyware_retheme(void);
void storyware_follow_minimize(int minimized);
int storyware_is_foreground(void);
int storyware_is_window(void *window);
int storyware_pen_state(int *x, int *y, int *pen_down, int *second_button);
// The window, or null (tests).
HWND storyware_window(void);
void storyware_paint(HWND window, HDC dc);
LRESULT CALLBACK storyware_window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
