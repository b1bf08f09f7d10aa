// The log file: opened and closed for every line so it stays whole after a crash, and
// started again once it passes 1 MiB.
#include "log.h"

// Paths and texts are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <atomic>
#include <thread>

#include "app_settings.h"
#include "file_layer.h"
#include "paths.h"

namespace {

// A lock word rather than a mutex: the crash filter logs from whatever thread faulted,
// which may be the one holding it, so a waiter gives up after 2001 tries and writes
// unlocked rather than hang.
std::atomic<int> log_lock;

// 1 when the lock was taken, 0 when the writer goes on without it.
int log_lock_take(void)
{
    for (int i = 0; i < 2001; i++) {
        int expected = 0;
        if (log_lock.compare_exchange_strong(expected, 1)) return 1;
        std::this_thread::yield();
    }
    return 0;
}

void log_lock_give(int taken)
{
    if (taken) log_lock.store(0);
}

char log_file_path[512];

void build_log_path(void)
{
    char folder[228];
    std::snprintf(folder, sizeof(folder), "%s", path_resolve("Logs"));
    path_create_tree(folder);
    std::snprintf(log_file_path, sizeof(log_file_path), "%s\\vantrel.log", folder);
}

}  // namespace

int log_format_line(char *out, int size, int year, int month, int day, int hour, int minute,
                    int second, const char *text)
{
    int n = std::snprintf(out, (size_t)size, "%04d-%02d-%02d %02d:%02d:%02d  %s\n", year, month, day,
                          hour, minute, second, text);
    if (n < 0)
        return 0;
    if (n >= size) {
        // Cut text: keep the line ending.
        n = size - 1;
        if (n > 0)
            out[n - 1] = '\n';
    }
    return n;
}

const char *log_path(void)
{
    int taken = log_lock_take();
    if (!log_file_path[0])
        build_log_path();
    log_lock_give(taken);
    return log_file_path;
}

void log_set_path(const char *path)
{
    int taken = log_lock_take();
    if (path)
        std::snprintf(log_file_path, sizeof(log_file_path), "%s", path);
    else
        log_file_path[0] = 0;
    log_lock_give(taken);
}

int log_printf(const char *format, ...)
{
    if (!app_settings.log)
        return 0;

    char text[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char line[1100];
    int length = log_format_line(line, sizeof(line), local.tm_year + 1900, local.tm_mon + 1,
                                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, text);

    // Any thread may log; the lock keeps lines whole and the restart single.
    int taken = log_lock_take();
    if (!log_file_path[0])
        build_log_path();
    FILE *f = file_open(log_file_path, "ab");
    long size = -1;
    if (f && file_seek(f, 0, SEEK_END) == 0)
        size = file_tell(f);
    if (f && size > LOG_RESTART_SIZE) {
        file_close(f);
        f = file_open(log_file_path, "wb");
    }
    if (f) {
        std::fwrite(line, 1, (size_t)length, f);
        file_close(f);
    }
    log_lock_give(taken);
    return length;
}
