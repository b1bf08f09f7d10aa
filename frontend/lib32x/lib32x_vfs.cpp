// The file interface the 32X library gets for a game on an optical drive: "disc:\" files
// through the drive reader, read only; other files through the file layer.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_layer.h"
#include "lib32x_host.h"
#include "base/paths.h"

// One open file as the library holds it: created by vfs_open, freed by vfs_close. A nonzero drive
// marks a file on the optical drive, which makes write, flush and truncate refuse it.
struct RetroVfsFile {
    FILE *file;
    int32_t drive;
    char path[512];
};

namespace {

const char *vfs_get_path(RetroVfsFile *f) { return f ? f->path : nullptr; }

RetroVfsFile *vfs_open(const char *path, unsigned mode, unsigned)
{
    // The longest path taken is 511 characters, so that it fits the path field with its ending
    // zero and is never cut.
    if (!path || !(mode & (RETRO_VFS_READ | RETRO_VFS_WRITE)) || std::strlen(path) >= 512) return nullptr;
    int drive = file_is_drive_path(path);
    const char *how;
    if (drive) {
        if (mode & RETRO_VFS_WRITE) return nullptr;
        how = "rb";
    } else if ((mode & RETRO_VFS_WRITE) && (mode & RETRO_VFS_UPDATE_EXISTING)) {
        // Keeps the existing contents and fails when the file does not exist, while the two "w"
        // modes below create the file or empty it.
        how = "r+b";
    } else if ((mode & RETRO_VFS_WRITE) && (mode & RETRO_VFS_READ)) {
        how = "w+b";
    } else if (mode & RETRO_VFS_WRITE) {
        how = "wb";
    } else {
        how = "rb";
    }
    FILE *file = file_open(path, how);
    if (!file) return nullptr;
    RetroVfsFile *f = (RetroVfsFile *)std::calloc(1, sizeof(RetroVfsFile));
    if (!f) {
        file_close(file);
        return nullptr;
    }
    f->file = file;
    f->drive = drive;
    std::snprintf(f->path, sizeof f->path, "%s", path);
    return f;
}

int vfs_close(RetroVfsFile *f)
{
    if (!f) return -1;
    int r = file_close(f->file);
    // Freed even when closing failed, so the handle must not be used again whatever the result.
    std::free(f);
    return r == 0 ? 0 : -1;
}

int64_t vfs_seek(RetroVfsFile *f, int64_t offset, int whence)
{
    static const int origins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // A long has 32 bits on Windows, so an offset of 3000000000 would turn negative in the cast;
    // it is refused here instead of moving to a wrong place.
    if (!f || whence < 0 || whence > 2 || offset != (long)offset) return -1;
    if (file_seek(f->file, (long)offset, origins[whence]) != 0) return -1;
    // Gives the new position from the file's start, not the 0 that fseek gives.
    return file_tell(f->file);
}

int64_t vfs_tell(RetroVfsFile *f) { return f ? file_tell(f->file) : -1; }

int64_t vfs_size(RetroVfsFile *f)
{
    if (!f) return -1;
    // The size is found by moving to the end and reading the position there, so the old position
    // is kept and put back for the next read or write.
    long at = file_tell(f->file);
    if (at < 0 || file_seek(f->file, 0, SEEK_END) != 0) return -1;
    long end = file_tell(f->file);
    file_seek(f->file, at, SEEK_SET);
    return end;
}

int64_t vfs_read(RetroVfsFile *f, void *s, uint64_t len)
{
    if (!f || !s) return -1;
    // Items of one byte make the returned count a count of bytes.
    return (int64_t)file_read(s, 1, (size_t)len, f->file);
}

int64_t vfs_write(RetroVfsFile *f, const void *s, uint64_t len)
{
    if (!f || f->drive || !s) return -1;
    return (int64_t)std::fwrite(s, 1, (size_t)len, f->file);
}

int vfs_flush(RetroVfsFile *f)
{
    if (!f || f->drive) return -1;
    return std::fflush(f->file) == 0 ? 0 : -1;
}

int vfs_remove(const char *path)
{
    if (!path || file_is_drive_path(path)) return -1;
    return platform_delete_file(path) ? 0 : -1;
}

int vfs_rename(const char *from, const char *to)
{
    if (!from || !to || file_is_drive_path(from) || file_is_drive_path(to)) return -1;
    return platform_move_replace(from, to) ? 0 : -1;
}

int64_t vfs_truncate(RetroVfsFile *f, int64_t length)
{
    // The cut below works on the descriptor under the stream, so buffered bytes must be written
    // out first; otherwise they could land after the cut and make the file longer again.
    if (!f || f->drive || length < 0 || std::fflush(f->file) != 0) return -1;
#ifdef _WIN32
    return _chsize_s(_fileno(f->file), length) == 0 ? 0 : -1;
#else
    return ftruncate(fileno(f->file), (off_t)length) == 0 ? 0 : -1;
#endif
}

}  // namespace

// Filled by position, so the order must follow the fields of RetroVfsInterface and not the order
// of the functions above.
RetroVfsInterface lib32x_vfs = {vfs_get_path, vfs_open,  vfs_close, vfs_size,   vfs_tell,   vfs_seek,
                                vfs_read,     vfs_write, vfs_flush, vfs_remove, vfs_rename, vfs_truncate};
