// Anonymous memory mappings: views of file mappings backed by the paging file.
#include <windows.h>

#include <cstdint>

#include "lumo_host.h"
#include "lumo_log.h"

// Makes a section backed by the paging file and maps one view of it, first at the wanted address
// and then wherever there is room. Only the view is left to the caller.
void *plat_mmap(uintptr_t addr, size_t size, int unused, int fixed)
{
    void *wanted = reinterpret_cast<void *>(addr);
    // Widened first, since shifting a 32-bit size_t by 32 would be undefined.
    uint64_t size64 = size;
    void *p = nullptr;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, (DWORD)(size64 >> 32),
                                        (DWORD)size64, nullptr);
    if (mapping) {
        if (addr) p = MapViewOfFileEx(mapping, FILE_MAP_WRITE, 0, 0, size, wanted);
        // MapViewOfFileEx fails instead of moving the view when the address is taken or
        // misaligned.
        if (!p) p = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size);
        // The view keeps the mapping alive.
        CloseHandle(mapping);
    }
    if (!p) {
        lumo_log(RETRO_LOG_ERROR, "mmap(%08lx, %zd) failed: %d\n", (unsigned long)addr, (ptrdiff_t)size,
                 (int)GetLastError());
        return nullptr;
    }
    if (addr && p != wanted) {
        lumo_log(RETRO_LOG_WARN, "warning: wanted to map @%08lx, got %p\n", (unsigned long)addr, p);
        if (fixed) {
            UnmapViewOfFile(p);
            return nullptr;
        }
    }
    return p;
}

void plat_munmap(void *ptr, size_t size)
{
    if (ptr) UnmapViewOfFile(ptr);
}
