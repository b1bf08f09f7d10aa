// The platform's threads, events, clock and read cancelling for the cover loader:
// cover_threads_posix.cpp or cover_threads_win32.cpp.
#pragma once
#include <cstdint>

void *cover_os_thread_start(int (*procedure)(void *), void *argument, int below_normal);
int cover_os_thread_wait(void *thread, uint32_t ms);
void cover_os_thread_close(void *thread);
void cover_os_cancel_io(void *thread);
void *cover_os_event_create(void);
void cover_os_event_set(void *event);
void cover_os_event_reset(void *event);
void cover_os_event_wait(void *event);
void cover_os_event_close(void *event);
void cover_os_sleep(uint32_t ms);
uint32_t cover_os_tick(void);
