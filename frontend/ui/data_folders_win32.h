// The Data Folders dialog (templates 976 Normal, 977 Large): a path box and a browse
// button for each of the ten movable folders, stored only on OK.
#pragma once

#include <windows.h>

#include "base/data_folders.h"

// What the program lends the dialog.
struct DataFoldersHost {
    char (*overrides)[DATA_FOLDER_PATH];  // the ten [directories] fields
    void (*save)(void);                   // writes the settings file
    void (*default_path)(int folder, char out[DATA_FOLDER_PATH]);
    int (*pick_folder)(HWND owner, const char *title, char *path, int size);  // 1 chosen
};
extern DataFoldersHost data_folders_host;

enum {
    DATA_FOLDERS_TEMPLATE = 976,  // 977 for the Large interface
    DATA_FOLDERS_TEXT = 1760,
    DATA_FOLDERS_RESTORE = 1761,
    DATA_FOLDERS_PATH_BOX = 1770,  // + folder
    DATA_FOLDERS_BROWSE = 1790,    // + folder
};

INT_PTR open_data_folders_dialog(HWND owner);
INT_PTR CALLBACK data_folders_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
