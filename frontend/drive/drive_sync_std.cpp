// The reader's thread calls through the standard library (native builds and their tests).
#ifndef _WIN32
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "drive_sync.h"

// Builds the lock, event and thread calls of the drive reader on std::mutex,
// std::condition_variable and std::thread. An event is a flag guarded by its own mutex, with
// waiters woken through the condition variable. A thread carries such an event, which its body
// sets once the procedure returns; waiting with a time limit means waiting for that event, because
// std::thread can only be joined without one. A thread object is created by the start call, waited
// for, then freed, and the free joins it.
struct DriveLock {
    std::mutex mutex;
};

struct DriveEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool manual = false;
    bool signalled = false;
};

struct DriveThread {
    std::thread thread;
    DriveEvent *ended = nullptr;
    void (*procedure)(void *) = nullptr;
    void *argument = nullptr;
};

DriveLock *drive_lock_create(void) { return new (std::nothrow) DriveLock; }
// The mutex is not recursive: a thread that already holds the lock must not enter again.
void drive_lock_enter(DriveLock *lock) { lock->mutex.lock(); }
void drive_lock_leave(DriveLock *lock) { lock->mutex.unlock(); }
void drive_lock_free(DriveLock *lock) { delete lock; }

DriveEvent *drive_event_create(int manual_reset, int signalled)
{
    DriveEvent *e = new (std::nothrow) DriveEvent;
    if (e) {
        e->manual = manual_reset != 0;
        e->signalled = signalled != 0;
    }
    return e;
}

void drive_event_set(DriveEvent *event)
{
    std::lock_guard<std::mutex> hold(event->mutex);
    event->signalled = true;
    // Wakes all waiters for both kinds of event. With an auto-reset one, the first to get the
    // mutex clears the flag and the others go back to waiting.
    event->changed.notify_all();
}

void drive_event_reset(DriveEvent *event)
{
    std::lock_guard<std::mutex> hold(event->mutex);
    event->signalled = false;
}

int drive_event_wait(DriveEvent *event, uint32_t ms)
{
    std::unique_lock<std::mutex> hold(event->mutex);
    // The condition is checked before sleeping and after each wake-up, so an event already set
    // returns at once, even with ms 0, and a spurious wake-up is not taken for a signal.
    if (!event->changed.wait_for(hold, std::chrono::milliseconds(ms), [event] { return event->signalled; }))
        return 0;
    if (!event->manual)
        event->signalled = false;
    return 1;
}

void drive_event_free(DriveEvent *event) { delete event; }

static void thread_body(DriveThread *t)
{
    t->procedure(t->argument);
    drive_event_set(t->ended);
}

DriveThread *drive_thread_start(void (*procedure)(void *), void *argument)
{
    DriveThread *t = new (std::nothrow) DriveThread;
    if (!t)
        return nullptr;
    // Manual-reset, so every later wait also sees that the thread has ended.
    t->ended = drive_event_create(1, 0);
    if (!t->ended) {
        delete t;
        return nullptr;
    }
    // Both fields must be set before the thread starts, as thread_body reads them without a lock.
    t->procedure = procedure;
    t->argument = argument;
    t->thread = std::thread(thread_body, t);
    return t;
}

int drive_thread_wait(DriveThread *thread, uint32_t ms) { return drive_event_wait(thread->ended, ms); }

void drive_thread_free(DriveThread *thread)
{
    if (!thread)
        return;
    // The join must come before the event is freed: a wait can return while the thread is still
    // inside drive_event_set, using that event.
    thread->thread.join();
    drive_event_free(thread->ended);
    delete thread;
}
#endif
