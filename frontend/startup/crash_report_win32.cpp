// The unhandled-exception filter: once per process, the report and a normal minidump
// through dbghelp.dll taken from the system folder only, then Windows goes on as usual.
#include <windows.h>
#include <dbghelp.h>

#include <cstdio>

#include "base/app_settings.h"
#include "crash_report.h"
#include "shell/game_session.h"
#include "base/log.h"
#include "base/paths.h"

namespace {

// Empty until crash_report_install runs; crash_filter tests report_path for that.
char logs_folder[512], report_path[512], dump_path[512], marker_path[512];

typedef BOOL(WINAPI *MiniDumpWriteDumpFn)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

void append_to_report(const char *text, int length)
{
    // Append access puts the text after what the report already holds. OPEN_ALWAYS creates the
    // file if it is absent.
    HANDLE f = CreateFileA(report_path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, text, (DWORD)length, &written, nullptr);
    CloseHandle(f);
}

// Has the exact type and calling convention Windows expects, while crash_filter takes a plain
// pointer so that the header does not need windows.h.
LONG WINAPI filter_entry(EXCEPTION_POINTERS *e) { return crash_filter(e); }

}  // namespace

void crash_report_install(void)
{
    std::snprintf(logs_folder, sizeof logs_folder, "%s", path_resolve("Logs"));
    std::snprintf(report_path, sizeof report_path, "%s\\vantrel-crash.txt", logs_folder);
    std::snprintf(dump_path, sizeof dump_path, "%s\\vantrel-crash.dmp", logs_folder);
    std::snprintf(marker_path, sizeof marker_path, "%s\\%s", logs_folder, CRASH_REPORT_MARKER);
    // Registered last, so that a crash reaching the filter finds all four paths filled.
    SetUnhandledExceptionFilter(filter_entry);
}

long crash_filter(void *exception_pointers)
{
    // A second thread's crash, or a fault inside this handler that comes back here, leaves at once
    // instead of writing over the first report.
    if (!crash_report_claim()) return EXCEPTION_CONTINUE_SEARCH;
    EXCEPTION_POINTERS *e = (EXCEPTION_POINTERS *)exception_pointers;
    // Missing exception data is tolerated: code and address become 0 and the report is still
    // written.
    uint32_t code = e && e->ExceptionRecord ? (uint32_t)e->ExceptionRecord->ExceptionCode : 0;
    uint64_t address = e && e->ExceptionRecord ? (uint64_t)(uintptr_t)e->ExceptionRecord->ExceptionAddress : 0;
    char line[160];
    // With the report turned off, or before the paths are set, just the exception code goes to the
    // log.
    if (!app_settings.crash_report || !report_path[0]) {
        crash_report_log_text(line, sizeof line, code, address, 0);
        log_printf("%s", line);
        return EXCEPTION_CONTINUE_SEARCH;
    }

    path_create_tree(logs_folder);
    // The module handle is also its load address, which the report subtracts to get the offset. An
    // address outside every module, as after a jump through a null pointer, leaves the handle null
    // and the name empty.
    HMODULE module = nullptr;
    char module_file[512] = "";
    // The flags look the module up by an address inside it and leave its reference count alone, so
    // there is nothing to release.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           (LPCSTR)(uintptr_t)address, &module) &&
        module)
        GetModuleFileNameA(module, module_file, sizeof module_file - 1);
    SYSTEMTIME now;
    GetLocalTime(&now);
    CrashFacts facts = {now.wYear,
                        now.wMonth,
                        now.wDay,
                        now.wHour,
                        now.wMinute,
                        now.wSecond,
                        code,
                        address,
                        module_file[0] ? module_file : nullptr,
                        (uint64_t)(uintptr_t)module,
                        game_is_running()};
    char report[1024];
    int length = crash_report_format(report, sizeof report, facts);
    // CREATE_ALWAYS empties an existing report, so only the last crash is kept. The text is
    // written and closed before the dump is tried, and so remains if the dump fails.
    HANDLE f = CreateFileA(report_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, report, (DWORD)length, &written, nullptr);
        CloseHandle(f);
    }
    crash_report_log_text(line, sizeof line, code, address, 1);
    log_printf("%s", line);
    // Left empty: crash_report_next_start_notice looks only at whether it exists.
    HANDLE marker = CreateFileA(marker_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);

    // Only the system folder's copy: a dbghelp.dll planted beside the program is not loaded.
    HMODULE dbghelp = LoadLibraryExA("dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    MiniDumpWriteDumpFn write_dump =
        dbghelp ? (MiniDumpWriteDumpFn)(void *)GetProcAddress(dbghelp, "MiniDumpWriteDump") : nullptr;
    if (!write_dump) {
        length = crash_report_dump_failed_line(report, sizeof report, 1, 0);
        append_to_report(report, length);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    HANDLE dump = CreateFileA(dump_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (dump == INVALID_HANDLE_VALUE) return EXCEPTION_CONTINUE_SEARCH;
    // The filter runs on the thread that crashed, so the current thread id is the right one. FALSE
    // says that the exception pointers belong to this process's own memory.
    MINIDUMP_EXCEPTION_INFORMATION info = {GetCurrentThreadId(), e, FALSE};
    BOOL ok = write_dump(GetCurrentProcess(), GetCurrentProcessId(), dump, MiniDumpNormal, e ? &info : nullptr, nullptr,
                         nullptr);
    // Read before CloseHandle and DeleteFileA, which could replace the error value.
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(dump);
    if (!ok) {
        // A failed dump may be partly written, so the file is removed and the report gets the
        // error instead.
        DeleteFileA(dump_path);
        length = crash_report_dump_failed_line(report, sizeof report, 0, (uint32_t)error);
        append_to_report(report, length);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void crash_report_test_fault(void)
{
    char value[8];
    // A value too long for the buffer still returns nonzero, the size needed, so its length does
    // not matter.
    if (!GetEnvironmentVariableA("VANTREL_TEST_FAULT", value, sizeof value)) return;
    // Both volatiles keep the compiler from dropping the write or reasoning from the known null.
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
}
