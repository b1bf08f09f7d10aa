// The toast window "VtrlToast", the credits window "VtrlCredits", the About dialog's
// icon clicks and the sounds stored as resources.
#pragma once
#include <windows.h>

#include <cstdint>

#include "toasts.h"

// What the windows need of the program (bound at start-up; a toast without a main
// window only keeps its text).
struct ToastHost {
    HWND *main_window;
    int *dpi;
    int32_t *large_ui;
    int (*list_shown)(void);  // the game list is on screen
};
extern ToastHost toast_host;

// Shows the text for 6 seconds in place of any toast on screen.
void toast_show(const char *text);
// Centred on the main window, its bottom 55 pixels (65 Large), scaled, above the bottom.
void toast_reposition(void);
// Start-up: today's launch anniversary, if any, as a toast. Test hook: the environment
// variable VANTREL_TEST_TODAY ("MM-DD") stands for the local date.
void birthday_toast_check(void);
// Every WM_KEYDOWN of the message loop: typing the product word over the game list
// opens the credits.
void credits_key_typed(int vk, unsigned flags);
// A left click or double-click on the About dialog, in its client coordinates.
void easter_egg_about_click(HWND dialog, POINT position);
// Plays an RCDATA resource of the program holding a WAV sound, asynchronously; 0 when
// there is no such resource.
int resource_sound_play(int resource);
// The easter eggs' clock and player.
void toasts_bind(void);
