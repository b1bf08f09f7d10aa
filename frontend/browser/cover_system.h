// The calls of the cover code that reach the system: file attributes and folders, the
// picture files, the thumbnail cache file, the thumbnail bitmap and the cache lock. The
// defaults are the platform's; tests replace single calls (counting, failing).
#pragma once
#include <cstdint>
#include <cstdio>

struct CoverSystem {
    const char *(*covers_folder)(void);                              // Images\Covers, resolved
    int (*exists)(const char *path);                                 // 1 when the path names anything
    int (*stamp)(const char *path, uint64_t *size, uint64_t *time);  // 0: no readable file
    int (*make_folder)(const char *path);
    int (*copy_file)(const char *from, const char *to);  // replacing; 1 on success
    int (*delete_file)(const char *path);                // 1 when deleted
    int (*move_replace)(const char *from, const char *to);
    FILE *(*open_read)(const char *path);  // a picture, through the file layer
    int (*close_read)(FILE *file);
    // Read and write, shared for reading; created when missing (create 1) or only opened.
    void *(*open_shared)(const char *path, int create);
    void *(*create_new)(const char *path);  // write only, not shared, always a new file
    int (*size)(void *file, uint64_t *size);
    int (*seek)(void *file, uint64_t offset);
    int64_t (*read)(void *file, void *buffer, uint32_t count);  // bytes, -1 on error
    int64_t (*write)(void *file, const void *data, uint32_t count);
    int (*truncate)(void *file);  // at the current position
    void (*close)(void *file);
    // A side by side, 32-bit, top-down bitmap cleared to 0; null when it cannot be made.
    void *(*bitmap_create)(int side);
    uint8_t *(*bitmap_bits)(void *bitmap, int *width, int *height);  // null when unreadable
    void (*bitmap_delete)(void *bitmap);
    void *(*lock_create)(void);
    void (*lock_enter)(void *lock);
    void (*lock_leave)(void *lock);
};
extern CoverSystem cover_system;
void cover_system_reset(void);
