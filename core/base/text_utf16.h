// UTF-16 text of files (settings files and cue sheets saved as "Unicode") turned into
// UTF-8, in either byte order; a lone surrogate becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the UTF-8 of the character at out; the bytes written (1 to 4).
inline size_t utf8_put(char *out, uint32_t c)
{
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xC0 | c >> 6);
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (char)(0xE0 | c >> 12);
        out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | c >> 18);
    out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (char)(0x80 | (c & 0x3F));
    return 4;
}

// The UTF-8 of bytes of UTF-16 at p into out, which holds at least bytes / 2 * 3 bytes;
// the length written (no terminating zero).
inline size_t utf16_to_utf8(const uint8_t *p, size_t bytes, bool big_endian, char *out)
{
    size_t units = bytes / 2, n = 0;
    auto unit = [&](size_t i) -> uint32_t {
        return big_endian ? (uint32_t)(p[2 * i] << 8 | p[2 * i + 1]) : (uint32_t)(p[2 * i + 1] << 8 | p[2 * i]);
    };
    for (size_t i = 0; i < units; i++) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        n += utf8_put(out + n, c);
    }
    return n;
}
