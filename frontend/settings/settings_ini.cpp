// Parsing of the settings file and the number formats of its values.
#include "settings_ini.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "base/file_layer.h"
#include "settings_file.h"
#include "base/text_nocase.h"

namespace {

// The name read from the file equals b, letters in any case.
bool same_name(const std::string &a, const char *b)
{
    // The length test comes first, so the compare covers both names whole: "count" does not match
    // "counts".
    return a.size() == std::strlen(b) && same_nocase_n(a.data(), b, a.size());
}

// Takes a half-open range and copies it. A carriage return is dropped only at the end, and a range
// of nothing but blanks gives an empty string.
std::string trimmed(const char *begin, const char *end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t')) begin++;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) end--;
    return std::string(begin, end);
}

// UTF-16 text (either byte order, no byte-order mark) as UTF-8.
std::string utf8_of_utf16(const unsigned char *p, size_t bytes, bool big_endian)
{
    // One 16-bit unit needs at most three UTF-8 bytes (a surrogate pair needs four for its two
    // units), so ten input bytes get room for fifteen. The resize then cuts the string to the
    // length the conversion returned.
    std::string out(bytes / 2 * 3, '\0');
    out.resize(utf16_to_utf8(p, bytes, big_endian, &out[0]));
    return out;
}

// Text of the program's keys in UTF-16 without a mark: a zero byte in every character, in
// the same half of each (checked over the first 128 characters; most characters of a
// settings file are ASCII). 0 none, 1 little-endian, 2 big-endian.
int unmarked_utf16_order(const unsigned char *p, size_t length)
{
    size_t pairs = length / 2 < 128 ? length / 2 : 128, low = 0, high = 0;
    for (size_t i = 0; i < pairs; i++) {
        low += p[2 * i] != 0 && p[2 * i + 1] == 0;
        high += p[2 * i] == 0 && p[2 * i + 1] != 0;
    }
    // A single pair is too little to judge by. Otherwise three quarters of the pairs must agree:
    // with 128 pairs, 96 of them. This leaves room for some characters outside ASCII.
    if (pairs < 2) return 0;
    if (low * 4 >= pairs * 3) return 1;
    if (high * 4 >= pairs * 3) return 2;
    return 0;
}

}  // namespace

// Byte-order marks are tested before the zero-byte guess, so the guess is made only for text
// without a UTF-16 mark. Text that matches no case is returned byte for byte.
std::string ini_text_decode(const char *data, size_t length, bool *unmarked)
{
    const unsigned char *p = (const unsigned char *)data;
    if (unmarked) *unmarked = false;
    if (length >= 2 && p[0] == 0xFF && p[1] == 0xFE) return utf8_of_utf16(p + 2, length - 2, false);
    if (length >= 2 && p[0] == 0xFE && p[1] == 0xFF) return utf8_of_utf16(p + 2, length - 2, true);
    if (int order = unmarked_utf16_order(p, length)) {
        if (unmarked) *unmarked = true;
        return utf8_of_utf16(p, length, order == 2);
    }
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return std::string(data + 3, length - 3);
    return std::string(data, length);
}

// Replaces the sections but leaves the two flags of the IniFile alone; ini_load sets those
// afterwards.
void ini_parse(IniFile *ini, const char *text, size_t length)
{
    ini->sections.clear();
    IniSection *current = nullptr;
    const char *p = text;
    const char *end = text + length;
    while (p < end) {
        // Lines end with LF, CR LF or a lone CR.
        const char *line_end = p;
        while (line_end < end && *line_end != '\n' && *line_end != '\r') line_end++;
        std::string line = trimmed(p, line_end);
        // Steps over one character only. For CR LF the LF then forms an empty line of its own,
        // which the next test skips.
        p = line_end < end ? line_end + 1 : end;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Text after the bracket is ignored, and a heading without its closing bracket takes
            // the rest of the line as its name.
            size_t close = line.find(']');
            std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            current = nullptr;
            // A section that appears again goes on filling the first one of that name. ini_find
            // stops at the first match, so entries in a second copy would never be found.
            for (IniSection &s : ini->sections)
                if (same_name(s.name, name.c_str())) current = &s;
            if (!current) {
                ini->sections.push_back(IniSection{name, {}});
                // Taken anew after the push, which may move the sections and leave older pointers
                // into the vector dangling.
                current = &ini->sections.back();
            }
            continue;
        }
        size_t eq = line.find('=');
        // Keys ahead of the first heading belong to no section and are dropped, as are lines
        // without an equals sign.
        if (!current || eq == std::string::npos) continue;
        std::string key = trimmed(line.data(), line.data() + eq);
        std::string value = trimmed(line.data() + eq + 1, line.data() + line.size());
        // Quotes go after the trimming, so blanks inside them survive. Only one matching pair is
        // removed, and the size test keeps a lone quote as it is.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        current->entries.emplace_back(key, value);
    }
}

// Reads the raw bytes first and decodes them in one go, since a character could straddle two
// buffers. When the file cannot be opened, the sections are left empty and the flags unchanged.
int ini_load(IniFile *ini, const char *path)
{
    ini->sections.clear();
    FILE *f = file_open(path, "rb");
    if (!f) return 0;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = file_read(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    file_close(f);
    bool unmarked = false;
    std::string decoded = ini_text_decode(text.data(), text.size(), &unmarked);
    ini_parse(ini, decoded.data(), decoded.size());
    ini->unmarked_utf16 = unmarked;
    // The title counts only when it starts within the first 256 bytes of the decoded text.
    size_t title = decoded.find("; Vantrel Configuration File");
    ini->written_by_program = title != std::string::npos && title < 256;
    return 1;
}

int ini_lists_whole(const IniFile *ini)
{
    // Each list the program writes: its section, count key and entry name. A file the
    // program wrote always holds the game folders' and the favourites' counts.
    static const struct {
        const char *section, *count, *entry;
        bool always;
    } lists[] = {
        {"folders", "count", "dir%d", true},    {"folders", "exclude_count", "exclude%d", false},
        {"favorites", "count", "game%d", true}, {"history", "count", "game%d", false},
        {"cd32x", "count", "disc%d", false},    {"cd32x", "plain_count", "plain%d", false},
    };
    for (const auto &l : lists) {
        if (l.always && ini->written_by_program && !ini_find(ini, l.section, l.count)) return 0;
        int32_t count = ini_int(ini, l.section, l.count, 0);
        // Bounds the work when a damaged file announces a huge count. A missing, zero or negative
        // count checks no entries.
        if (count > 1000) count = 1000;
        for (int32_t i = 0; i < count; i++) {
            char key[24];
            std::snprintf(key, sizeof key, l.entry, (int)i);
            // With count=3 and only dir0 and dir1 present, the lookup of dir2 fails and the file
            // counts as cut short.
            if (!ini_find(ini, l.section, key)) return 0;
        }
    }
    return 1;
}

// The result points into the IniFile's own string, so it must not be used after the sections are
// changed or the IniFile is gone.
const char *ini_find(const IniFile *ini, const char *section, const char *key)
{
    if (!ini) return nullptr;
    for (const IniSection &s : ini->sections) {
        if (!same_name(s.name, section)) continue;
        for (const auto &e : s.entries)
            if (same_name(e.first, key)) return e.second.c_str();
        return nullptr;
    }
    return nullptr;
}

int32_t ini_int(const IniFile *ini, const char *section, const char *key, int32_t fallback)
{
    const char *v = ini_find(ini, section, key);
    if (!v) return fallback;
    bool negative = false;
    if (*v == '-' || *v == '+') negative = *v++ == '-';
    // Unsigned arithmetic lets too many digits wrap without undefined behaviour. "12abc" gives 12
    // and "-5" gives -5.
    uint32_t value = 0;
    while (*v >= '0' && *v <= '9') value = value * 10u + (uint32_t)(*v++ - '0');
    return (int32_t)(negative ? 0u - value : value);
}

// Values that fit 32 bits are written as signed: 4294967295 becomes "-1", which parse_integer_text
// turns back into 4294967295. The buffer needs 21 bytes for the longest number and its terminator.
void format_u64_decimal(uint64_t value, char *out)
{
    if (value >> 32) std::sprintf(out, "%llu", (unsigned long long)value);
    else std::sprintf(out, "%d", (int32_t)(uint32_t)value);
}

uint64_t parse_integer_text(const char *text, const char **end)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    uint64_t value = 0;
    if (*p == '-') {
        p++;
        while (*p >= '0' && *p <= '9') value = value * 10u + (uint64_t)(*p++ - '0');
        // A negative number is kept to 32 bits, so "-1" gives 4294967295 and not the largest
        // 64-bit value.
        value = (uint64_t)(uint32_t)(0u - (uint32_t)value);
    } else {
        while (*p >= '0' && *p <= '9') value = value * 10u + (uint64_t)(*p++ - '0');
    }
    // Points just past the last digit, or past the blanks and minus sign when no digit follows.
    if (end) *end = p;
    return value;
}

int file_printf(FILE *file, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(file, format, args);
    va_end(args);
    return n;
}
