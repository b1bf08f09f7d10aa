/*
 * Supplies the texts of the shortcut list and the About window without any Windows calls: it
 * splits shortcut lines into rows for a callback and formats the credits and the link into buffers
 * the caller owns.
 */
#include "help_windows.h"

#include <cstdio>
#include <cstring>
#include <string>

// about_text names each entry by index, so another line needs a change there as well as in
// ABOUT_CREDIT_LINES.
const char *const about_credit_lines[ABOUT_CREDIT_LINES] = {
    "Vantrel: (C) 2019-2026 the Vantrel developers.",
    "Caldrith, the emulation core: (C) 2019-2026 the Vantrel developers.",
    "Kestrune, the 32X core library: (C) 2021-2026 the Vantrel developers.",
};

int shortcut_list_rows(const char *text, void (*row)(void *context, const char *action, const char *keys),
                       void *context)
{
    int rows = 0;
    // A null text gives no rows, and a last line without "\r\n" still counts.
    for (const char *p = text; p && *p;) {
        const char *end = std::strstr(p, "\r\n");
        std::string line(p, end ? (size_t)(end - p) : std::strlen(p));
        size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            // A terminator over the tab makes two C strings of one line. Both belong to the local
            // string, so the callback must copy what it wants to keep.
            line[tab] = 0;
            if (row) row(context, line.c_str(), line.c_str() + tab + 1);
            rows++;
        }
        if (!end) break;
        p = end + 2;
    }
    return rows;
}

void about_text(char *out, size_t size)
{
    if (!size) return;
    std::snprintf(out, size,
                  "%s\r\n\r\nA Windows emulator for Sega Mega Drive / Genesis, Master System, Game Gear, SG-1000, "
                  "Mega CD, Pico and 32X, based on Caldrith and Kestrune.\r\n\r\n%s\r\n%s\r\n%s\r\n\r\n"
                  "Vantrel is free software, given as it is, without any warranty; it may be copied and passed "
                  "on under the terms of the licence that comes with it.",
                  ABOUT_TITLE, about_credit_lines[0], about_credit_lines[1], about_credit_lines[2]);
}

void about_link_markup(char *out, size_t size)
{
    if (size) std::snprintf(out, size, "<a href=\"%s\">%s</a>", ABOUT_LINK_ADDRESS, ABOUT_LINK_LABEL);
}
