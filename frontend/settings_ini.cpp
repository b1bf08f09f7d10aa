// Parsing of the settings file and the number formats of its values.
#include "settings_ini.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "file_layer.h"
#include "settings_file.h"
#include "text_nocase.h"

namespace {

// The name read from the file equals b, letters in any case.
bool same_name(const std::string &a, const char *b)
{
    // Comparing sizes first keeps a name from matching one that merely begins with it.
    return a.size() == std::strlen(b) && same_nocase_n(a.data(), b, a.size());
}

std::string trimmed(const char *begin, const char *end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        begin++;
    // Dropping the carriage return here is what lets ini_parse split at LF alone and still read CR
    // LF files.
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
        end--;
    return std::string(begin, end);
}

}  // namespace

// Fills the sections from text that need not end in a zero byte. Lines that are neither a heading
// nor key=value are passed over without an error.
void ini_parse(IniFile *ini, const char *text, size_t length)
{
    ini->sections.clear();
    IniSection *current = nullptr;
    const char *p = text;
    const char *end = text + length;
    while (p < end) {
        // The last line may lack its LF; it then runs to the end of the text.
        const char *line_end = (const char *)std::memchr(p, '\n', (size_t)(end - p));
        if (!line_end)
            line_end = end;
        std::string line = trimmed(p, line_end);
        p = line_end < end ? line_end + 1 : end;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // For "[video] x" the name is "video". Without a closing bracket the whole rest of the
            // line is the name.
            std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            current = nullptr;
            // Looks for an earlier section of the same name and continues it, which keeps its
            // entries within reach of ini_find.
            for (IniSection &s : ini->sections)
                if (same_name(s.name, name.c_str()))
                    current = &s;
            if (!current) {
                ini->sections.push_back(IniSection{name, {}});
                // The push may have moved the vector's elements, so the pointer is taken from the
                // new last one.
                current = &ini->sections.back();
            }
            continue;
        }
        size_t eq = line.find('=');
        // Entries need a section to go into; those before the first heading are ignored.
        if (!current || eq == std::string::npos)
            continue;
        std::string key = trimmed(line.data(), line.data() + eq);
        std::string value = trimmed(line.data() + eq + 1, line.data() + line.size());
        // Removes one pair of equal quotes, so '" a "' keeps its inner blanks. A value of a single
        // quote character stays.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        current->entries.emplace_back(key, value);
    }
}

// Gathers the whole file before parsing, so a line may span two buffers. The bytes are parsed as
// they are, with no change of encoding.
int ini_load(IniFile *ini, const char *path)
{
    ini->sections.clear();
    FILE *f = file_open(path, "rb");
    if (!f)
        return 0;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = file_read(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    file_close(f);
    ini_parse(ini, text.data(), text.size());
    return 1;
}

// Entries are kept in file order, so the first of two equal keys wins. The pointer returned lasts
// only as long as the IniFile is unchanged.
const char *ini_find(const IniFile *ini, const char *section, const char *key)
{
    if (!ini)
        return nullptr;
    for (const IniSection &s : ini->sections) {
        if (!same_name(s.name, section))
            continue;
        for (const auto &e : s.entries)
            if (same_name(e.first, key))
                return e.second.c_str();
        return nullptr;
    }
    return nullptr;
}

// The fallback is for a missing key only; a key with an empty or non-numeric value gives 0.
int32_t ini_int(const IniFile *ini, const char *section, const char *key, int32_t fallback)
{
    const char *v = ini_find(ini, section, key);
    if (!v)
        return fallback;
    bool negative = false;
    if (*v == '-' || *v == '+')
        negative = *v++ == '-';
    uint32_t value = 0;
    while (*v >= '0' && *v <= '9')
        value = value * 10u + (uint32_t)(*v++ - '0');
    // Negating while still unsigned is defined for every value, so "-2147483648" comes out right.
    return (int32_t)(negative ? 0u - value : value);
}

// Anything below 2^32 is printed as a signed 32-bit number: 4294967294 gives "-2", while
// 4294967296 is written in full.
void format_u64_decimal(uint64_t value, char *out)
{
    if (value >> 32)
        std::sprintf(out, "%llu", (unsigned long long)value);
    else
        std::sprintf(out, "%d", (int32_t)(uint32_t)value);
}

uint64_t parse_integer_text(const char *text, const char **end)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    uint64_t value = 0;
    if (*p == '-') {
        p++;
        while (*p >= '0' && *p <= '9')
            value = value * 10u + (uint64_t)(*p++ - '0');
        // Counterpart of the signed form above: "-2" becomes 4294967294, with the upper 32 bits
        // zero.
        value = (uint64_t)(uint32_t)(0u - (uint32_t)value);
    } else {
        while (*p >= '0' && *p <= '9')
            value = value * 10u + (uint64_t)(*p++ - '0');
    }
    // Lets a caller go on reading after the number; NULL is accepted when that is not wanted.
    if (end)
        *end = p;
    return value;
}

// Returns what vfprintf does: the number of characters written, or a negative value on an error.
int file_printf(FILE *file, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(file, format, args);
    va_end(args);
    return n;
}
