// The crash report: Logs\vantrel-crash.txt (date and time, exception code and address,
// module and offset, whether a game ran) and Logs\vantrel-crash.dmp, the last crash only.
// The texts are made here; the unhandled-exception filter is crash_report_win32.cpp.
#pragma once
#include <cstdint>

struct CrashFacts {
    int year, month, day, hour, minute, second;  // local time
    uint32_t code;
    uint64_t address;
    const char *module;  // the file of the module holding the address, or null
    uint64_t module_base;
    int game_running;
};

// Lines 1 to 4 of the report, each ended by CR LF; returns the length (cut to size).
int crash_report_format(char *out, int size, const CrashFacts &facts);
// The line appended when no dump was written: with dbghelp missing, or the error.
int crash_report_dump_failed_line(char *out, int size, int dbghelp_missing, uint32_t error);
// The log's line for a crash: with the address when the report is on, else the code only.
int crash_report_log_text(char *out, int size, uint32_t code, uint64_t address, int with_address);
// 1 for the first caller in the process, 0 ever after (the handler works once).
int crash_report_claim(void);

// Beside the report the crash leaves a marker, so that the next start can tell the user.
#define CRASH_REPORT_MARKER "vantrel-crash.new"
// At start-up: when the last run's crash left its marker in the Logs folder, removes it,
// writes the notice for the user (naming the report) and returns 1; else 0.
int crash_report_next_start_notice(const char *logs_folder, char *out, int size);

#ifdef _WIN32
// The unhandled-exception filter (an EXCEPTION_POINTERS*); returns 0, so Windows ends
// the program as usual.
long crash_filter(void *exception_pointers);
// Resolves the report's paths beforehand, so the filter only writes.
void crash_report_install(void);
// Test hook: with the environment variable VANTREL_TEST_FAULT set, faults on purpose.
void crash_report_test_fault(void);
#endif
