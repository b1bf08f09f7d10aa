// The mouse pointer over the picture: auto-hide after a still spell and confinement
// to the picture rectangle. Decisions only; the Windows glue carries them out.
#pragma once
#include <cstdint>

// Milliseconds of stillness before the pointer hides for the cursor_idle setting:
// -1 never, 0 at once. A Sega Pico game hides it at once whatever the setting.
int runloop_cursor_delay_ms(int setting, int pico);

struct CursorState {
    int hidden;
    int last_x, last_y;
    uint32_t last_move;
};

// One tick: 1 when the pointer is to be hidden, 0 shown. over_picture already holds
// the window conditions; busy means a menu, move/size loop or modal dialog is open.
int runloop_cursor_step(CursorState *s, int over_picture, int busy, int delay_ms, int x, int y, uint32_t now);

struct ConfineInput {
    int setting;  // confine_mouse
    int running, paused;
    int foreground;         // the main window is the foreground window
    int other_process;      // the foreground window belongs to another program
    int windows_key;        // either Windows key is down
    int button_in_picture;  // left or right button down with the pointer in the picture
    int minimised;
    int pointer_device;  // a slot holds a mouse or light gun
    int rect_empty;
};

// Updates the released flag and returns 1 when the pointer is to be confined.
int runloop_confine_step(int *released, const ConfineInput *in);

// The menu bar of a fullscreen window: it comes down while the pointer touches the top
// edge and goes when the pointer leaves it and the fullscreen toolbar below it.
enum FullscreenMenuAction {
    FULLSCREEN_MENU_NONE,
    FULLSCREEN_MENU_HIDE,     // menu bar and toolbar hidden
    FULLSCREEN_MENU_SHOW,     // menu bar and toolbar shown
    FULLSCREEN_MENU_REPAINT,  // the shown bar repainted
    FULLSCREEN_MENU_KEEP,     // repainted, and the toolbar kept on top
};

struct FullscreenMenuInput {
    int fullscreen, true_exclusive;
    int busy;         // a menu loop or move/size loop
    int bars_hidden;  // Hide All Bars on with a game running
    int menu_shown;
    int x, y;              // the pointer on the screen
    int left, right, top;  // the window's edges (right exclusive)
    int menu_bottom;       // the menu bar's bottom
    int toolbar_height;    // the fullscreen toolbar's, 0 when hidden
};

// One tick; last_keep holds when the toolbar was last kept on top (at most every 400 ms).
int runloop_fullscreen_menu_step(const FullscreenMenuInput *in, uint32_t now, uint32_t *last_keep);
