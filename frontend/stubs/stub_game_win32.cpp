// Stand-ins for the shell services not built yet: dropped files, drive discs,
// state files, rewind sizing, commands and menus.
#include <windows.h>

#include "main_window.h"
#include "stubs/game.h"

#define WEAK

WEAK int pad_disconnect_paused;
WEAK int menu_reload_pending;

WEAK void game_open_dropped(const char *path) { game_open(path); }
WEAK void log_session_statistics(void) {}
WEAK void log_drive_statistics(void) {}
WEAK void disc_image_close(void) {}
WEAK int state_load_file(const char *, int) { return 0; }

WEAK void rewind_configure(int, int) {}
WEAK void menu_reload(void) {}
WEAK int menu_slot_submenu_kind(void *) { return 0; }
WEAK void menu_write_slot_labels(void *, int) {}
WEAK int drive_list_sega_cds(char *, char (*)[64], int) { return 0; }

WEAK void command_run(int id)
{
    if (id == 105) PostMessageA(main_window, WM_CLOSE, 0, 0);
}
WEAK void menu_refresh_state(void) {}
WEAK void menu_build_recent_files(void) {}
WEAK void menu_build_render_filters(void) {}
WEAK void main_window_update_title(void) {}
WEAK void main_window_size_for_scale(void) {}
WEAK void main_window_remember_placement(void) {}
WEAK void high_contrast_follow(void) {}
WEAK int menu_bar_width(void) { return 0; }

WEAK void log_environment(void) {}
WEAK long crash_filter(void *) { return EXCEPTION_CONTINUE_SEARCH; }
WEAK void birthday_check(void) {}
WEAK void credits_key_watch(int, unsigned) {}
