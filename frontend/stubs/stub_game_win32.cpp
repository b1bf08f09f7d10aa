// Stand-in game session, run loop and menus: no game opens, the idle loop waits
// for messages.
#include <windows.h>

#include "main_window.h"
#include "stubs/game.h"

#define WEAK

WEAK int game_paused;
WEAK int game_open_no_resume;
WEAK int resume_point_skip_once;
WEAK uint64_t frames_total;
WEAK double pacing_deadline;
WEAK uint32_t second_start;
WEAK int pad_disconnect_paused;
WEAK uint32_t timing_log_until;
WEAK int menu_reload_pending;

WEAK int game_open(const char *) { return 0; }
WEAK void game_close(void) {}
WEAK void game_stop(void) {}
WEAK int game_is_running(void) { return 0; }
WEAK const char *game_path(void) { return ""; }
WEAK const char *game_stem(void) { return ""; }
WEAK const char *game_console_folder(void) { return ""; }
WEAK int game_on_drive(void) { return 0; }
WEAK const char *game_unpack_folder(void) { return ""; }
WEAK void game_unpack_folder_forget(void) {}
WEAK void game_open_dropped(const char *path) { game_open(path); }
WEAK void log_session_statistics(void) {}
WEAK void log_drive_statistics(void) {}
WEAK void disc_image_close(void) {}
WEAK int state_load_file(const char *, int) { return 0; }

// Without a game the loop has nothing to run: wait for the next message.
WEAK void runloop_tick(void) { WaitMessage(); }
WEAK double runloop_frame_rate(void) { return 60.0; }
WEAK int game_speed_percent(void) { return 100; }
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
