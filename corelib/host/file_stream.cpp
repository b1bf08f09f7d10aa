// Plain binary file streams for reading: through the operating system, or through the
// host's file system once the host offers one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libretro_core.h"
#include "lumo_host.h"

// Reads files through one of two back ends, settled when a stream is opened: the host's file
// interface if file_stream_set_vfs has kept one, else the C library. A stream holds one of the two
// handles, and the later calls test vfs_file to pick the matching back end. A failed read, seek or
// tell sets the error flag, which then stays set until the stream is closed. Host streams call
// through host_vfs on every use, so the interface must stay in place while such a stream is open.
struct RFILE {
    FILE *file;
    retro_vfs_file_handle *vfs_file;  // set instead of file when opened through the host
    int error;
};

namespace {

const retro_vfs_interface *host_vfs;

int stream_seek(FILE *f, int64_t offset, int whence)
{
#if defined(_WIN32)
    return _fseeki64(f, offset, whence);
#else
    return fseeko(f, (off_t)offset, whence);
#endif
}

int64_t stream_tell(FILE *f)
{
#if defined(_WIN32)
    return _ftelli64(f);
#else
    return (int64_t)ftello(f);
#endif
}

}  // namespace

void file_stream_set_vfs(const retro_vfs_interface *vfs)
{
    // Version 1 of the interface: open, close, tell, seek and read are all it needs.
    host_vfs = vfs && vfs->open && vfs->close && vfs->tell && vfs->seek && vfs->read ? vfs : nullptr;
}

RFILE *rfopen(const char *path, const char *mode)
{
    // Both accepted modes open in binary below, so "r" translates no line ends.
    if (!path || !mode || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0)) return nullptr;
    if (host_vfs) {
        retro_vfs_file_handle *h = host_vfs->open(path, RETRO_VFS_FILE_ACCESS_READ, RETRO_VFS_FILE_ACCESS_HINT_NONE);
        if (!h) return nullptr;
        RFILE *stream = static_cast<RFILE *>(std::calloc(1, sizeof(RFILE)));
        if (!stream) {
            // No stream owns the handle yet, so it is closed here or it would leak.
            host_vfs->close(h);
            return nullptr;
        }
        stream->vfs_file = h;
        return stream;
    }
    FILE *f = std::fopen(path, "rb");
    if (!f) return nullptr;
    RFILE *stream = static_cast<RFILE *>(std::calloc(1, sizeof(RFILE)));
    if (!stream) {
        std::fclose(f);
        return nullptr;
    }
    stream->file = f;
    return stream;
}

size_t rfread(void *buffer, size_t size, size_t count, RFILE *stream)
{
    if (!stream || !buffer || size == 0 || count == 0) return 0;
    if (stream->vfs_file) {
        // Keeps size * count from overflowing and within what the signed 64-bit result can report.
        if (count > (size_t)INT64_MAX / size) count = (size_t)INT64_MAX / size;
        int64_t got = host_vfs->read(stream->vfs_file, buffer, (uint64_t)(size * count));
        if (got < 0) {
            stream->error = 1;
            return 0;
        }
        // Whole items, as fread counts them: 10 bytes read with size 4 give 2.
        return (size_t)got / size;
    }
    size_t got = std::fread(buffer, size, count, stream->file);
    if (got < count && std::ferror(stream->file)) stream->error = 1;
    return got;
}

char *filestream_gets(RFILE *stream, char *s, size_t len)
{
    if (!stream || !s || len == 0) return nullptr;
    if (stream->vfs_file) {
        // Byte by byte: the host's interface has no line reader.
        size_t n = 0;
        // One byte is kept for the terminator, so with len 1 nothing is read and the result is
        // null.
        while (n + 1 < len) {
            char c;
            int64_t got = host_vfs->read(stream->vfs_file, &c, 1);
            if (got < 0) stream->error = 1;
            if (got != 1) break;
            s[n++] = c;
            if (c == '\n') break;
        }
        s[n] = 0;
        // A last line without a newline, or one cut short by an error, is still returned.
        return n ? s : nullptr;
    }
    int n = len > 0x7FFFFFFF ? 0x7FFFFFFF : (int)len;
    char *got = std::fgets(s, n, stream->file);
    if (!got && std::ferror(stream->file)) stream->error = 1;
    return got;
}

int rfseek(RFILE *stream, int64_t offset, int origin)
{
    if (!stream) return -1;
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (stream->vfs_file) {
        static const int position[3] = {RETRO_VFS_SEEK_POSITION_START, RETRO_VFS_SEEK_POSITION_CURRENT,
                                        RETRO_VFS_SEEK_POSITION_END};
        // The range test stands first, so position is not indexed with a bad origin.
        if (origin < 0 || origin > 2 || host_vfs->seek(stream->vfs_file, offset, position[origin]) < 0) {
            stream->error = 1;
            return -1;
        }
        return 0;
    }
    if (origin < 0 || origin > 2 || stream_seek(stream->file, offset, whence[origin]) != 0) {
        stream->error = 1;
        return -1;
    }
    return 0;
}

int64_t rftell(RFILE *stream)
{
    if (!stream) return -1;
    int64_t at = stream->vfs_file ? host_vfs->tell(stream->vfs_file) : stream_tell(stream->file);
    if (at < 0) stream->error = 1;
    return at < 0 ? -1 : at;
}

// A null stream counts as failed.
int rferror(RFILE *stream) { return stream ? stream->error : 1; }

int rfclose(RFILE *stream)
{
    if (!stream) return -1;
    int rc = stream->vfs_file ? host_vfs->close(stream->vfs_file) : std::fclose(stream->file);
    // Freed even when the close fails, so the stream must not be used after this call.
    std::free(stream);
    return rc == 0 ? 0 : -1;
}
