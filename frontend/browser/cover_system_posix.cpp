// POSIX side of the cover calls: file descriptors for the cache file, a plain pixel
// block for the bitmap, a mutex for the lock. Paths turn "\" into "/".
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "cover_system_os.h"

namespace {

// Returns a copy; the callers' c_str() stays valid because the temporary lives until the end of
// the whole call expression.
std::string native(const char *path)
{
    std::string s = path;
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

// Descriptor 0 is valid but would turn into a null pointer, which means failure, so the handle is
// the descriptor plus one: 0 becomes 1, and -1 becomes null.
void *handle_of(int fd) { return fd < 0 ? nullptr : (void *)(intptr_t)(fd + 1); }
int fd_of(void *file) { return (int)(intptr_t)file - 1; }

}  // namespace

void *cover_os_open_shared(const char *path, int create)
{
    return handle_of(::open(native(path).c_str(), O_RDWR | (create ? O_CREAT : 0), 0644));
}
void *cover_os_create_new(const char *path)
{
    return handle_of(::open(native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
}
int cover_os_size(void *file, uint64_t *size)
{
    struct stat st;
    if (fstat(fd_of(file), &st) != 0) return 0;
    *size = (uint64_t)st.st_size;
    return 1;
}
int cover_os_seek(void *file, uint64_t offset) { return lseek(fd_of(file), (off_t)offset, SEEK_SET) == (off_t)offset; }
// A single read may deliver less than asked, so the loop runs until count is met or the file ends.
// A short result therefore means the end of the file, and 0 means it was already there.
int64_t cover_os_read(void *file, void *buffer, uint32_t count)
{
    uint32_t got = 0;
    while (got < count) {
        ssize_t n = ::read(fd_of(file), (char *)buffer + got, count - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += (uint32_t)n;
    }
    return got;
}
int64_t cover_os_write(void *file, const void *data, uint32_t count)
{
    uint32_t put = 0;
    while (put < count) {
        ssize_t n = ::write(fd_of(file), (const char *)data + put, count - put);
        // A write of 0 bytes counts as an error too, otherwise the loop could spin without
        // progress.
        if (n <= 0) return -1;
        put += (uint32_t)n;
    }
    return put;
}
int cover_os_truncate(void *file)
{
    // ftruncate wants a length, so the current position is asked for first.
    off_t at = lseek(fd_of(file), 0, SEEK_CUR);
    return at >= 0 && ftruncate(fd_of(file), at) == 0;
}
void cover_os_close(void *file) { ::close(fd_of(file)); }

int cover_os_copy_file(const char *from, const char *to)
{
    FILE *in = std::fopen(native(from).c_str(), "rb");
    if (!in) return 0;
    FILE *out = std::fopen(native(to).c_str(), "wb");
    int ok = out != nullptr;
    char block[65536];
    size_t n;
    while (ok && (n = std::fread(block, 1, sizeof block, in)) > 0) ok = std::fwrite(block, 1, n, out) == n;
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // fclose flushes the last buffered bytes, so a full disk may show up only here.
    if (out && std::fclose(out) != 0) ok = 0;
    return ok;
}

namespace {
// Owns bits, which come from calloc and so go back through free, while the block itself uses new
// and delete.
struct PixelBlock {
    int side;
    uint8_t *bits;
};
}  // namespace
void *cover_os_bitmap_create(int side)
{
    // The upper limit keeps the pixels at 16384 * 16384 * 4 bytes, 1 GiB, at most.
    if (side <= 0 || side > 16384) return nullptr;
    PixelBlock *b = new (std::nothrow) PixelBlock{side, (uint8_t *)std::calloc((size_t)side * side, 4)};
    if (b && !b->bits) {
        delete b;
        return nullptr;
    }
    return b;
}
uint8_t *cover_os_bitmap_bits(void *bitmap, int *width, int *height)
{
    PixelBlock *b = (PixelBlock *)bitmap;
    *width = *height = b->side;
    return b->bits;
}
void cover_os_bitmap_delete(void *bitmap)
{
    PixelBlock *b = (PixelBlock *)bitmap;
    if (!b) return;
    std::free(b->bits);
    delete b;
}

void *cover_os_lock_create(void) { return new (std::nothrow) std::mutex; }
// Unlike a Windows critical section, a std::mutex must not be entered again by the thread that
// already holds it.
void cover_os_lock_enter(void *lock) { ((std::mutex *)lock)->lock(); }
void cover_os_lock_leave(void *lock) { ((std::mutex *)lock)->unlock(); }


#endif
