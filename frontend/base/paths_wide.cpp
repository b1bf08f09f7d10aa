// Paths in the wide form the Windows file calls take (Windows builds only; the program
// keeps paths in UTF-8).
#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "paths.h"

int text_to_wide(const char *text, wchar_t *out, int count)
{
    if (!text || count <= 0) return 0;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, count) > 0) return 1;
    // Not UTF-8 (or too long: then the second call fails as well).
    if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION && MultiByteToWideChar(CP_ACP, 0, text, -1, out, count) > 0)
        return 1;
    out[0] = 0;
    return 0;
}

int path_to_wide(const char *path, wchar_t *out, int count)
{
    wchar_t given[1100];
    if (!text_to_wide(path, given, 1100)) {
        if (count > 0) out[0] = 0;
        return 0;
    }
    size_t n = wcslen(given);
    // The plain calls take at most MAX_PATH characters (folders 12 fewer); past that a full
    // path goes as "\\?\" and the normalised path, which nothing rewrites any more.
    bool drive = n >= 3 && given[1] == L':' && (given[2] == L'\\' || given[2] == L'/');
    bool share = n >= 3 && (given[0] == L'\\' || given[0] == L'/') && (given[1] == L'\\' || given[1] == L'/') &&
                 given[2] != L'?' && given[2] != L'.';
    if (n < MAX_PATH - 12 || !(drive || share)) {
        if (n + 1 > (size_t)count) return 0;
        wcscpy(out, given);
        return 1;
    }
    wchar_t full[1100];
    DWORD m = GetFullPathNameW(given, 1100, full, nullptr);
    if (m == 0 || m >= 1100) return 0;
    const wchar_t *prefix = share ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    const wchar_t *rest = share ? full + 2 : full;
    if (wcslen(prefix) + wcslen(rest) + 1 > (size_t)count) return 0;
    wcscpy(out, prefix);
    wcscat(out, rest);
    return 1;
}

int wide_to_utf8(const wchar_t *text, char *out, int size)
{
    if (size <= 0) return 0;
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr) > 0) return 1;
    out[0] = 0;
    return 0;
}

int platform_utf16_to_utf8(const uint16_t *text, char *out, int size)
{
    if (size <= 0) return 0;
    out[0] = 0;
    const wchar_t *wide = (const wchar_t *)text;
    int need = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return 0;
    char *whole = (char *)std::malloc((size_t)need);
    if (!whole) return 0;
    int ok = WideCharToMultiByte(CP_UTF8, 0, wide, -1, whole, need, nullptr, nullptr) > 0;
    if (ok) {
        // Cut to size, never inside a character.
        size_t n = (size_t)need - 1 < (size_t)size - 1 ? (size_t)need - 1 : (size_t)size - 1;
        while (n > 0 && n < (size_t)need - 1 && ((unsigned char)whole[n] & 0xC0) == 0x80) n--;
        std::memcpy(out, whole, n);
        out[n] = 0;
    }
    std::free(whole);
    return ok;
}
#endif
