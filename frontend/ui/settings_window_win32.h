// The Settings window (templates 930 Normal, 931 Large): six tabs whose pages are made
// from the settings table. Every control stands for a menu command: a change sends that
// command to the main window at once; Cancel sends the commands that put the built rows
// back, Restore Defaults the ones that put them to their defaults.
#pragma once

#include <windows.h>

#include "settings_state.h"

// What the program lends the window; a null entry reads as "nothing" or "does nothing".
struct SettingsWindowHost {
    SettingsStateSource state;           // the rules' facts and settings by key
    void (*send_command)(int id);        // null: WM_COMMAND to the main window
    SettingsListFetch list_items;        // the run-time lists
    const char *(*shader_preset)(void);  // the preset path setting ("" none)
    int (*shader_library_loaded)(void);
    void (*shader_load_error)(char *out, int size);
    void (*shader_preset_apply)(const char *path);  // "" removes the preset
    int (*filter_count)(void);
    const char *(*filter_name)(int index);
    int (*filter_current)(void);     // -1 none
    void (*resume_ask_again)(void);  // clears the stored answer and saves
    // Runs the defaults routine over a copy of the settings: hands each command's state
    // under the defaults to visit, then puts the settings back.
    void (*with_defaults)(void (*visit)(void *context), void *context);
    void (*menu_refresh)(void);
    void (*notify)(const char *text);  // a status message, already formatted
    // The swatch of a colour row's choice (Border, Font and Crosshair Color); 0 without one.
    int (*choice_color)(int command, int index, COLORREF *out);
    void (*crosshair_draw)(HDC dc, int x, int y, int size, int shape);
    int (*accent_right_click)(void);  // 1 on the click that shows the hidden accent
    unsigned long (*ticks)(void);     // null: GetTickCount
};
extern SettingsWindowHost settings_window_host;

enum {
    SETTINGS_TEMPLATE = 930,  // 931 for the Large interface
    SETTINGS_TAB_STRIP = 1400,
    SETTINGS_RESTORE = 1401,
    SETTINGS_ROW_ID = 4000,  // + row index
    SETTINGS_SHADER_PATH = 5001,
    SETTINGS_SHADER_BROWSE = 5002,
    SETTINGS_RESTORE_DIALOG = 5003,
    SETTINGS_SHADER_CLEAR = 5004,
    SETTINGS_ROWS_MAX = 192,
};

// Opens the window at the General tab (or at tab 1 to 5), returns after it closed and
// the menu state was refreshed.
INT_PTR settings_window_open(HWND owner);
INT_PTR settings_window_open_at(HWND owner, int tab);
void settings_window_register_classes(void);
INT_PTR CALLBACK settings_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK settings_page_proc(HWND page, UINT msg, WPARAM wparam, LPARAM lparam);

// The state of a command as the window shows it, over the host's facts.
int settings_window_command_state(int command);
// Sets every built control from the current state.
void settings_refresh_controls(HWND dialog);
// Asks, then puts the rows of one tab (-1: all tabs) to their defaults by commands.
void settings_restore_defaults(HWND dialog, int tab);
// A group box of the dialogs: rounded frame, title on a patch centred on the top line.
void draw_group_frame(HDC dc, HWND window, const RECT *rect, const char *title);
