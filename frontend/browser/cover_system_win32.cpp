// Windows side of the cover calls: Win32 file handles for the cache file, a 32-bit
// top-down DIB section for the thumbnail, a critical section for the lock.
#include <windows.h>

#include <new>

#include "cover_system_os.h"

namespace {

// CreateFileA reports failure with INVALID_HANDLE_VALUE, which is not null, while callers test for
// null.
void *handle_or_null(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : (void *)h; }

}  // namespace

void *cover_os_open_shared(const char *path, int create)
{
    // Others may open the file for reading only. A second call of this function on the same path
    // fails while the first handle is open, because it asks for write access too.
    return handle_or_null(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}
void *cover_os_create_new(const char *path)
{
    return handle_or_null(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}
int cover_os_size(void *file, uint64_t *size)
{
    LARGE_INTEGER n;
    if (!GetFileSizeEx((HANDLE)file, &n)) return 0;
    *size = (uint64_t)n.QuadPart;
    return 1;
}
// Moving past the end succeeds and does not grow the file; a later write or truncate there does.
int cover_os_seek(void *file, uint64_t offset)
{
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)offset;
    return SetFilePointerEx((HANDLE)file, at, nullptr, FILE_BEGIN) != 0;
}
int64_t cover_os_read(void *file, void *buffer, uint32_t count)
{
    DWORD got = 0;
    // Reading at the end of a file succeeds with 0 bytes, so 0 means the end and -1 an error.
    return ReadFile((HANDLE)file, buffer, count, &got, nullptr) ? (int64_t)got : -1;
}
int64_t cover_os_write(void *file, const void *data, uint32_t count)
{
    DWORD put = 0;
    return WriteFile((HANDLE)file, data, count, &put, nullptr) ? (int64_t)put : -1;
}
// Cuts or extends the file at the file pointer, so a seek has to come first.
int cover_os_truncate(void *file) { return SetEndOfFile((HANDLE)file) != 0; }
void cover_os_close(void *file) { CloseHandle((HANDLE)file); }
// FALSE lets the copy overwrite an existing target.
int cover_os_copy_file(const char *from, const char *to) { return CopyFileA(from, to, FALSE) != 0; }

void *cover_os_bitmap_create(int side)
{
    if (side <= 0) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = side;
    // A negative height makes the rows run top-down, so the first row in memory is the top one; a
    // positive height would show the thumbnail upside down.
    bi.bmiHeader.biHeight = -side;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b) return nullptr;
    ZeroMemory(bits, (SIZE_T)side * side * 4);
    return b;
}
uint8_t *cover_os_bitmap_bits(void *bitmap, int *width, int *height)
{
    DIBSECTION ds;
    // GetObjectA fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns a
    // smaller size. The 32-bit check also ensures rows of exactly width * 4 bytes without padding.
    if (GetObjectA((HBITMAP)bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 32)
        return nullptr;
    *width = ds.dsBm.bmWidth;
    *height = ds.dsBm.bmHeight;
    return (uint8_t *)ds.dsBm.bmBits;
}
void cover_os_bitmap_delete(void *bitmap)
{
    if (bitmap) DeleteObject((HBITMAP)bitmap);
}

void *cover_os_lock_create(void)
{
    CRITICAL_SECTION *c = new (std::nothrow) CRITICAL_SECTION;
    // A critical section must be initialised before its first use, so this happens before the
    // pointer is handed out.
    if (c) InitializeCriticalSection(c);
    return c;
}
void cover_os_lock_enter(void *lock) { EnterCriticalSection((CRITICAL_SECTION *)lock); }
void cover_os_lock_leave(void *lock) { LeaveCriticalSection((CRITICAL_SECTION *)lock); }
