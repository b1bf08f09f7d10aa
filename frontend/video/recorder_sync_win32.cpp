// The encoder thread through the system: a critical section, two semaphores, a
// manual-reset event and a thread at below-normal priority.
#ifdef _WIN32
#include <windows.h>

#include "recorder_sync.h"

namespace {

// Keeps the queue's objects as Windows handles and a critical section in file-wide variables.
// Create makes them, start launches the thread, and the small functions map one to one onto system
// calls. Join closes the thread handle once the thread has ended, and close releases the rest.
CRITICAL_SECTION lock;
HANDLE filled, free_slots, ready, thread;
bool lock_made;
void (*thread_body)(void);

DWORD WINAPI run(LPVOID)
{
    thread_body();
    return 0;
}

void close_handle(HANDLE &h)
{
    if (h) CloseHandle(h);
    h = nullptr;
}

}  // namespace

int recorder_sync_create(void)
{
    filled = CreateSemaphoreW(nullptr, 0, 32, nullptr);
    free_slots = CreateSemaphoreW(nullptr, 32, 32, nullptr);
    ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The critical section is made only after this check, so a failure has nothing but handles to
    // undo.
    if (!filled || !free_slots || !ready) {
        close_handle(filled);
        close_handle(free_slots);
        close_handle(ready);
        return 0;
    }
    InitializeCriticalSection(&lock);
    lock_made = true;
    return 1;
}

int recorder_sync_start(void (*body)(void))
{
    // Set before CreateThread, since the new thread can run before that call returns.
    thread_body = body;
    thread = CreateThread(nullptr, 0, run, nullptr, 0, nullptr);
    if (thread) SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
    return thread != nullptr;
}

int recorder_sync_has_thread(void) { return thread != nullptr; }
void recorder_sync_lock(void) { EnterCriticalSection(&lock); }
void recorder_sync_unlock(void) { LeaveCriticalSection(&lock); }
// A timeout or a failed wait both give 0; only a count really taken gives 1.
int recorder_sync_take_free(uint32_t ms) { return WaitForSingleObject(free_slots, ms) == WAIT_OBJECT_0; }
void recorder_sync_give_free(void) { ReleaseSemaphore(free_slots, 1, nullptr); }
void recorder_sync_take_filled(void) { WaitForSingleObject(filled, INFINITE); }
void recorder_sync_give_filled(void) { ReleaseSemaphore(filled, 1, nullptr); }
void recorder_sync_set_ready(void) { SetEvent(ready); }
int recorder_sync_wait_ready(uint32_t ms) { return WaitForSingleObject(ready, ms) == WAIT_OBJECT_0; }

int recorder_sync_join(uint32_t ms)
{
    if (!thread) return 1;
    // The handle is kept on a timeout, so a later join can wait again.
    if (WaitForSingleObject(thread, ms) != WAIT_OBJECT_0) return 0;
    close_handle(thread);
    return 1;
}

void recorder_sync_close(void)
{
    close_handle(thread);
    close_handle(filled);
    close_handle(free_slots);
    close_handle(ready);
    // The flag keeps a close after a failed create, or a second close, from deleting a critical
    // section that was not initialised.
    if (lock_made) DeleteCriticalSection(&lock);
    lock_made = false;
}
#endif
