// The settings file as read: sections of key=value lines, looked up the way the Windows
// profile functions do (names case-insensitive, first match wins, blanks trimmed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
};

struct IniFile {
    std::vector<IniSection> sections;
    bool unmarked_utf16 = false;      // UTF-16 without its byte-order mark, told by its zero bytes
    bool written_by_program = false;  // it begins with the program's title block
};

void ini_parse(IniFile *ini, const char *text, size_t length);
// The file's bytes as UTF-8 text: a UTF-16 file (with its byte-order mark, as Notepad's
// "Unicode" saves it, or without one: then *unmarked is set) is converted, a UTF-8
// byte-order mark dropped.
std::string ini_text_decode(const char *data, size_t length, bool *unmarked = nullptr);
// 0 when a list section announces more entries than it holds, or when a file the program
// wrote lacks a list section it always writes (a file cut short).
int ini_lists_whole(const IniFile *ini);
// Reads a whole file; 0 when it cannot be opened.
int ini_load(IniFile *ini, const char *path);
// The value of a key, or NULL when the key (or its section) is not there.
const char *ini_find(const IniFile *ini, const char *section, const char *key);
// The integer the profile functions give: the default when missing, leading digits
// (with an optional sign) otherwise, 0 when there are none.
int32_t ini_int(const IniFile *ini, const char *section, const char *key, int32_t fallback);
