// The cover loader's calls to the system, the platform's by default.
#include "cover_queues.h"
#include "cover_system.h"
#include "cover_threads_os.h"
#include "thumbs_cache.h"

namespace {

// These wrappers look in cover_system at the moment of each call, so an entry replaced there takes
// effect here as well. Copying the pointers into the table would freeze them, perhaps while
// cover_system is still unfilled during static initialisation.
void *lock_create(void) { return cover_system.lock_create(); }
void lock_enter(void *lock) { cover_system.lock_enter(lock); }
void lock_leave(void *lock) { cover_system.lock_leave(lock); }
void bitmap_delete(void *bitmap) { cover_system.bitmap_delete(bitmap); }
int no_list(void) { return 0; }

CoverThreadSystem defaults(void)
{
    CoverThreadSystem t{};
    t.thread_start = cover_os_thread_start;
    t.thread_wait = cover_os_thread_wait;
    t.thread_close = cover_os_thread_close;
    t.cancel_io = cover_os_cancel_io;
    t.event_create = cover_os_event_create;
    t.event_set = cover_os_event_set;
    t.event_reset = cover_os_event_reset;
    t.event_wait = cover_os_event_wait;
    t.event_close = cover_os_event_close;
    t.lock_create = lock_create;
    t.lock_enter = lock_enter;
    t.lock_leave = lock_leave;
    t.sleep_ms = cover_os_sleep;
    t.tick_ms = cover_os_tick;
    // By default there is no list to notify, so a notice reports 0 until another call is put in
    // this entry.
    t.post_notice = no_list;
    t.thumbnail = cover_get_thumbnail;
    t.bitmap_delete = bitmap_delete;
    return t;
}

}  // namespace

CoverThreadSystem cover_threads = defaults();

void cover_threads_reset(void) { cover_threads = defaults(); }
