// Applying the command line's game options once the main window stands.
#pragma once
#include "command_line.h"

// What applying the options touches; filled by the program (and by tests).
struct GameOptionHost {
    int *fullscreen_on_load;  // [video] fullscreen_on_load
    int *audio_enabled;       // [audio] enabled
    int *scale;               // [video] scale
    int *state_slot;          // [general] state_slot
    // Opens the game; no_resume: neither the resume-point question nor the intro skip.
    void (*game_open)(const char *path, int no_resume);
    int (*game_running)(void);
    void (*state_load_file)(const char *path);
    void (*pause)(void);               // set game_paused and refresh the menus
    void (*load_selected_slot)(void);  // WM_COMMAND 102
    void (*post_close)(void);          // WM_CLOSE to the main window
    void (*show_browser)(void);        // status text, browser laid out and shown
    void (*path_too_long)(void);       // tells the user the game's path did not fit
};

void game_options_apply(const CommandLineOptions *o, const GameOptionHost *h);
