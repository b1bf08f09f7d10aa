// The thread calls of the optical-drive reader: a lock, events that can be waited for
// with a time limit, and one thread that can be waited for. Natively the standard
// library's, on Windows the system's own.
#pragma once

#include <cstdint>

struct DriveLock;
struct DriveEvent;
struct DriveThread;

DriveLock *drive_lock_create(void);  // null when it cannot be had
void drive_lock_enter(DriveLock *lock);
void drive_lock_leave(DriveLock *lock);
void drive_lock_free(DriveLock *lock);

// A manual-reset event stays signalled until reset; an auto-reset one lets one wait through.
DriveEvent *drive_event_create(int manual_reset, int signalled);
void drive_event_set(DriveEvent *event);
void drive_event_reset(DriveEvent *event);
int drive_event_wait(DriveEvent *event, uint32_t ms);  // 1 signalled, 0 timed out
void drive_event_free(DriveEvent *event);

DriveThread *drive_thread_start(void (*procedure)(void *), void *argument);  // above normal priority
int drive_thread_wait(DriveThread *thread, uint32_t ms);  // 1 when it has ended
void drive_thread_free(DriveThread *thread);  // only a thread that has ended
