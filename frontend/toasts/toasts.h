// The console-birthday toast, the credits typed over the game list and the hidden
// seven-click sounds: the decisions, kept apart from their windows (toasts_win32.h).
#pragma once
#include <cstdint>

// Launch anniversaries, looked up in table order.
struct BirthdayEntry {
    int month, day;
    const char *text;
};
constexpr int BIRTHDAY_ENTRIES = 11;
extern const BirthdayEntry birthday_table[BIRTHDAY_ENTRIES];
// The first row of that day, or null.
const char *birthday_text_for(int month, int day);

// The toast's text (at most 159 characters) and whether it is the birthday toast.
constexpr int TOAST_TEXT_MAX = 159;
extern char toast_text[TOAST_TEXT_MAX + 1];
extern int toast_is_birthday;
void toast_keep_text(const char *text);

// The credits: 20 lines 28 pixels apart, scrolled up from 420 until past -600.
constexpr int CREDITS_LINES = 20;
constexpr int CREDITS_LINE_HEIGHT = 28;
constexpr int CREDITS_SCROLL_START = 420;
constexpr int CREDITS_SCROLL_END = -600;
extern const char *const credits_lines[CREDITS_LINES];
// The line's colour as 0x00BBGGRR: line 0 blue, a non-empty line whose number is not a
// multiple of 3 white, the others grey.
uint32_t credits_line_colour(int line);
// One timer tick: the position one lower; 0 (position kept) when it would go below the
// end, and the window closes.
int credits_scroll_tick(int *position);
// Whether line's band touches a client area of that height.
int credits_line_visible(int position, int line, int client_height);

// The letters typed over the game list (up to 7), watched for the product word.
struct CreditsKeys {
    char letters[8];
    int count;
};
extern CreditsKeys credits_keys;
enum CreditsKeyResult { CREDITS_KEY_IGNORED, CREDITS_KEY_CLEARED, CREDITS_KEY_KEPT, CREDITS_KEY_WORD };
// One WM_KEYDOWN (virtual key, key flags): CREDITS_KEY_WORD when the last four letters
// spell "VTRL" (the buffer is emptied then).
int credits_keys_feed(CreditsKeys *keys, int vk, uint32_t flags, int list_shown, int ctrl_or_alt);

// Seven clicks in a row, each within the window of the one before.
struct ClickCounter {
    int count;
    uint32_t last_ms;
    uint32_t window_ms;
};
// 1 on the seventh click of a row (the count starts again).
int click_counter_hit(ClickCounter *counter, uint32_t now_ms);

constexpr int SOUND_LOGO_CLICKS = 7007;
constexpr int SOUND_ABOUT_CLICKS = 7008;
constexpr int LOGO_WOBBLE_MS = 700;

// The clock and the sound player of the easter eggs (bound by the Windows side).
struct EasterEggHost {
    uint32_t (*now_ms)(void);
    int (*play)(int resource);  // 1 when the sound was found
};
extern EasterEggHost easter_egg_host;
extern ClickCounter logo_clicks, about_clicks, accent_clicks;

// The User Guide logo's left click: the seventh quick one plays RCDATA 7007.
void easter_egg_logo_click(void);
// The logo's sideways offset at t ms of its wobble.
int easter_egg_logo_wobble(int elapsed_ms, int amplitude);
// A click on the About dialog, inside its icon or not: the seventh quick one on the
// icon plays RCDATA 7008; a click elsewhere starts the count again.
void easter_egg_about_click_on_icon(int inside_icon);
// A right-click on the accent colour list: 1 on the seventh quick one.
int easter_egg_accent_right_click(void);
