/*
 * Fills the table of function pointers through which the game list reaches folder listing, files,
 * archives, threads and settings. Small adapters cast an untyped archive handle back to its zip or
 * 7z type, so both formats answer through the same five calls. The table is built at start-up and
 * again on a reset, which drops any replaced call. A handle from one reader's open must go back to
 * that same reader, because the casts rely on it.
 */
#include "browser_system.h"

#include <cstdio>

#include "browser_system_os.h"
#include "base/file_layer.h"
#include "base/paths.h"
#include "settings/settings_file.h"
#include "archive/sevenzip.h"
#include "archive/zip_archive.h"

namespace {

// Answers "not posted". A reset puts this back, so a poster installed earlier has to be installed
// again.
int no_post(void *) { return 0; }
const char *library_dat(void) { return path_resolve("Images\\Covers\\library.dat"); }
void remove_file(const char *path) { platform_delete_file(path); }

void *zip_open(const char *path) { return zip_archive_open(path); }
int zip_count(void *archive) { return zip_archive_count((ZipArchive *)archive); }
int zip_member(void *archive, int index, char *name, int size, uint64_t *bytes)
{
    return zip_archive_member((ZipArchive *)archive, index, name, size, bytes);
}
int zip_extract(void *archive, int index, void *buffer, int size)
{
    return zip_archive_extract((ZipArchive *)archive, index, buffer, size);
}
void zip_close(void *archive) { zip_archive_close((ZipArchive *)archive); }

void *seven_open(const char *path) { return sevenzip_open(path); }
int seven_count(void *archive) { return sevenzip_entry_count((SevenZip *)archive); }
int seven_member(void *archive, int index, char *name, int size, uint64_t *bytes)
{
    SevenZip *a = (SevenZip *)archive;
    int length = sevenzip_entry_name(a, index, name, size);
    *bytes = sevenzip_entry_size(a, index);
    // Folders are answered before the length is looked at, so an over-long folder name still gives
    // 1, not 2.
    if (sevenzip_is_directory(a, index)) return 1;
    // With a size of 260, a length of 259 leaves room for the terminator, while 260 falls through
    // to the blanked name and 2.
    if (length < size) return 0;
    name[0] = 0;
    return 2;
}
int seven_extract(void *archive, int index, void *buffer, int size)
{
    // A negative size is refused before the cast, which would turn -1 into 4294967295.
    return size < 0 ? -1 : sevenzip_extract((SevenZip *)archive, index, buffer, (uint32_t)size);
}
void seven_close(void *archive) { sevenzip_close((SevenZip *)archive); }

constexpr ArchiveReader zip_reader = {zip_open, zip_count, zip_member, zip_extract, zip_close};
constexpr ArchiveReader sevenzip_reader = {seven_open, seven_count, seven_member, seven_extract, seven_close};

BrowserSystem defaults(void)
{
    BrowserSystem s{};
    s.find_first = os_find_first;
    s.find_next = os_find_next;
    s.find_close = os_find_close;
    s.path_kind = os_path_kind;
    s.open = file_open;
    s.read = file_read;
    s.gets = file_gets;
    s.close = file_close;
    s.write = std::fwrite;
    s.remove = remove_file;
    s.read_head_shared = os_read_head_shared;
    s.start_thread = os_start_thread;
    s.post_pico_result = no_post;
    s.tick_ms = os_tick_ms;
    s.settings_save = settings_save;
    s.cache_path = library_dat;
    s.genre_resource = os_genre_resource;
    s.zip = zip_reader;
    s.sevenzip = sevenzip_reader;
    return s;
}

}  // namespace

BrowserSystem browser_system = defaults();

void browser_system_reset(void) { browser_system = defaults(); }

int path_is_remote(const char *path)
{
    // The order of the tests keeps short paths in bounds: path[1] is read only once path[0] is a
    // slash, so "" stops at its terminator.
    return path && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}
