// Filter threads through the Windows API.
#include <windows.h>

#include <new>

#include "filter_threads.h"

// Runs filter functions on Windows threads, passing the function and argument through a small heap
// record. The FilterThread pointer is really the thread's HANDLE, never to be dereferenced.
int32_t filter_thread_refuse;
uint64_t filter_thread_starts;

namespace {

struct Start {
    FilterThreadFn fn;
    void *argument;
};

DWORD WINAPI thread_entry(void *p)
{
    Start *s = (Start *)p;
    Start start = *s;
    // The new thread owns the record and frees it; the starter does so only when CreateThread
    // fails.
    delete s;
    return (DWORD)start.fn(start.argument);
}

}  // namespace

int32_t filter_processor_count(void)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return (int32_t)info.dwNumberOfProcessors;
}

FilterThread *filter_thread_start(FilterThreadFn fn, void *argument)
{
    filter_thread_starts++;
    if (filter_thread_refuse) return nullptr;
    Start *s = new (std::nothrow) Start{fn, argument};
    if (!s) return nullptr;
    HANDLE h = CreateThread(nullptr, 0, thread_entry, s, 0, nullptr);
    if (!h) {
        delete s;
        return nullptr;
    }
    return (FilterThread *)h;
}

void filter_threads_join(FilterThread **threads, int32_t count)
{
    if (count <= 0) return;
    // count must not exceed MAXIMUM_WAIT_OBJECTS, the limit of both this array and the wait call.
    HANDLE handles[MAXIMUM_WAIT_OBJECTS];
    for (int32_t i = 0; i < count; i++) handles[i] = (HANDLE)threads[i];
    WaitForMultipleObjects((DWORD)count, handles, TRUE, INFINITE);
    for (int32_t i = 0; i < count; i++) CloseHandle(handles[i]);
}
