// The Settings chapter of the User Guide, generated from the Settings window's table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings_table.h"
#include "base/translation.h"
#include "base/utf8_text.h"

namespace {

// These lines go out as they stand, not through tr. A leading \x02 marks a heading, the same mark
// the tab and group titles get below; the title line alone has \x01.
const char *const opening[] = {
    "\x01SETTINGS WINDOW\r\n",
    "\x02  Where it is:\r\n",
    "   Options > Settings... or the Settings button on the toolbar: the options of the menus, and some "
    "more, on tabs. Hover over an option for the same description. Changes show at once while the window "
    "is open, so you can see their effect; OK keeps them and Cancel (also the X and Esc) puts every "
    "setting back as it was. Alt and the underlined letter of a tab (shown once Alt is pressed) opens it. "
    "Restore Defaults (bottom left) puts the settings of this tab, or of all tabs, back to their defaults, "
    "keeping your controls, game folders and cheats.\r\n",
};

// Lists of choices short enough to read in one line.
const size_t choice_list_max = 139;

struct HelpOut {
    char *buffer;
    size_t size, length;
    bool full;  // once a line does not fit, no later line is written either
};

// The length grows even when nothing is copied, so a null buffer measures the text. The strict
// comparison keeps a byte for the closing zero: with size 10 and length 4, a line of 5 bytes fits
// and one of 6 does not.
void put_line(HelpOut &out, const std::string &line)
{
    if (out.buffer && !out.full) {
        if (out.length + line.size() < out.size) {
            std::memcpy(out.buffer + out.length, line.data(), line.size());
            out.buffer[out.length + line.size()] = 0;
        } else {
            out.full = true;
        }
    }
    out.length += line.size();
}

// The translated label without its one trailing colon (ASCII or full width).
std::string shown_label(const char *english)
{
    char cut[256];
    // Cutting at 255 bytes can split a multi-byte character, so the end is trimmed before the
    // colon is looked for.
    std::snprintf(cut, sizeof cut, "%s", tr(english));
    utf8_trim_partial(cut);
    std::string s(cut);
    if (!s.empty() && s.back() == ':') s.pop_back();
    else if (s.size() >= 3 && s.compare(s.size() - 3, 3, "\xEF\xBC\x9A") == 0) s.resize(s.size() - 3);
    return s;
}

// A null tooltip gives an empty string. Text with line breaks goes through tr_lines, whose result
// is freed here; if that returns null, the English text is used.
std::string shown_tooltip(const char *english)
{
    if (!english) return std::string();
    if (!std::strchr(english, '\n')) return tr(english);
    char *lines = tr_lines(english);
    std::string s(lines ? lines : english);
    std::free(lines);
    // Each option must stay on one line of the chapter, so breaks inside its description become
    // spaces.
    for (char &c : s)
        if (c == '\n') c = ' ';
    return s;
}

// Measures the English texts, so the same rows list their choices in every language. Each choice
// counts 2 more for its ", ": "Off" and "On" make 5 + 4 = 9.
bool lists_choices(const SettingsEntry &row)
{
    if (row.type != SETTINGS_CHOICE || row.choice_count < 2 || row.choice_count > 8) return false;
    size_t total = 0;
    for (int i = 0; i < row.choice_count; i++) total += std::strlen(row.choices[i]) + 2;
    return total <= choice_list_max;
}

}  // namespace

// Returns the length of the whole text without the closing zero, even if the buffer was too small.
// A result of size or more therefore means the text was cut, at the end of a whole line.
size_t settings_help_text(char *buffer, size_t size)
{
    HelpOut out{buffer, size, 0, size == 0};
    if (buffer && size) buffer[0] = 0;
    for (const char *line : opening) put_line(out, line);
    for (const SettingsTab &tab : settings_tabs) {
        put_line(out, std::string("\x02  ") + tr(tab.name) + tr(" tab:") + "\r\n");
        for (int i = 0; i < tab.count; i++) {
            const SettingsEntry &row = tab.entries[i];
            if (!row.label || row.type == SETTINGS_COLUMN_BREAK || row.type == SETTINGS_GROUP_END) continue;
            std::string label = shown_label(row.label);
            if (row.type == SETTINGS_GROUP) {
                put_line(out, "\x02  " + label + ":\r\n");
                continue;
            }
            std::string line = "\t" + label + "\t" + shown_tooltip(row.tooltip);
            if (lists_choices(row)) {
                line += tr(" Choices: ");
                for (int c = 0; c < row.choice_count; c++) {
                    if (c) line += ", ";
                    line += tr(row.choices[c]);
                }
                line += ".";
            }
            put_line(out, line + "\r\n");
        }
    }
    return out.length;
}
