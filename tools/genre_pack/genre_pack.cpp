// genre_pack TEXT OUT: checks the genre table (a line of genre names separated by '|',
// then one "key<TAB>index" line per title, keys unique and in ascending byte order) and
// writes it as the program's resource: a u32 little-endian length and one zlib stream.
// A table that breaks a rule stops the build with the line that breaks it.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(int line, const char *why)
{
    std::fprintf(stderr, "genre_pack: line %d: %s\n", line, why);
    return 1;
}

bool read_all(const char *path, std::string *out)
{
    // Binary mode keeps every byte as stored; a text mode that translates line ends would hide
    // carriage returns from the check in main.
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    std::fclose(f);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: genre_pack TEXT OUT\n");
        return 2;
    }
    std::string text;
    if (!read_all(argv[1], &text)) return fail(0, "cannot read the table");
    // With this guaranteed, each later search for a line feed succeeds and no row needs a special
    // case at the end of the text.
    if (text.empty() || text.back() != '\n') return fail(0, "the table must end with a line feed");
    if (text.find('\r') != std::string::npos) return fail(0, "carriage returns are not allowed");
    size_t first = text.find('\n');
    // Names outnumber the bars between them by one, so the count starts at 1.
    int names = 1;
    for (size_t i = 0; i < first; i++) names += text[i] == '|';
    if (first == 0 || names > 40) return fail(1, "one to 40 genre names are needed");
    std::string previous;
    int line = 1;
    for (size_t at = first + 1; at < text.size(); line++) {
        size_t end = text.find('\n', at);
        std::string row = text.substr(at, end - at);
        at = end + 1;
        size_t tab = row.find('\t');
        if (tab == std::string::npos || tab == 0 || tab > 127) return fail(line + 1, "a key and a tab are needed");
        std::string key = row.substr(0, tab), index = row.substr(tab + 1);
        // This also rules out zero bytes, so the strcmp below sees the whole key.
        for (char c : key)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                return fail(line + 1, "keys hold only a-z and 0-9");
        // The length limit and the digit test come first, so atoi gets one or two digits only.
        // With three names, 0 to 2 pass and 3 is refused.
        if (index.empty() || index.size() > 2 || index.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(index.c_str()) >= names)
            return fail(line + 1, "the genre index is not one of the names");
        // Equal keys fail too, because the comparison must be strictly below zero. previous is
        // empty only before the first row, since empty keys were refused above.
        if (!previous.empty() && std::strcmp(previous.c_str(), key.c_str()) >= 0)
            return fail(line + 1, "keys must be unique and in ascending byte order");
        previous = key;
    }
    // The buffer is sized for zlib's worst case plus the 4-byte header. compress2 then replaces
    // packed_length with the size really used, which is what gets written.
    uLongf packed_length = compressBound((uLong)text.size());
    std::vector<unsigned char> packed(4 + packed_length);
    if (compress2(packed.data() + 4, &packed_length, (const Bytef *)text.data(), (uLong)text.size(), 9) != Z_OK)
        return fail(0, "cannot pack the table");
    uint32_t length = (uint32_t)text.size();
    // The length is that of the unpacked text, low byte first: 1000 is stored as E8 03 00 00.
    for (int i = 0; i < 4; i++) packed[(size_t)i] = (unsigned char)(length >> (8 * i));
    FILE *out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(packed.data(), 1, 4 + packed_length, out) != 4 + packed_length) {
        if (out) std::fclose(out);
        return fail(0, "cannot write the resource");
    }
    // Buffered bytes may reach the disk only at the close, so its result counts as part of the
    // write.
    return std::fclose(out) == 0 ? 0 : fail(0, "cannot write the resource");
}
