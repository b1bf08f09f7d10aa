// The file-system platform layer for POSIX builds. Paths keep the program's "\"
// separators and are turned into "/" here; the Win32 layer is paths_win32.cpp.
#ifndef _WIN32
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "paths.h"

namespace {

// Path arguments pass through here before a system call. A null or overlong path is refused rather
// than cut, since a cut path would name something else; the loop runs to i == n to copy the NUL
// too.
bool native(const char *path, char *out, size_t size)
{
    if (!path) return false;
    size_t n = std::strlen(path);
    if (n >= size) return false;
    for (size_t i = 0; i <= n; i++) out[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

}  // namespace

int platform_program_folder(char *out, int size)
{
    char exe[512];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    // readlink adds no NUL and cuts silently, so a result that fills the buffer is treated as cut
    // and refused.
    if (n <= 0 || n >= (ssize_t)sizeof(exe) - 1) return 0;
    exe[n] = 0;
    char *cut = std::strrchr(exe, '/');
    if (!cut) return 0;
    *cut = 0;
    std::snprintf(out, (size_t)size, "%s", exe);
    return 1;
}

// LOCALAPPDATA is asked first, then XDG_DATA_HOME; an empty variable counts as unset.
int platform_local_app_data(char *out, int size)
{
    const char *folder = std::getenv("LOCALAPPDATA");
    if (!folder || !folder[0]) folder = std::getenv("XDG_DATA_HOME");
    if (!folder || !folder[0]) return 0;
    std::snprintf(out, (size_t)size, "%s", folder);
    return 1;
}

// Tests by really creating a file, then removes it. A folder that does not exist fails the open
// and so also gives 0.
int platform_write_test(const char *folder)
{
    char path[1100];
    std::snprintf(path, sizeof(path), "%s\\vtrl-write-test.tmp", folder);
    char n[1100];
    if (!native(path, n, sizeof(n))) return 0;
    int fd = open(n, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 0;
    close(fd);
    unlink(n);
    return 1;
}

// Folders count as existing too, and stat follows links, so a link whose target is gone gives 0.
int platform_file_exists(const char *path)
{
    char n[1100];
    struct stat st;
    return native(path, n, sizeof(n)) && stat(n, &st) == 0;
}

// The time is in nanoseconds since the Unix epoch, a different unit from the Win32 layer, so
// stamps compare only within one platform. Folders give 0, and time and size are then left
// untouched.
int platform_file_stamp(const char *path, int64_t *time, uint64_t *size)
{
    char n[1100];
    struct stat st;
    if (!native(path, n, sizeof(n)) || stat(n, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    *time = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    *size = (uint64_t)st.st_size;
    return 1;
}

int platform_is_folder(const char *path)
{
    char n[1100];
    struct stat st;
    return native(path, n, sizeof(n)) && stat(n, &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one level; the parent must exist already. EEXIST counts as success, so callers can ask for
// a folder without testing for it first.
int platform_make_folder(const char *path)
{
    char n[1100];
    if (!native(path, n, sizeof(n))) return 0;
    return mkdir(n, 0755) == 0 || errno == EEXIST;
}

// rmdir takes only an empty folder, so path_delete_tree has to clear the contents first.
int platform_remove_folder(const char *path)
{
    char n[1100];
    return native(path, n, sizeof(n)) && rmdir(n) == 0;
}

int platform_delete_file(const char *path)
{
    char n[1100];
    return native(path, n, sizeof(n)) && unlink(n) == 0;
}

// Both names are converted before anything is renamed. rename cannot cross file systems, so from
// and to must lie on the same one.
int platform_move_replace(const char *from, const char *to)
{
    char a[1100], b[1100];
    if (!native(from, a, sizeof(a)) || !native(to, b, sizeof(b))) return 0;
    // rename(2) replaces the target in one step: readers see the old file or the new one.
    return rename(a, b) == 0;
}

int platform_file_flush(FILE *file) { return file && fsync(fileno(file)) == 0; }

unsigned long platform_process_id(void) { return (unsigned long)getpid(); }

int platform_process_running(unsigned long id)
{
    // kill gives special meaning to 0 (the caller's own process group) and to negative ids, which
    // larger values would become in the cast, so both are refused.
    if (id == 0 || id > 0x7FFFFFFFul) return 0;
    // Signal 0 sends nothing and only checks the target. EPERM means the process exists but
    // belongs to another user.
    return kill((pid_t)id, 0) == 0 || errno == EPERM;
}

// A path starting with either separator is taken as absolute and copied; others are joined to the
// current directory. "." and ".." are not resolved. A result that had to be cut gives 0.
int platform_full_path(const char *path, char *out, int size)
{
    if (!path || !path[0]) return 0;
    if (path[0] == '/' || path[0] == '\\') {
        std::snprintf(out, (size_t)size, "%s", path);
        return (int)std::strlen(path) < size;
    }
    char cwd[512];
    if (!getcwd(cwd, sizeof(cwd))) return 0;
    int n = std::snprintf(out, (size_t)size, "%s/%s", cwd, path);
    return n > 0 && n < size;
}

int platform_command_line(const char *const **argv)
{
    *argv = nullptr;
    return 0;
}

// Meaningful only directly after a failed call, since later library calls may change errno.
unsigned long platform_last_error(void) { return (unsigned long)errno; }

int platform_list_folder(const char *folder, void (*visit)(void *, const char *, int), void *context)
{
    char n[1100];
    if (!native(folder, n, sizeof(n))) return 0;
    DIR *dir = opendir(n);
    if (!dir) return 0;
    while (struct dirent *e = readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        // Large enough for the longest converted folder (1099), a slash and a 255-byte entry name.
        char full[1400];
        std::snprintf(full, sizeof(full), "%s/%s", n, e->d_name);
        struct stat st;
        // lstat looks at the link itself, so a link to a folder is reported as 2 and not as a
        // folder to walk into. An entry that has vanished since it was read is skipped.
        if (lstat(full, &st) != 0) continue;
        int kind = S_ISLNK(st.st_mode) ? 2 : S_ISDIR(st.st_mode) ? 1 : 0;
        visit(context, e->d_name, kind);
    }
    closedir(dir);
    return 1;
}

// Returns 1 even when the text was cut to size; only a size of 0 or less gives 0.
int platform_utf16_to_utf8(const uint16_t *text, char *out, int size)
{
    if (size <= 0) return 0;
    int n = 0;
    for (; *text; text++) {
        uint32_t c = *text;
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // written as F0 9F 98 80. Reading text[1] stays inside the text because c is not the NUL.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t)(text[1] - 0xDC00);
            text++;
        }
        char bytes[4];
        int k;
        if (c < 0x80) {
            bytes[0] = (char)c, k = 1;
        } else if (c < 0x800) {
            bytes[0] = (char)(0xC0 | c >> 6), bytes[1] = (char)(0x80 | (c & 63)), k = 2;
        } else if (c < 0x10000) {
            bytes[0] = (char)(0xE0 | c >> 12), bytes[1] = (char)(0x80 | ((c >> 6) & 63));
            bytes[2] = (char)(0x80 | (c & 63)), k = 3;
        } else {
            bytes[0] = (char)(0xF0 | c >> 18), bytes[1] = (char)(0x80 | ((c >> 12) & 63));
            bytes[2] = (char)(0x80 | ((c >> 6) & 63)), bytes[3] = (char)(0x80 | (c & 63)), k = 4;
        }
        // A character that does not fit whole is left out with the rest.
        if (n + k > size - 1) break;
        std::memcpy(out + n, bytes, (size_t)k);
        n += k;
    }
    out[n] = 0;
    return 1;
}

// dir is never empty at the end, so dir[n - 1] is valid. The slash is added only when missing:
// "/tmp" becomes "/tmp/". A cut result gives 0.
int platform_temp_folder(char *out, int size)
{
    const char *dir = std::getenv("TMPDIR");
    if (!dir || !dir[0]) dir = "/tmp";
    size_t n = std::strlen(dir);
    int written = std::snprintf(out, (size_t)size, "%s%s", dir, dir[n - 1] == '/' ? "" : "/");
    return written > 0 && written < size;
}

#endif
