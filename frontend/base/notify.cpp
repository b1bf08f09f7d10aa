// Notifications and the status bar texts. The status bar window and the on-screen
// display belong to the program, which fills notify_host at start-up; before that, and in
// the tests and tools that fill nothing, the defaults below answer. Messages are
// formatted through the translation layer (format_string).
#include "notify.h"

// Paths and texts are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <cstdarg>
#include <cstdio>
#include <chrono>

#include "app_settings.h"
#include "log.h"
#include "ops/notice_ops.h"
#include "translation.h"


// Goes up by one for each notify call, whether or not the on-screen display shows it; a direct
// status_bar_message leaves it alone.
int notify_count;
char status_persistent_text[128];
unsigned long status_message_until;

namespace {

// Tick of the last save failure that was announced; 0 means none so far.
unsigned long last_save_failure_tick;

void no_osd(const char *, int) {}
void no_text(const char *) {}
void no_progress(int) {}
const char *english(const char *text) { return text; }
int no_game(void) { return 0; }

unsigned long steady_ms(void)
{
    using namespace std::chrono;
    return (unsigned long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

unsigned long tick_count_ms(void) { return notify_host.tick_ms ? notify_host.tick_ms() : steady_ms(); }

constexpr NotifyHost absent_notify_host(void)
{
    NotifyHost h = {};
    h.osd_show_message = no_osd;
    h.status_bar_text = no_text;
    h.status_bar_side = no_text;
    h.status_bar_progress = no_progress;
    h.translate = english;
    h.game_running = no_game;
    h.tick_ms = steady_ms;
    h.warning_box = no_text;
    return h;
}

}  // namespace

// The defaults are plain function addresses built by a constexpr function, so they are in place
// before any start-up constructor runs, and an early message finds them.
NotifyHost notify_host = absent_notify_host();

void status_bar_message(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    format_string_v(text, sizeof(text), format, args);
    va_end(args);
    status_message_until = tick_count_ms() + 4000;
    // The sum can wrap round to exactly 0, which would read as no temporary message, so 1 stands
    // in for it.
    if (!status_message_until) status_message_until = 1;
    if (notify_host.status_bar_text) notify_host.status_bar_text(text);
}

void notify(const char *format, ...)
{
    notify_count++;
    char text[256];
    va_list args;
    va_start(args, format);
    format_string_v(text, sizeof(text), format, args);
    va_end(args);
    // The text is already formatted, so it goes on as an argument; used as the format, a percent
    // sign in a file name would be taken for a conversion.
    log_printf("%s", text);
    if (app_settings.osd && notify_host.game_running && notify_host.game_running()) {
        // Settings up to 6 show the message one second longer than their number, so 0 gives 1
        // second and 6 gives 7; anything above 6 gives 3 seconds.
        int seconds = app_settings.message_seconds > 6 ? 3 : app_settings.message_seconds + 1;
        if (notify_host.osd_show_message) notify_host.osd_show_message(text, seconds);
    }
    status_bar_message("%s", text);
}

void status_bar_set_text(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    format_string_v(status_persistent_text, sizeof(status_persistent_text), format, args);
    va_end(args);
    // The new persistent text replaces whatever the bar shows, so the expiry of a temporary
    // message is dropped with it.
    status_message_until = 0;
    if (notify_host.status_bar_text) notify_host.status_bar_text(status_persistent_text);
}

void status_bar_set_side_text(const char *text)
{
    if (notify_host.status_bar_side) notify_host.status_bar_side(text ? text : "");
}

void status_progress(int permille)
{
    // Every negative value is passed on as -1, and 1500 becomes 1000, so the receiver only sees -1
    // to 1000.
    if (notify_host.status_bar_progress)
        notify_host.status_bar_progress(permille < 0 ? -1 : (permille > 1000 ? 1000 : permille));
}

void save_failed_notice(int when)
{
    // 1 opens the warning box every time, 0 gives the passing notice at most once a minute, and
    // other values do nothing.
    if (when == 1) {
        if (notify_host.warning_box)
            notify_host.warning_box("The game's save data could not be written. Check that the Saves "
                                    "folder exists, is not read-only, is not full and that no other "
                                    "program holds the file.");
        return;
    }
    if (when != 0) return;
    unsigned long now = tick_count_ms();
    // A failure that is skipped does not move the stored tick. After a notice at 10000 ms, one at
    // 50000 is dropped and one at 70000 is announced, so lasting trouble is still reported each
    // minute instead of being silenced.
    if (last_save_failure_tick && now - last_save_failure_tick < 60000) return;
    last_save_failure_tick = now ? now : 1;
    notify("The save data could not be written (check the Saves folder)");
}

// The shell's hook group for notices, filled with this module's own calls.
static void log_line(const char *text) { log_printf("%s", text); }
// The hooks take one finished text while the calls here take a format, so these wrappers pass it
// through "%s".
static void notify_text(const char *text) { notify("%s", text); }
static void status_text(const char *text) { status_bar_set_text("%s", text); }
static void status_message(const char *text) { status_bar_message("%s", text); }

void notice_ops_bind(void)
{
    notice_ops.log_line = log_line;
    notice_ops.notify = notify_text;
    notice_ops.status_text = status_text;
    notice_ops.status_message = status_message;
}
