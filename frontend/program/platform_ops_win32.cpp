// The platform layer of the shell on Windows: files, message boxes, keys, clocks,
// waits for input messages and the keep-awake requests.
#include <windows.h>

#include "base/whole_files.h"
#include "main_window.h"
#include "netplay/netplay.h"
#include "ops/platform_ops.h"
#include "base/paths.h"
#include "shell/runloop.h"
#include "ui/dialogs_win32.h"

// Implements the shell's platform hooks with Win32 calls, which platform_ops_bind stores in the
// shared platform_ops record. The shell then reaches files, boxes, keys, clocks and waits through
// that record, so the bind has to come before their use. The path test here gives 0 for a missing
// path, 1 for a file and 2 for a folder.
static int path_kind(const char *path)
{
    if (!platform_file_exists(path)) return 0;
    return platform_is_folder(path) ? 2 : 1;
}

static void delete_file(const char *path) { platform_delete_file(path); }
static int write_file(const char *path, const void *data, int size)
{
    return file_write_atomic(path, data, (size_t)size);
}
static void delete_tree(const char *folder) { path_delete_tree(folder); }

static int box(const char *text, int kind)
{
    unsigned flags = kind == BOX_YES_NO ? MB_YESNO | MB_ICONWARNING : MB_OK | MB_ICONWARNING;
    // Time spent in the box must not count as frames running late, so the pacing starts afresh.
    pacing_deadline = 0;
    return show_message_box(main_window, text, "Vantrel", flags) == IDYES;
}

static int shift_held(void) { return GetKeyState(VK_SHIFT) < 0; }
static int ctrl_held(void) { return GetKeyState(VK_CONTROL) < 0; }
static uint32_t tick_ms(void) { return GetTickCount(); }

static double counter_seconds(void)
{
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
}

static void wait_input(double seconds, int netplay_socket)
{
    // Rounds to the nearest millisecond: 0.0166 s gives 17, while 0.0004 s gives 0 and is raised
    // to 1 so the wait does not become a mere poll.
    DWORD ms = (DWORD)(seconds * 1000 + 0.5);
    if (ms < 1) ms = 1;
    // Data from the other netplay PC ends the wait as an input message does.
    HANDLE event = netplay_socket ? (HANDLE)netplay_socket_event() : nullptr;
    MsgWaitForMultipleObjects(event ? 1 : 0, event ? &event : nullptr, FALSE, ms, QS_ALLINPUT);
}

// ES_CONTINUOUS makes the request last until the next such call, so the release below is needed to
// end it.
static void keep_awake(void) { SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED); }
static void keep_awake_release(void) { SetThreadExecutionState(ES_CONTINUOUS); }
static int in_background(void) { return GetActiveWindow() == nullptr; }

void platform_ops_bind(void)
{
    PlatformOps &o = platform_ops;
    o.path_kind = path_kind;
    o.delete_file = delete_file;
    o.write_file = write_file;
    o.delete_tree = delete_tree;
    o.message_box = box;
    o.shift_held = shift_held;
    o.ctrl_held = ctrl_held;
    o.tick_ms = tick_ms;
    o.now = counter_seconds;
    o.wait = wait_input;
    o.keep_awake = keep_awake;
    o.keep_awake_release = keep_awake_release;
    o.in_background = in_background;
}
