// Locks, events, semaphores and threads through the system's critical sections, events,
// semaphores and threads.
#include <windows.h>

#include <new>

#include "sync.h"

// Only the lock has a real structure here. Events, semaphores and threads are system handles cast
// to their pointer types, so those pointers must not be dereferenced or deleted.
struct SyncLock {
    CRITICAL_SECTION section;
};

SyncLock *sync_lock_create(void)
{
    SyncLock *lock = new (std::nothrow) SyncLock;
    if (lock) InitializeCriticalSection(&lock->section);
    return lock;
}
void sync_lock_enter(SyncLock *lock) { EnterCriticalSection(&lock->section); }
void sync_lock_leave(SyncLock *lock) { LeaveCriticalSection(&lock->section); }
void sync_lock_free(SyncLock *lock)
{
    if (!lock) return;
    DeleteCriticalSection(&lock->section);
    delete lock;
}

static int wait_handle(HANDLE h, uint32_t ms)
{
    // A wait that fails gives 0, the same as one that times out.
    return WaitForSingleObject(h, ms == SYNC_FOREVER ? INFINITE : ms) == WAIT_OBJECT_0 ? 1 : 0;
}

static void close_handle(HANDLE h)
{
    if (h) CloseHandle(h);
}

SyncEvent *sync_event_create(int manual_reset, int signalled)
{
    return (SyncEvent *)CreateEventA(nullptr, manual_reset ? TRUE : FALSE, signalled ? TRUE : FALSE, nullptr);
}
void sync_event_set(SyncEvent *event) { SetEvent((HANDLE)event); }
void sync_event_reset(SyncEvent *event) { ResetEvent((HANDLE)event); }
int sync_event_wait(SyncEvent *event, uint32_t ms) { return wait_handle((HANDLE)event, ms); }
void sync_event_free(SyncEvent *event) { close_handle((HANDLE)event); }

SyncSemaphore *sync_semaphore_create(int initial, int maximum)
{
    return (SyncSemaphore *)CreateSemaphoreA(nullptr, initial, maximum, nullptr);
}
int sync_semaphore_take(SyncSemaphore *semaphore, uint32_t ms) { return wait_handle((HANDLE)semaphore, ms); }
// At the maximum the system refuses the release and the count stays.
void sync_semaphore_give(SyncSemaphore *semaphore) { ReleaseSemaphore((HANDLE)semaphore, 1, nullptr); }
void sync_semaphore_free(SyncSemaphore *semaphore) { close_handle((HANDLE)semaphore); }

namespace {

// Carries two values through the single pointer CreateThread passes on. The new thread owns it
// once CreateThread succeeds.
struct ThreadStart {
    void (*procedure)(void *);
    void *argument;
};

DWORD WINAPI thread_body(LPVOID start)
{
    // Copied and freed before the procedure runs, so the block does not stay allocated for the
    // life of the thread.
    ThreadStart s = *(ThreadStart *)start;
    delete (ThreadStart *)start;
    s.procedure(s.argument);
    return 0;
}

}  // namespace

SyncThread *sync_thread_start(void (*procedure)(void *), void *argument, SyncPriority priority)
{
    ThreadStart *start = new (std::nothrow) ThreadStart{procedure, argument};
    if (!start) return nullptr;
    HANDLE h = CreateThread(nullptr, 0, thread_body, start, 0, nullptr);
    if (!h) {
        // No thread exists to free the block, so it is freed here.
        delete start;
        return nullptr;
    }
    // The thread is already running by now, so its first instructions may execute at normal
    // priority.
    SetThreadPriority(h, priority == SYNC_PRIORITY_ABOVE_NORMAL ? THREAD_PRIORITY_ABOVE_NORMAL
                                                                : THREAD_PRIORITY_BELOW_NORMAL);
    return (SyncThread *)h;
}

// A thread handle becomes signalled when the thread ends and stays so, which lets repeated waits
// succeed.
int sync_thread_wait(SyncThread *thread, uint32_t ms) { return wait_handle((HANDLE)thread, ms); }
// Closes the handle without joining, unlike sync_std.cpp. Closing neither stops a thread nor waits
// for it.
void sync_thread_free(SyncThread *thread) { close_handle((HANDLE)thread); }
