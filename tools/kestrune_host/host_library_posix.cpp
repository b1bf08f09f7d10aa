/*
 * Wraps the dl calls; a null handle yields a null symbol and closes as a no-op.
 */
#include "host_library.h"

#include <cstdio>

#include <dlfcn.h>

void *host_library_open(const char *path, char *error, size_t error_size)
{
    // RTLD_NOW makes unresolved symbols fail here, not at a later call.
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library && error && error_size) {
        const char *reason = dlerror();
        std::snprintf(error, error_size, "%s", reason ? reason : "unknown reason");
    }
    return library;
}

void *host_library_symbol(void *library, const char *name) { return library ? dlsym(library, name) : nullptr; }

void host_library_close(void *library)
{
    if (library) dlclose(library);
}
