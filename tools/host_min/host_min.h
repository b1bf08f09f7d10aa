// The minimal host's own settings.
#pragma once

#include <cstddef>
#include <cstdint>

// What the minimal host answers for the shell's display state; a program or a test may
// change it.
struct HostMinShell {
    int deinterlacing;                   // the [video] deinterlacing setting
    int lib32x;                          // a 32X game runs
    void (*log_line)(const char *line);  // when set, gets every log line as well
};

extern HostMinShell host_min_shell;

// The folder that holds the BIOS images (the core asks for them as BIOS\ names), or null
// to take those names as given.
extern const char *host_min_bios_folder;

#ifndef _WIN32
// Serves one file from memory (POSIX builds): until the next call, file_open of path for
// reading reads the size bytes at data, which stay the caller's, and any other file opened
// for reading is missing. A null path serves none.
void host_min_memory_file(const char *path, const uint8_t *data, size_t size);
#endif
