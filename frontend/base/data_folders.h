// The Data Folders dialog's rules for the ten movable folders: what a path box shows and
// what a typed or picked path stores. An empty override keeps the folder in its default
// place beside the program.
#pragma once

enum { DATA_FOLDER_COUNT = 10, DATA_FOLDER_PATH = 512 };

// In the order of the [directories] keys.
extern const char *const data_folder_names[DATA_FOLDER_COUNT];

// The box's text for an override: the override, or ".\" and the folder's name when empty.
void data_folder_box_text(int folder, const char *override_path, char out[DATA_FOLDER_PATH]);

// A folder chosen in the picker, as its box shows it (trailing separators removed, a
// drive root kept; the default place shown as ".\" and the name).
void data_folder_picked(int folder, const char *picked, const char *default_path, char out[DATA_FOLDER_PATH]);

// The override stored for a box's text: trailing blanks and separators removed while more
// than three characters remain; empty for an empty text, ".\Name", "./Name" or the
// default place (letter case ignored).
void data_folder_override_of(int folder, const char *typed, const char *default_path, char out[DATA_FOLDER_PATH]);
