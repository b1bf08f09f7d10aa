// ZIP archives through minizip's unzip interface, every byte read through the file layer
// (so a "disc:\" file reads like a disk file), and the member list the game list asks.
#pragma once
#include <cstdint>

#include <minizip/unzip.h>

// unzOpen2 over the file layer; null when the file is no readable ZIP.
unzFile zip_unz_open(const char *path);
// Reads the current member whole into buffer (at most size bytes): bytes or -1.
int32_t zip_unz_read_current(unzFile zip, void *buffer, uint32_t size);

// The member list of an archive, for the game list.
struct ZipArchive;
ZipArchive *zip_archive_open(const char *path);
int zip_archive_count(ZipArchive *archive);
// The member's name (cut to size) and unpacked size; 1 for a folder entry, -1 out of range.
int zip_archive_member(ZipArchive *archive, int index, char *name, int size, uint64_t *bytes);
int zip_archive_extract(ZipArchive *archive, int index, void *buffer, int size);  // bytes, -1 on error
void zip_archive_close(ZipArchive *archive);
