/*
 * Wraps the Windows loader calls behind plain pointers. A failed load returns null and puts the
 * error number in the caller's buffer, and a null handle is accepted by both lookup and close.
 */
#include "host_library.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

void *host_library_open(const char *path, char *error, size_t error_size)
{
    // A path with a folder finds the library's own imports beside it first.
    DWORD flags = (std::strchr(path, '/') || std::strchr(path, '\\')) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    HMODULE library = LoadLibraryExA(path, nullptr, flags);
    if (!library && error && error_size) {
        // Read straight after the failed load, before another Windows call can replace it.
        DWORD code = GetLastError();
        std::snprintf(error, error_size, "Windows error %lu%s", (unsigned long)code,
                      code == ERROR_BAD_EXE_FORMAT ? " (a library of the other bitness)" : "");
    }
    return (void *)library;
}

void *host_library_symbol(void *library, const char *name)
{
    return library ? (void *)GetProcAddress((HMODULE)library, name) : nullptr;
}

void host_library_close(void *library)
{
    if (library) FreeLibrary((HMODULE)library);
}
