// The dialog runner on Windows: tool and modal dialogs placed over their owner with the
// game kept running, message boxes, cursor forcing, the dialogs' shared helpers and the
// file and folder pickers (decisions in dialogs.h).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "dialogs.h"

// What the program lends the runner; a null entry is skipped.
struct DialogHost {
    int (*game_running)(void);
    void (*modal_pump_enable)(int enable);    // counts a modal dialog in (1) or out (0)
    void (*tool_windows_enable)(int enable);  // the modeless Cheat Search, Memory Viewer, debugger
    void (*log_window_geometry)(void);
    void (*notify)(const char *english);  // a status message
};
extern DialogHost dialog_host;

INT_PTR run_tool_dialog(int template_id, HWND parent, DLGPROC procedure);
INT_PTR run_modal_dialog(int template_id, HWND parent, DLGPROC procedure, LPARAM param);
// English text and caption, translated here.
int show_message_box(HWND owner, const char *text, const char *caption, UINT flags);
// A task dialog centred over its parent like every other dialog: -1 when the system has
// none (no comctl32 6), 0 when it failed, 1 with the button and the tick it gave back.
int run_task_dialog(TASKDIALOGCONFIG *config, int *button, BOOL *ticked);

// The cursor forced visible: the number of show calls to undo.
int cursor_show_for_ui(void);
void cursor_hide_after_ui(int count);

int center_on_owner_monitor(HWND window);
HWND dialog_owner_popup(HWND parent);
// A window's rectangle in its parent's client coordinates (empty for no window).
RECT window_rect_in_parent(HWND window, HWND parent);
void init_dialog_frame(HWND window);
void restore_combo_animation(void);

struct DialogTooltip {
    int32_t control_id;  // 0: no control
    const char *label;   // a static control's text that gets the same tip, or null
    const char *tip;
};
void dialog_create_tooltips(HWND dialog, const DialogTooltip *rows, int count);
void dialog_setup_trackbar(HWND dialog, int trackbar_id, int label_id, int minimum, int maximum, int position,
                           const char *suffix);

int show_popup_menu(HMENU menu, UINT flags, int x, int y);
constexpr int COLUMN_FIT_COMMAND = 2100;
void add_column_fit_menu(HWND list_view);
int listview_header_text_width(HWND list_view, int column);

// OpenFileKind: which folder Windows remembers for the dialog.
constexpr int OPEN_FILE_GAMES = 0, OPEN_FILE_CHEATS = 1, OPEN_FILE_PICTURES = 2, OPEN_FILE_SHADER_PRESETS = 3,
              OPEN_FILE_OTHER = 4;
int run_open_file_dialog(HWND owner, int kind, const char *title, const char *filter, const char *folder, char *path,
                         int size);
int run_save_file_dialog(HWND owner, const char *title, const char *filter, const char *default_extension,
                         const char *file_name, char *path, int size);
// 1 chosen, 0 cancelled or unusable, -1 when the dialog cannot be shown.
int pick_folder_dialog(HWND owner, const char *title, char *path, int size);
