// Loading a shared library by path: dlopen natively, LoadLibraryEx on Windows.
#pragma once

#include <cstddef>

// The library's handle, or NULL with the system's reason in error.
void *host_library_open(const char *path, char *error, size_t error_size);
// An exported function by its plain name, or NULL.
void *host_library_symbol(void *library, const char *name);
void host_library_close(void *library);
