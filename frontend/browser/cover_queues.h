// The cover loader: requests the grid's display asks for, a loader thread that turns them
// into thumbnails newest first, the results handed back to the list in batches, and a
// watchdog that cancels a cover read that hangs. The threads, events, locks, clock and
// the cancel call are the platform's (cover_threads_win32.cpp); tests replace them.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int COVER_QUEUE_MAX = 512;
constexpr uint32_t COVER_READ_PATIENCE_MS = 5000;

struct CoverRequest {
    char path[512];
    char console[40];
    uint32_t side;
    uint32_t generation;
    uint8_t cover_place;
};

struct CoverResult {
    char path[512];
    void *thumbnail;  // the system's bitmap, or null: no usable cover
    uint32_t generation;
    uint8_t cover_place;
};

struct CoverQueues {
    CoverRequest *requests;  // a stack: served newest first
    int request_count;
    CoverResult *results;
    int result_count;
    void *lock;   // guards both arrays and counts
    void *event;  // manual reset: set while requests may be waiting
    std::atomic<uint32_t> notice_posted;
    void *loader, *watchdog;
    std::atomic<int> stop;
    std::atomic<uint32_t> busy_since;  // 0 while the loader is not inside a cover
    std::atomic<uint32_t> loader_generation;
};
extern CoverQueues cover_queues;

struct CoverThreadSystem {
    // A thread running procedure(argument); below_normal lowers its priority. Null when it
    // cannot be made.
    void *(*thread_start)(int (*procedure)(void *), void *argument, int below_normal);
    int (*thread_wait)(void *thread, uint32_t ms);  // 1 when it has ended
    void (*thread_close)(void *thread);
    void (*cancel_io)(void *thread);  // ends a synchronous read the thread is blocked in
    void *(*event_create)(void);
    void (*event_set)(void *event);
    void (*event_reset)(void *event);
    void (*event_wait)(void *event);
    void (*event_close)(void *event);
    void *(*lock_create)(void);
    void (*lock_enter)(void *lock);
    void (*lock_leave)(void *lock);
    void (*sleep_ms)(uint32_t ms);
    uint32_t (*tick_ms)(void);
    int (*post_notice)(void);  // WM_APP+52 to the list; 0 when there is no list window
    // The thumbnail of a game's cover; may update the cover place.
    void *(*thumbnail)(const char *path, const char *console, int side, uint8_t *place);
    void (*bitmap_delete)(void *bitmap);
};
extern CoverThreadSystem cover_threads;
void cover_threads_reset(void);  // the platform's calls, the queues left as they are

// The image generation the loader stamps its requests against.
void cover_publish_generation(uint32_t generation);
int cover_loader_running(void);
// Arrays, event and both threads; 1 when the loader runs.
int cover_threads_start(void);
// Queues a request and wakes the loader; 0 when 512 are already waiting.
int cover_queue_push(const CoverRequest &request);

// One pass of the loader: -1 stop, 0 nothing waiting (the event reset), 1 a request
// taken (made or dropped).
int cover_loader_step(void);
int cover_loader_thread(void *);
// One look of the watchdog: the loader is cancelled when a cover is busy too long.
void cover_watchdog_check(void);
int cover_watchdog_thread(void *);

// Takes every waiting result (at most max); the notice flag was cleared before.
int cover_results_take(CoverResult *out, int max);
// Stops both threads and deletes the bitmaps still waiting.
void cover_threads_stop(void);
// Frees the arrays and forgets the threads and the lock (tests).
void cover_queues_forget(void);
