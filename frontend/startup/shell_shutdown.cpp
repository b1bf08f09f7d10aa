/*
 * Takes the program down through a table of hooks, in an order where each step still finds what it
 * needs. The game is logged and closed first, then its unpacked files are deleted, and settings,
 * audio, input and video follow.
 */
#include "shell_shutdown.h"

#define CALL(f)           \
    do {                  \
        if (h->f) h->f(); \
    } while (0)

int shell_shutdown(const ShutdownHost *h, int quit_code)
{
    CALL(modal_pump_stop);
    CALL(browser_stop_cover_threads);
    CALL(input_reset_combos);
    if (h->game_running && h->game_running()) {
        CALL(log_session_statistics);
        if (h->game_on_drive && h->game_on_drive()) CALL(log_drive_statistics);
        CALL(game_close);
    }
    // Windows does not delete a file that is open without delete sharing, so this comes after
    // game_close and closes the disc image before delete_tree.
    const char *folder = h->unpack_folder ? h->unpack_folder() : nullptr;
    if (folder && *folder) {
        CALL(disc_image_close);
        if (h->delete_tree) h->delete_tree(folder);
        CALL(unpack_folder_forget);
    }
    CALL(netplay_shutdown);
    CALL(settings_save);
    if (h->settings_wait_writer) h->settings_wait_writer(SHUTDOWN_SETTINGS_WAIT_MS);
    CALL(audio_close);
    CALL(input_stop);
    if (h->screenshot_wait_pending) h->screenshot_wait_pending(SHUTDOWN_SCREENSHOT_WAIT_MS);
    // Last: the video output also restores a changed display mode.
    CALL(video_shutdown);
    return quit_code;
}
