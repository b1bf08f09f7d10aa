// The file layer as plain standard streams, and one file a test tool may serve from memory.
#include <cstdio>
#include <cstring>
#include <string>

#include "host.h"
#include "host_min.h"

#ifndef _WIN32
namespace {
std::string memory_path;
const uint8_t *memory_data;
size_t memory_size;

// Stream buffers for the served file, kept from open to open: the loader opens a game
// twice, and a buffer made for every open costs more than the reads. A stream without a
// buffer would read byte by byte.
char stream_buffers[4][BUFSIZ];
FILE *buffer_holders[4];

void give_buffer(FILE *f)
{
    for (int i = 0; i < 4; i++)
        if (!buffer_holders[i]) {
            buffer_holders[i] = f;
            setvbuf(f, stream_buffers[i], _IOFBF, BUFSIZ);
            return;
        }
}

void take_buffer(FILE *f)
{
    for (FILE *&holder : buffer_holders)
        if (holder == f) holder = nullptr;
}
}  // namespace

void host_min_memory_file(const char *path, const uint8_t *data, size_t size)
{
    memory_path = path ? path : "";
    memory_data = path ? data : nullptr;
    memory_size = size;
}
#endif

FILE *file_open(const char *path, const char *mode)
{
    if (!path || !mode) return nullptr;
#ifndef _WIN32
    if (memory_data && mode[0] == 'r') {
        // The loader looks for a game's sheet, sibling discs and track files beside it:
        // while a file is served they are missing without a look at the disk.
        if (memory_path != path) return nullptr;
        static uint8_t none;
        FILE *f = fmemopen(memory_size ? const_cast<uint8_t *>(memory_data) : &none, memory_size, "rb");
        if (f) give_buffer(f);
        return f;
    }
#endif
    return std::fopen(path, mode);
}
size_t file_read(void *buffer, size_t size, size_t count, FILE *file) { return std::fread(buffer, size, count, file); }
int file_seek(FILE *file, long offset, int whence) { return std::fseek(file, offset, whence) == 0 ? 0 : -1; }
long file_tell(FILE *file) { return std::ftell(file); }
int file_close(FILE *file)
{
#ifndef _WIN32
    take_buffer(file);
#endif
    return std::fclose(file);
}
char *file_gets(char *buffer, int size, FILE *file) { return std::fgets(buffer, size, file); }

// Soundtracks: plain files only; this host reads no archives.
int host_file_exists(const char *path)
{
    FILE *f = path && path[0] ? std::fopen(path, "rb") : nullptr;
    if (f) std::fclose(f);
    return f != nullptr;
}
uint8_t *host_archive_member_read(const char *, const char *, size_t *size)
{
    if (size) *size = 0;
    return nullptr;
}
void host_archive_release(void) {}
