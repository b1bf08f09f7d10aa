// Windows side of the cover loader's threads: CreateThread with its priority, a
// manual-reset event, CancelSynchronousIo for a read that hangs, the tick count.
#include <windows.h>

#include <new>

#include "cover_threads_os.h"

namespace {

// CreateThread passes a single pointer, so the procedure and its argument travel together in this
// heap block.
struct Start {
    int (*procedure)(void *);
    void *argument;
};

DWORD WINAPI run(void *p)
{
    // The new thread owns the block and frees it before the procedure starts, which may run for a
    // long time.
    Start s = *(Start *)p;
    delete (Start *)p;
    return (DWORD)s.procedure(s.argument);
}

}  // namespace

void *cover_os_thread_start(int (*procedure)(void *), void *argument, int below_normal)
{
    Start *s = new (std::nothrow) Start{procedure, argument};
    if (!s) return nullptr;
    // Created suspended so that the priority is in place before the thread runs its first
    // instruction.
    HANDLE h = CreateThread(nullptr, 0, run, s, CREATE_SUSPENDED, nullptr);
    // No thread exists to free the block, so it is freed here.
    if (!h) {
        delete s;
        return nullptr;
    }
    if (below_normal) SetThreadPriority(h, THREAD_PRIORITY_BELOW_NORMAL);
    ResumeThread(h);
    return h;
}
// A timeout and a failed wait both give 0.
int cover_os_thread_wait(void *thread, uint32_t ms) { return WaitForSingleObject((HANDLE)thread, ms) == WAIT_OBJECT_0; }
void cover_os_thread_close(void *thread) { CloseHandle((HANDLE)thread); }
// The blocked call then returns to its thread as failed; a thread not blocked in synchronous I/O
// is left alone.
void cover_os_cancel_io(void *thread) { CancelSynchronousIo((HANDLE)thread); }
void *cover_os_event_create(void) { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }
void cover_os_event_set(void *event) { SetEvent((HANDLE)event); }
void cover_os_event_reset(void *event) { ResetEvent((HANDLE)event); }
void cover_os_event_wait(void *event) { WaitForSingleObject((HANDLE)event, INFINITE); }
void cover_os_event_close(void *event) { CloseHandle((HANDLE)event); }
void cover_os_sleep(uint32_t ms) { Sleep(ms); }
uint32_t cover_os_tick(void) { return GetTickCount(); }
