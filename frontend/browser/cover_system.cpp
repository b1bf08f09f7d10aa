/*
 * Builds the table of function pointers through which cover code reaches files, bitmaps and the
 * cache lock. Most entries point straight at a platform call; a few go through small adapters here
 * that fix a folder, an open mode or a type.
 */
#include "cover_system.h"

#include "cover_system_os.h"

#include "base/file_layer.h"
#include "base/paths.h"

namespace {

const char *covers_folder(void) { return path_resolve("Images\\Covers"); }
// The time goes through a local, so *time is left untouched when the call fails.
int stamp(const char *path, uint64_t *size, uint64_t *time)
{
    int64_t t = 0;
    if (!platform_file_stamp(path, &t, size)) return 0;
    *time = (uint64_t)t;
    return 1;
}
FILE *open_read(const char *path) { return file_open(path, "rb"); }

CoverSystem defaults(void)
{
    CoverSystem s{};
    s.covers_folder = covers_folder;
    s.exists = platform_file_exists;
    s.stamp = stamp;
    s.make_folder = platform_make_folder;
    s.delete_file = platform_delete_file;
    s.move_replace = platform_move_replace;
    s.open_read = open_read;
    s.close_read = file_close;
    s.copy_file = cover_os_copy_file;
    s.open_shared = cover_os_open_shared;
    s.create_new = cover_os_create_new;
    s.size = cover_os_size;
    s.seek = cover_os_seek;
    s.read = cover_os_read;
    s.write = cover_os_write;
    s.truncate = cover_os_truncate;
    s.close = cover_os_close;
    s.bitmap_create = cover_os_bitmap_create;
    s.bitmap_bits = cover_os_bitmap_bits;
    s.bitmap_delete = cover_os_bitmap_delete;
    s.lock_create = cover_os_lock_create;
    s.lock_enter = cover_os_lock_enter;
    s.lock_leave = cover_os_lock_leave;
    return s;
}

}  // namespace

// Filled during static initialisation, so an initialiser in another source file may still find
// null entries here.
CoverSystem cover_system = defaults();

// Replaces the whole table, so every entry a test swapped is undone together.
void cover_system_reset(void) { cover_system = defaults(); }
