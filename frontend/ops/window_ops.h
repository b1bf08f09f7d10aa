// The main window: its modal and nested loops, the title and menus, the status bar's
// parts, the pause menu, the pauses of minimising and of the lost focus, its jobs of every
// tick, the taskbar button's progress and the Storyware window beside it. Absent: no
// window. The main window binds it (main_window_win32.cpp).
#pragma once

struct WindowOps {
    int (*menu_loop_active)(void);  // a menu or modal dialog is open
    int (*nested)(void);            // the tick runs inside the window procedure
    void (*title_refresh)(void);
    void (*menus_refresh)(void);  // check marks and enabled items
    void (*recent_menu_rebuild)(void);
    void (*status_part)(int part, const char *text);
    void (*status_refresh)(void);
    void (*taskbar)(int show_percent, int percent, int busy);
    int (*pause_menu_shown)(void);
    void (*pause_menu_pad)(int bits);  // 1 up, 2 down, 4 confirm, 8 back
    void (*pause_menu_open)(void);     // over the picture; the game pauses under it
    void (*pause_menu_close)(void);
    void (*clear_auto_pauses)(void);    // forgets the pauses of minimising and of the lost focus
    void (*tick_jobs)(void);            // status expiry, pointer confinement and hiding
    void (*storyware_game_open)(void);  // a Pico game started: its book window
    void (*storyware_close)(void);
};
extern WindowOps window_ops;
void window_ops_reset(void);
void window_ops_bind(void);
