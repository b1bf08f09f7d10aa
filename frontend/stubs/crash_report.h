// Stand-in until the crash report and the start-up environment lines of the log are
// built: a crash ends the program as Windows does, and the log has no such lines.
#pragma once

void log_environment(void);
long crash_filter(void *exception_pointers);
