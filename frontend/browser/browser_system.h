// The calls of the game list that reach the system: folder listing, file reads, the
// archive readers, the Sega Pico check's thread and post, the tick count and the
// settings writer. The defaults are the platform's and the shell's; tests replace
// single calls (counting opens, running the check thread at once).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// One directory entry, as the listing gives it.
struct BrowserFind {
    char name[260];
    int is_folder;
    uint64_t size;
    uint64_t write_time;  // FILETIME
};

// An archive opened by one of the program's readers, asked member by member.
struct ArchiveReader {
    void *(*open)(const char *path);  // null: cannot be opened
    int (*count)(void *archive);
    // The member's name and unpacked size: 0 for a file, 1 for a folder entry, 2 for a name
    // that does not fit size (left "", never cut into another name).
    int (*member)(void *archive, int index, char *name, int size, uint64_t *bytes);
    int (*extract)(void *archive, int index, void *buffer, int size);  // bytes, -1 on error
    void (*close)(void *archive);
};

struct BrowserSystem {
    // "folder\*" or "folder\*.ext" (the extension compared ignoring case); null when
    // nothing matches. "." and ".." are not given.
    void *(*find_first)(const char *pattern, BrowserFind *out);
    int (*find_next)(void *search, BrowserFind *out);  // 0 at the end
    void (*find_close)(void *search);
    int (*path_kind)(const char *path, uint64_t *size);  // 0 missing, 1 file, 2 folder
    // The shell's file layer.
    FILE *(*open)(const char *path, const char *mode);
    size_t (*read)(void *buffer, size_t size, size_t count, FILE *file);
    char *(*gets)(char *buffer, int size, FILE *file);
    int (*close)(FILE *file);
    size_t (*write)(const void *data, size_t size, size_t count, FILE *file);
    void (*remove)(const char *path);
    // The first bytes of a file opened for shared reading; -1 when it cannot be opened.
    int (*read_head_shared)(const char *path, void *buffer, int size);
    int (*start_thread)(int (*procedure)(void *), void *argument);  // 1 started
    int (*post_pico_result)(void *job);                             // 1 posted to the main window
    uint32_t (*tick_ms)(void);
    void (*settings_save)(void);
    const char *(*cache_path)(void);  // Images\Covers\library.dat
    // The packed genre database (a u32 length, one zlib stream); null when there is none.
    const uint8_t *(*genre_resource)(uint32_t *size);
    ArchiveReader zip, sevenzip;
};
extern BrowserSystem browser_system;
void browser_system_reset(void);

// 1 when the path begins with two slashes or backslashes (a network or device path).
int path_is_remote(const char *path);
