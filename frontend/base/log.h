// The log: Logs\vantrel.log, one time-stamped line per call, from any thread.
#pragma once
#include <cstdint>

// log_printf, which the machine calls too, appends one line when [general] log is on.
#include "core/host.h"

// The log file's path (built on first use).
const char *log_path(void);
// Replaces the log path (tests), forgetting the repeats of the old one; NULL makes it be
// built again.
void log_set_path(const char *path);

// Formats the line as written: "YYYY-MM-DD hh:mm:ss  text\n". Returns its length.
int log_format_line(char *out, int size, int year, int month, int day, int hour, int minute, int second,
                    const char *text);

// Past this size the log moves to "vantrel.log.1" and a new one begins.
constexpr long LOG_ROTATE_SIZE = 1048576;
// Lines of one text in a row that are written; further ones are counted, the count
// "(the last message was repeated N times)" written once a second and before the next
// other line.
constexpr unsigned LOG_WRITTEN = 3;
// The clock of that second in milliseconds (tests); NULL is the steady clock. Forgets the
// repeats.
void log_set_clock(uint64_t (*milliseconds)(void));
