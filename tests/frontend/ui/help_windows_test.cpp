// Keyboard Shortcuts' rows from the shortcut text, and About's text and link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/ui/help_windows.h"

namespace help_windows_test {

// context must point to a vector of strings. The action and the keys are joined with "=", so one
// string comparison checks both.
void collect(void *context, const char *action, const char *keys)
{
    static_cast<std::vector<std::string> *>(context)->push_back(std::string(action) + "=" + keys);
}

// A line is split at its first tab only: "Tab\ta\tb" gives the action "Tab" and the keys "a\tb".
// An empty action or empty keys still make a row, and the returned count must match the rows
// collected.
TEST(HelpWindows, ShortcutLinesWithoutATabAreSkipped)
{
    struct {
        const char *text;
        std::vector<std::string> rows;
    } cases[] = {
        {"", {}},
        {"Open Game\tCtrl+O\r\nFILE\r\n\r\nPause\tP", {"Open Game=Ctrl+O", "Pause=P"}},
        {"no tab here\r\nTab\ta\tb\r\n", {"Tab=a\tb"}},
        {"\tEmpty action\r\nAction\t\r\n", {"=Empty action", "Action="}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> rows;
        EXPECT_EQ(shortcut_list_rows(c.text, collect, &rows), (int)c.rows.size()) << c.text;
        EXPECT_EQ(rows, c.rows) << c.text;
    }
    // Null text counts as no rows. collect must not be called here, since it would write through
    // the null context.
    EXPECT_EQ(shortcut_list_rows(nullptr, collect, nullptr), 0);
}

TEST(HelpWindows, AboutTextAndLink)
{
    char text[2048];
    about_text(text, sizeof text);
    std::string t = text;
    EXPECT_EQ(t.rfind("Vantrel v3.3.1 (64-bit)\r\n\r\nA Windows emulator for Sega Mega Drive / Genesis, Master System, "
                      "Game Gear, SG-1000, Mega CD, Pico and 32X, based on Caldrith and Kestrune.\r\n\r\n",
                      0),
              0u);
    // Each credit line must stand in the text with its own line end.
    for (const char *line : about_credit_lines) EXPECT_NE(t.find(std::string(line) + "\r\n"), std::string::npos);
    EXPECT_NE(t.find("\r\n\r\nVantrel is free software"), std::string::npos);
    char link[256];
    about_link_markup(link, sizeof link);
    EXPECT_EQ(std::string(link), std::string("<a href=\"") + ABOUT_LINK_ADDRESS + "\">Vantrel</a>");
}

}  // namespace help_windows_test
