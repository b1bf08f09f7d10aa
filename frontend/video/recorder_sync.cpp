// The encoder thread and its queue's objects, over the program's sync layer.
#include "recorder_sync.h"

#include "sync.h"

namespace {

// Wraps one lock, two counting semaphores, an event and a thread of the sync layer as file-wide
// objects behind plain functions. Create comes first, then start. The lock, semaphore and event
// calls use the objects without checking that they exist. Join must have returned 1 before close
// when a thread was started, because the thread may still be using what close frees.
enum : int { SLOTS = 32 };

// A thread that outlived its wait keeps these until it is joined.
SyncLock *lock;
SyncSemaphore *filled, *free_slots;
SyncEvent *ready;
SyncThread *thread;
void (*thread_body)(void);

// Adapts the parameterless body to the signature with a context pointer that the thread start
// takes.
void run(void *) { thread_body(); }

}  // namespace

int recorder_sync_create(void)
{
    lock = sync_lock_create();
    filled = sync_semaphore_create(0, SLOTS);
    free_slots = sync_semaphore_create(SLOTS, SLOTS);
    ready = sync_event_create(1, 0);
    if (!lock || !filled || !free_slots || !ready) {
        // Some objects may exist when another failed, so close releases them and resets every
        // pointer.
        recorder_sync_close();
        return 0;
    }
    return 1;
}

int recorder_sync_start(void (*body)(void))
{
    // Stored before the thread starts, because run reads it as soon as it is scheduled.
    thread_body = body;
    thread = sync_thread_start(run, nullptr, SYNC_PRIORITY_BELOW_NORMAL);
    return thread != nullptr;
}

int recorder_sync_has_thread(void) { return thread != nullptr; }
void recorder_sync_lock(void) { sync_lock_enter(lock); }
void recorder_sync_unlock(void) { sync_lock_leave(lock); }
int recorder_sync_take_free(uint32_t ms) { return sync_semaphore_take(free_slots, ms); }
void recorder_sync_give_free(void) { sync_semaphore_give(free_slots); }
void recorder_sync_take_filled(void) { sync_semaphore_take(filled, SYNC_FOREVER); }
void recorder_sync_give_filled(void) { sync_semaphore_give(filled); }
void recorder_sync_set_ready(void) { sync_event_set(ready); }
int recorder_sync_wait_ready(uint32_t ms) { return sync_event_wait(ready, ms); }

int recorder_sync_join(uint32_t ms)
{
    if (!thread) return 1;
    // On a timeout the pointer stays, so has_thread still reports the thread and join can be
    // called again.
    if (!sync_thread_wait(thread, ms)) return 0;
    sync_thread_free(thread);
    thread = nullptr;
    return 1;
}

void recorder_sync_close(void)
{
    sync_thread_free(thread);  // joined already when one was started
    thread = nullptr;
    sync_semaphore_free(filled);
    sync_semaphore_free(free_slots);
    sync_event_free(ready);
    sync_lock_free(lock);
    filled = free_slots = nullptr;
    ready = nullptr;
    lock = nullptr;
}
