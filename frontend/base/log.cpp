// The log file: opened and closed for every line so it stays whole after a crash, moved
// to "vantrel.log.1" once it passes 1 MiB; a line repeating is written a few times, then
// counted.
#include "log.h"

// Paths and texts are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "app_settings.h"
#include "file_layer.h"
#include "paths.h"

namespace {

// A lock word rather than a mutex, holding its owner's number: the crash filter logs from
// whatever thread faulted, which may be the one holding it, so that thread writes unlocked
// rather than hang; any other waits for the holder, at most two seconds.
std::atomic<int> log_lock;
std::atomic<int> log_thread_count;

int log_thread_number(void)
{
    thread_local int number = ++log_thread_count;
    return number;
}

// 1 when the lock was taken, 0 when the writer goes on without it.
int log_lock_take(void)
{
    int self = log_thread_number();
    if (log_lock.load() == self) return 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0;; i++) {
        int expected = 0;
        if (log_lock.compare_exchange_strong(expected, self)) return 1;
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= give_up) return 0;
        std::this_thread::yield();
    }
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

int log_format_line(char *out, int size, int year, int month, int day, int hour, int minute, int second,
                    const char *text)
{
    int n = std::snprintf(out, (size_t)size, "%04d-%02d-%02d %02d:%02d:%02d  %s\n", year, month, day, hour, minute,
                          second, text);
    if (n < 0) return 0;
    if (n >= size) {
        // Cut text: keep the line ending.
        n = size - 1;
        if (n > 0) out[n - 1] = '\n';
    }
    return n;
}

const char *log_path(void)
{
    int taken = log_lock_take();
    if (!log_file_path[0]) build_log_path();
    log_lock_give(taken);
    return log_file_path;
}


namespace {

// Repeats of one line, told by its text: the first LOG_WRITTEN are written, the rest only
// counted, and the count is written once a second while they go on and before the next
// other line. Kept under the log lock.
struct LogRepeat {
    char last[1025];
    unsigned same;     // lines equal to last so far, the first included
    unsigned counted;  // of those, not written since the last count line
    uint64_t since;    // when the count was last written, or began
};
LogRepeat repeat;

uint64_t steady_ms(void)
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
uint64_t (*log_clock)(void) = steady_ms;

// Lines to write at once: a count line and the line itself. A fixed buffer: the crash
// filter logs too, when the heap may not be trusted.
struct LogLines {
    char text[1300];
    int length;
};

// Appends the time-stamped form of a text; the length it added.
int stamp(LogLines &out, const char *text)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    int n = log_format_line(out.text + out.length, (int)sizeof(out.text) - out.length, local.tm_year + 1900,
                            local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, text);
    out.length += n;
    return n;
}

void stamp_count(LogLines &out)
{
    char text[64];
    std::snprintf(text, sizeof text, "(the last message was repeated %u times)", repeat.counted);
    stamp(out, text);
    repeat.counted = 0;
    repeat.since = log_clock();
}

// Past its limit the log moves to "vantrel.log.1" (the one before is dropped) and a new
// one begins; where it cannot be moved it is started again.
void append(const LogLines &lines)
{
    FILE *f = file_open(log_file_path, "ab");
    long size = -1;
    if (f && file_seek(f, 0, SEEK_END) == 0) size = file_tell(f);
    if (f && size > LOG_ROTATE_SIZE) {
        file_close(f);
        char older[520];
        std::snprintf(older, sizeof(older), "%s.1", log_file_path);
        f = file_open(log_file_path, platform_move_replace(log_file_path, older) ? "ab" : "wb");
    }
    if (f) {
        std::fwrite(lines.text, 1, (size_t)lines.length, f);
        file_close(f);
    }
}

}  // namespace

void log_set_path(const char *path)
{
    int taken = log_lock_take();
    if (path) std::snprintf(log_file_path, sizeof(log_file_path), "%s", path);
    else log_file_path[0] = 0;
    repeat = LogRepeat{};
    log_lock_give(taken);
}

void log_set_clock(uint64_t (*milliseconds)(void))
{
    int taken = log_lock_take();
    log_clock = milliseconds ? milliseconds : steady_ms;
    repeat = LogRepeat{};
    log_lock_give(taken);
}

int log_printf(const char *format, ...)
{
    if (!app_settings.log) return 0;

    char text[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    // Any thread may log; the lock keeps lines whole, the repeats counted and the rotation single.
    int taken = log_lock_take();
    if (!log_file_path[0]) build_log_path();
    LogLines lines;
    lines.length = 0;
    int length = 0;
    if (repeat.same && std::strcmp(text, repeat.last) == 0) {
        repeat.same++;
        if (repeat.same <= LOG_WRITTEN) {
            length = stamp(lines, text);
        } else {
            if (!repeat.counted++) repeat.since = log_clock();
            if (log_clock() - repeat.since >= 1000) stamp_count(lines);
        }
    } else {
        if (repeat.counted) stamp_count(lines);
        std::snprintf(repeat.last, sizeof(repeat.last), "%s", text);
        repeat.same = 1;
        length = stamp(lines, text);
    }
    if (lines.length) append(lines);
    log_lock_give(taken);
    return length;
}
