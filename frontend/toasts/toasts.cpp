/*
 * Decides when a birthday text applies, how the credits scroll and are coloured, and when typed
 * letters or quick clicks set off a hidden effect, without touching a window. The caller passes in
 * dates, keys, timer ticks and clicks and acts on the results. Letters and click counts persist
 * between calls in plain globals with no lock. Time and sound go through easter_egg_host, which
 * starts with functions that return 0 so that it can be called before it is bound.
 */
#include "toasts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const BirthdayEntry birthday_table[BIRTHDAY_ENTRIES] = {
    {7, 15, "Happy birthday, SG-1000! (Japan, 1983)"},
    {10, 20, "Happy birthday, Master System! (Mark III, Japan, 1985)"},
    {10, 29, "Happy birthday, Mega Drive! (Japan, 1988)"},
    {8, 14, "Happy birthday, Genesis! (USA, 1989)"},
    {10, 6, "Happy birthday, Game Gear! (Japan, 1990)"},
    {12, 12, "Happy birthday, Mega CD! (Japan, 1991)"},
    {4, 26, "Happy birthday, Game Gear! (USA, 1991)"},
    {10, 15, "Happy birthday, Sega CD! (USA, 1992)"},
    {6, 26, "Happy birthday, Sega Pico! (Japan, 1993)"},
    {11, 21, "Happy birthday, 32X! (USA, 1994)"},
    {12, 3, "Happy birthday, Super 32X! (Japan, 1994)"},
};

const char *birthday_text_for(int month, int day)
{
    for (const BirthdayEntry &e : birthday_table)
        if (e.month == month && e.day == day) return e.text;
    return nullptr;
}

char toast_text[TOAST_TEXT_MAX + 1];
int toast_is_birthday;

// A null becomes an empty text, and a longer one is cut to 159 characters plus the terminator.
void toast_keep_text(const char *text) { std::snprintf(toast_text, sizeof toast_text, "%s", text ? text : ""); }

// The people behind each component are credited as the project's team.
const char *const credits_lines[CREDITS_LINES] = {
    "VANTREL",
    "",
    "Windows Emulator",
    "The Vantrel team",
    "",
    "Caldrith Core",
    "The Vantrel team",
    "",
    "Original Orvelle",
    "The Vantrel team",
    "",
    "Kestrune (32X)",
    "The Vantrel team",
    "",
    "Cycle-exact OPN2 / OPLL",
    "The Vantrel team",
    "",
    "Thanks for playing!",
    "",
    "(click or press a key)",
};

// Red is the low byte, as in a COLORREF: rgb(80, 140, 255) gives 0x00FF8C50.
static constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

uint32_t credits_line_colour(int line)
{
    if (line == 0) return rgb(80, 140, 255);
    // The range tests come first, so a line outside the table is never looked up and ends up grey.
    bool empty = line < 0 || line >= CREDITS_LINES || !credits_lines[line][0];
    // The table runs in threes, so 3, 6, 9, 12 and 15 are the team lines and turn grey. Adding or
    // removing a single line shifts the colours of those after it.
    if (!empty && line % 3 != 0) return rgb(255, 255, 255);
    return rgb(170, 170, 170);
}

int credits_scroll_tick(int *position)
{
    // From -599 the position still moves to -600 and 1 is returned. The next tick would reach
    // -601, so it returns 0.
    if (*position - 1 < CREDITS_SCROLL_END) return 0;
    (*position)--;
    return 1;
}

int credits_line_visible(int position, int line, int client_height)
{
    int top = position + CREDITS_LINE_HEIGHT * line;
    return top < client_height && top + CREDITS_LINE_HEIGHT > 0;
}

CreditsKeys credits_keys;

int credits_keys_feed(CreditsKeys *keys, int vk, uint32_t flags, int list_shown, int ctrl_or_alt)
{
    if (flags & (1u << 30)) return CREDITS_KEY_IGNORED;  // held down, repeating
    switch (vk) {
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x14:
    case 0xA0:
    case 0xA1:  // Shift, Ctrl, Alt, Caps Lock
        // Modifiers leave the letters alone, so pressing Shift within the word does not break it.
        return CREDITS_KEY_IGNORED;
    }
    // Virtual key codes of letters equal the capital ASCII letters, so the match does not depend
    // on Shift or Caps Lock.
    if (!list_shown || ctrl_or_alt || vk < 'A' || vk > 'Z') {
        keys->count = 0;
        return CREDITS_KEY_CLEARED;
    }
    // A full buffer drops its oldest letter and keeps six, so count never passes 7 and the write
    // below stays inside letters.
    if (keys->count >= 7) {
        std::memmove(keys->letters, keys->letters + 1, 6);
        keys->count = 6;
    }
    keys->letters[keys->count++] = (char)vk;
    if (keys->count >= 4 && std::memcmp(keys->letters + keys->count - 4, "VTRL", 4) == 0) {
        keys->count = 0;
        return CREDITS_KEY_WORD;
    }
    return CREDITS_KEY_KEPT;
}

int click_counter_hit(ClickCounter *c, uint32_t now_ms)
{
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 is 512 ms. The limit applies between neighbouring clicks, not to the whole row.
    if (c->count > 0 && now_ms - c->last_ms <= c->window_ms) c->count++;
    else c->count = 1;
    c->last_ms = now_ms;
    if (c->count < 7) return 0;
    c->count = 0;
    return 1;
}

static uint32_t no_clock(void) { return 0; }
static int no_sound(int) { return 0; }
static constexpr EasterEggHost absent_easter_egg_host(void)
{
    EasterEggHost h = {};
    h.now_ms = no_clock;
    h.play = no_sound;
    return h;
}

EasterEggHost easter_egg_host = absent_easter_egg_host();
ClickCounter logo_clicks = {0, 0, 1500}, about_clicks = {0, 0, 1500}, accent_clicks = {0, 0, 3000};

void easter_egg_logo_click(void)
{
    if (click_counter_hit(&logo_clicks, easter_egg_host.now_ms())) easter_egg_host.play(SOUND_LOGO_CLICKS);
}

int easter_egg_logo_wobble(int t, int amplitude)
{
    if (t > LOGO_WOBBLE_MS) return 0;
    // A sine with a period of about 283 ms, faded in a straight line to 0 at 700 ms. For amplitude
    // 10 at t = 70 it is 10 * 0.9999 * 0.9, cut to 8.
    return (int)(amplitude * std::sin(t / 45.0) * (1.0 - t / (double)LOGO_WOBBLE_MS));
}

void easter_egg_about_click_on_icon(int inside_icon)
{
    if (!inside_icon) {
        about_clicks.count = 0;
        return;
    }
    if (click_counter_hit(&about_clicks, easter_egg_host.now_ms())) easter_egg_host.play(SOUND_ABOUT_CLICKS);
}

// Only reports the seventh click and plays nothing itself. What follows is up to the caller.
int easter_egg_accent_right_click(void) { return click_counter_hit(&accent_clicks, easter_egg_host.now_ms()); }
