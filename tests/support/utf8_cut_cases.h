// Texts cut at a byte limit where a character may straddle it: each case puts a tail so
// that it starts `before` bytes ahead of the limit, and keeps `kept` of it.
#pragma once

#include <string>

struct Utf8CutCase {
    const char *name;
    const char *tail;
    int before;
    const char *kept;
};

const Utf8CutCase utf8_cut_cases[] = {
    {"ASCII", "abc", 1, "a"},
    {"2-byte whole", "\xC3\xA9z", 2, "\xC3\xA9"},
    {"2-byte cut after its lead", "\xC3\xA9", 1, ""},
    {"3-byte whole", "\xE2\x82\xACz", 3, "\xE2\x82\xAC"},
    {"3-byte cut after two", "\xE2\x82\xAC", 2, ""},
    {"3-byte cut after its lead", "\xE2\x82\xAC", 1, ""},
    {"4-byte whole", "\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80"},
    {"4-byte cut after three", "\xF0\x9F\x98\x80", 3, ""},
    {"4-byte cut after its lead", "\xF0\x9F\x98\x80", 1, ""},
    {"stray continuation bytes stay", "\x80\x80\x80", 2, "\x80\x80"},
    {"an invalid lead byte is dropped", "\xFF\x41", 1, ""},
};

// The case's text for a limit of `limit` bytes, and what a cut there must leave.
inline std::string utf8_cut_text(const Utf8CutCase &c, int limit)
{
    return std::string((size_t)(limit - c.before), 'x') + c.tail + "tail";
}

inline std::string utf8_cut_expected(const Utf8CutCase &c, int limit)
{
    return std::string((size_t)(limit - c.before), 'x') + c.kept;
}
