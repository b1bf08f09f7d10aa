// Filter threads through the standard library (native builds and their tests).
#ifndef _WIN32
#include <new>
#include <thread>

#include "filter_threads.h"

// Wraps std::thread in a heap object that filter_thread_start hands out and filter_threads_join
// destroys, so each handle may be joined just once.
int32_t filter_thread_refuse;
uint64_t filter_thread_starts;

struct FilterThread {
    std::thread thread;
};

int32_t filter_processor_count(void) { return (int32_t)std::thread::hardware_concurrency(); }

FilterThread *filter_thread_start(FilterThreadFn fn, void *argument)
{
    filter_thread_starts++;
    if (filter_thread_refuse) return nullptr;
    FilterThread *t = new (std::nothrow) FilterThread;
    if (t) t->thread = std::thread(fn, argument);
    return t;
}

void filter_threads_join(FilterThread **threads, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        threads[i]->thread.join();
        // Deleting must follow join, since destroying a std::thread that is still joinable
        // terminates the program.
        delete threads[i];
    }
}
#endif
