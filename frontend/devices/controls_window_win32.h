// The Controls window: both players' bindings, devices, pad models, dead zones and
// turbo, the controller ports and the combos editor. It edits working copies
// (controls_capture.h, combos_editor.h); the shell lends it the settings through hooks.
#pragma once
#include <windows.h>

#include "controls_capture.h"
#include "controls_profile.h"

// What the window reads at opening and writes at OK.
struct ControlsSettings {
    PlayerControls players[2];
    int turbo_speed;
    int allow_opposing;
    char combos[512];
};

// What the profile row shows after a command.
struct ControlsProfileRow {
    char names[PROFILE_LIST_MAX][PROFILE_NAME_MAX + 1];
    int count;
    char current[PROFILE_NAME_MAX + 1];
    char status[200];
    ProfileButtons buttons;
};
enum { PROFILE_LIST, PROFILE_LOAD, PROFILE_NEW, PROFILE_SAVE, PROFILE_DELETE, PROFILE_FORGET, PROFILE_BUTTONS };

struct ControlsWindowHost {
    // The settings as stored (bindings not yet adapted).
    void (*load)(ControlsSettings *out);
    // A player's defaults (binding, pad type, dead zone) without changing the settings.
    void (*defaults)(int player, PlayerControls *out);
    // OK: write the settings in memory, save the file, show "Controls saved".
    void (*store)(const ControlsSettings *in);
    // The list position (0-12) of the device now in a port (0 A, 1 B).
    int (*port_index)(int port);
    // A 32X game runs: the ports and the model cannot change.
    int (*lib32x_running)(void);
    // A question or message box; null shows it with show_message_box.
    int (*ask)(HWND owner, const char *text, const char *caption, UINT flags);
    // A popup menu's choice (0 none); null shows it with show_popup_menu.
    int (*popup)(HMENU menu, int x, int y);
    // The profile row: a command on the box text with the window's controls as a
    // profile; 1 when a Load replaced the profile. Null: the row does nothing.
    int (*profile)(int command, const char *box_text, ControlsProfile *profile, ControlsProfileRow *out);
};
extern ControlsWindowHost controls_window_host;

// Tab 0 or 1 opens that player's tab (other values do nothing); the Extras tab opens
// with Player 1 as the shown player. Both return the dialog result.
INT_PTR controls_open(HWND owner, int tab);
INT_PTR controls_open_extras(HWND owner);
INT_PTR controls_run_window(HWND owner, int tab, int opening_page);

// Draws the lit spot (frame 0) or learn animation frame 1-16 scaled to size pixels high,
// centred on (x, y) with per-pixel alpha; 0 when the image is missing.
int pad_spot_draw(HDC dc, int frame, int x, int y, int size);
