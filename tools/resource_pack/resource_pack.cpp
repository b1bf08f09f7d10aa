// resource_pack KIND TEXT OUT: checks one of the program's text tables and writes it as
// the program's resource: a u32 little-endian length and one zlib stream.
//   genres       a line of genre names separated by '|', then one "key<TAB>index" line
//                per title, keys unique and in ascending byte order (RCDATA 7002)
//   controllers  one "%04X:%04X|" line per joystick (vendor and product in upper-case
//                hex, unique), then comma-separated name=value pairs (RCDATA 7003)
// A table that breaks a rule stops the build with the line that breaks it.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

int fail(int line, const char *why)
{
    std::fprintf(stderr, "resource_pack: line %d: %s\n", line, why);
    return 1;
}

bool read_all(const char *path, std::string *out)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    std::fclose(f);
    return true;
}

// Calls check(row, line number) for every line from `at` on; the first refusal stops.
template <typename Check> int each_line(const std::string &text, size_t at, int line, Check check)
{
    for (; at < text.size(); line++) {
        size_t end = text.find('\n', at);
        int failed = check(text.substr(at, end - at), line);
        if (failed) return failed;
        at = end + 1;
    }
    return 0;
}

int check_genres(const std::string &text)
{
    size_t first = text.find('\n');
    int names = 1;
    for (size_t i = 0; i < first; i++) names += text[i] == '|';
    if (first == 0 || names > 40) return fail(1, "one to 40 genre names are needed");
    std::string previous;
    return each_line(text, first + 1, 2, [&](const std::string &row, int line) {
        size_t tab = row.find('\t');
        if (tab == std::string::npos || tab == 0 || tab > 127) return fail(line, "a key and a tab are needed");
        std::string key = row.substr(0, tab), index = row.substr(tab + 1);
        for (char c : key)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return fail(line, "keys hold only a-z and 0-9");
        if (index.empty() || index.size() > 2 || index.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(index.c_str()) >= names)
            return fail(line, "the genre index is not one of the names");
        if (!previous.empty() && std::strcmp(previous.c_str(), key.c_str()) >= 0)
            return fail(line, "keys must be unique and in ascending byte order");
        previous = key;
        return 0;
    });
}

// A value the input layer reads: "b" and a button 0-23, or an axis "a" with an optional
// sign in front and an optional '~' behind.
bool controller_value(const std::string &v)
{
    size_t i = 0;
    if (v.size() >= 2 && v[0] == 'b') {
        if (v.find_first_not_of("0123456789", 1) != std::string::npos || v.size() > 3) return false;
        return std::atoi(v.c_str() + 1) <= 23;
    }
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) i++;
    if (i >= v.size() || v[i++] != 'a') return false;
    size_t digits = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') i++;
    if (i == digits || i - digits > 2) return false;
    if (i < v.size() && v[i] == '~') i++;
    return i == v.size();
}

int check_controllers(const std::string &text)
{
    static const char *const names[] = {
        "a", "b", "x", "y", "back", "start", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger"};
    std::set<std::string> keys;
    return each_line(text, 0, 1, [&](const std::string &row, int line) {
        if (row.size() < 10 || row[4] != ':' || row[9] != '|' || row.find_first_not_of("0123456789ABCDEF") != 4 ||
            row.substr(5, 4).find_first_not_of("0123456789ABCDEF") != std::string::npos)
            return fail(line, "a line starts with VVVV:PPPP| in upper-case hex");
        if (!keys.insert(row.substr(0, 9)).second) return fail(line, "each vendor:product has one line");
        std::string pairs = row.substr(10);
        for (size_t at = 0; at <= pairs.size();) {
            size_t comma = pairs.find(',', at);
            if (comma == std::string::npos) comma = pairs.size();
            std::string pair = pairs.substr(at, comma - at);
            size_t eq = pair.find('=');
            bool known = false;
            for (const char *n : names)
                known = known || (eq != std::string::npos && pair.compare(0, eq, n) == 0 && std::strlen(n) == eq);
            if (!known || !controller_value(pair.substr(eq + 1))) return fail(line, "a pair is not name=value");
            at = comma + 1;
        }
        return 0;
    });
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "genres") != 0 && std::strcmp(argv[1], "controllers") != 0)) {
        std::fprintf(stderr, "usage: resource_pack genres|controllers TEXT OUT\n");
        return 2;
    }
    std::string text;
    if (!read_all(argv[2], &text)) return fail(0, "cannot read the table");
    if (text.empty() || text.back() != '\n') return fail(0, "the table must end with a line feed");
    if (text.find('\r') != std::string::npos) return fail(0, "carriage returns are not allowed");
    int failed = std::strcmp(argv[1], "genres") == 0 ? check_genres(text) : check_controllers(text);
    if (failed) return failed;
    uLongf packed_length = compressBound((uLong)text.size());
    std::vector<unsigned char> packed(4 + packed_length);
    if (compress2(packed.data() + 4, &packed_length, (const Bytef *)text.data(), (uLong)text.size(), 9) != Z_OK)
        return fail(0, "cannot pack the table");
    uint32_t length = (uint32_t)text.size();
    for (int i = 0; i < 4; i++) packed[(size_t)i] = (unsigned char)(length >> (8 * i));
    FILE *out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(packed.data(), 1, 4 + packed_length, out) != 4 + packed_length) {
        if (out) std::fclose(out);
        return fail(0, "cannot write the resource");
    }
    return std::fclose(out) == 0 ? 0 : fail(0, "cannot write the resource");
}
