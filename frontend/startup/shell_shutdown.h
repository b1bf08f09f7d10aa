// The fixed order in which the program takes itself down after the message loop.
#pragma once

constexpr int SHUTDOWN_SETTINGS_WAIT_MS = 10000;
constexpr int SHUTDOWN_SCREENSHOT_WAIT_MS = 5000;

// What shutdown calls, filled by the program (and by tests with recorders).
struct ShutdownHost {
    void (*modal_pump_stop)(void);
    void (*browser_stop_cover_threads)(void);
    void (*input_reset_combos)(void);
    int (*game_running)(void);
    void (*log_session_statistics)(void);
    int (*game_on_drive)(void);
    void (*log_drive_statistics)(void);
    void (*game_close)(void);
    const char *(*unpack_folder)(void);  // the recorded multi-file unpack folder, null or "" when none
    void (*disc_image_close)(void);
    int (*delete_tree)(const char *folder);
    void (*unpack_folder_forget)(void);
    void (*netplay_shutdown)(void);
    void (*settings_save)(void);
    int (*settings_wait_writer)(int ms);
    void (*audio_close)(void);
    void (*input_stop)(void);
    int (*screenshot_wait_pending)(int ms);
    void (*video_shutdown)(void);
};

// Runs the shutdown steps in order and returns quit_code (the WM_QUIT wParam).
// A hook left null is skipped.
int shell_shutdown(const ShutdownHost *h, int quit_code);
