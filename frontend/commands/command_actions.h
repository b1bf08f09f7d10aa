// What the commands do once command_dispatch has let them through, for every command
// the program's own state decides: the settings they flip or choose with their
// notices and status messages, the session's pause, speed, states, regions, movies
// and sound cores, Run Mega CD BIOS, Fix Checksum, Factory Reset and the restart
// questions. Portable: message boxes, file dialogs, the main window and the video
// output are reached through command_action_host; commands_win32.cpp does the rest.
#pragma once

// 1 when the id is one of these commands (carried out, or refused as it says).
int command_action(int id);

// The renderer (1-3) draws nothing that reaches the screen, and the classic renderer does
// already: the setting follows with its menu mark, and a notice says so.
void renderer_shows_nothing(int kind);

// Game Speed: the speed Faster (2611), Slower (2612) or Normal (2613) gives from the
// current percentage, along 25, 50, 75, 100, 125, 150, 200, 300, 400.
int game_speed_step(int current_percent, int id);

// Console Model choice last made (2860-2862 as 0-2; -1 none): the menu marks it while
// the sound settings still match it.
extern int sound_model_choice;

// Message boxes of the commands.
enum CommandBoxKind {
    COMMAND_BOX_INFORMATION,     // OK
    COMMAND_BOX_WARNING,         // OK
    COMMAND_BOX_QUESTION,        // Yes, No
    COMMAND_BOX_YES_NO_CANCEL,   // question icon
    COMMAND_BOX_WARNING_YES_NO,  // No is the default
};
enum CommandBoxAnswer { COMMAND_ANSWER_NO = 0, COMMAND_ANSWER_YES = 1, COMMAND_ANSWER_CANCEL = 2 };
// The remembered folder of an open dialog.
enum { COMMAND_FILES_PICTURES = 2, COMMAND_FILES_OTHER = 4 };

// The program's side, set at start-up (tests give fakes). Missing hooks: boxes answer
// No (Cancel for three buttons), dialogs are cancelled, nothing is shown or redrawn,
// no restart happens.
struct CommandActionHost {
    int (*message_box)(const char *text, const char *title, int kind);  // a CommandBoxAnswer
    // filter: pairs of a name and its patterns, each ended by a NUL, the list by a
    // second NUL. 1 and the chosen path when a file was chosen.
    int (*open_file)(int files, const char *title, const char *filter, const char *folder, char *path, int size);
    int (*save_file)(const char *title, const char *filter, const char *extension, const char *proposed, char *path,
                     int size);
    void (*open_folder)(const char *folder);
    int (*restart)(void);  // 1 when the restart is under way
    void (*log_environment)(void);
    void (*clear_window_pauses)(void);  // by focus loss and minimising
    // Video output and main window.
    void (*video_invalidate)(void);
    void (*video_invalidate_erase)(void);
    void (*video_redraw_now)(void);
    void (*window_invalidate)(void);
    void (*set_fullscreen)(int on);
    void (*restore_size)(void);  // unless maximized
    void (*apply_topmost)(void);
    void (*status_bar_apply)(void);  // shown or hidden by [general] hide_statusbar
    void (*toolbar_relayout)(void);
    int (*renderer_apply)(void);  // [video] renderer started; 1 when it is ready
    void (*vrr_apply)(void);      // the Direct3D 11 or 12 swap chain made again
    int (*vrr_active)(void);
    void (*adapter_apply)(void);  // [video] adapter taken by the renderer
    void (*smooth_motion_set_rate)(void);
    void (*storyware_open)(int page);  // the Sega Pico book at a page, 0 closed
};
extern CommandActionHost command_action_host;
