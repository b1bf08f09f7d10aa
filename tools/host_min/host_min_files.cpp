// The file layer as plain standard streams.
#include "host.h"

FILE* file_open(const char* path, const char* mode) { return path && mode ? std::fopen(path, mode) : nullptr; }
size_t file_read(void* buffer, size_t size, size_t count, FILE* file) { return std::fread(buffer, size, count, file); }
int file_seek(FILE* file, long offset, int whence) { return std::fseek(file, offset, whence) == 0 ? 0 : -1; }
long file_tell(FILE* file) { return std::ftell(file); }
int file_close(FILE* file) { return std::fclose(file); }
char* file_gets(char* buffer, int size, FILE* file) { return std::fgets(buffer, size, file); }

// Soundtracks: plain files only; this host reads no archives.
int host_file_exists(const char* path) {
    FILE* f = path && path[0] ? std::fopen(path, "rb") : nullptr;
    if (f)
        std::fclose(f);
    return f != nullptr;
}
uint8_t* host_archive_member_read(const char*, const char*, size_t* size) {
    if (size)
        *size = 0;
    return nullptr;
}
void host_archive_release(void) {}
