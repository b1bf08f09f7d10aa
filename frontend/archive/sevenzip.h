// The program's .7z reader over the LZMA SDK's 7z decoder: the entry list and whole
// entries, with the last decoded solid block kept so that consecutive entries of one
// block are decoded once.
#pragma once
#include <cstdint>
#include <cstdio>

struct SevenZip;
SevenZip *sevenzip_open(const char *path);  // null when it is no readable .7z
int sevenzip_entry_count(SevenZip *archive);
int sevenzip_is_directory(SevenZip *archive, int index);
// The name in the ANSI code page (UTF-8 off Windows), cut to size at a character: the whole
// name's length in bytes, so size or more means it was cut (a cut name may be another entry's
// name); 0 and "" when it cannot be had (empty, no memory, or a NUL inside it).
int sevenzip_entry_name(SevenZip *archive, int index, char *buffer, int size);
uint32_t sevenzip_entry_size(SevenZip *archive, int index);
// At most size bytes of the entry: bytes copied, or -1 on a decoder error.
int32_t sevenzip_extract(SevenZip *archive, int index, void *buffer, uint32_t size);
// The whole entry written to the open file: bytes, 0 for an empty entry, -1 on an error.
int64_t sevenzip_extract_to_file(SevenZip *archive, int index, FILE *file);
void sevenzip_close(SevenZip *archive);

// Solid blocks decoded since the start (tests).
extern int sevenzip_blocks_decoded;
