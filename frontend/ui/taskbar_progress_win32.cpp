/*
 * Shows progress on the taskbar button from a thread of its own and saves shell links that start a
 * game. Setting the progress records it in the shared request and, if it is new, starts the thread
 * when needed and signals an event; the thread waits on that event and runs one worker step
 * through a table of functions over ITaskbarList3. The interface is made, used and released on
 * that thread, inside its own COM apartment. Saving a shortcut runs wholly on the caller's thread.
 */
#include "taskbar_progress_win32.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>

namespace {

TaskbarRequest request;
HANDLE wake_event, worker_thread;

void *taskbar_create(void)
{
    ITaskbarList3 *list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, (void **)&list)) ||
        !list)
        return nullptr;
    // HrInit must succeed before the interface's other methods are used. On failure the reference
    // is released here, as the caller gets only null.
    if (FAILED(list->HrInit())) {
        list->Release();
        return nullptr;
    }
    return list;
}
void taskbar_release(void *taskbar) { ((ITaskbarList3 *)taskbar)->Release(); }
void taskbar_state(void *taskbar, void *window, int state)
{
    TBPFLAG flag = state == TASKBAR_PROGRESS_NONE   ? TBPF_NOPROGRESS
                   : state == TASKBAR_PROGRESS_BUSY ? TBPF_INDETERMINATE
                                                    : TBPF_NORMAL;
    ((ITaskbarList3 *)taskbar)->SetProgressState((HWND)window, flag);
}
void taskbar_value(void *taskbar, void *window, int percent)
{
    ((ITaskbarList3 *)taskbar)->SetProgressValue((HWND)window, (ULONGLONG)percent, 100);
}
const TaskbarApi taskbar_api = {taskbar_create, taskbar_release, taskbar_state, taskbar_value};

DWORD WINAPI taskbar_progress_worker(LPVOID)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TaskbarWorker worker;
    taskbar_worker_init(&worker);
    for (;;) {
        if (WaitForSingleObject(wake_event, INFINITE) != WAIT_OBJECT_0) break;
        taskbar_worker_step(&worker, &request, &taskbar_api);
    }
    return 0;
}

int worker_start(void)
{
    if (worker_thread) return 1;
    // Auto-reset: signals that arrive before the worker wakes merge into one. That is enough,
    // because a step reads the latest request and not a queue.
    if (!wake_event) wake_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!wake_event) return 0;
    worker_thread = CreateThread(nullptr, 0, taskbar_progress_worker, nullptr, 0, nullptr);
    return worker_thread != nullptr;
}

// Runs before main. Zeroed storage would look like a last request of state 0, and a first request
// for no progress would be dropped as a repeat.
struct RequestInit {
    RequestInit() { taskbar_request_init(&request); }
} request_init;

}  // namespace

void taskbar_progress_set(HWND window, int state, int percent)
{
    if (!taskbar_request_record(&request, window, state, percent)) return;
    if (worker_start()) SetEvent(wake_event);
}

void taskbar_progress_reapply(void)
{
    // The packed pair stays in the request, so the worker can show it again without another
    // taskbar_progress_set.
    taskbar_request_reapply(&request);
    if (worker_thread) SetEvent(wake_event);
}

int create_game_shortcut(const char *game_path, int start_menu)
{
    char program[MAX_PATH], folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // A result of MAX_PATH means the path was cut short, so no link is made from it.
    if (!n || n >= MAX_PATH) return 0;
    if (FAILED(SHGetFolderPathA(nullptr, start_menu ? CSIDL_PROGRAMS : CSIDL_DESKTOPDIRECTORY, nullptr,
                                SHGFP_TYPE_CURRENT, folder)))
        return 0;
    char name[160], link[MAX_PATH + 200], arguments[1100], working[MAX_PATH];
    game_shortcut_name(game_path, name, sizeof name);
    std::snprintf(link, sizeof link, "%s\\%s.lnk", folder, name);
    game_shortcut_arguments(game_path, arguments, sizeof arguments);
    std::snprintf(working, sizeof working, "%s", program);
    if (char *slash = std::strrchr(working, '\\')) *slash = 0;
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int saved = 0;
    IShellLinkA *shell_link = nullptr;
    if (SUCCEEDED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&shell_link)) &&
        shell_link) {
        shell_link->SetPath(program);
        shell_link->SetArguments(arguments);
        shell_link->SetWorkingDirectory(working);
        shell_link->SetIconLocation(program, 0);
        shell_link->SetDescription(name);
        IPersistFile *file = nullptr;
        WCHAR wide[MAX_PATH + 200];
        if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, (void **)&file)) && file) {
            if (MultiByteToWideChar(CP_ACP, 0, link, -1, wide, MAX_PATH + 200) && SUCCEEDED(file->Save(wide, TRUE)))
                saved = 1;
            file->Release();
        }
        shell_link->Release();
    }
    // Balances a successful CoInitializeEx, S_FALSE included. When the thread already has another
    // apartment type the call fails, and there is nothing to undo.
    if (SUCCEEDED(com)) CoUninitialize();
    return saved;
}
