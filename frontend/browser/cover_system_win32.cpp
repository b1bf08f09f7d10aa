// Windows side of the cover calls: Win32 file handles for the cache file, a 32-bit
// top-down DIB section for the thumbnail, a critical section for the lock.
#include <windows.h>

#include <new>

#include "cover_system.h"

namespace {

void *handle_or_null(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : (void *)h; }

void *open_shared(const char *path, int create)
{
    return handle_or_null(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}
void *create_new(const char *path)
{
    return handle_or_null(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}
int size_of(void *file, uint64_t *size)
{
    LARGE_INTEGER n;
    if (!GetFileSizeEx((HANDLE)file, &n)) return 0;
    *size = (uint64_t)n.QuadPart;
    return 1;
}
int seek_to(void *file, uint64_t offset)
{
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)offset;
    return SetFilePointerEx((HANDLE)file, at, nullptr, FILE_BEGIN) != 0;
}
int64_t read_from(void *file, void *buffer, uint32_t count)
{
    DWORD got = 0;
    return ReadFile((HANDLE)file, buffer, count, &got, nullptr) ? (int64_t)got : -1;
}
int64_t write_to(void *file, const void *data, uint32_t count)
{
    DWORD put = 0;
    return WriteFile((HANDLE)file, data, count, &put, nullptr) ? (int64_t)put : -1;
}
int truncate_here(void *file) { return SetEndOfFile((HANDLE)file) != 0; }
void close_file(void *file) { CloseHandle((HANDLE)file); }
int copy_file(const char *from, const char *to) { return CopyFileA(from, to, FALSE) != 0; }

void *bitmap_create(int side)
{
    if (side <= 0) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = side;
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
uint8_t *bitmap_bits(void *bitmap, int *width, int *height)
{
    DIBSECTION ds;
    if (GetObjectA((HBITMAP)bitmap, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits || ds.dsBm.bmBitsPixel != 32)
        return nullptr;
    *width = ds.dsBm.bmWidth;
    *height = ds.dsBm.bmHeight;
    return (uint8_t *)ds.dsBm.bmBits;
}
void bitmap_delete(void *bitmap)
{
    if (bitmap) DeleteObject((HBITMAP)bitmap);
}

void *lock_create(void)
{
    CRITICAL_SECTION *c = new (std::nothrow) CRITICAL_SECTION;
    if (c) InitializeCriticalSection(c);
    return c;
}
void lock_enter(void *lock) { EnterCriticalSection((CRITICAL_SECTION *)lock); }
void lock_leave(void *lock) { LeaveCriticalSection((CRITICAL_SECTION *)lock); }

}  // namespace

void cover_os_defaults(CoverSystem *s)
{
    s->copy_file = copy_file;
    s->open_shared = open_shared;
    s->create_new = create_new;
    s->size = size_of;
    s->seek = seek_to;
    s->read = read_from;
    s->write = write_to;
    s->truncate = truncate_here;
    s->close = close_file;
    s->bitmap_create = bitmap_create;
    s->bitmap_bits = bitmap_bits;
    s->bitmap_delete = bitmap_delete;
    s->lock_create = lock_create;
    s->lock_enter = lock_enter;
    s->lock_leave = lock_leave;
}
