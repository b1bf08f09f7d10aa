// A small ZIP archive reader: the end record, the central directory listed entry by entry,
// and the place of an entry's data. Its messages go to the standard output.
#pragma once

#include <cstdint>

struct RFILE;

// One central-directory entry, fields in file order, and its name (owned by the archive,
// replaced by the next readzip).
struct ZipEntry {
    uint32_t signature;
    uint8_t version_made, host_system, version_needed, system_needed;
    uint16_t flags, method, time, date;
    uint32_t crc32, compressed_size, uncompressed_size;
    uint16_t name_length, extra_length, comment_length, start_disk, internal_attributes;
    uint32_t external_attributes, local_header_offset;
    char *name;
};

struct ZipArchive {
    char *name;
    RFILE *stream;
    int32_t length;
    uint8_t *ecd;
    uint32_t ecd_length;
    uint8_t *directory;
    uint32_t cursor;
    ZipEntry current;
    uint16_t disk, cd_disk, entries_here, entries_total;
    uint32_t cd_size, cd_offset;
    uint16_t comment_length;
    const uint8_t *comment;
};

ZipArchive *openzip(const char *path);
// The next entry in directory order, or NULL at the end (or at a damaged entry).
ZipEntry *readzip(ZipArchive *zip);
// Puts the archive's stream at the entry's data: 0, or -1 after a message.
int seekcompresszip(ZipArchive *zip, ZipEntry *entry);
void closezip(ZipArchive *zip);
