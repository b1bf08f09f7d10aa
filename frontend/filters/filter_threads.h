// The few thread calls of the render filters: the processor count, starting a thread and
// waiting for a group of them. Natively the standard library's threads, on Windows the
// system's own calls.
#pragma once

#include <cstdint>

typedef uint32_t (*FilterThreadFn)(void *argument);
struct FilterThread;

// Number of processors the system reports (0 when it cannot say).
int32_t filter_processor_count(void);
// A running thread, or null when it could not be started.
FilterThread *filter_thread_start(FilterThreadFn fn, void *argument);
// Waits for all the threads together, then lets go of them.
void filter_threads_join(FilterThread **threads, int32_t count);

// Test switches: while filter_thread_refuse is set, every start fails; every start,
// refused or not, is counted.
extern int32_t filter_thread_refuse;
extern uint64_t filter_thread_starts;
