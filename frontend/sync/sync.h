// Locks, events, semaphores and threads for the program's worker threads (the optical
// drive's reader, the recorder's encoder): the standard library's natively, the system's
// own on Windows.
#pragma once

#include <cstdint>

struct SyncLock;
struct SyncEvent;
struct SyncSemaphore;
struct SyncThread;

enum : uint32_t { SYNC_FOREVER = 0xFFFFFFFFu };  // a wait without a time limit

SyncLock *sync_lock_create(void);  // null when it cannot be had
void sync_lock_enter(SyncLock *lock);
void sync_lock_leave(SyncLock *lock);
void sync_lock_free(SyncLock *lock);

// A manual-reset event stays signalled until reset; an auto-reset one lets one wait through.
SyncEvent *sync_event_create(int manual_reset, int signalled);
void sync_event_set(SyncEvent *event);
void sync_event_reset(SyncEvent *event);
int sync_event_wait(SyncEvent *event, uint32_t ms);  // 1 signalled, 0 timed out
void sync_event_free(SyncEvent *event);

// A count between 0 and maximum; a give at the maximum changes nothing.
SyncSemaphore *sync_semaphore_create(int initial, int maximum);
int sync_semaphore_take(SyncSemaphore *semaphore, uint32_t ms);  // 1 taken, 0 timed out
void sync_semaphore_give(SyncSemaphore *semaphore);
void sync_semaphore_free(SyncSemaphore *semaphore);

enum SyncPriority { SYNC_PRIORITY_BELOW_NORMAL, SYNC_PRIORITY_ABOVE_NORMAL };
SyncThread *sync_thread_start(void (*procedure)(void *), void *argument, SyncPriority priority);
int sync_thread_wait(SyncThread *thread, uint32_t ms);  // 1 when it has ended
void sync_thread_free(SyncThread *thread);              // only a thread that has ended
