// ZIP archives held in memory: the local header of a member, its stored or deflated
// bytes, and the member list of the central directory. Every offset is checked against
// the bytes held, so a damaged archive gives an error, never a read past its end.
#pragma once
#include <cstdint>

// The whole file in memory (new[]); null when it cannot be read or is larger than limit.
uint8_t *file_read_whole(const char *path, uint32_t limit, uint32_t *size);

// Inflates src into buffer (windowBits selects raw deflate or gzip); bytes or -1. Output
// larger than the buffer is cut to it.
int32_t zip_inflate(const uint8_t *src, uint32_t size, uint8_t *buffer, uint32_t max_size, int window_bits);

// The member whose local header starts at offset.
struct ZipLocal {
    const char *name;
    uint32_t name_length;
    uint32_t method, flags;
    uint32_t data;   // offset of its packed bytes
    uint32_t avail;  // packed bytes held (its packed size when the header gives it)
};
int zip_local_member(const uint8_t *z, uint32_t size, uint32_t offset, ZipLocal *out);  // 1 when it fits
// The member's bytes, cut to max_size; -1 for an unknown method or damaged data.
int32_t zip_local_unpack(const uint8_t *z, const ZipLocal *member, uint8_t *buffer, uint32_t max_size);

// The central directory's member list; null when the archive cannot be read or is damaged.
struct ZipArchive;
ZipArchive *zip_archive_open(const char *path);
int zip_archive_count(ZipArchive *archive);
// The member's name (cut to size) and unpacked size; 1 for a folder entry, -1 out of range.
int zip_archive_member(ZipArchive *archive, int index, char *name, int size, uint64_t *bytes);
int zip_archive_extract(ZipArchive *archive, int index, void *buffer, int size);  // bytes, -1 on error
void zip_archive_close(ZipArchive *archive);
