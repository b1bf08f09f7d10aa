// POSIX side of the cover loader's threads: std::thread, an event of a mutex and a
// condition, the steady clock. A blocked read cannot be cancelled here.
#ifndef _WIN32
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "cover_threads_os.h"

namespace {

// std::thread has no join with a time limit, so the thread marks its own end in ended, and waiters
// watch that flag under the mutex.
struct Thread {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
};

struct Event {
    std::mutex mutex;
    std::condition_variable signal;
    bool set = false;
};

}  // namespace

// The priority argument is ignored here, and so is the value the procedure returns.
void *cover_os_thread_start(int (*procedure)(void *), void *argument, int)
{
    Thread *t = new (std::nothrow) Thread;
    if (!t) return nullptr;
    t->thread = std::thread([t, procedure, argument] {
        procedure(argument);
        // The flag changes under the mutex, so a waiter that has just found it false cannot miss
        // the signal.
        std::lock_guard<std::mutex> hold(t->mutex);
        t->ended = true;
        t->ended_signal.notify_all();
    });
    return t;
}
int cover_os_thread_wait(void *thread, uint32_t ms)
{
    Thread *t = (Thread *)thread;
    std::unique_lock<std::mutex> hold(t->mutex);
    // The condition is tested before sleeping and after each wake-up: a thread that has already
    // ended gives 1 at once, and a timeout gives 0.
    return t->ended_signal.wait_for(hold, std::chrono::milliseconds(ms), [t] { return t->ended; });
}
void cover_os_thread_close(void *thread)
{
    Thread *t = (Thread *)thread;
    // Copied out so that the lock is released before delete destroys the mutex.
    bool ended;
    {
        std::lock_guard<std::mutex> hold(t->mutex);
        ended = t->ended;
    }
    // ended is set shortly before the thread leaves its function, so join waits for the remainder.
    // Destroying a std::thread that is still joinable would terminate the program.
    if (ended) t->thread.join();
    else t->thread.detach();
    delete t;
}
void cover_os_cancel_io(void *) {}
void *cover_os_event_create(void) { return new (std::nothrow) Event; }
void cover_os_event_set(void *event)
{
    Event *e = (Event *)event;
    std::lock_guard<std::mutex> hold(e->mutex);
    e->set = true;
    e->signal.notify_all();
}
void cover_os_event_reset(void *event)
{
    Event *e = (Event *)event;
    std::lock_guard<std::mutex> hold(e->mutex);
    e->set = false;
}
void cover_os_event_wait(void *event)
{
    Event *e = (Event *)event;
    std::unique_lock<std::mutex> hold(e->mutex);
    // The flag stays set until a reset, so a set that came before this wait is not lost.
    e->signal.wait(hold, [e] { return e->set; });
}
void cover_os_event_close(void *event) { delete (Event *)event; }
void cover_os_sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
uint32_t cover_os_tick(void)
{
    using namespace std::chrono;
    // The cast keeps the low 32 bits, which wrap after about 49.7 days; elapsed times must come
    // from unsigned subtraction.
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
#endif
