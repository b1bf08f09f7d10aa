// Moving a mapping to a new size.
#include <cstring>

#include "lumo_host.h"

// The new block is made and filled before the old one goes, so a failure leaves the
// caller's block as it was.
void *plat_mremap(void *ptr, size_t old_size, size_t new_size)
{
    void *moved = plat_mmap(0, new_size, 0, 0);
    if (!moved) return nullptr;
    size_t kept = old_size < new_size ? old_size : new_size;
    if (ptr && kept) std::memcpy(moved, ptr, kept);
    plat_munmap(ptr, old_size);
    return moved;
}
