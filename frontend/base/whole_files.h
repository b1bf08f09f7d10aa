// Whole files: read into one buffer, or written through a temporary file of this process
// beside the target that replaces it only once complete, and the temporary files that a
// copy of the program cut short left behind.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes a whole file: the data goes to a name of this process beside the target and
// replaces the target only once written, flushed and closed; nothing is left behind on
// failure. 1 written, 0 failed (the old file untouched).
int file_write_atomic(const char *path, const void *data, size_t length);
// The whole file in a new malloc'd buffer; null and size 0 when missing, empty or short.
uint8_t *file_read_all(const char *path, size_t *size);

// The process id in a temporary name "<file>.<pid>.tmp"; 0 when the name is not one.
unsigned long temporary_file_owner(const char *name);
// Deletes the temporary files of a folder whose process no longer runs (a write cut
// short by a kill or a crash); the number removed.
int temporary_files_remove_stale(const char *folder);

// Called after the temporary file is complete and before it replaces the target (tests).
extern void (*file_write_atomic_before_move)(const char *temporary, const char *path);
