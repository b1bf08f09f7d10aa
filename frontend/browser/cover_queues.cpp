/*
 * Runs the background loading of cover thumbnails through two bounded arrays, one of requests and
 * one of results, guarded by one lock. A push sets the event that wakes the loader thread; the
 * loader makes one thumbnail at a time, stores it as a result and posts a notice, after which
 * cover_results_take collects it. A second thread watches for a read that takes too long and
 * cancels its I/O. Requests carry a generation number, so those from an outdated list are dropped
 * unread.
 */
#include "cover_queues.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/app_settings.h"
#include "cover_files.h"
#include "thumbs_cache.h"

CoverQueues cover_queues;

namespace {

CoverQueues &q = cover_queues;
const CoverThreadSystem &T = cover_threads;

void lock(void) { T.lock_enter(q.lock); }
void unlock(void) { T.lock_leave(q.lock); }

void delete_bitmap(void *bitmap)
{
    if (bitmap) T.bitmap_delete(bitmap);
}

// Bitmaps held by waiting results are not deleted here; cover_threads_stop does that.
void free_arrays(void)
{
    delete[] q.requests;
    delete[] q.results;
    q.requests = nullptr;
    q.results = nullptr;
    q.request_count = q.result_count = 0;
    if (q.event) T.event_close(q.event);
    q.event = nullptr;
}

}  // namespace

void cover_publish_generation(uint32_t generation) { q.loader_generation.exchange(generation); }

int cover_loader_running(void) { return q.loader != nullptr; }

int cover_threads_start(void)
{
    if (q.loader) return 1;
    cover_init();
    cover_cache_enable(app_settings.cover_cache);
    // Called for its effect: the folder path is resolved before the loader thread starts.
    cover_folder();
    if (!q.lock) q.lock = T.lock_create();
    if (!q.lock) return 0;
    lock();
    free_arrays();
    q.requests = new (std::nothrow) CoverRequest[COVER_QUEUE_MAX];
    q.results = new (std::nothrow) CoverResult[COVER_QUEUE_MAX];
    unlock();
    q.event = T.event_create();
    if (!q.requests || !q.results || !q.event) return 0;
    q.loader = T.thread_start(cover_loader_thread, nullptr, 1);
    if (!q.loader) return 0;
    // Loading works without the watchdog, so a failed start is accepted and cover_threads_stop
    // checks for null.
    q.watchdog = T.thread_start(cover_watchdog_thread, nullptr, 0);
    return 1;
}

int cover_queue_push(const CoverRequest &request)
{
    if (!q.lock || !q.requests) return 0;
    lock();
    int queued = q.request_count < COVER_QUEUE_MAX;
    if (queued) {
        q.requests[q.request_count++] = request;
        // Set under the lock, as the loader's reset is, so the reset cannot wipe out the signal of
        // a request just added.
        T.event_set(q.event);
    }
    unlock();
    return queued;
}

// Handles at most one request: -1 means stop, 0 an empty queue, 1 a request loaded or dropped.
int cover_loader_step(void)
{
    if (q.stop.load()) return -1;
    lock();
    if (!q.request_count) {
        T.event_reset(q.event);
        unlock();
        return 0;
    }
    // The newest request is served first: after pushes A, B, C the loader takes C.
    CoverRequest request = q.requests[--q.request_count];
    unlock();
    if (request.generation != q.loader_generation.load()) return 1;

    CoverResult result = {};
    std::memcpy(result.path, request.path, sizeof result.path);
    result.generation = request.generation;
    result.cover_place = request.cover_place;
    // The low bit is forced on because 0 means idle to the watchdog.
    q.busy_since.store(T.tick_ms() | 1);
    // Made outside the lock, so a slow disk does not hold up pushes or the taking of results. The
    // call may also update the cover place, which travels back in the result.
    result.thumbnail = T.thumbnail(request.path, request.console, (int)request.side, &result.cover_place);
    q.busy_since.store(0);

    lock();
    if (q.result_count < COVER_QUEUE_MAX) q.results[q.result_count++] = result;
    else delete_bitmap(result.thumbnail);
    unlock();
    // The list clears the flag before it takes the results: one notice covers every
    // result finished before it is handled.
    if (q.notice_posted.exchange(1) == 0 && !T.post_notice()) q.notice_posted.store(0);
    return 1;
}

int cover_loader_thread(void *)
{
    for (;;) {
        T.event_wait(q.event);
        // Drains the queue before waiting again, since one wake-up may stand for several pushes.
        for (;;) {
            int r = cover_loader_step();
            if (r < 0) return 0;
            if (r == 0) break;
        }
    }
}

void cover_watchdog_check(void)
{
    uint32_t since = q.busy_since.load();
    if (since && T.tick_ms() - since > COVER_READ_PATIENCE_MS && q.loader) T.cancel_io(q.loader);
}

int cover_watchdog_thread(void *)
{
    while (!q.stop.load()) {
        T.sleep_ms(1000);
        cover_watchdog_check();
    }
    return 0;
}

int cover_results_take(CoverResult *out, int max)
{
    if (!q.lock || !q.results) return 0;
    lock();
    int n = q.result_count < max ? q.result_count : max;
    // The bitmaps now belong to the caller. With five results and a max of 3, the first three are
    // copied out and the other two move to the front, in the order they were finished.
    std::memcpy(out, q.results, sizeof(CoverResult) * (size_t)n);
    if (n < q.result_count) std::memmove(q.results, q.results + n, sizeof(CoverResult) * (size_t)(q.result_count - n));
    q.result_count -= n;
    unlock();
    return n;
}

void cover_threads_stop(void)
{
    if (!q.loader) return;
    q.stop.store(1);
    // The stop flag is set before the event, so a loader woken from an empty queue finds it at its
    // next step.
    T.event_set(q.event);
    if (!T.thread_wait(q.loader, 700)) {
        // The loader may be stuck in a read, so its I/O is cancelled before the second wait.
        T.cancel_io(q.loader);
        T.thread_wait(q.loader, 700);
    }
    if (q.watchdog) {
        // The watchdog sleeps 1000 ms between checks, which this wait outlasts. It comes before
        // the loader's handle is closed because the watchdog uses that handle.
        T.thread_wait(q.watchdog, 1500);
        T.thread_close(q.watchdog);
        q.watchdog = nullptr;
    }
    T.thread_close(q.loader);
    q.loader = nullptr;
    lock();
    // Results nobody took still own their bitmaps.
    for (int i = 0; i < q.result_count; i++) delete_bitmap(q.results[i].thumbnail);
    q.result_count = 0;
    unlock();
}

// Takes no lock, so both threads must have ended before this is called.
void cover_queues_forget(void)
{
    free_arrays();
    q.lock = nullptr;  // it belongs to the thread calls in use, which a test may replace
    q.loader = q.watchdog = nullptr;
    q.stop.store(0);
    q.busy_since.store(0);
    q.notice_posted.store(0);
}
