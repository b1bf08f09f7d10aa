// The library's messages, handed to the host's log. A diagnostic that repeats (one format,
// whatever its values: an undefined opcode in a loop, an overflow on every access) would
// otherwise reach the host millions of times a second: each is written a few times, then
// only counted, and the count is written once a second.
#include "lumo_log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lumo_host.h"

retro_log_printf_t log_cb;

namespace {

enum : uint32_t {
    LOG_TEXT = 1024,
    LOG_SLOTS = 32,           // messages followed at once
    LOG_WRITTEN = 3,          // lines of one message written before it is counted
    LOG_FRAMES_DEFAULT = 60,  // a second before the host's first frame
};

// One message of the recent ones, told by its format.
struct LogRepeat {
    const char *format;  // null: a free slot
    uint32_t written;    // lines written since it began
    uint32_t counted;    // instances not written since the last count line
    uint32_t seen;       // frame of its latest instance
    uint32_t reported;   // frame of its last count line, or of its first counted instance
    enum retro_log_level level;
    char text[LOG_TEXT];  // its latest line written
};

struct LogLimiter {
    LogRepeat slots[LOG_SLOTS];
    uint32_t frame;
    uint32_t second;  // frames of a second
};
LogLimiter limiter = {{}, 0, LOG_FRAMES_DEFAULT};

void write_count(LogRepeat &s)
{
    log_cb(s.level, "(the last message was repeated %u times)\n", (unsigned)s.counted);
    s.counted = 0;
    s.reported = limiter.frame;
}

// A message that stopped: its count follows its latest line written, and the slot is freed.
void retire(LogRepeat &s)
{
    if (s.counted) {
        log_cb(s.level, "%s", s.text);
        write_count(s);
    }
    s.format = nullptr;
}

LogRepeat &slot_of(const char *format)
{
    LogRepeat *oldest = &limiter.slots[0];
    for (LogRepeat &s : limiter.slots) {
        if (s.format == format) return s;
        if (!s.format || (oldest->format && s.seen < oldest->seen)) oldest = &s;
    }
    if (oldest->format) retire(*oldest);
    oldest->format = format;
    oldest->written = oldest->counted = 0;
    return *oldest;
}

void log_text(enum retro_log_level level, const char *format, va_list ap)
{
    LogRepeat &s = slot_of(format);
    s.seen = limiter.frame;
    s.level = level;
    if (s.written < LOG_WRITTEN || (s.counted && limiter.frame - s.reported >= limiter.second)) {
        std::vsnprintf(s.text, sizeof s.text, format, ap);
        log_cb(level, "%s", s.text);
        if (s.written < LOG_WRITTEN) s.written++;
        else write_count(s);
        return;
    }
    // Counted only: not even formatted.
    if (!s.counted++) s.reported = limiter.frame;
}

}  // namespace

void lumo_log_frame_end(int frames_per_second)
{
    limiter.frame++;
    limiter.second = frames_per_second > 0 ? (uint32_t)frames_per_second : LOG_FRAMES_DEFAULT;
    if (!log_cb) return;
    for (LogRepeat &s : limiter.slots)
        if (s.format && limiter.frame - s.seen >= limiter.second) retire(s);
}

void lumo_log_flush(void)
{
    for (LogRepeat &s : limiter.slots) {
        if (s.format && log_cb) retire(s);
        s.format = nullptr;
    }
}

void lumo_log(enum retro_log_level level, const char *format, ...)
{
    if (!log_cb) return;
    va_list ap;
    va_start(ap, format);
    log_text(level, format, ap);
    va_end(ap);
}

void lprintf(const char *format, ...)
{
    if (!log_cb) return;
    va_list ap;
    va_start(ap, format);
    log_text(RETRO_LOG_INFO, format, ap);
    va_end(ap);
}
