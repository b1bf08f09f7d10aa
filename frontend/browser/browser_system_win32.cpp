// Windows side of the game list's system calls: the shell's ANSI listing, shared reads,
// threads and the tick count.
#include <windows.h>

#include <cstring>

#include "browser_system_os.h"
#include "cover_threads_os.h"
#include "base/paths.h"

namespace {

// Copies one found entry into the shared form; false means "." or "..", and out is then untouched.
bool take(const FindDataA &fd, BrowserFind *out)
{
    if (!std::strcmp(fd.file_name, ".") || !std::strcmp(fd.file_name, "..")) return false;
    std::memcpy(out->name, fd.file_name, sizeof out->name);
    // Ends the name even if the copied bytes fill the whole array.
    out->name[sizeof out->name - 1] = 0;
    out->is_folder = (fd.attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes. The cast must
    // precede the shift, or the high half would be lost.
    out->size = ((uint64_t)fd.size_high << 32) | fd.size_low;
    out->write_time = ((uint64_t)fd.last_write_time.high << 32) | fd.last_write_time.low;
    return true;
}

}  // namespace

void *os_find_first(const char *pattern, BrowserFind *out)
{
    FindDataA fd;
    void *h = path_find_first(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (take(fd, out)) return h;
    // The first hit of "folder\*" is usually ".", so the search moves on to the first real entry.
    // If there is none, the handle is closed here, as null gives the caller nothing to close.
    if (os_find_next(h, out)) return h;
    FindClose((HANDLE)h);
    return nullptr;
}

int os_find_next(void *search, BrowserFind *out)
{
    FindDataA fd;
    while (path_find_next(search, &fd))
        if (take(fd, out)) return 1;
    return 0;
}

void os_find_close(void *search) { FindClose((HANDLE)search); }

int os_path_kind(const char *path, uint64_t *size)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &a)) return 0;
    int folder = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (size) *size = folder ? 0 : ((uint64_t)a.nFileSizeHigh << 32) | a.nFileSizeLow;
    return folder ? 2 : 1;
}

int os_read_head_shared(const char *path, void *buffer, int size)
{
    // Sharing only reads makes the open fail while another program holds the file open for
    // writing; the caller then gets -1.
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return -1;
    DWORD got = 0;
    BOOL ok = ReadFile(f, buffer, (DWORD)size, &got, nullptr);
    CloseHandle(f);
    // A file shorter than size succeeds with its own length, and an empty one gives 0.
    return ok ? (int)got : -1;
}

int os_start_thread(int (*procedure)(void *), void *argument)
{
    void *t = cover_os_thread_start(procedure, argument, 0);
    if (!t) return 0;
    // Closing the handle does not stop the thread; it only lets the system free the thread object
    // once the thread has ended.
    CloseHandle((HANDLE)t);
    return 1;
}

uint32_t os_tick_ms(void) { return (uint32_t)GetTickCount(); }

// RCDATA 7002 of the program, language 1033.
const uint8_t *os_genre_resource(uint32_t *size)
{
    *size = 0;
    HRSRC r = FindResourceExA(nullptr, MAKEINTRESOURCEA(10), MAKEINTRESOURCEA(7002),
                              MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (!r) return nullptr;
    HGLOBAL g = LoadResource(nullptr, r);
    if (!g) return nullptr;
    *size = (uint32_t)SizeofResource(nullptr, r);
    // The bytes belong to the loaded program image, so the caller must neither free nor change
    // them.
    return (const uint8_t *)LockResource(g);
}
