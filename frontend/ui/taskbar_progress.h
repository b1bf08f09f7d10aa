// The taskbar button's progress (none, busy or a percentage) and the names of game
// shortcuts. The user-interface thread records a request and wakes a worker, which alone
// talks to the taskbar. Portable: the request record, the worker's step over a taskbar
// interface, the shortcut's name and arguments. Windows side: taskbar_progress_win32.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum TaskbarProgressState : int32_t {
    TASKBAR_PROGRESS_NONE = 0,
    TASKBAR_PROGRESS_PERCENT = 1,
    TASKBAR_PROGRESS_BUSY = 2,
};

// Shared by the two threads. The state and the percent travel in one atomic word, so
// the worker always reads a pair that was requested together.
struct TaskbarRequest {
    std::atomic<uint64_t> state_percent;  // state << 32 | percent; initially state -1
    std::atomic<void *> window;
    std::atomic<int32_t> reset;
    // The user-interface side's last request, to drop repeats.
    int32_t last_state, last_percent;
};
void taskbar_request_init(TaskbarRequest *r);
// Records a request; 1 when the worker must be woken (not for a null window or a repeat).
int taskbar_request_record(TaskbarRequest *r, void *window, int state, int percent);
// Forgets the last request and asks the worker to start again with a new taskbar object.
void taskbar_request_reapply(TaskbarRequest *r);

// The taskbar as the worker sees it.
struct TaskbarApi {
    void *(*create)(void);  // the taskbar object, or null when it cannot be made (retried)
    void (*release)(void *taskbar);
    void (*set_state)(void *taskbar, void *window, int state);
    void (*set_value)(void *taskbar, void *window, int percent);  // out of 100
};
struct TaskbarWorker {
    void *taskbar;
    int32_t state, percent;  // last shown, -1 for none
};
void taskbar_worker_init(TaskbarWorker *w);
// One wake-up of the worker.
void taskbar_worker_step(TaskbarWorker *w, TaskbarRequest *r, const TaskbarApi *api);

// A game shortcut: its name (the file name without folder and extension, at most 159
// characters, with \ / : * ? " < > | as '_') and the program's arguments.
void game_shortcut_name(const char *game_path, char *out, size_t size);
void game_shortcut_arguments(const char *game_path, char *out, size_t size);
