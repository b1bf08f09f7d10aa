/*
 * Writes files through a temporary one that is moved over the target, reads files whole, and
 * clears away temporaries whose process is gone. The name pattern of file_write_atomic and the
 * parser in temporary_file_owner must stay in step, since the sweep deletes by what the parser
 * returns. The sweep runs as the callback of a folder listing and carries its folder and count in
 * a StaleSweep.
 */
#include "whole_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_layer.h"
#include "log.h"
#include "paths.h"

void (*file_write_atomic_before_move)(const char *temporary, const char *path) = nullptr;

int file_write_atomic(const char *path, const void *data, size_t length)
{
    if (!path || !*path || (length && !data)) return 0;
    // Named for this process, so that two copies of the program never share it.
    char temporary[1100];
    int n = std::snprintf(temporary, sizeof temporary, "%s.%lu.tmp", path, platform_process_id());
    if (n < 0 || (size_t)n >= sizeof temporary) return 0;
    FILE *f = file_open(temporary, "wb");
    if (!f) return 0;
    bool ok = length == 0 || std::fwrite(data, 1, length, f) == length;
    // The stdio buffer is emptied first, so that the platform flush has all the data to push out;
    // both come before the move.
    if (std::fflush(f) != 0 || !platform_file_flush(f)) ok = false;
    // Closed after a failed write too, and before the move and the delete, which Windows can
    // refuse for an open file.
    if (file_close(f) != 0) ok = false;
    if (ok && file_write_atomic_before_move) file_write_atomic_before_move(temporary, path);
    if (ok) ok = platform_move_replace(temporary, path) != 0;
    if (!ok) platform_delete_file(temporary);
    return ok ? 1 : 0;
}

uint8_t *file_read_all(const char *path, size_t *size)
{
    if (size) *size = 0;
    FILE *f = path ? file_open(path, "rb") : nullptr;
    if (!f) return nullptr;
    uint8_t *data = nullptr;
    long length = -1;
    if (file_seek(f, 0, SEEK_END) == 0) length = file_tell(f);
    // A folder opens and seeks on some systems and tells a length it never holds: the
    // first byte is read before the length is trusted.
    uint8_t first = 0;
    if (length > 0 && file_seek(f, 0, SEEK_SET) == 0 && file_read(&first, 1, 1, f) == 1 &&
        file_seek(f, 0, SEEK_SET) == 0) {
        data = (uint8_t *)std::malloc((size_t)length);
        if (data && file_read(data, 1, (size_t)length, f) != (size_t)length) {
            std::free(data);
            data = nullptr;
        }
    }
    file_close(f);
    if (data && size) *size = (size_t)length;
    return data;
}

unsigned long temporary_file_owner(const char *name)
{
    // "<file>.<digits>.tmp" with a file name before it.
    size_t n = name ? std::strlen(name) : 0;
    // Seven characters is the shortest fit, as in "a.1.tmp".
    if (n < 7 || std::strcmp(name + n - 4, ".tmp") != 0) return 0;
    size_t end = n - 4, start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') start--;
    // Ten digits are enough for a 32-bit id; start below 2 means that no file name stands before
    // the dot.
    if (start == end || end - start > 10 || start < 2 || name[start - 1] != '.') return 0;
    unsigned long id = 0;
    for (size_t i = start; i < end; i++) id = id * 10 + (unsigned long)(name[i] - '0');
    return id;
}

namespace {

struct StaleSweep {
    const char *folder;
    int removed;
};

void sweep_entry(void *context, const char *name, int is_folder)
{
    StaleSweep *s = (StaleSweep *)context;
    unsigned long owner = is_folder ? 0 : temporary_file_owner(name);
    // This process may be in the middle of a write, so its own files stay; 0 stands for folders
    // and names that do not fit.
    if (!owner || owner == platform_process_id() || platform_process_running(owner)) return;
    char path[1400];
    std::snprintf(path, sizeof path, "%s\\%s", s->folder, name);
    if (platform_delete_file(path)) {
        log_printf("Removed %s, left by a copy of the program that no longer runs", path);
        s->removed++;
    }
}

}  // namespace

int temporary_files_remove_stale(const char *folder)
{
    if (!folder || !*folder) return 0;
    StaleSweep s = {folder, 0};
    platform_list_folder(folder, sweep_entry, &s);
    return s.removed;
}
