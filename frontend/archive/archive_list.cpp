/*
 * Walks the members of a .7z or zip archive and passes each usable file name through one recording
 * step, which fills the shared archive_games table and the caller's summary. Each listing clears
 * the summary first, so its count restarts at zero and the table is overwritten from the front.
 * Two helpers then turn names and sizes into picker rows and text.
 */
#include "archive_list.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "archive_unpack.h"
#include "game_extensions.h"
#include "sevenzip.h"
#include "zip_archive.h"

ArchiveGameEntry archive_games[ARCHIVE_LIST_MAX];

namespace {

int is_disc_image_name(const char *name)
{
    size_t n = std::strlen(name);
    if (n < 4) return 0;
    const char *ext = name + n - 4;
    return !strcasecmp(ext, ".cue") || !strcasecmp(ext, ".chd") || !strcasecmp(ext, ".iso");
}

void record(ArchiveListing *out, const char *name, uint32_t size)
{
    if (is_disc_image_name(name)) out->has_disc = 1;
    // Disc images are noted before this exit, so they count even when the table is full. Further
    // cartridges are dropped, which keeps games within the table.
    if (!is_cartridge_file(name) || out->games >= ARCHIVE_LIST_MAX) return;
    ArchiveGameEntry &e = archive_games[out->games++];
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.size = size;
    if (out->games == 1) std::snprintf(out->first_name, sizeof out->first_name, "%s", name);
}

}  // namespace

int archive_list(const char *path, ArchiveListing *out)
{
    *out = ArchiveListing{};
    size_t n = std::strlen(path);
    if (n > 3 && !strcasecmp(path + n - 3, ".7z")) {
        SevenZip *a = sevenzip_open(path);
        if (!a) return 0;
        char name[512];
        for (int i = 0; i < sevenzip_entry_count(a); i++) {
            if (sevenzip_is_directory(a, i)) continue;
            int length = sevenzip_entry_name(a, i, name, sizeof name);
            if (length >= (int)sizeof name) {
                log_name_passed_over(i, (unsigned long)length);
                continue;
            }
            record(out, name, sevenzip_entry_size(a, i));
        }
        sevenzip_close(a);
        return 1;
    }
    unzFile zip = zip_unz_open(path);
    if (!zip) return 0;
    int index = 0;
    // The index advances with the member, so a continue below still counts the skipped one for the
    // log.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip), index++) {
        unz_file_info info;
        char name[512];
        int got = zip_current_member(zip, &info, name, sizeof name);
        if (got == ZIP_NAME_UNFIT) log_name_passed_over(index, (unsigned long)info.size_filename);
        if (got != ZIP_NAME_OK) continue;
        size_t length = std::strlen(name);
        if (length && name[length - 1] == '/') continue;
        record(out, name, (uint32_t)info.uncompressed_size);
    }
    unzClose(zip);
    return 1;
}

static bool contains_nocase(const char *text, const char *part)
{
    size_t m = std::strlen(part);
    for (const char *p = text; *p; p++)
        if (!strncasecmp(p, part, m)) return true;
    return m == 0;
}

// rows needs room for count indices, since an empty search keeps them all.
int picker_filter(const char *const *names, int count, const char *search, int *rows)
{
    char part[128];
    std::snprintf(part, sizeof part, "%s", search ? search : "");
    int n = 0;
    for (int i = 0; i < count; i++)
        if (!part[0] || contains_nocase(names[i], part)) rows[n++] = i;
    return n;
}

void picker_size_text(uint32_t size, char *out, int out_size)
{
    // The sum is made in 64 bits so that a size near 4 GB does not wrap. 1025 bytes gives 2 KB and
    // 0 gives 0 KB.
    std::snprintf(out, (size_t)out_size, "%u KB", (unsigned)(((uint64_t)size + 1023) / 1024));
}
