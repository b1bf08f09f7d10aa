// The encoder thread through the standard library (native builds and their tests).
#ifndef _WIN32
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "recorder_sync.h"

namespace {

// Builds counting semaphores, a ready flag and a thread with a timed join from mutexes and
// condition variables. All state sits in one heap object made by create, which must succeed before
// start or any lock, semaphore or event call. The thread body runs inside run, which raises an end
// flag that join waits for. Close deletes the object, so a started thread has to be joined first.
struct Semaphore {
    std::mutex m;
    std::condition_variable cv;
    int count;
};

// Each flag has its own mutex and condition variable. The ended flag exists because
// std::thread::join has no timeout.
struct RecorderSyncObjects {
    std::mutex lock;
    Semaphore filled, free_slots;
    std::mutex ready_m;
    std::condition_variable ready_cv;
    bool ready;
    std::mutex end_m;
    std::condition_variable end_cv;
    bool ended;
    std::thread *thread;
};

// A thread that outlived its wait keeps these until it is joined.
RecorderSyncObjects *objects;

// Without timed, ms is ignored and the result is true. The predicate keeps a spurious wakeup from
// taking a count that is not there.
bool take(Semaphore &s, bool timed, uint32_t ms)
{
    std::unique_lock<std::mutex> hold(s.m);
    if (timed) {
        if (!s.cv.wait_for(hold, std::chrono::milliseconds(ms), [&] { return s.count > 0; })) return false;
    } else {
        s.cv.wait(hold, [&] { return s.count > 0; });
    }
    s.count--;
    return true;
}

void give(Semaphore &s)
{
    {
        std::lock_guard<std::mutex> hold(s.m);
        // A give at 32 leaves the count unchanged, so it stays within 0 to 32.
        if (s.count < 32) s.count++;
    }
    s.cv.notify_one();
}

void run(void (*body)(void), RecorderSyncObjects *o)
{
    body();
    {
        std::lock_guard<std::mutex> hold(o->end_m);
        o->ended = true;
    }
    o->end_cv.notify_all();
}

}  // namespace

int recorder_sync_create(void)
{
    objects = new (std::nothrow) RecorderSyncObjects;
    if (!objects) return 0;
    // Plain new leaves these ints, flags and the pointer uninitialised, so each is set here.
    objects->filled.count = 0;
    objects->free_slots.count = 32;
    objects->ready = false;
    objects->ended = false;
    objects->thread = nullptr;
    return 1;
}

int recorder_sync_start(void (*body)(void))
{
    objects->thread = new (std::nothrow) std::thread(run, body, objects);
    return objects->thread != nullptr;
}

int recorder_sync_has_thread(void) { return objects && objects->thread; }

void recorder_sync_lock(void) { objects->lock.lock(); }
void recorder_sync_unlock(void) { objects->lock.unlock(); }
int recorder_sync_take_free(uint32_t ms) { return take(objects->free_slots, true, ms); }
void recorder_sync_give_free(void) { give(objects->free_slots); }
void recorder_sync_take_filled(void) { take(objects->filled, false, 0); }
void recorder_sync_give_filled(void) { give(objects->filled); }

void recorder_sync_set_ready(void)
{
    {
        std::lock_guard<std::mutex> hold(objects->ready_m);
        objects->ready = true;
    }
    objects->ready_cv.notify_all();
}

int recorder_sync_wait_ready(uint32_t ms)
{
    std::unique_lock<std::mutex> hold(objects->ready_m);
    // The flag is not cleared by a wait, so later waits return at once after one set.
    return objects->ready_cv.wait_for(hold, std::chrono::milliseconds(ms), [] { return objects->ready; });
}

int recorder_sync_join(uint32_t ms)
{
    if (!objects || !objects->thread) return 1;
    {
        std::unique_lock<std::mutex> hold(objects->end_m);
        if (!objects->end_cv.wait_for(hold, std::chrono::milliseconds(ms), [] { return objects->ended; })) return 0;
    }
    // The body has ended by now, so this waits only for the rest of run. Deleting a std::thread
    // that is still joinable would terminate the program.
    objects->thread->join();
    delete objects->thread;
    objects->thread = nullptr;
    return 1;
}

void recorder_sync_close(void)
{
    delete objects;
    objects = nullptr;
}
#endif
