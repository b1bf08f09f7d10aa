/*
 * Moves the cheat list between memory and disk. Loading a game tries its own file first and then
 * the shared library, found by the ROM's CRC; both may hold the program's own line format or
 * RetroArch's, told apart by content. Every reader ends in cheats_add, with the list's batch flag
 * set by the outer function so that the engine rebuilds once at the end instead of after each
 * code. A stamp of the own file, kept in the shared list, shows whether it was changed from
 * outside, and saving checks that stamp before it writes.
 */
#include "cheat_files.h"

#include <cstring>
#include <string>

#include "shell/battery_save.h"
#include "base/whole_files.h"
#include "cheat_engine.h"
#include "core/host.h"
#include "base/file_layer.h"
#include "shell/game_session.h"
#include "machine.h"
#include "base/paths.h"

namespace {

CheatList &L = cheat_list;

enum : int {
    OWN_LINE = 256,  // 255 characters and the terminator
    RETROARCH_LINE = 512,
    HEADER_LINES = 12,
    VALUE_MAX = 255,
};

bool blank(char c) { return c == ' ' || c == '\t'; }

void strip_line_end(char *line)
{
    size_t n = std::strlen(line);
    while (n && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
}

// One line of at most size - 1 characters; with skip_rest the rest of a longer line is
// read past, otherwise it comes as the next line.
bool read_line(FILE *f, char *line, int size, bool skip_rest)
{
    if (!file_gets(line, size, f)) return false;
    size_t n = std::strlen(line);
    // A missing line end means the buffer filled up or the file ended. In the second case the loop
    // below stops at once.
    if (skip_rest && n && line[n - 1] != '\n') {
        char rest[OWN_LINE];
        while (file_gets(rest, sizeof rest, f)) {
            size_t m = std::strlen(rest);
            if (m && rest[m - 1] == '\n') break;
        }
    }
    return true;
}

// Reads up to the first mark or the end of the file, so the caller has to seek back before reading
// the list.
bool is_retroarch(FILE *f)
{
    char line[OWN_LINE];
    while (read_line(f, line, sizeof line, false))
        if (std::strstr(line, "cheat0_") || std::strstr(line, "cheats =") || std::strstr(line, "cheats=")) return true;
    return false;
}

void own_path(char *out, int size) { asset_path("Cheats", ".cht", out, size); }

// A cheat list is text: its first 4 KB hold no NUL byte, and other control bytes (tabs and
// line ends aside) are fewer than one in 16, as in no binary file. The file is left at its
// start.
bool is_text_file(FILE *f)
{
    unsigned char head[4096];
    size_t n = file_read(head, 1, sizeof head, f);
    file_seek(f, 0, SEEK_SET);
    size_t control = 0;
    for (size_t i = 0; i < n; i++) {
        if (head[i] == 0) return false;
        control += head[i] < 0x20 && head[i] != '\t' && head[i] != '\r' && head[i] != '\n';
    }
    // In a full 4096 bytes 256 control bytes still pass. Bytes from 80 hex up are not counted, so
    // accented or UTF-8 descriptions do no harm, and an empty file passes as text.
    return control * 16 <= n;
}

void library_folder(char *out, int size) { std::snprintf(out, (size_t)size, "%s\\library", path_resolve("Cheats")); }

struct Stamp {
    bool exists;
    int64_t time;
    uint32_t size;
};
Stamp stamp_of(const char *path)
{
    Stamp s{false, 0, 0};
    uint64_t size = 0;
    if (platform_file_stamp(path, &s.time, &size)) {
        s.exists = true;
        // The size is cut to 32 bits, as the list stores it. Both sides of the later comparison
        // are cut the same way.
        s.size = (uint32_t)size;
    }
    return s;
}
void take_stamp(const char *path)
{
    Stamp s = stamp_of(path);
    // With no file the old time and size stay behind; they mean nothing while file_known is 0.
    L.file_known = s.exists;
    if (s.exists) {
        L.file_time = s.time;
        L.file_size = s.size;
    }
}

bool ends_with_cht(const char *name)
{
    size_t n = std::strlen(name);
    if (n < 4) return false;
    // Setting bit 5 lowers an ASCII capital, so .CHT and .Cht match as well.
    const char *e = name + n - 4;
    return e[0] == '.' && (e[1] | 0x20) == 'c' && (e[2] | 0x20) == 'h' && (e[3] | 0x20) == 't';
}

struct LibrarySearch {
    const char *folder;
    const char *crc_hex;
    char found[1024];
};
// The callback has no result with which to end the listing, so once a file is found the remaining
// calls return at once and the first match stays.
void visit_library(void *context, const char *name, int is_folder)
{
    LibrarySearch *s = (LibrarySearch *)context;
    if (s->found[0] || is_folder || !ends_with_cht(name)) return;
    char path[1024];
    std::snprintf(path, sizeof path, "%s\\%s", s->folder, name);
    FILE *f = file_open(path, "rb");
    if (!f) return;
    if (cheats_header_matches(f, s->crc_hex)) std::snprintf(s->found, sizeof s->found, "%s", path);
    file_close(f);
}

// The library file for the running ROM: by its CRC name, else by a tagged head.
bool library_file(char *out, int size)
{
    uint32_t crc = rom_crc32();
    // Without a CRC there is nothing to look up, and a Mega CD game never takes a library file.
    if (!crc || console_model == MODEL_MEGA_CD) return false;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lX", (unsigned long)crc);
    char folder[600];
    library_folder(folder, sizeof folder);
    // The direct name is tried first because it costs one check, while the search opens the .cht
    // files of the folder one by one.
    std::snprintf(out, (size_t)size, "%s\\%s.cht", folder, hex);
    if (platform_file_exists(out)) return true;
    LibrarySearch search;
    search.folder = folder;
    search.crc_hex = hex;
    search.found[0] = 0;
    platform_list_folder(folder, visit_library, &search);
    if (!search.found[0]) return false;
    std::snprintf(out, (size_t)size, "%s", search.found);
    return true;
}

// Reads an open file of either format into the list; closes it. The number added.
int read_any(FILE *f, const char *path)
{
    if (is_retroarch(f)) {
        file_close(f);
        return cheats_read_retroarch(path);
    }
    file_seek(f, 0, SEEK_SET);
    // With batch set, cheats_add and cheats_set_enabled skip their rebuild. It must be cleared
    // again and followed by cheats_rebuild, or the new codes stay undecoded and without effect.
    L.batch = 1;
    int n = cheats_read_own_list(f);
    file_close(f);
    L.batch = 0;
    cheats_rebuild();
    return n;
}

void empty_list(void)
{
    // cheats_clear also puts patched ROM bytes back, which needs the entries still in place, so
    // the count must not simply be zeroed here.
    cheats_clear();
    L.file_known = 0;
}

// Line breaks of a description would end its line early.
void append_one_line(std::string &text, const char *s)
{
    for (; *s; s++) text += (*s == '\r' || *s == '\n') ? ' ' : *s;
}

}  // namespace

// game_name serves only as a sign that a game is there; the path does not depend on this argument.
void cheats_load_for_game(const char *game_name)
{
    empty_list();
    // Set before anything is read: the rebuild at the end of reading would otherwise patch the ROM
    // at once instead of after the wait.
    L.rom_delay = CHEATS_ROM_WAIT;
    if (!game_name || !*game_name) return;
    char path[1024];
    own_path(path, sizeof path);
    // The stamp is always that of the own file, even when the list then comes from the library. In
    // that case file_known stays 0, and a later check leaves the library's list alone.
    take_stamp(path);
    FILE *f = file_open(path, "rb");
    if (!f) {
        if (!library_file(path, sizeof path)) return;
        f = file_open(path, "rb");
        if (!f) return;
    }
    read_any(f, path);
    log_printf("Cheats: %d code%s read from %s", L.count, L.count == 1 ? "" : "s", path);
}

void cheats_reload_if_changed(const char *game_name)
{
    if (!game_name || !*game_name) return;
    char path[1024];
    own_path(path, sizeof path);
    Stamp s = stamp_of(path);
    if (s.exists) {
        // Either a new time or a new size counts as a change. A file that appeared since the last
        // look is loaded too, because file_known is still 0.
        if (L.file_known && s.time == L.file_time && s.size == L.file_size) return;
        cheats_load_for_game(game_name);
    } else if (L.file_known) {
        // The own file was there and is gone, so its codes go as well. A list that never had an
        // own file is kept.
        empty_list();
    }
}

void cheats_save_for_game(const char *game_name)
{
    if (!game_name || !*game_name) return;
    // A file changed from outside wins: it replaces the list in memory, and what is written below
    // is then that list.
    cheats_reload_if_changed(game_name);
    char path[1024];
    own_path(path, sizeof path);
    if (L.count > 0) {
        std::string text = "# Vantrel cheats\r\n# <enabled> <code> <description>\r\n";
        for (int i = 0; i < L.count; i++) {
            const CheatEntry &e = L.entries[i];
            text += e.enabled ? "1 " : "0 ";
            text += e.code;
            text += ' ';
            append_one_line(text, e.description);
            text += "\r\n";
        }
        // Written whole under a temporary name and moved over the old file.
        if (!file_write_atomic(path, text.data(), text.size())) return;
    } else {
        // An empty list is stored as no file at all, so the next load looks in the library again.
        // Deleting is repeated while the file still exists, eight times at most.
        for (int tries = 0; tries < 8 && platform_file_exists(path); tries++) platform_delete_file(path);
    }
    take_stamp(path);
}

int cheats_import_file(const char *path)
{
    FILE *f = path && *path ? file_open(path, "rb") : nullptr;
    if (!f) return CHEAT_IMPORT_UNREADABLE;
    if (!is_text_file(f)) {
        file_close(f);
        return CHEAT_IMPORT_NOT_TEXT;
    }
    return read_any(f, path);
}

// A line is an optional 0 or 1, a code and a description. "0 FF1234:05 Lives" adds a code that is
// off; "FF1234:05 Lives" adds it switched on. Lines that cheats_add refuses, as when the list is
// full, are skipped and not counted.
int cheats_read_own_list(FILE *file)
{
    int added = 0;
    char line[OWN_LINE];
    while (file && read_line(file, line, sizeof line, true)) {
        strip_line_end(line);
        char *p = line;
        while (blank(*p)) p++;
        if (!*p || *p == '#') continue;
        int enabled = 1;
        // The digit counts as the switch only with a blank after it; otherwise it is the first
        // character of a code such as 00D1-2305.
        if ((p[0] == '0' || p[0] == '1') && blank(p[1])) {
            enabled = p[0] == '1';
            p++;
            while (blank(*p)) p++;
        }
        char code[CHEAT_CODE_SIZE];
        int n = 0;
        // An overlong code is cut to 23 characters but read to its end, so that its tail does not
        // land in the description.
        for (; *p && !blank(*p); p++)
            if (n < CHEAT_CODE_SIZE - 1) code[n++] = *p;
        code[n] = 0;
        if (!n) continue;
        while (blank(*p)) p++;
        char description[CHEAT_DESCRIPTION_SIZE];
        std::snprintf(description, sizeof description, "%s", p);
        int index = cheats_add(code, description);
        if (index < 0) continue;
        if (!enabled) cheats_set_enabled(index, 0);
        added++;
    }
    return added;
}

// RetroArch joins the parts of one cheat with '+'. "FF1234:05+FF1236:07" becomes two entries with
// the same description and switch; empty parts, as in "A++B", are passed over.
int cheats_add_joined_codes(const char *code, const char *description, int enabled)
{
    int added = 0;
    const char *p = code ? code : "";
    while (*p) {
        const char *end = std::strchr(p, '+');
        size_t length = end ? (size_t)(end - p) : std::strlen(p);
        if (length) {
            char part[CHEAT_CODE_SIZE];
            size_t n = length < CHEAT_CODE_SIZE - 1 ? length : CHEAT_CODE_SIZE - 1;
            std::memcpy(part, p, n);
            part[n] = 0;
            int index = cheats_add(part, description);
            if (index >= 0) {
                if ((enabled ? 1 : 0) != L.entries[index].enabled) cheats_set_enabled(index, enabled);
                added++;
            }
        }
        // p now stands on a '+' or on the terminator, so the loop moves on even after an empty
        // part.
        p += length;
        if (*p == '+') p++;
    }
    return added;
}

namespace {

// The value of a key line: quoted, or trimmed; at most VALUE_MAX characters.
void key_value(const char *line, char *out)
{
    out[0] = 0;
    // The first '=' ends the key, so a value may contain more of them: _desc = "Lives = 9" gives
    // Lives = 9.
    const char *p = std::strchr(line, '=');
    if (!p) return;
    p++;
    const char *quote = std::strchr(p, '"');
    const char *end;
    if (quote) {
        p = quote + 1;
        end = std::strchr(p, '"');
        // Without a closing quote the value runs to the end of the line.
        if (!end) end = p + std::strlen(p);
    } else {
        while (blank(*p)) p++;
        end = p + std::strlen(p);
        while (end > p && (blank(end[-1]) || end[-1] == '\r' || end[-1] == '\n')) end--;
    }
    size_t n = (size_t)(end - p);
    if (n > VALUE_MAX) n = VALUE_MAX;
    std::memcpy(out, p, n);
    out[n] = 0;
}

// The cheat being gathered: its keys come on separate lines, so nothing is added until the number
// changes or the file ends. index and the fields below it are valid only while open is true.
struct RetroarchCheat {
    bool open;
    long index;
    char description[CHEAT_DESCRIPTION_SIZE];
    char code[VALUE_MAX + 1];
    int enabled;
};

int finish(RetroarchCheat &c)
{
    int n = 0;
    // A cheat that had no code line, or an empty one, is dropped here.
    if (c.open && c.code[0])
        n = cheats_add_joined_codes(c.code, c.description[0] ? c.description : "Unnamed", c.enabled);
    c.open = false;
    return n;
}

}  // namespace

int cheats_read_retroarch(const char *path)
{
    FILE *f = path && *path ? file_open(path, "rb") : nullptr;
    if (!f) return CHEAT_IMPORT_UNREADABLE;
    if (!is_text_file(f)) {
        file_close(f);
        return CHEAT_IMPORT_NOT_TEXT;
    }
    int added = cheats_read_retroarch_file(f);
    file_close(f);
    return added;
}

int cheats_read_retroarch_file(FILE *file)
{
    L.batch = 1;
    int added = 0;
    RetroarchCheat c;
    c.open = false;
    char line[RETROARCH_LINE];
    char value[VALUE_MAX + 1];
    while (file && read_line(file, line, sizeof line, false)) {
        strip_line_end(line);
        char *p = line;
        while (blank(*p)) p++;
        // The digit test also drops the "cheats = N" line; the count there is not used.
        if (std::strncmp(p, "cheat", 5) || p[5] < '0' || p[5] > '9') continue;
        p += 5;
        long index = 0;
        while (*p >= '0' && *p <= '9') {
            // Stops growing at nine digits, so the number fits a 32-bit long; further digits are
            // still consumed to reach the key name.
            if (index < 100000000) index = index * 10 + (*p - '0');
            p++;
        }
        // Lines belong together while the number stays the same, whatever the order of their keys.
        // A number that returns after another one starts a new cheat. With no enable line a cheat
        // is on.
        if (!c.open || index != c.index) {
            added += finish(c);
            c.open = true;
            c.index = index;
            c.description[0] = 0;
            c.code[0] = 0;
            c.enabled = 1;
        }
        key_value(p, value);
        if (!std::strncmp(p, "_desc", 5)) {
            std::snprintf(c.description, sizeof c.description, "%s", value);
        } else if (!std::strncmp(p, "_code", 5)) {
            std::snprintf(c.code, sizeof c.code, "%s", value);
        } else if (!std::strncmp(p, "_enable", 7)) {
            // Only "true", in any case, switches a cheat on; "1" or an empty value switches it
            // off.
            c.enabled = (value[0] | 0x20) == 't' && (value[1] | 0x20) == 'r' && (value[2] | 0x20) == 'u' &&
                        (value[3] | 0x20) == 'e' && !value[4];
        }
    }
    // No further number follows the last cheat, so it is added here, still within the batch.
    added += finish(c);
    L.batch = 0;
    cheats_rebuild();
    return added;
}

int cheats_export_retroarch(const char *path)
{
    if (!path || !*path) return 0;
    std::string text = "cheats = " + std::to_string(L.count) + "\r\n\r\n";
    for (int i = 0; i < L.count; i++) {
        const CheatEntry &e = L.entries[i];
        // Numbered by place in the list, from 0 without gaps, not by the entry's own number.
        std::string n = std::to_string(i);
        text += "cheat" + n + "_desc = \"";
        // A double quote would end the value early when read back, so it becomes an apostrophe;
        // line breaks become spaces.
        for (const char *s = e.description; *s; s++) text += *s == '"' ? '\'' : (*s == '\r' || *s == '\n') ? ' ' : *s;
        text += "\"\r\ncheat" + n + "_code = \"" + e.code + "\"\r\n";
        text += "cheat" + n + "_enable = " + (e.enabled ? "true" : "false") + "\r\n\r\n";
    }
    return file_write_atomic(path, text.data(), text.size());
}

// Accepts a line such as "# crc32 = 1a2b3c4d" for 1A2B3C4D. The tag must be all small or all
// capital letters, the digits may be either, and text after the eighth digit is ignored.
int cheats_header_line_matches(const char *line, const char *crc_hex)
{
    if (!line || line[0] != '#') return 0;
    const char *word = std::strstr(line, "crc32");
    if (!word) word = std::strstr(line, "CRC32");
    if (!word) return 0;
    const char *p = std::strchr(word + 5, '=');
    if (!p) return 0;
    p++;
    while (blank(*p)) p++;
    for (int i = 0; i < 8; i++) {
        char a = p[i], b = crc_hex[i];
        // Ends the comparison at a terminator, so neither string is read past its end.
        if (!a || !b) return 0;
        if (a >= 'a' && a <= 'z') a = (char)(a - 32);
        if (b >= 'a' && b <= 'z') b = (char)(b - 32);
        if (a != b) return 0;
    }
    return 1;
}

int cheats_header_matches(FILE *file, const char *crc_hex)
{
    char line[OWN_LINE];
    // A line longer than 255 characters comes in pieces, and each piece uses up one of the twelve
    // reads.
    for (int i = 0; i < HEADER_LINES && read_line(file, line, sizeof line, false); i++)
        if (cheats_header_line_matches(line, crc_hex)) return 1;
    return 0;
}
