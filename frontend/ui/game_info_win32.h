// The Game Information dialog (templates 905 Normal, 915 Large): the table of
// game_info.h in a two-column list, copied whole or one value at a time.
#pragma once

#include <windows.h>

#include "game_info.h"

// What the program lends the dialog.
struct GameInfoHost {
    // Fills the source of the loaded game (its texts stay valid until the next call);
    // 0 when no game runs and none is named: the dialog does not open.
    int (*gather)(GameInfoSource *source);
};
extern GameInfoHost game_info_host;

enum {
    GAME_INFO_TEMPLATE = 905,  // 915 for the Large interface
    GAME_INFO_TEMPLATE_LARGE = 915,
    GAME_INFO_LIST = 1041,
    GAME_INFO_COPY = 1044,
};

INT_PTR open_game_information(HWND parent);
INT_PTR CALLBACK game_info_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);

// Puts a UTF-8 text on the clipboard as CF_UNICODETEXT; 0 when it could not.
int clipboard_set_utf8(HWND owner, const char *text);
// Converts text of a code page to UTF-8 through UTF-16 (at most 600 characters); copies it
// unchanged when either step fails (returns 0 then).
int text_to_utf8(UINT code_page, const char *text, char *out, int size);
