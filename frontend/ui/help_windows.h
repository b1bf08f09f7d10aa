// The Help menu's small windows: Keyboard Shortcuts (the shortcuts in force, one row each)
// and About (name, version, credits, licence and the web page). Portable; the windows are
// help_windows_win32.h.
#pragma once

#include <cstddef>

// Splits a shortcut text ("action\tkeys" lines ended by "\r\n") into rows; lines without a
// tab are skipped. Returns the rows given to row.
int shortcut_list_rows(const char *text, void (*row)(void *context, const char *action, const char *keys),
                       void *context);

constexpr const char *ABOUT_TITLE = "Vantrel v3.3.1 (64-bit)";
constexpr const char *ABOUT_LINK_ADDRESS = "https://vantrel.org/";
constexpr const char *ABOUT_LINK_LABEL = "Vantrel";
constexpr int ABOUT_CREDIT_LINES = 3;
extern const char *const about_credit_lines[ABOUT_CREDIT_LINES];
// About's text: the title, the description, the credits and the licence line, in blocks
// separated by a blank line ("\r\n").
void about_text(char *out, size_t size);
// The link control's text: one link labelled "Vantrel" to the web page.
void about_link_markup(char *out, size_t size);
