// Locks, events, semaphores and threads through the standard library (native builds and
// their tests). Priorities are left to the system.
#ifndef _WIN32
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "sync.h"

struct SyncLock {
    std::mutex mutex;
};

// The mutex guards signalled, and waiters sleep on changed. manual decides whether a successful
// wait leaves the event signalled.
struct SyncEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool manual = false;
    bool signalled = false;
};

struct SyncSemaphore {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    int maximum = 0;
};

// ended is set by thread_body as its last act. std::thread has no join with a time limit, so
// sync_thread_wait waits on this event instead.
struct SyncThread {
    std::thread thread;
    SyncEvent *ended = nullptr;
    void (*procedure)(void *) = nullptr;
    void *argument = nullptr;
};

// Waits on changed under hold until ready() holds or ms pass; 1 when it holds.
template <typename Ready>
static int wait_until(std::condition_variable &changed, std::unique_lock<std::mutex> &hold, uint32_t ms, Ready ready)
{
    // Taken as a plain number, SYNC_FOREVER would be a limit of 4294967295 ms, about 49.7 days, so
    // it needs its own branch.
    if (ms == SYNC_FOREVER) {
        changed.wait(hold, ready);
        return 1;
    }
    // The condition is tested again after a spurious wakeup and once more at the time limit, so an
    // ms of 0 just polls the present state.
    return changed.wait_for(hold, std::chrono::milliseconds(ms), ready) ? 1 : 0;
}

SyncLock *sync_lock_create(void) { return new (std::nothrow) SyncLock; }
void sync_lock_enter(SyncLock *lock) { lock->mutex.lock(); }
void sync_lock_leave(SyncLock *lock) { lock->mutex.unlock(); }
void sync_lock_free(SyncLock *lock) { delete lock; }

SyncEvent *sync_event_create(int manual_reset, int signalled)
{
    SyncEvent *e = new (std::nothrow) SyncEvent;
    if (e) {
        e->manual = manual_reset != 0;
        e->signalled = signalled != 0;
    }
    return e;
}

void sync_event_set(SyncEvent *event)
{
    std::lock_guard<std::mutex> hold(event->mutex);
    event->signalled = true;
    // Wakes every waiter. On an auto-reset event the first to regain the mutex clears signalled,
    // and the others find it false and wait on.
    event->changed.notify_all();
}

void sync_event_reset(SyncEvent *event)
{
    std::lock_guard<std::mutex> hold(event->mutex);
    event->signalled = false;
}

int sync_event_wait(SyncEvent *event, uint32_t ms)
{
    std::unique_lock<std::mutex> hold(event->mutex);
    if (!wait_until(event->changed, hold, ms, [event] { return event->signalled; })) return 0;
    // The mutex is still held from the wait, so two waiters cannot both consume one signal.
    if (!event->manual) event->signalled = false;
    return 1;
}

void sync_event_free(SyncEvent *event) { delete event; }

SyncSemaphore *sync_semaphore_create(int initial, int maximum)
{
    SyncSemaphore *s = new (std::nothrow) SyncSemaphore;
    if (s) {
        s->count = initial;
        s->maximum = maximum;
    }
    return s;
}

int sync_semaphore_take(SyncSemaphore *semaphore, uint32_t ms)
{
    std::unique_lock<std::mutex> hold(semaphore->mutex);
    if (!wait_until(semaphore->changed, hold, ms, [semaphore] { return semaphore->count > 0; })) return 0;
    semaphore->count--;
    return 1;
}

void sync_semaphore_give(SyncSemaphore *semaphore)
{
    {
        std::lock_guard<std::mutex> hold(semaphore->mutex);
        if (semaphore->count >= semaphore->maximum) return;
        semaphore->count++;
    }
    // One unit was added, so one waiter is enough. The mutex is already released, so the woken
    // thread need not block on it.
    semaphore->changed.notify_one();
}

void sync_semaphore_free(SyncSemaphore *semaphore) { delete semaphore; }

static void thread_body(SyncThread *t)
{
    t->procedure(t->argument);
    sync_event_set(t->ended);
}

SyncThread *sync_thread_start(void (*procedure)(void *), void *argument, SyncPriority)
{
    SyncThread *t = new (std::nothrow) SyncThread;
    if (!t) return nullptr;
    // Manual-reset, so repeated waits on an ended thread all succeed.
    t->ended = sync_event_create(1, 0);
    if (!t->ended) {
        delete t;
        return nullptr;
    }
    // Both fields must be set before the std::thread is made, because thread_body reads them as
    // soon as it runs.
    t->procedure = procedure;
    t->argument = argument;
    t->thread = std::thread(thread_body, t);
    return t;
}

int sync_thread_wait(SyncThread *thread, uint32_t ms) { return sync_event_wait(thread->ended, ms); }

void sync_thread_free(SyncThread *thread)
{
    if (!thread) return;
    // Blocks until thread_body has fully returned, since it still uses ended while signalling.
    // Destroying a std::thread that was not joined would end the program.
    thread->thread.join();
    sync_event_free(thread->ended);
    delete thread;
}
#endif
