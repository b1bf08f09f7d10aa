// Comparisons of names that ignore the case of the ASCII letters A-Z (section and key
// names of the settings file, paths and file names); other bytes compare as they are.
#pragma once
#include <cstddef>

inline char nocase_fold(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// The whole texts are equal.
inline bool same_nocase(const char *a, const char *b)
{
    for (;; a++, b++) {
        char x = nocase_fold(*a), y = nocase_fold(*b);
        if (x != y) return false;
        if (!x) return true;
    }
}

// The first n bytes are equal (a zero byte is compared like any other).
inline bool same_nocase_n(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (nocase_fold(a[i]) != nocase_fold(b[i])) return false;
    return true;
}

// The text ends with the tail.
inline bool ends_with_nocase(const char *text, const char *tail)
{
    size_t n = 0, m = 0;
    while (text[n]) n++;
    while (tail[m]) m++;
    return n >= m && same_nocase(text + n - m, tail);
}
