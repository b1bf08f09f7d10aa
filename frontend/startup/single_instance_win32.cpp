// The single-instance guard, the hand-over receiver and the program's restart.
#include <windows.h>

#include <cstring>

#include "command_line.h"
#include "shell/game_session.h"
#include "ui/program_windows_win32.h"
#include "ops/debugger_ops.h"
#include "base/paths.h"
#include "settings/settings_file.h"
#include "single_instance.h"
#include "shell/game_drop.h"

// The image path of a process, or 0 when it cannot be opened or read.
static int process_image_path(DWORD pid, char *out, DWORD size)
{
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return 0;
    DWORD n = size;
    BOOL ok = QueryFullProcessImageNameA(p, 0, out, &n);
    CloseHandle(p);
    // On success n is the length without the NUL.
    return ok && n > 0 && n < size;
}

static int own_program_path(char *out, DWORD size)
{
    // A path that does not fit is cut and returns size itself, so n < size also rejects a
    // truncated path.
    DWORD n = GetModuleFileNameA(nullptr, out, size);
    return n > 0 && n < size;
}

// Returns 1 when the game was handed to the first copy and this one must end.
int single_instance_guard(int enabled)
{
    char self[MAX_PATH + 1];
    if (!enabled || !own_program_path(self, sizeof self)) return 0;
    char game[COMMAND_LINE_PATH_SIZE];
    command_line_parse(game);
    // These runs stay separate processes even while another copy is open.
    if (command_line_options.show_help || command_line_options.exit_on_close) return 0;
    char name[64];
    single_instance_mutex_name(self, name, sizeof name);
    // Kept open for the life of the process.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    // GetLastError has to be read straight after CreateMutexA, before another call can change it.
    // A restarted copy carries on although the name exists, because the copy it replaces may still
    // be closing. Without a mutex the program simply starts.
    if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS || command_line_options.restarted) return 0;

    // The message-only window gives the hand-over a sender handle, from which handover_receive
    // finds this process and its program file.
    HWND sender =
        CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
    DWORD own_pid = GetCurrentProcessId();
    // The first copy may own the mutex before its window exists, so the search repeats: 30 passes
    // with 100 ms pauses, about 3 seconds of waiting. If no window turns up, this copy starts
    // normally.
    for (int pass = 0; pass < 30; pass++) {
        HWND w = nullptr;
        while ((w = FindWindowExA(nullptr, w, "VantrelWindow", nullptr)) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            char other[MAX_PATH + 1];
            // Copies run from other program files can have windows of the same class, so the class
            // name alone is not enough.
            if (pid == own_pid || !process_image_path(pid, other, sizeof other) || !program_paths_equal(other, self))
                continue;
            if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
            if (game[0]) {
                COPYDATASTRUCT cds;
                cds.dwData = HANDOVER_MAGIC;
                // The NUL is counted because handover_check wants it as the last byte: "C:\a.bin"
                // has 8 characters and sends 9 bytes.
                cds.cbData = (DWORD)std::strlen(game) + 1;
                cds.lpData = game;
                DWORD_PTR result = 0;
                // WM_COPYDATA must be sent, not posted, as the data is valid only during the call.
                // The timeout keeps this copy from waiting forever on a hung window.
                SendMessageTimeoutA(w, WM_COPYDATA, (WPARAM)sender, (LPARAM)&cds, SMTO_ABORTIFHUNG, 5000, &result);
            }
            // Windows restricts who may take the foreground; this passes the right on to the first
            // copy's process.
            AllowSetForegroundWindow(pid);
            SetForegroundWindow(w);
            if (sender) DestroyWindow(sender);
            return 1;
        }
        Sleep(100);
    }
    if (sender) DestroyWindow(sender);
    return 0;
}

// Finds out which program sent the message, lets handover_check judge it, and opens the path from
// the local copy, not from the sender's buffer.
LRESULT handover_receive(WPARAM wp, LPARAM lp)
{
    const COPYDATASTRUCT *cds = (const COPYDATASTRUCT *)lp;
    if (!cds || debugger_ops.holding()) return FALSE;  // a held game cannot be closed for another
    char self[MAX_PATH + 1], sender_path[MAX_PATH + 1];
    const char *sender = nullptr;
    DWORD pid = 0;
    // When any of these steps fails, sender stays null and handover_check refuses the message as
    // coming from another program. A message from this very process is refused the same way.
    if (wp && GetWindowThreadProcessId((HWND)wp, &pid) && pid != GetCurrentProcessId() &&
        process_image_path(pid, sender_path, sizeof sender_path))
        sender = sender_path;
    if (!own_program_path(self, sizeof self)) return FALSE;
    char path[512];
    if (handover_check(cds->dwData, cds->lpData, cds->cbData, sender, self, path) != HANDOVER_OK) return FALSE;
    game_open_dropped(path);
    return TRUE;
}

// A path in UTF-8 whichever form it came in; 0 when it does not fit.
static int utf8_of(const char *path, char *out, int size)
{
    wchar_t wide[1100];
    return text_to_wide(path, wide, 1100) && wide_to_utf8(wide, out, size);
}

int restart_pending;

int program_restart(void)
{
    // The new copy reads its command line in UTF-16: every part goes over in UTF-8 first.
    wchar_t wide_exe[MAX_PATH + 1];
    char exe[1100], ini[1100], game[1100] = "";
    DWORD n = GetModuleFileNameW(nullptr, wide_exe, MAX_PATH + 1);
    // A cut path returns the buffer size, MAX_PATH + 1 = 261, so n > MAX_PATH catches it. The
    // game's path is converted only while a game runs; otherwise game stays empty and the new copy
    // gets none.
    if (n == 0 || n > MAX_PATH || !wide_to_utf8(wide_exe, exe, sizeof exe) ||
        !utf8_of(settings_ini_path(), ini, sizeof ini) ||
        (game_is_running() && !utf8_of(game_path(), game, sizeof game)))
        return 0;
    char line[RESTART_LINE_MAX + 1];
    restart_command_line_build(exe, GetCurrentProcessId(), ini, game, line);
    // CreateProcessW may write into its command line, so this has to be a writable array.
    static wchar_t wide_line[RESTART_LINE_MAX + 1];
    if (!text_to_wide(line, wide_line, RESTART_LINE_MAX + 1)) return 0;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(wide_exe, wide_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0;
    // Closing the handles does not end the new process; it only drops this copy's references to
    // it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Set before the close message is posted, so the window finds it when it handles WM_CLOSE.
    restart_pending = 1;
    PostMessageA(main_window, WM_CLOSE, 0, 0);
    return 1;
}
