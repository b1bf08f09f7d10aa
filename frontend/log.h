// The log: Logs\vantrel.log, one time-stamped line per call, from any thread.
#pragma once

// log_printf, which the machine calls too, appends one line when [general] log is on.
#include "core/host.h"

// The log file's path (built on first use).
const char *log_path(void);
// Replaces the log path (tests); NULL makes it be built again.
void log_set_path(const char *path);

// Formats the line as written: "YYYY-MM-DD hh:mm:ss  text\n". Returns its length.
int log_format_line(char *out, int size, int year, int month, int day, int hour, int minute,
                    int second, const char *text);

constexpr long LOG_RESTART_SIZE = 1048576;
