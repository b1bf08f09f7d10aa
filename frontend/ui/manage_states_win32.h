// The Manage Save States dialog (templates 908 Normal, 916 Large) over manage_states.h.
#pragma once

#include <windows.h>

#include "manage_states.h"

// What the program lends the dialog: the running game's slots.
struct ManageStatesHost {
    int (*game_running)(void);
    void (*slot_path)(int slot, char *out, int size);
    void (*thumb_path)(int slot, char *out, int size);
    int (*time_text)(const char *path, char *out, int size);  // 0 when the file is missing
    int (*slot_save)(int slot);
    int (*slot_load)(int slot);
    void (*slot_delete)(int slot);
    HBITMAP (*thumbnail_load)(const char *path);  // the caller deletes it
    const char *(*game_name)(void);
    void (*notify_slot)(const char *english_format, int slot);
};
extern ManageStatesHost manage_states_host;

enum {
    MANAGE_STATES_TEMPLATE = 908,  // 916 for the Large interface
    MANAGE_STATES_TEMPLATE_LARGE = 916,
    MANAGE_STATES_BUTTON = 1100,   // + slot
    MANAGE_STATES_CAPTION = 1110,  // + slot
};

INT_PTR open_manage_states(HWND parent);
INT_PTR CALLBACK manage_states_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
void manage_states_show_slot(HWND dialog, int slot);
