// A whole archive unpacked into the temporary folder: a disc with its sheet and tracks,
// or a ROM with a sheet of MegaSD lines or audio tracks beside it.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "archive_unpack.h"
#include "game_extensions.h"
#include "base/log.h"
#include "ops/archive_ops.h"
#include "ops/notice_ops.h"
#include "ops/platform_ops.h"
#include "base/paths.h"
#include "sevenzip.h"
#include "zip_archive.h"

namespace {

// One listed member, found again by its index in a .7z and by at in a ZIP.
struct ArchiveEntry {
    char name[512];
    uint32_t size;
    int is_folder;
    unz_file_pos at;          // ZIP members
    unsigned long long_name;  // the length of a name that does not fit (name is ""), else 0
};

// Must start zeroed: count grows from 0 while a ZIP is listed, and release closes whichever of
// seven and zip was opened. The entries belong to the one table in list_archive, so a second
// listing overwrites the first.
struct Listing {
    SevenZip *seven;
    unzFile zip;
    ArchiveEntry *entries;
    int count;
};

bool ends_with(const char *text, const char *tail)
{
    size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && strcasecmp(text + n - m, tail) == 0;
}

// The part of a name up to its last '.', or its folder up to its last separator.
size_t stem_length(const char *name)
{
    // The length counts from the start of the whole name, folders included: "set/game.cue" gives
    // 8. Two names that agree over equal stems therefore lie in the same folder.
    const char *dot = std::strrchr(name, '.');
    return dot ? (size_t)(dot - name) : std::strlen(name);
}
size_t folder_length(const char *name)
{
    // Member names may use either separator, so the later of the two counts: "set/game.md" gives
    // 3, and a name without a folder gives 0.
    const char *a = std::strrchr(name, '/'), *b = std::strrchr(name, '\\');
    const char *last = a > b ? a : b;
    return last ? (size_t)(last - name) : 0;
}

// Opens the archive and fills the table. On false the archive may already be open in l, so the
// caller calls release either way.
bool list_archive(const char *path, Listing *l)
{
    // One member table for the program's life, made at the first listing: 217 KB made for
    // every archive looked at cost more than the listing itself.
    static ArchiveEntry *table = (ArchiveEntry *)std::calloc(ARCHIVE_ENTRIES_MAX, sizeof(ArchiveEntry));
    l->entries = table;
    // The static table is made only once, so if that allocation fails, every later listing in this
    // run fails here too.
    if (!l->entries) return false;
    if (ends_with(path, ".7z")) {
        l->seven = sevenzip_open(path);
        if (!l->seven) return false;
        int n = sevenzip_entry_count(l->seven);
        if (n < 1 || n > ARCHIVE_ENTRIES_MAX) return false;
        for (int i = 0; i < n; i++) {
            ArchiveEntry &e = l->entries[i];
            // The table is used again for each archive, so the slot is cleared of the previous
            // archive's name, size and flags.
            e = ArchiveEntry{};
            e.is_folder = sevenzip_is_directory(l->seven, i);
            int length = sevenzip_entry_name(l->seven, i, e.name, sizeof e.name);
            // A name of 512 bytes or more has no room for its final zero. It is emptied, so that a
            // cut copy cannot match an extension, and long_name makes the unpacking stop at it.
            if (length >= (int)sizeof e.name) {
                e.name[0] = 0;
                e.long_name = (unsigned long)length;
            }
            e.size = sevenzip_entry_size(l->seven, i);
        }
        l->count = n;
        return true;
    }
    l->zip = zip_unz_open(path);
    if (!l->zip || unzGoToFirstFile(l->zip) != UNZ_OK) return false;
    int rc = UNZ_OK;
    for (; rc == UNZ_OK; rc = unzGoToNextFile(l->zip)) {
        // Tested before a slot is taken: 400 members are accepted, and a 401st refuses the whole
        // archive instead of listing part of it.
        if (l->count == ARCHIVE_ENTRIES_MAX) return false;
        ArchiveEntry &e = l->entries[l->count++];
        e = ArchiveEntry{};
        unz_file_info info;
        // The place in the ZIP is kept because the sheet is read before the other members are
        // unpacked, and both need to go straight to a member.
        unzGetFilePos(l->zip, &e.at);
        int got = zip_current_member(l->zip, &info, e.name, sizeof e.name);
        // The member keeps its slot with size 0, so it still counts as an entry, and the loop
        // moves on to the next one.
        if (got == ZIP_NAME_UNREADABLE) continue;
        if (got == ZIP_NAME_UNFIT) e.long_name = info.size_filename;
        e.size = (uint32_t)info.uncompressed_size;
        size_t n = std::strlen(e.name);
        // A ZIP marks a folder only by the '/' that ends its name.
        e.is_folder = n && e.name[n - 1] == '/';
    }
    // Any other code means the walk broke off before the end, and a partial list is refused.
    return rc == UNZ_END_OF_LIST_OF_FILE;
}

void release(Listing *l)
{
    if (l->seven) sevenzip_close(l->seven);
    if (l->zip) unzClose(l->zip);
}

bool is_rom(const ArchiveEntry &e)
{
    // From 1 byte to 8 MiB. A member whose name did not fit has an empty name, so it has no
    // extension and is never taken for a ROM.
    return !e.is_folder && e.size >= 1 && e.size <= 8388608 && is_cartridge_file(e.name);
}
bool is_sheet(const ArchiveEntry &e) { return !e.is_folder && ends_with(e.name, ".cue"); }

// The sheet's bytes (at most 65,535); its length, 0 when empty or too long, -1 unreadable.
int read_sheet(Listing *l, int index, char *text)
{
    const ArchiveEntry &e = l->entries[index];
    if (e.size == 0 || e.size > 65535) return 0;
    if (l->seven) return sevenzip_extract(l->seven, index, text, e.size) == (int32_t)e.size ? (int)e.size : -1;
    if (unzGoToFilePos(l->zip, (unz_file_pos *)&e.at) != UNZ_OK || unzOpenCurrentFile(l->zip) != UNZ_OK) return -1;
    int32_t n = zip_unz_read_current(l->zip, text, e.size);
    // The close runs first, so the member is closed even after a short read. It also reports a
    // wrong check sum once all the bytes were read.
    if (unzCloseCurrentFile(l->zip) != UNZ_OK || n != (int32_t)e.size) return -1;
    return n;
}

bool contains(const char *text, size_t n, const char *word)
{
    size_t m = std::strlen(word);
    // The text has no final zero, so the search is bounded by n. Writing i + m <= n keeps a text
    // shorter than the word from wrapping below zero.
    for (size_t i = 0; i + m <= n; i++)
        if (!std::memcmp(text + i, word, m)) return true;
    return false;
}

// Holds "REM LOOP" or "REM NOLOOP" in its first 16,383 bytes.
bool cue_has_loop_lines(const char *text, size_t n)
{
    if (n > 16383) n = 16383;
    return contains(text, n, "REM LOOP") || contains(text, n, "REM NOLOOP");
}
// Upper-cased, holds "TRACK" and neither "MODE1" nor "MODE2".
bool cue_is_audio_only(const char *text, size_t n)
{
    // Keeps the copy within upper, and n also bounds the searches below.
    if (n > 16383) n = 16383;
    char upper[16384];
    for (size_t i = 0; i < n; i++) upper[i] = (text[i] >= 'a' && text[i] <= 'z') ? (char)(text[i] - 32) : text[i];
    return contains(upper, n, "TRACK") && !contains(upper, n, "MODE1") && !contains(upper, n, "MODE2");
}

bool is_audio_file(const ArchiveEntry &e)
{
    return !e.is_folder && (ends_with(e.name, ".wav") || ends_with(e.name, ".ogg") || ends_with(e.name, ".mp3") ||
                            ends_with(e.name, ".flac"));
}

// Unpacks one entry into the folder; null or the reason it stopped.
const char *unpack_entry(Listing *l, int index, const char *folder, const char *name)
{
    // Static to keep 1 MiB off the stack; one unpacking at a time may use it.
    static uint8_t piece[1048576];
    const ArchiveEntry &e = l->entries[index];
    char safe[512];
    // The check changes separators in place, so it works on a copy and the listed name stays as it
    // was for the log.
    std::snprintf(safe, sizeof safe, "%s", name);
    if (!path_is_safe_relative(safe)) return "the name is not accepted";
    FILE *f = file_create_in_folder(folder, safe);
    if (!f) return "it could not be created in the temporary folder";
    if (l->seven) {
        // An entry of 0 bytes skips the extractor, and the file just created stays empty.
        int64_t n = e.size ? sevenzip_extract_to_file(l->seven, index, f) : 0;
        int closed = std::fclose(f);
        if (closed != 0 || n != (int64_t)e.size) return "it could not be unpacked or written (memory or disk space?)";
        return nullptr;
    }
    if (unzGoToFilePos(l->zip, (unz_file_pos *)&e.at) != UNZ_OK || unzOpenCurrentFile(l->zip) != UNZ_OK) {
        std::fclose(f);
        return "it could not be opened";
    }
    uint32_t done = 0;
    const char *reason = nullptr;
    while (done < e.size && !reason) {
        // An entry of 2,500,000 bytes is read as 1,048,576, 1,048,576 and 402,848 bytes.
        uint32_t want = e.size - done < sizeof piece ? e.size - done : (uint32_t)sizeof piece;
        int n = unzReadCurrentFile(l->zip, piece, want);
        // A read of 0 bytes before the listed size is reached counts as a failure; otherwise a
        // short member would keep the loop running forever.
        if (n <= 0 || std::fwrite(piece, 1, (size_t)n, f) != (size_t)n)
            reason = "it could not be unpacked or written (disk space?)";
        else done += (uint32_t)n;
    }
    // The close stands left of the && so that it runs after a failure too. It reports a check sum
    // that does not match, and an earlier reason is kept.
    if (unzCloseCurrentFile(l->zip) != UNZ_OK && !reason) reason = "it could not be unpacked or written (disk space?)";
    // Buffered bytes may reach the disk only now, so a full disk can show up here first.
    if (std::fclose(f) != 0 && !reason) reason = "it could not be written (disk space?)";
    return reason;
}

}  // namespace

// Lists the archive, chooses the file to load, then unpacks every member and writes out. Until a
// file to load is chosen nothing on disk is touched, so a 0 from there leaves an earlier unpacked
// folder in place.
int archive_unpack_all(const char *path, char *out, int size)
{
    Listing l = {};
    if (!list_archive(path, &l)) {
        release(&l);
        return 0;
    }
    // A ROM with a sheet beside it: by name first, else the one ROM and the one sheet of a folder.
    int rom = -1, sheet = -1;
    const char *pairing = "same name";
    for (int s = 0; s < l.count && rom < 0; s++) {
        if (!is_sheet(l.entries[s])) continue;
        // "Set/Game.md" and "set/game.cue" both have a stem of 8 and match without regard to case.
        // The first sheet with such a ROM ends the search.
        size_t n = stem_length(l.entries[s].name);
        for (int r = 0; r < l.count; r++)
            if (r != s && is_rom(l.entries[r]) && stem_length(l.entries[r].name) == n &&
                !strncasecmp(l.entries[r].name, l.entries[s].name, n)) {
                rom = r, sheet = s;
                break;
            }
    }
    if (rom < 0) {
        int roms = 0, sheets = 0, r1 = -1, s1 = -1;
        for (int i = 0; i < l.count; i++) {
            if (is_rom(l.entries[i])) roms++, r1 = i;
            if (is_sheet(l.entries[i])) sheets++, s1 = i;
        }
        // With two ROMs or two sheets it would be unclear which belong together, so only exactly
        // one of each is paired.
        if (roms == 1 && sheets == 1) {
            size_t a = folder_length(l.entries[r1].name), b = folder_length(l.entries[s1].name);
            // At the top of the archive both lengths are 0, and comparing 0 characters matches.
            if (a == b && !strncasecmp(l.entries[r1].name, l.entries[s1].name, a)) {
                rom = r1, sheet = s1;
                pairing = "one ROM and one sheet";
            }
        }
    }
    int load = -1;
    if (rom >= 0) {
        static char text[65536];
        int n = read_sheet(&l, sheet, text);
        // An unreadable sheet (-1) does not end up here: rom_sheet is then 0 and the audio files
        // alone decide.
        if (n == 0) {
            rom = -1;  // looked at as a disc
        } else {
            int rom_sheet = n > 0 && (cue_has_loop_lines(text, (size_t)n) || cue_is_audio_only(text, (size_t)n));
            int audio = 0;
            for (int i = 0; i < l.count; i++) audio += is_audio_file(l.entries[i]);
            log_printf("Archive: %d entries, ROM '%s', sheet '%s' (%s), sheet of MegaSD lines or audio tracks only %d, "
                       "audio files %d",
                       l.count, l.entries[rom].name, l.entries[sheet].name, pairing, rom_sheet, audio);
            // A .bin counts as a cartridge file, so a small disc image also pairs with its sheet.
            // Such a "game.bin" with a MODE1 track and no audio files leaves load at -1, and the
            // disc search below takes the sheet.
            if (audio >= 1 || rom_sheet) load = rom;
        }
    }
    if (load < 0) {
        // Without a ROM the renaming of the sheet further down is skipped, and a disc's sheet
        // keeps its name.
        rom = -1;
        // The kinds are tried in order over the whole list, so a sheet wins over an image that
        // stands earlier in the archive.
        for (const char *kind : {".cue", ".chd", ".iso"}) {
            for (int i = 0; i < l.count && load < 0; i++)
                if (!l.entries[i].is_folder && ends_with(l.entries[i].name, kind)) load = i;
            if (load >= 0) break;
        }
        if (load < 0) {
            release(&l);
            return 0;
        }
        log_printf("Archive: %d entries, a Mega CD disc ('%s')", l.count, l.entries[load].name);
    }

    char temp[261], folder[300];
    if (!platform_temp_folder(temp, sizeof temp)) {
        release(&l);
        return 0;
    }
    // The process id keeps two running copies of the program out of each other's folder.
    std::snprintf(folder, sizeof folder, "%svtrlmdp%lu", temp, platform_process_id());
    // Clears what this process unpacked before, so that no file of an earlier game mixes with this
    // set. The earlier files are gone even if this unpacking fails.
    path_delete_tree(folder);
    path_create_tree(folder);
    uint32_t began = platform_ops.tick_ms();
    int files = 0, number = 0;
    for (int i = 0; i < l.count; i++) files += !l.entries[i].is_folder;
    // The sheet of "one ROM and one sheet" takes the ROM's name.
    char sheet_name[512] = "";
    if (rom >= 0 && std::strcmp(pairing, "same name") != 0) {
        size_t n = stem_length(l.entries[rom].name);
        // The limit leaves room for ".cue" and the final zero: 507 + 4 + 1 = 512. A ROM
        // "set/Game.md" turns the sheet's name into "set/Game.cue".
        if (n < 508 && l.entries[rom].name[n] == '.')
            std::snprintf(sheet_name, sizeof sheet_name, "%.*s.cue", (int)n, l.entries[rom].name);
    }
    const char *reason = nullptr;
    const char *stopped_at = "";
    // Declared outside the loop because stopped_at still points at it when the reason is logged.
    char long_name[64];
    for (int i = 0; i < l.count && !reason; i++) {
        if (l.entries[i].is_folder) continue;
        const char *name = i == sheet && sheet_name[0] ? sheet_name : l.entries[i].name;
        char status[64];
        std::snprintf(status, sizeof status, "Unpacking the game (%d of %d)...", ++number, files);
        notice_ops.status_message(status);
        // A set is unpacked whole or not at all: a file left out could be a track it needs.
        if (l.entries[i].long_name) {
            std::snprintf(long_name, sizeof long_name, "member %d, a name of %lu bytes", i + 1, l.entries[i].long_name);
            stopped_at = long_name;
            reason = "the name does not fit a path";
            break;
        }
        reason = unpack_entry(&l, i, folder, name);
        if (reason) stopped_at = l.entries[i].name;
    }
    if (!reason) {
        char safe[512];
        std::snprintf(safe, sizeof safe, "%s", l.entries[load].name);
        // Makes the same separator changes as unpack_entry, so the path matches the file written.
        // The result needs no test, since this entry has already passed the check there.
        path_is_safe_relative(safe);
        char loaded[1024];
        int n = std::snprintf(loaded, sizeof loaded, "%s\\%s", folder, safe);
        if (n > 511 || n >= size) {
            reason = "the path is too long";
            stopped_at = l.entries[load].name;
        } else {
            // out and unpack_temp_folder are set only once every member is on disk.
            std::snprintf(out, (size_t)size, "%s", loaded);
            std::snprintf(unpack_temp_folder, sizeof unpack_temp_folder, "%s", folder);
            log_printf("Archive: unpacked whole into %s", folder);
            log_printf("Archive: unpacked in %lu ms", (unsigned long)(platform_ops.tick_ms() - began));
        }
    }
    if (reason) {
        log_printf("Archive: unpacking stopped at '%s': %s (folder %s)", stopped_at, reason, folder);
        // A partly unpacked set is removed whole.
        path_delete_tree(folder);
    }
    release(&l);
    return reason ? 0 : 1;
}
