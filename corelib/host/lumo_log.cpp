// The library's messages, handed to the host's log.
#include "lumo_log.h"

#include <cstdarg>
#include <cstdio>

#include "lumo_host.h"

retro_log_printf_t log_cb;

namespace {

void log_text(enum retro_log_level level, const char* format, va_list ap)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, ap);
    log_cb(level, "%s", text);
}

}  // namespace

void lumo_log(enum retro_log_level level, const char* format, ...)
{
    if (!log_cb)
        return;
    va_list ap;
    va_start(ap, format);
    log_text(level, format, ap);
    va_end(ap);
}

void lprintf(const char* format, ...)
{
    if (!log_cb)
        return;
    va_list ap;
    va_start(ap, format);
    log_text(RETRO_LOG_INFO, format, ap);
    va_end(ap);
}
