// The host's log interface as the library keeps it.
#pragma once

#include <libretro.h>

// The host's log function (environment command 27, asked for at start-up); NULL when the
// host gave none, and then every message of the library is dropped.
extern retro_log_printf_t log_cb;

// Formats into 1,024 bytes (longer text is cut) and hands the text to log_cb at level
// (RETRO_LOG_DEBUG to RETRO_LOG_ERROR); nothing when log_cb is NULL. lprintf is this at
// info level.
void lumo_log(enum retro_log_level level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 2, 3)))
#endif
    ;
