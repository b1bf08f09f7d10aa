// Anonymous memory mappings with mmap.
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include "lumo_host.h"
#include "lumo_log.h"

// The wanted address is only a hint to mmap, so an existing mapping there is never replaced; the
// address that comes back is compared with it, and a mismatch is undone only when fixed is set.
void *plat_mmap(uintptr_t addr, size_t size, int unused, int fixed)
{
    void *wanted = reinterpret_cast<void *>(addr);
    void *p = mmap(wanted, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        lumo_log(RETRO_LOG_ERROR, "mmap(%08lx, %zd) failed: %d\n", (unsigned long)addr, (ptrdiff_t)size, errno);
        return nullptr;
    }
    if (addr && p != wanted) {
        lumo_log(RETRO_LOG_WARN, "warning: wanted to map @%08lx, got %p\n", (unsigned long)addr, p);
        if (fixed) {
            munmap(p, size);
            return nullptr;
        }
    }
    return p;
}

void plat_munmap(void *ptr, size_t size)
{
    // The size must be the one the block was mapped with.
    if (ptr) munmap(ptr, size);
}
