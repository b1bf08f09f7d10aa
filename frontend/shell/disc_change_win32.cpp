// The disc commands' boxes and Open dialog on Windows, and their place in the frame
// runner. The commands reach the drives' discs (commands_win32.cpp) and the disc
// commands the menus (program_bind_win32.cpp) through the program.
#include <windows.h>

#include "disc_change.h"
#include "frame_runner.h"
#include "ui/dialogs.h"
#include "ui/dialogs_win32.h"
#include "ui/program_windows_win32.h"

namespace {

int box(const char *text, int kind)
{
    static const UINT flags[4] = {MB_OKCANCEL | MB_ICONQUESTION, MB_OK | MB_ICONWARNING, MB_OK | MB_ICONINFORMATION,
                                  MB_RETRYCANCEL | MB_ICONWARNING};
    int answer = show_message_box(main_window, text, "Vantrel", flags[kind & 3]);
    return answer == IDOK || answer == IDRETRY;
}

int open_file(const char *title, const char *filter, const char *folder, int preselect, char *path, int size)
{
    open_filter_index_request = preselect;
    return run_open_file_dialog(main_window, OPEN_FILE_GAMES, title, filter, folder, path, size) == 1;
}

HCURSOR before_wait;
void wait_cursor(int on)
{
    if (on) before_wait = SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_WAIT));
    else SetCursor(before_wait);
}

// The File menu scans the drives each time it opens.
void drive_list_changed(void) {}

}  // namespace

void disc_change_bind(void)
{
    disc_change_host = DiscChangeHost{};
    disc_change_host.box = box;
    disc_change_host.open_file = open_file;
    disc_change_host.cursor_show = cursor_show_for_ui;
    disc_change_host.cursor_hide = cursor_hide_after_ui;
    disc_change_host.wait_cursor = wait_cursor;
    disc_change_host.drive_list_changed = drive_list_changed;
    frame_runner_disc_prompt_32x = disc_change_32x_prompt;
}
