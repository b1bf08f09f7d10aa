/*
 * Formats each message sent to log_cb and appends it with its level to one static list; captures
 * must not overlap, because they share that list and the single hook.
 */
#include "platform_log_capture.h"

#include <cstdarg>
#include <cstdio>

std::vector<CapturedLog> LogCapture::lines;

namespace {

void capture_log(enum retro_log_level level, const char *format, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    LogCapture::lines.push_back({level, text});
}

}  // namespace

LogCapture::LogCapture()
{
    // Each capture starts with no message repeating.
    log_cb = nullptr;
    lumo_log_flush();
    lines.clear();
    log_cb = capture_log;
}

LogCapture::~LogCapture() { log_cb = nullptr; }
