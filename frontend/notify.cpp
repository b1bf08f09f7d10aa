// Notifications and the status bar texts. The status bar window, the on-screen display
// and the translation layer belong to other modules; the defaults below stand in for
// them until they are linked.
#include "notify.h"

// Paths and texts are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app_settings.h"
#include "log.h"

#if defined(__GNUC__)
// A weak definition gives way to an ordinary one at link time. Where the macro is empty, a second
// definition of the same function would be a link error.
#define NOTIFY_WEAK __attribute__((weak))
#else
#define NOTIFY_WEAK
#endif

int notify_count;
char status_persistent_text[128];
// The tick until which a timed message stands, or 0 when there is none.
unsigned long status_message_until;

namespace {

// 0 means that no failure has been reported yet.
unsigned long last_save_failure_tick;

const char *const small_words[] = {"a", "an", "the", "to", "of", "in", "on", "at",
                                   "by", "for", "from", "and", "or", "as"};

bool is_small_word(const char *word, size_t length)
{
    // The length is compared as well because word points into a longer text and has no terminator
    // of its own.
    for (const char *w : small_words)
        if (std::strlen(w) == length && std::strncmp(w, word, length) == 0)
            return true;
    return false;
}

bool ends_word(char c)
{
    return c == 0 || c == ' ' || c == ')' || c == ',' || c == ':';
}

}  // namespace

NOTIFY_WEAK void osd_show_message(const char *, int) {}
NOTIFY_WEAK void status_bar_show_part0(const char *) {}
NOTIFY_WEAK void status_bar_show_side(const char *) {}
NOTIFY_WEAK void status_bar_show_progress(int) {}
NOTIFY_WEAK const char *tr(const char *text) { return text; }
NOTIFY_WEAK int game_is_running(void) { return 0; }
NOTIFY_WEAK void show_message_box_warning(const char *) {}

NOTIFY_WEAK unsigned long tick_count_ms(void)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (unsigned long)((unsigned long long)t.tv_sec * 1000u + (unsigned long long)t.tv_nsec / 1000000u);
}

void notify_title_case(const char *text, char *out, int size)
{
    if (size <= 0)
        return;
    char work[256];
    std::snprintf(work, sizeof(work), "%s", text ? text : "");
    size_t n = std::strlen(work);
    // The first letter is raised even in a small word, so "the" at the start becomes "The". Only
    // ASCII letters are changed.
    if (n && work[0] >= 'a' && work[0] <= 'z')
        work[0] = (char)(work[0] - 32);
    for (size_t i = 1; i < n; i++) {
        char c = work[i];
        char before = work[i - 1];
        if (c < 'a' || c > 'z' || (before != ' ' && before != '('))
            continue;
        size_t end = i;
        while (!ends_word(work[end]))
            end++;
        if (!is_small_word(work + i, end - i))
            work[i] = (char)(c - 32);
        // Stops on the last letter, so that the loop's own step lands on the character that ended
        // the word.
        i = end - 1;
    }
    // Keeps the first 24 characters, three dots and the last 28, 55 in all: of 100 characters, 0
    // to 23 and 72 to 99 remain. This fits the 64-byte buffer that notify passes.
    if (n > 56) {
        char shortened[64];
        std::memcpy(shortened, work, 24);
        std::memcpy(shortened + 24, "...", 3);
        std::memcpy(shortened + 27, work + n - 28, 28);
        shortened[55] = 0;
        std::snprintf(out, (size_t)size, "%s", shortened);
        return;
    }
    std::snprintf(out, (size_t)size, "%s", work);
}

void status_bar_message(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    // The format is translated, not the finished text, so a translation must keep the same
    // conversions in the same order.
    std::vsnprintf(text, sizeof(text), tr(format), args);
    va_end(args);
    status_message_until = tick_count_ms() + 4000;
    // 0 is kept for "no timed message", so a sum that wraps round to 0 is moved to 1.
    if (!status_message_until)
        status_message_until = 1;
    status_bar_show_part0(text);
}

void notify(const char *format, ...)
{
    notify_count++;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), tr(format), args);
    va_end(args);
    log_printf("%s", text);
    if (app_settings.osd && game_is_running()) {
        char shown[64];
        notify_title_case(text, shown, sizeof(shown));
        // Settings up to 6 are shown one second longer, so 2 gives 3; larger ones give 3.
        int seconds = app_settings.message_seconds > 6 ? 3 : app_settings.message_seconds + 1;
        osd_show_message(shown, seconds);
    }
    // The text goes in as an argument, because a percent sign in it would be read as a conversion
    // if it were the format.
    status_bar_message("%s", text);
}

void status_bar_set_text(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(status_persistent_text, sizeof(status_persistent_text), tr(format), args);
    va_end(args);
    // Ends a timed message early, as the persistent text now takes its place.
    status_message_until = 0;
    status_bar_show_part0(status_persistent_text);
}

void status_bar_set_side_text(const char *text)
{
    status_bar_show_side(text ? text : "");
}

void status_progress(int permille)
{
    // Any negative value becomes -1, and values above 1000 are held at 1000.
    status_bar_show_progress(permille < 0 ? -1 : (permille > 1000 ? 1000 : permille));
}

void save_failed_notice(int when)
{
    // 1 warns in a message box each time, 0 gives a notification at most once a minute, and other
    // values do nothing.
    if (when == 1) {
        show_message_box_warning(
            "The game's save data could not be written. Check that the Saves folder exists, is not "
            "read-only, is not full and that no other program holds the file.");
        return;
    }
    if (when != 0)
        return;
    unsigned long now = tick_count_ms();
    // The unsigned difference stays right when the tick counter wraps. A failure within the minute
    // does not restart it, so repeated failures are still reported once a minute.
    if (last_save_failure_tick && now - last_save_failure_tick < 60000)
        return;
    last_save_failure_tick = now ? now : 1;
    notify("The save data could not be written (check the Saves folder)");
}
