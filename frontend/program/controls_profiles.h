// The files of the Profiles folder and the profile row's commands: load a profile into
// the settings (--profile NAME), and New, Load, Save (with rename) and Delete over the
// state of the Controls window's profile row.
#pragma once
#include <cstdint>

#include "devices/controls_profile.h"

// Path of a profile's file ("%s\\%s.cfg" in the Profiles folder, made when missing).
void controls_profile_path(const char *name, char *out, int size);
int controls_profile_exists(const char *name);
// 0 when the file cannot be opened (p untouched then).
int controls_profile_read_file(const char *name, ControlsProfile *p, int *combos_seen);
// Writes the text under a temporary name and moves it over the old file; 1 on success,
// and a failure keeps the old file.
int controls_profile_write_file(const char *name, const char *text);
// Names of the *.cfg files in listing order, at most max.
int controls_profile_list_names(char (*names)[PROFILE_NAME_MAX + 1], int max);

// The profile's fields of the settings in memory, and back (ports and devices untouched).
void controls_profile_from_settings(ControlsProfile *p);
void controls_profile_to_settings(const ControlsProfile *p);
// Reads Profiles\<name>.cfg into the settings in memory; the name is cleaned as the
// Profile box cleans it. 0 when the file cannot be opened.
int controls_load_profile(const char *name);

// The Controls window's profile row.
struct ProfileRowState {
    char box_text[96];
    char current[PROFILE_NAME_MAX + 1];  // "" when no profile is loaded
    uint32_t unchanged;                  // hash of the text last loaded or saved
    char names[PROFILE_LIST_MAX][PROFILE_NAME_MAX + 1];
    int count;
    ControlsProfile working;  // what the window would save now
    int combos_read;          // set when a loaded file held a "combos" line
    char status[200];
    ProfileButtons buttons;
    int (*ask_yes_no)(const char *text);  // the question box; null answers No
};

void profile_row_list(ProfileRowState *row, const char *name);
// Updates the buttons for name, or for the cleaned box text when name is null.
void profile_row_update_buttons(ProfileRowState *row, const char *name);
uint32_t profile_row_hash(const ProfileRowState *row);
void profile_row_load(ProfileRowState *row);
void profile_row_new(ProfileRowState *row);
void profile_row_save(ProfileRowState *row);
void profile_row_delete(ProfileRowState *row);
