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

// The on-screen copy of a message: title case, shortened past 56 characters.
void notify_title_case(const char *text, char *out, int size);

// Receivers of the messages, provided by other modules (defaults do nothing):
// the on-screen display, the status bar window, the translation layer, the game session.
void osd_show_message(const char *text, int seconds);
void status_bar_show_part0(const char *text);          // sets part 0 of the status bar
void status_bar_show_side(const char *text);           // sets part 1, widened to fit
void status_bar_show_progress(int permille);           // negative hides
const char *tr(const char *text);
int game_is_running(void);
unsigned long tick_count_ms(void);
void show_message_box_warning(const char *text);
