// Small commands around a running game: the Mega CD disc swapped when the game opens its
// tray or the player asks, the 32X library's disc prompt and the Sega CD disc of an
// optical drive. Portable: the boxes and the Open dialog come through disc_change_host.
#pragma once

#include "drive/drive.h"

// The optical drive as these commands use it, filled by drive_bind (program/drive_bind.cpp);
// until then: no drive, no disc.
struct DiscDriveCalls {
    int (*list_sega_cds)(DriveDiscEntry *entries, int max);
    int (*open)(char letter);
    int (*reread)(void);
    char (*letter)(void);
    const char *(*sheet_path)(void);
    int (*report_all)(char *text, int size);
};
extern DiscDriveCalls disc_drive_calls;

enum DiscBoxKind {
    DISC_BOX_QUESTION = 0,  // OK/Cancel, question icon; 1 for OK
    DISC_BOX_WARNING = 1,   // OK, warning icon
    DISC_BOX_INFO = 2,      // OK, information icon
    DISC_BOX_RETRY = 3,     // Retry/Cancel, warning icon; 1 for Retry
};

struct DiscChangeHost {
    int (*box)(const char *text, int kind);  // "Vantrel"
    // The Open File dialog (the file-type list as pairs ending with an empty name), the
    // type preselect from 1; 1 with a chosen path.
    int (*open_file)(const char *title, const char *filter, const char *folder, int preselect, char *path, int size);
    int (*cursor_show)(void);
    void (*cursor_hide)(int count);
    void (*wait_cursor)(int on);
    void (*drive_list_changed)(void);  // the File menu scans the drives again
    void (*menus_refresh)(void);
};
extern DiscChangeHost disc_change_host;

// The File menu's drive discs, kept by the last scan.
extern DriveDiscEntry drive_disc_list[8];
extern int drive_disc_count;
// The menu text of one entry: the letter, ": " and the title with each '&' doubled.
void drive_disc_menu_text(const DriveDiscEntry &entry, char *out, int size);

void disc_change_on_request(void);
void disc_change_command(void);
int drive_disc_swap_prompt(void);
void disc_change_32x_prompt(void);
void game_open_drive_disc(int index);
// The Windows boxes, the Open dialog and the commands (disc_change_win32.cpp).
void disc_change_bind(void);
