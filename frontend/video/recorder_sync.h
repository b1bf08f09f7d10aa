// The encoder thread and the system objects of its queue: a lock over the slots, the
// semaphores of filled and free slots and the ready event. The standard library's
// natively, the system's on Windows. One set exists at a time.
#pragma once

#include <cstdint>

// 1 when the lock, both semaphores (filled 0 of 32, free 32 of 32) and the event exist;
// on 0 none is kept.
int recorder_sync_create(void);
// Starts the thread at below-normal priority; 0 when it could not be started.
int recorder_sync_start(void (*body)(void));
int recorder_sync_has_thread(void);
void recorder_sync_lock(void);
void recorder_sync_unlock(void);
// 1 when a free slot was taken within ms.
int recorder_sync_take_free(uint32_t ms);
void recorder_sync_give_free(void);
// Waits for a filled slot (or a wake).
void recorder_sync_take_filled(void);
void recorder_sync_give_filled(void);
void recorder_sync_set_ready(void);
// 1 when the ready event was set within ms.
int recorder_sync_wait_ready(uint32_t ms);
// 1 when no thread runs or it ended within ms (it is then joined).
int recorder_sync_join(uint32_t ms);
// Closes every object; the thread, when one was started, has been joined.
void recorder_sync_close(void);
