// The rows of the Settings window, one constant table: each row names its control kind,
// its English label, the menu command it stands for, its choices and its tooltip. The
// Settings chapter of the User Guide is generated from the same table.
#pragma once

#include <cstddef>
#include <cstdint>

enum SettingsEntryType : int32_t {
    SETTINGS_CHECK = 0,          // toggles by sending its command
    SETTINGS_CHOICE = 1,         // choice i sends command + i
    SETTINGS_BUTTON = 2,         // sends its command
    SETTINGS_RENDER_FILTER = 3,  // "None" sends 363, filter f sends 3800 + f
    SETTINGS_SHADER = 4,         // the shader area
    SETTINGS_COLUMN_BREAK = 5,   // the following rows go to the next column
    SETTINGS_RUNTIME_LIST = 6,   // items made when the page is shown; item i sends command + i
    SETTINGS_GROUP = 7,          // opens a titled group frame
    SETTINGS_GROUP_END = 8,
};

struct SettingsEntry {
    int32_t type;  // SettingsEntryType
    int32_t reserved;
    const char *label;  // drop-down labels end in ":"
    int32_t command;    // a Choice's first command
    int32_t choice_count;
    const char *const *choices;
    const char *tooltip;  // lines separated by line feeds
};

struct SettingsTab {
    const char *name;
    const SettingsEntry *entries;
    int32_t count;
    int32_t flags;
};

enum { SETTINGS_TAB_COUNT = 6 };
extern const SettingsTab settings_tabs[SETTINGS_TAB_COUNT];

// The accent past the list's twenty choices, reached by the hidden right clicks.
enum { SETTINGS_ACCENT_HIDDEN = 20 };


// The English name of the choice a Choice row's command stands for; null for none.
const char *settings_choice_name(int command);

// 1 when the row takes a line of its column.
int settings_entry_takes_line(const SettingsEntry *row);

// The Settings chapter of the User Guide with CR LF line ends (0x01 and 0x02 open the
// heading lines). Writes at most size - 1 bytes and a terminator, whole lines only, and
// returns the full length; a null buffer only measures.
size_t settings_help_text(char *buffer, size_t size);
