// The reader's thread calls through the system's critical sections, events and threads.
#include <windows.h>

#include <new>

#include "drive_sync.h"

// Maps the lock, event and thread calls of the drive reader onto Windows objects. Only the lock
// has a structure of its own; event and thread pointers are kernel handles cast to the declared
// types and must never be dereferenced. A new thread receives its procedure and argument in a
// small heap block that it frees itself. Freeing an event or thread closes the handle.
struct DriveLock {
    CRITICAL_SECTION section;
};

DriveLock *drive_lock_create(void)
{
    DriveLock *lock = new (std::nothrow) DriveLock;
    if (lock)
        InitializeCriticalSection(&lock->section);
    return lock;
}
// A critical section lets its owner enter again, and each enter then needs its own leave.
void drive_lock_enter(DriveLock *lock) { EnterCriticalSection(&lock->section); }
void drive_lock_leave(DriveLock *lock) { LeaveCriticalSection(&lock->section); }
void drive_lock_free(DriveLock *lock)
{
    if (!lock)
        return;
    DeleteCriticalSection(&lock->section);
    delete lock;
}

DriveEvent *drive_event_create(int manual_reset, int signalled)
{
    return (DriveEvent *)CreateEventA(nullptr, manual_reset ? TRUE : FALSE, signalled ? TRUE : FALSE, nullptr);
}
void drive_event_set(DriveEvent *event) { SetEvent((HANDLE)event); }
void drive_event_reset(DriveEvent *event) { ResetEvent((HANDLE)event); }
int drive_event_wait(DriveEvent *event, uint32_t ms)
{
    // A time-out and a failed wait both give 0. An ms of 0xFFFFFFFF is INFINITE and waits without
    // limit.
    return WaitForSingleObject((HANDLE)event, ms) == WAIT_OBJECT_0 ? 1 : 0;
}
void drive_event_free(DriveEvent *event)
{
    if (event)
        CloseHandle((HANDLE)event);
}

namespace {

struct ThreadStart {
    void (*procedure)(void *);
    void *argument;
};

DWORD WINAPI thread_body(LPVOID start)
{
    // Copied to the stack so that the block can be freed before the procedure runs, however long
    // that takes.
    ThreadStart s = *(ThreadStart *)start;
    delete (ThreadStart *)start;
    s.procedure(s.argument);
    return 0;
}

}  // namespace

DriveThread *drive_thread_start(void (*procedure)(void *), void *argument)
{
    ThreadStart *start = new (std::nothrow) ThreadStart{procedure, argument};
    if (!start)
        return nullptr;
    HANDLE h = CreateThread(nullptr, 0, thread_body, start, 0, nullptr);
    if (!h) {
        // No thread exists to free the block, so it is freed here. After a successful start it
        // belongs to the thread and must not be touched.
        delete start;
        return nullptr;
    }
    SetThreadPriority(h, THREAD_PRIORITY_ABOVE_NORMAL);
    return (DriveThread *)h;
}

int drive_thread_wait(DriveThread *thread, uint32_t ms)
{
    return WaitForSingleObject((HANDLE)thread, ms) == WAIT_OBJECT_0 ? 1 : 0;
}

void drive_thread_free(DriveThread *thread)
{
    // Closing the handle neither stops the thread nor waits for it, so callers wait first.
    if (thread)
        CloseHandle((HANDLE)thread);
}
