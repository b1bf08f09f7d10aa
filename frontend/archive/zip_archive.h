// ZIP archives through minizip's unzip interface, every byte read through the file layer
// (so a "disc:\" file reads like a disk file), and the member list the game list asks.
#pragma once
#include <cstdint>

#include <minizip/unzip.h>

// unzOpen2 over the file layer; null when the file is no readable ZIP.
unzFile zip_unz_open(const char *path);
// Reads the current member whole into buffer (at most size bytes): bytes or -1.
int32_t zip_unz_read_current(unzFile zip, void *buffer, uint32_t size);

// The current member's information and its whole name. A name must fit size bytes with its
// NUL and hold no NUL of its own, or a cut copy could be another member's name.
enum ZipMemberName {
    ZIP_NAME_OK = 1,
    ZIP_NAME_UNREADABLE = 0,  // the entry cannot be read
    ZIP_NAME_UNFIT = -1,      // info is filled, name is "": too long for size, or a NUL inside
};
int zip_current_member(unzFile zip, unz_file_info *info, char *name, int size);

// The member list of an archive, for the game list.
struct ZipArchive;
ZipArchive *zip_archive_open(const char *path);
int zip_archive_count(ZipArchive *archive);
// The member's name and unpacked size: 0 for a file, 1 for a folder entry, 2 for a name that
// does not fit size (left ""), -1 out of range.
int zip_archive_member(ZipArchive *archive, int index, char *name, int size, uint64_t *bytes);
int zip_archive_extract(ZipArchive *archive, int index, void *buffer, int size);  // bytes, -1 on error
void zip_archive_close(ZipArchive *archive);
