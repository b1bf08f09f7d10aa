// Notifications and the status bar: notify reports a passing event to the log, the
// on-screen display and the status bar; the status-bar calls set its texts and progress.
#pragma once

extern int notify_count;

void notify(const char *format, ...);
void status_bar_set_text(const char *format, ...);
void status_bar_message(const char *format, ...);
void status_bar_set_side_text(const char *text);
void status_progress(int permille);
void save_failed_notice(int when);

// The persistent status text and the temporary message's expiry (tick ms, 0 none).
extern char status_persistent_text[128];
extern unsigned long status_message_until;

// Receivers of the messages, set by the modules that own them at start-up; the defaults
// do nothing (no on-screen display, no status bar, English texts, no game).
struct NotifyHost {
    void (*osd_show_message)(const char *text, int seconds);
    void (*status_bar_text)(const char *text);  // part 0 of the status bar
    void (*status_bar_side)(const char *text);  // part 1, widened to fit
    void (*status_bar_progress)(int permille);  // 0-1000; negative hides
    const char *(*translate)(const char *text);
    int (*game_running)(void);
    unsigned long (*tick_ms)(void);         // GetTickCount
    void (*warning_box)(const char *text);  // message box, exclamation icon
};
extern NotifyHost notify_host;
