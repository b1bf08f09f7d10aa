// Plain binary file streams for reading.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumo_host.h"

struct RFILE {
    FILE* file;
    int error;
};

namespace {

int stream_seek(FILE* f, int64_t offset, int whence)
{
#if defined(_WIN32)
    return _fseeki64(f, offset, whence);
#else
    return fseeko(f, (off_t)offset, whence);
#endif
}

int64_t stream_tell(FILE* f)
{
#if defined(_WIN32)
    return _ftelli64(f);
#else
    return (int64_t)ftello(f);
#endif
}

}  // namespace

RFILE* rfopen(const char* path, const char* mode)
{
    if (!path || !mode || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0))
        return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    RFILE* stream = static_cast<RFILE*>(std::calloc(1, sizeof(RFILE)));
    if (!stream) {
        std::fclose(f);
        return nullptr;
    }
    stream->file = f;
    return stream;
}

size_t rfread(void* buffer, size_t size, size_t count, RFILE* stream)
{
    if (!stream || !buffer || size == 0 || count == 0)
        return 0;
    size_t got = std::fread(buffer, size, count, stream->file);
    if (got < count && std::ferror(stream->file))
        stream->error = 1;
    return got;
}

char* filestream_gets(RFILE* stream, char* s, size_t len)
{
    if (!stream || !s || len == 0)
        return nullptr;
    int n = len > 0x7FFFFFFF ? 0x7FFFFFFF : (int)len;
    char* got = std::fgets(s, n, stream->file);
    if (!got && std::ferror(stream->file))
        stream->error = 1;
    return got;
}

int rfseek(RFILE* stream, int64_t offset, int origin)
{
    if (!stream)
        return -1;
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2 || stream_seek(stream->file, offset, whence[origin]) != 0) {
        stream->error = 1;
        return -1;
    }
    return 0;
}

int64_t rftell(RFILE* stream)
{
    if (!stream)
        return -1;
    int64_t at = stream_tell(stream->file);
    if (at < 0)
        stream->error = 1;
    return at < 0 ? -1 : at;
}

int rferror(RFILE* stream)
{
    return stream ? stream->error : 1;
}

int rfclose(RFILE* stream)
{
    if (!stream)
        return -1;
    int rc = std::fclose(stream->file);
    std::free(stream);
    return rc == 0 ? 0 : -1;
}
