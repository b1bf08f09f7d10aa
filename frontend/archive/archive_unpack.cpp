/*
 * Finds the game inside a zip or .7z archive, reads it whole into memory and writes it to a
 * temporary file whose path goes back to the caller. Both unpackers look for the first cartridge
 * file, narrowed to the picked name when the pick was made in the same archive, and share one
 * writer for the temporary file. The rest checks relative paths and reads the first file name out
 * of a cue sheet.
 */
#include "archive_unpack.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game_extensions.h"
#include "base/file_layer.h"
#include "base/log.h"
#include "ops/archive_ops.h"
#include "ops/notice_ops.h"
#include "base/paths.h"
#include "sevenzip.h"
#include "zip_archive.h"

namespace {

bool ends_with(const char *text, const char *tail)
{
    size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && strcasecmp(text + n - m, tail) == 0;
}

const char *extension_of(const char *path)
{
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '\\');
    const char *forward = std::strrchr(path, '/');
    if (forward > slash) slash = forward;
    // A dot counts only after the last separator of either kind, so "a.b/game" has no extension
    // and gives an empty string.
    return dot && (!slash || dot > slash) ? dot : "";
}

// The member the player picked in this archive, or null.
const char *picked_member(const char *path)
{
    // The pick is tied to its archive's path, so one left over from another archive does not
    // narrow this search.
    if (archive_pick_path[0] && strcasecmp(archive_pick_path, path) == 0) return archive_pick_name;
    return nullptr;
}

}  // namespace

// The name is made of the prefix, the process id and the extension, so a second unpack with the
// same three overwrites the first file. Nothing adds a separator after the folder, which must
// already end in one.
int temp_file_write(const char *prefix, const char *extension, const void *data, uint32_t length, char *out, int size)
{
    char folder[261];
    if (!platform_temp_folder(folder, sizeof folder)) return 0;
    char path[512];
    int n = std::snprintf(path, sizeof path, "%s%s%lu%s", folder, prefix, platform_process_id(), extension);
    // Checked before the file is created, so a path too long for the caller's buffer leaves no
    // file behind.
    if (n < 0 || n >= (int)sizeof path || n >= size) return 0;
    FILE *f = file_open(path, "wb");
    if (!f) return 0;
    size_t written = length ? std::fwrite(data, 1, length, f) : 0;
    int closed = file_close(f);
    // Buffered data may fail to reach the disk only at the close, so both results count, and a
    // partial file is deleted.
    if (written != length || closed != 0) {
        platform_delete_file(path);
        return 0;
    }
    std::snprintf(out, (size_t)size, "%s", path);
    return 1;
}

void log_name_passed_over(int index, unsigned long bytes)
{
    log_printf("Archive: member %d has a name (%lu bytes) that does not fit a path: it is passed over", index + 1,
               bytes);
}

// UNPACK_AS_IS covers an archive that does not open, one with no matching member, and a match that
// is the first member. out is written only with UNPACK_TEMP_FILE.
int zip_unpack_game(const char *path, char *out, int size)
{
    unzFile zip = zip_unz_open(path);
    if (!zip) return UNPACK_AS_IS;
    if (unzGoToFirstFile(zip) != UNZ_OK) {
        unzClose(zip);
        return UNPACK_AS_IS;
    }
    const char *picked = picked_member(path);
    int result = UNPACK_AS_IS;
    for (int index = 0, rc = UNZ_OK; rc == UNZ_OK; index++, rc = unzGoToNextFile(zip)) {
        unz_file_info info;
        char name[512];
        int got = zip_current_member(zip, &info, name, sizeof name);
        if (got == ZIP_NAME_UNFIT) log_name_passed_over(index, (unsigned long)info.size_filename);
        if (got != ZIP_NAME_OK) continue;
        if (!is_cartridge_file(name) || (picked && strcasecmp(picked, name) != 0)) continue;
        // The core loader reads the first member itself.
        if (index == 0) break;
        log_printf("Archive: the game is '%s' (%lu bytes), unpacked to a temporary file", name,
                   (unsigned long)info.uncompressed_size);
        // From here a game has been chosen, so each early break reports a failure instead of
        // UNPACK_AS_IS.
        result = UNPACK_FAILED;
        uint32_t length = (uint32_t)info.uncompressed_size;
        if (info.uncompressed_size == 0 || info.uncompressed_size > ARCHIVE_GAME_MAX) break;
        if (unzOpenCurrentFile(zip) != UNZ_OK) break;
        uint8_t *data = (uint8_t *)std::malloc(length);
        if (data) {
            int32_t n = zip_unz_read_current(zip, data, length);
            // The close comes first because it also reports a checksum mismatch once the member is
            // fully read, so damaged data is not written out. It also runs when the read came up
            // short.
            if (unzCloseCurrentFile(zip) == UNZ_OK && n == (int32_t)length &&
                temp_file_write("vtrlzip", extension_of(name), data, length, out, size))
                result = UNPACK_TEMP_FILE;
            std::free(data);
        } else {
            unzCloseCurrentFile(zip);
        }
        break;
    }
    unzClose(zip);
    return result;
}

int sevenzip_unpack_game(const char *path, char *out, int size)
{
    SevenZip *a = sevenzip_open(path);
    if (!a) return UNPACK_FAILED;
    int count = sevenzip_entry_count(a);
    const char *picked = picked_member(path);
    int taken = -1, first = -1;
    bool unfit = false;
    char name[512];
    for (int i = 0; i < count && taken < 0; i++) {
        if (sevenzip_is_directory(a, i)) continue;
        int length = sevenzip_entry_name(a, i, name, sizeof name);
        if (length >= (int)sizeof name) {
            log_name_passed_over(i, (unsigned long)length);
            unfit = true;
            continue;
        }
        // Remembers the first file whose name fits, as the fallback when no cartridge matches.
        if (first < 0) first = i;
        if (is_cartridge_file(name) && (!picked || strcasecmp(picked, name) == 0)) taken = i;
    }
    // Without a game no other entry stands in for one whose name was too long.
    if (taken < 0 && !unfit) taken = first;
    int result = UNPACK_FAILED;
    if (taken >= 0) {
        // The search reuses one buffer, which may hold a later entry's name when the fallback is
        // taken, so the name is read again.
        sevenzip_entry_name(a, taken, name, sizeof name);
        const char *ext = extension_of(name);
        uint32_t length = sevenzip_entry_size(a, taken);
        uint8_t *data = nullptr;
        // The extension needs a dot and at least one character. data stays null when a test fails
        // before the allocation, so the free below is harmless.
        if (std::strlen(ext) >= 2 && length >= 1 && length <= ARCHIVE_GAME_MAX &&
            (data = (uint8_t *)std::malloc(length)) != nullptr) {
            if (sevenzip_extract(a, taken, data, length) == (int32_t)length &&
                temp_file_write("vtrl7z", ext, data, length, out, size))
                result = UNPACK_TEMP_FILE;
        }
        std::free(data);
    }
    sevenzip_close(a);
    return result;
}

int archive_unpack_game(const char *path, char *out, int size)
{
    const char *ext = extension_of(path);
    // The result is used as a truth value, which relies on UNPACK_FAILED being zero.
    if (!strcasecmp(ext, ".7z")) return sevenzip_unpack_game(path, out, size) ? UNPACK_TEMP_FILE : UNPACK_FAILED;
    if (!strcasecmp(ext, ".zip")) return zip_unpack_game(path, out, size);
    return UNPACK_AS_IS;
}

// Rewrites the name in place with backslashes, even when it is then refused. Empty names, a
// leading separator, a colon anywhere and a ".." component give 0.
int path_is_safe_relative(char *name)
{
    for (char *p = name; *p; p++)
        if (*p == '/') *p = '\\';
    if (!name[0] || name[0] == '\\' || std::strchr(name, ':')) return 0;
    for (const char *p = name; *p;) {
        const char *end = std::strchr(p, '\\');
        size_t n = end ? (size_t)(end - p) : std::strlen(p);
        // Only a whole component counts: "a/../b" is refused, while "a..b" passes.
        if (n == 2 && p[0] == '.' && p[1] == '.') return 0;
        if (!end) break;
        p = end + 1;
    }
    return 1;
}

// Returns 1 once a quoted FILE name is found, whether or not that file exists; exists may be null
// and answers that separately.
int cue_first_file(const char *sheet, char *name, int size, int *exists)
{
    if (exists) *exists = 0;
    if (size > 0) name[0] = 0;
    FILE *f = sheet ? file_open(sheet, "rb") : nullptr;
    if (!f) return 0;
    char line[512];
    int found = 0;
    while (!found && file_gets(line, sizeof line, f)) {
        const char *p = line;
        if ((uint8_t)p[0] == 0xEF && (uint8_t)p[1] == 0xBB && (uint8_t)p[2] == 0xBF) p += 3;
        while (*p == ' ' || *p == '\t') p++;
        if (strncasecmp(p, "FILE", 4) != 0 || (p[4] != ' ' && p[4] != '\t')) continue;
        const char *open = std::strchr(p + 4, '"');
        const char *close = open ? std::strchr(open + 1, '"') : nullptr;
        // A FILE line without a quoted name is passed over and the search goes on.
        if (!close) continue;
        size_t n = (size_t)(close - open - 1);
        if (n > 511) n = 511;
        if (size > 0) std::snprintf(name, (size_t)size, "%.*s", (int)n, open + 1);
        found = 1;
    }
    file_close(f);
    if (found && exists) {
        const char *slash = std::strrchr(sheet, '\\');
        // The length includes the backslash, so the sheet's folder and the name join directly: for
        // "C:\cd\a.cue" it is 6, which keeps "C:\cd\".
        size_t folder = slash ? (size_t)(slash - sheet) + 1 : 0;
        if (slash && folder + std::strlen(name) < 510) {
            char beside[512];
            std::snprintf(beside, sizeof beside, "%.*s%s", (int)folder, sheet, name);
            *exists = platform_file_exists(beside) && !platform_is_folder(beside);
        }
    }
    return found;
}
