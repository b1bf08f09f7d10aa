// The host's log interface as the library keeps it.
#pragma once

#include <libretro.h>

// The host's log function (environment command 27, asked for at start-up); NULL when the
// host gave none, and then every message of the library is dropped.
extern retro_log_printf_t log_cb;

// Formats into 1,024 bytes (longer text is cut) and hands the text to log_cb at level
// (RETRO_LOG_DEBUG to RETRO_LOG_ERROR); nothing when log_cb is NULL. lprintf is this at
// info level. A message repeating (the same format, whatever its values) is written three
// times, then only counted: "(the last message was repeated N times)" follows a line of it
// once a second while it goes on, and once more when it has stopped for a second.
void lumo_log(enum retro_log_level level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 2, 3)))
#endif
    ;

// The end of a frame: the limiter's clock, a second being frames_per_second frames.
void lumo_log_frame_end(int frames_per_second);
// Writes the counts still open and forgets every message (a game unloaded, a new capture).
void lumo_log_flush(void);
