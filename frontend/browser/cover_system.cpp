#include "cover_system.h"

#include "file_layer.h"
#include "paths.h"

namespace {

const char *covers_folder(void) { return path_resolve("Images\\Covers"); }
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
    cover_os_defaults(&s);
    return s;
}

}  // namespace

CoverSystem cover_system = defaults();

void cover_system_reset(void) { cover_system = defaults(); }
