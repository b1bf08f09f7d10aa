// Stand-ins for the shell services not built yet: dropped files, drive discs,
// state files, rewind sizing and slot labels.
#include <windows.h>

#include "main_window.h"
#include "stubs/game.h"

#define WEAK


WEAK void game_open_dropped(const char *path) { game_open(path); }
WEAK void log_drive_statistics(void) {}

WEAK void rewind_configure(int, int) {}
WEAK void menu_write_slot_labels(void *, int) {}
WEAK int drive_list_sega_cds(char *, char (*)[64], int) { return 0; }

WEAK void log_environment(void) {}
WEAK long crash_filter(void *) { return EXCEPTION_CONTINUE_SEARCH; }
WEAK void birthday_check(void) {}
WEAK void credits_key_watch(int, unsigned) {}
