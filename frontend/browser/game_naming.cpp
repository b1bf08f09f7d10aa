/*
 * Derives region, genre and display title from a game's file name. The region comes from the first
 * round-bracket group that reads as regions. The genre is found by reducing the name to a bare key
 * and searching a table that the first lookup unpacks into the shared genres object; its names and
 * keys are pointers into one text block, so they must be released together. The title strips tags
 * and extension and depends on no shared data besides the clean_names setting.
 */
#include "game_naming.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "browser_system.h"
#include "core/byte_order.h"
#include "base/text_nocase.h"

namespace {

const char *const region_words[] = {"USA",       "Europe",  "Japan",  "World", "Asia",  "Korea",  "Brazil",
                                    "Australia", "Germany", "France", "Spain", "Italy", "Sweden", "Netherlands",
                                    "China",     "Taiwan",  "Canada", "UK",    "BR",    "Russia", "Hong Kong"};

const char *region_of_letter(char c)
{
    switch (c) {
    case 'B': return "Brazil";
    case 'E': return "Europe";
    case 'J': return "Japan";
    case 'K': return "Korea";
    case 'U': return "USA";
    case 'W': return "World";
    default: return nullptr;
    }
}

bool is_region_word(const char *item, size_t n)
{
    for (const char *w : region_words)
        if (std::strlen(w) == n && same_nocase_n(item, w, n)) return true;
    return false;
}

// Splits at commas, trims spaces and demands that each item is a known word. The loop runs while
// start <= n, so the empty item after a trailing comma is seen too: "USA," fails.
bool all_region_words(const char *inner, size_t n)
{
    size_t start = 0;
    while (start <= n) {
        size_t end = start;
        while (end < n && inner[end] != ',') end++;
        size_t a = start, b = end;
        while (a < b && inner[a] == ' ') a++;
        while (b > a && inner[b - 1] == ' ') b--;
        if (a == b || !is_region_word(inner + a, b - a)) return false;
        start = end + 1;
    }
    return true;
}

// Sets out when the group names regions.
bool region_of_group(const char *inner, size_t n, char *out)
{
    if (all_region_words(inner, n)) {
        if (n == 2 && same_nocase_n(inner, "BR", 2)) {
            std::strcpy(out, "Brazil");
        } else {
            size_t m = n < REGION_TEXT_SIZE - 1 ? n : REGION_TEXT_SIZE - 1;
            std::memcpy(out, inner, m);
            out[m] = 0;
        }
        return true;
    }
    // Up to three capital letters can stand for regions: "JUE" gives "Japan, USA, Europe". The
    // letters are all checked before out is written, so a failed group leaves the caller's text
    // alone.
    if (n > 3) return false;
    for (size_t i = 0; i < n; i++)
        if (!region_of_letter(inner[i])) return false;
    out[0] = 0;
    for (size_t i = 0; i < n; i++) {
        if (i) std::strcat(out, ", ");
        std::strcat(out, region_of_letter(inner[i]));  // at most 3 x 6 + 4 bytes
    }
    return true;
}

struct GenreRow {
    const char *key;
    uint8_t genre;
};

// The rows must be in strcmp order of their keys, as genre_lookup searches by halves and
// genre_load keeps the order of the text.
struct GenreDatabase {
    char *text;
    const char *names[40];
    int name_count;
    GenreRow *rows;
    int row_count, row_capacity;
    bool loaded;
};
GenreDatabase genres;

void genre_free(void)
{
    std::free(genres.text);
    std::free(genres.rows);
    genres = GenreDatabase{};
}

constexpr uint32_t GENRE_TEXT_MAX = 64u << 20;

// The resource is a 4 byte little-endian length and a zlib stream. The text's first line holds the
// genre names split by '|', and each further line a key, a tab and an index into those names.
// Separators are overwritten with zeros, so the pieces become strings without copies. Failing
// before loaded is set leaves the next lookup to try again.
void genre_load(void)
{
    uint32_t size = 0;
    const uint8_t *packed = browser_system.genre_resource ? browser_system.genre_resource(&size) : nullptr;
    if (!packed || size < 4) return;
    uint32_t length = get_le32(packed);
    if (length > GENRE_TEXT_MAX) return;
    char *text = (char *)std::malloc((size_t)length + 1);
    if (!text) return;
    uLongf got = length;
    if (uncompress((Bytef *)text, &got, packed + 4, size - 4) != Z_OK) {
        std::free(text);
        return;
    }
    text[got] = 0;
    char *line_end = std::strchr(text, '\n');
    if (!line_end) {
        std::free(text);
        return;
    }
    genres.text = text;
    genres.loaded = true;
    *line_end = 0;
    for (char *name = text; genres.name_count < 40;) {
        genres.names[genres.name_count++] = name;
        char *bar = std::strchr(name, '|');
        if (!bar) break;
        *bar = 0;
        name = bar + 1;
    }
    for (char *line = line_end + 1;;) {
        char *end = std::strchr(line, '\n');
        if (!end) break;
        *end = 0;
        if (char *tab = std::strchr(line, '\t')) {
            *tab = 0;
            if (genres.row_count == genres.row_capacity) {
                int grown = genres.row_capacity ? genres.row_capacity * 2 : 2048;
                GenreRow *rows = (GenreRow *)std::realloc(genres.rows, sizeof(GenreRow) * (size_t)grown);
                // A failed realloc keeps the old block, so it is freed here; loaded stays true,
                // and lookups find no genre until a reset.
                if (!rows) {
                    std::free(genres.rows);
                    genres.rows = nullptr;
                    genres.row_count = genres.row_capacity = 0;
                    break;
                }
                genres.rows = rows;
                genres.row_capacity = grown;
            }
            genres.rows[genres.row_count++] = {line, (uint8_t)std::atoi(tab + 1)};
        }
        line = end + 1;
    }
}

}  // namespace

// "Sonic (Rev 1) (Europe).bin" skips the first group and gives "Europe". out must hold
// REGION_TEXT_SIZE bytes.
void region_from_name(const char *file_name, char *out)
{
    std::strcpy(out, "Unknown");
    for (const char *p = file_name; (p = std::strchr(p, '('));) {
        const char *close = std::strchr(p + 1, ')');
        if (!close) return;
        size_t n = (size_t)(close - p - 1);
        if (n >= 1 && n <= 39 && region_of_group(p + 1, n, out)) return;
        p = close + 1;
    }
}

// "Lion King, The (USA).bin" and "The Lion King.bin" both end as "lionking". Extension and tags
// are cut first, so that a trailing article stands at the end when it is tested, and folding comes
// before the filter, which keeps only a to z and digits.
void genre_key(const char *file_name, char *out)
{
    char key[128];
    std::strncpy(key, file_name, 127);
    key[127] = 0;
    char *dot = std::strrchr(key, '.');
    if (dot && std::strlen(dot) <= 5) *dot = 0;
    for (char *p = key; *p; p++)
        if (*p == ' ' && (p[1] == '(' || p[1] == '[') && p > key) {
            *p = 0;
            break;
        }
    // The loop above cannot cut at the very start, so a name that begins with a tag is emptied
    // here and gets no genre.
    if (key[0] == '(' || key[0] == '[' || (key[0] == ' ' && (key[1] == '(' || key[1] == '['))) key[0] = 0;
    size_t n = std::strlen(key);
    while (n && key[n - 1] == ' ') key[--n] = 0;
    for (char *p = key; *p; p++) *p = nocase_fold(*p);
    const char *start = key;
    if (n >= 5 && !std::strcmp(key + n - 5, ", the")) key[n - 5] = 0;
    else if (!std::strncmp(key, "the ", 4)) start = key + 4;
    int k = 0;
    for (const char *p = start; *p && k < 127; p++)
        if ((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')) out[k++] = *p;
    out[k] = 0;
}

void genre_lookup(const char *file_name, char *out, int size)
{
    if (size <= 0) return;
    out[0] = 0;
    if (!genres.loaded) genre_load();
    char key[128];
    genre_key(file_name, key);
    if (!key[0] || !genres.row_count) return;
    int lo = 0, hi = genres.row_count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(key, genres.rows[mid].key);
        if (c == 0) {
            if (genres.rows[mid].genre < genres.name_count) {
                std::strncpy(out, genres.names[genres.rows[mid].genre], (size_t)size - 1);
                out[size - 1] = 0;
            }
            return;
        }
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
}

void genre_of_file(const char *path, char *out, int size)
{
    const char *slash = std::strrchr(path, '\\');
    genre_lookup(slash ? slash + 1 : path, out, size);
}

void genre_database_reset(void) { genre_free(); }

void browser_clean_title(const char *file_name, char *out, int size)
{
    if (size <= 0) return;
    auto unchanged = [&] {
        std::strncpy(out, file_name, (size_t)size - 1);
        out[size - 1] = 0;
    };
    if (!app_settings.clean_names) return unchanged();
    size_t end = std::strlen(file_name);
    const char *dot = std::strrchr(file_name, '.');
    // A dot starts an extension only with at most five characters and no space after it, so "Mr.
    // Do" keeps its end.
    if (dot && dot != file_name && std::strlen(dot) <= 6 && !std::strchr(dot, ' ')) end = (size_t)(dot - file_name);
    int written = 0, level = 0;
    for (size_t i = 0; i < end && written < size - 1; i++) {
        char c = file_name[i];
        if (c == '(' || c == '[') {
            level++;
            continue;
        }
        if ((c == ')' || c == ']') && level) {
            level--;
            continue;
        }
        if (level) continue;
        // Drops leading spaces and the second space where a tag was cut out: "Sonic (USA) 2" gives
        // "Sonic 2".
        if (c == ' ' && (!written || out[written - 1] == ' ')) continue;
        out[written++] = c;
    }
    while (written && out[written - 1] == ' ') written--;
    out[written] = 0;
    // A name made of tags alone would come out blank, so the full file name is shown.
    if (!written) unchanged();
}
