// The platform's side of browser_system: browser_system_posix.cpp or
// browser_system_win32.cpp.
#pragma once
#include "browser_system.h"

void *os_find_first(const char *pattern, BrowserFind *out);
int os_find_next(void *search, BrowserFind *out);
void os_find_close(void *search);
int os_path_kind(const char *path, uint64_t *size);
int os_read_head_shared(const char *path, void *buffer, int size);
// The thread runs detached on both platforms and no handle comes back to wait on, so argument must
// stay valid until procedure is done with it.
int os_start_thread(int (*procedure)(void *), void *argument);
uint32_t os_tick_ms(void);
const uint8_t *os_genre_resource(uint32_t *size);
