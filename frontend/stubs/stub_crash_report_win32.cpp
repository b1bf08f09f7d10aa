// Stand-in until the crash report and the environment log are built.
#include <windows.h>

#include "stubs/crash_report.h"

void log_environment(void) {}
long crash_filter(void *) { return EXCEPTION_CONTINUE_SEARCH; }
