// Every file the program opens for its own data: disk files through the standard
// streams, files of a disc in an optical drive ("disc:\" paths) through the drive reader.
#pragma once

#include <cstddef>
#include <cstdio>

FILE *file_open(const char *path, const char *mode);
size_t file_read(void *buffer, size_t size, size_t count, FILE *file);
int file_seek(FILE *file, long offset, int whence);
long file_tell(FILE *file);
int file_close(FILE *file);
char *file_gets(char *buffer, int size, FILE *file);

// 1 when the path begins "disc:\" (any case).
int file_is_drive_path(const char *path);

// The optical-drive reader's file calls, set by the drive reader at start-up
// (defaults: no drive, every open fails, no handle is a drive file).
struct DiscDriveHost {
    int (*is_drive_file)(FILE *file);
    FILE *(*open)(const char *path, const char *mode);
    size_t (*read)(void *buffer, size_t size, size_t count, FILE *file);
    int (*seek)(FILE *file, long offset, int whence);
    long (*tell)(FILE *file);
    int (*close)(FILE *file);
    char *(*gets)(char *buffer, int size, FILE *file);
};
extern DiscDriveHost disc_drive_host;
