// The file layer: one FILE* handle for disk files and for files of a disc in a drive.
#include "file_layer.h"

#include <cstring>

#include "log.h"
#include "paths.h"


namespace {

// Disk paths use "\" throughout the program; POSIX builds turn them into "/". Windows
// opens them through the wide calls, so that names outside the ANSI code page open too.
FILE *open_disk(const char *path, const char *mode)
{
#ifdef _WIN32
    wchar_t wide[1100], wide_mode[16];
    if (!path_to_wide(path, wide, 1100) || !text_to_wide(mode, wide_mode, 16)) return nullptr;
    return _wfopen(wide, wide_mode);
#else
    char native[1024];
    size_t n = std::strlen(path);
    if (n >= sizeof(native)) return nullptr;
    for (size_t i = 0; i <= n; i++) native[i] = path[i] == '\\' ? '/' : path[i];
    return std::fopen(native, mode);
#endif
}

}  // namespace

int file_is_drive_path(const char *path)
{
    static const char prefix[] = "disc:\\";
    if (!path) return 0;
    for (int i = 0; i < 6; i++) {
        char c = path[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != prefix[i]) return 0;
    }
    return 1;
}

namespace {

// No optical-drive reader: no handle is a drive file and no disc is open.
int no_drive_file(FILE *) { return 0; }
FILE *no_drive_open(const char *, const char *) { return nullptr; }
size_t no_drive_read(void *, size_t, size_t, FILE *) { return 0; }
int no_drive_seek(FILE *, long, int) { return -1; }
long no_drive_tell(FILE *) { return -1; }
int no_drive_close(FILE *) { return -1; }
char *no_drive_gets(char *, int, FILE *) { return nullptr; }

bool is_drive_file(FILE *file) { return file && disc_drive_host.is_drive_file && disc_drive_host.is_drive_file(file); }

constexpr DiscDriveHost absent_disc_drive_host(void)
{
    DiscDriveHost h = {};
    h.is_drive_file = no_drive_file;
    h.open = no_drive_open;
    h.read = no_drive_read;
    h.seek = no_drive_seek;
    h.tell = no_drive_tell;
    h.close = no_drive_close;
    h.gets = no_drive_gets;
    return h;
}

}  // namespace

DiscDriveHost disc_drive_host = absent_disc_drive_host();

FILE *file_open(const char *path, const char *mode)
{
    if (!path) return nullptr;
    if (file_is_drive_path(path)) return disc_drive_host.open ? disc_drive_host.open(path, mode) : nullptr;
    if (!mode) return nullptr;
    FILE *f = open_disk(path, mode);
    if (f) return f;
    if (mode[0] != 'r') return nullptr;

    // A track file named without its extension: try the usual image extensions.
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    if (!*name || std::strchr(name, '.')) return nullptr;
    size_t length = std::strlen(path);
    if (length > 503) return nullptr;
    static const char *const extensions[] = {".bin", ".iso"};
    for (const char *ext : extensions) {
        char alternative[512];
        std::memcpy(alternative, path, length);
        std::memcpy(alternative + length, ext, 5);
        f = open_disk(alternative, mode);
        if (f) {
            log_printf("File '%s' was not found: opened '%s' instead", path, alternative);
            return f;
        }
    }
    return nullptr;
}

size_t file_read(void *buffer, size_t size, size_t count, FILE *file)
{
    if (is_drive_file(file)) return disc_drive_host.read(buffer, size, count, file);
    return std::fread(buffer, size, count, file);
}

int file_seek(FILE *file, long offset, int whence)
{
    if (is_drive_file(file)) return disc_drive_host.seek(file, offset, whence);
    return std::fseek(file, offset, whence) == 0 ? 0 : -1;
}

long file_tell(FILE *file)
{
    if (is_drive_file(file)) return disc_drive_host.tell(file);
    return std::ftell(file);
}

int file_close(FILE *file)
{
    if (is_drive_file(file)) return disc_drive_host.close(file);
    return std::fclose(file);
}

char *file_gets(char *buffer, int size, FILE *file)
{
    if (is_drive_file(file)) return disc_drive_host.gets(buffer, size, file);
    return std::fgets(buffer, size, file);
}
