/*
 * Builds the crash texts in buffers the caller provides, without allocating memory itself, and
 * holds the process-wide flag that lets one crash through. On the following start it turns the
 * marker file left by the crash into a notice for the user.
 */
#include "crash_report.h"

#include <atomic>
#include <cstdio>

#include "base/paths.h"

// snprintf returns the length it wanted, not the length it wrote: 200 in a buffer of 160 becomes
// 159. An error gives 0.
static int cut(int n, int size) { return n < 0 ? 0 : n >= size ? size - 1 : n; }

int crash_report_format(char *out, int size, const CrashFacts &f)
{
    // Split in two because long has 32 bits on Windows: 0x7FF612345678 prints as 00007FF612345678.
    uint32_t high = (uint32_t)(f.address >> 32), low = (uint32_t)f.address;
    // Without a module there is no base to subtract, so the line shows "?" with the low half of
    // the address.
    uint32_t offset = f.module ? (uint32_t)(f.address - f.module_base) : low;
    int n = std::snprintf(out, (size_t)size,
                          "%04d-%02d-%02d %02d:%02d:%02d  Vantrel crashed (%s)\r\n"
                          "Exception %08lX at address %08lX%08lX\r\n"
                          "Module %s + %08lX\r\n"
                          "Game running: %s\r\n",
                          f.year, f.month, f.day, f.hour, f.minute, f.second, "64-bit", (unsigned long)f.code,
                          (unsigned long)high, (unsigned long)low, f.module ? f.module : "?", (unsigned long)offset,
                          f.game_running ? "yes" : "no");
    return cut(n, size);
}

int crash_report_dump_failed_line(char *out, int size, int dbghelp_missing, uint32_t error)
{
    int n = dbghelp_missing
                ? std::snprintf(out, (size_t)size, "Minidump not written (dbghelp.dll not found)\r\n")
                : std::snprintf(out, (size_t)size, "Minidump not written (error %08lX)\r\n", (unsigned long)error);
    return cut(n, size);
}

int crash_report_log_text(char *out, int size, uint32_t code, uint64_t address, int with_address)
{
    int n = with_address
                ? std::snprintf(out, (size_t)size, "CRASH: exception %08lX at address %08lX%08lX", (unsigned long)code,
                                (unsigned long)(uint32_t)(address >> 32), (unsigned long)(uint32_t)address)
                : std::snprintf(out, (size_t)size, "CRASH: exception %08lX", (unsigned long)code);
    return cut(n, size);
}

static std::atomic<int> crash_flag;

// The exchange reads and sets in one step, so of two threads crashing together just one gets 1.
int crash_report_claim(void) { return crash_flag.exchange(1) == 0; }

int crash_report_next_start_notice(const char *logs_folder, char *out, int size)
{
    char marker[600], report[600];
    std::snprintf(marker, sizeof marker, "%s\\%s", logs_folder, CRASH_REPORT_MARKER);
    if (!platform_file_exists(marker)) return 0;
    // Removed before the notice is made, so one crash is announced once.
    platform_delete_file(marker);
    std::snprintf(report, sizeof report, "%s\\vantrel-crash.txt", logs_folder);
    // The marker can outlive the report, so the path is named only when the file is there.
    if (platform_file_exists(report))
        std::snprintf(out, (size_t)size,
                      "Vantrel ended abnormally the last time it ran. A report of the crash was written to:\n%s",
                      report);
    else std::snprintf(out, (size_t)size, "Vantrel ended abnormally the last time it ran.");
    return 1;
}
