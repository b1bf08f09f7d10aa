// The media file layer: one handle over a plain file, one entry of a ZIP archive, a CSO
// compressed ISO image or a CHD disc image, read as a byte stream with a size and the
// file's extension.
#pragma once

#include <cstddef>
#include <cstdint>

enum LmFileType : uint32_t {
    LM_PLAIN = 0,
    LM_ZIP = 1,
    LM_CSO = 2,
    LM_CHD = 3,
};

// Every kind's record starts with this header.
struct LmFile {
    void *file;   // the file stream (plain, CSO), or the handle itself (ZIP, CHD)
    void *param;  // CSO: its LmCso record
    uint32_t size;
    uint32_t type;  // LmFileType
    char ext[4];    // at most 3 characters; empty when there is none
};

// The CHD reader's read and size calls over a file stream (the context is its RFILE).
size_t lm_chd_stream_read(void *context, uint64_t offset, void *buffer, size_t size);
uint64_t lm_chd_stream_size(void *context);

// The extension of a name by its last 2 or 3 characters after a "."; empty otherwise.
void lm_name_ext(const char *name, char ext[4]);

// Two extensions (or names) alike, case ignored.
bool lm_ext_equal(const char *a, const char *b);

// NULL for a null path or a file that cannot be used.
LmFile *lm_open(const char *path);
// Bytes delivered from the position (0 at the end or on a decompression error); -1 for a
// null handle.
int lm_read(void *buffer, int count, LmFile *f);
// As lm_read; a CHD handle delivers 2,352-byte sectors with the 16-bit samples turned
// from the image's big-endian order into little-endian.
int lm_read_audio(void *buffer, int count, LmFile *f);
// origin 0 start, 1 current, 2 end; the new position, or -1.
int lm_seek(LmFile *f, int offset, int origin);
// The sector size of a CHD handle's data reads (2,048 or 2,352); other kinds are left
// alone, and a size above the image's frame size is refused.
void lm_sectorsize(int sector_size, LmFile *f);
// 0, or -1 for a null handle or an unknown kind (freed all the same).
int lm_close(LmFile *f);

// CHD reads: count bytes from the position in sectors of the handle's size (2,352 with
// audio, byte-swapped); the count delivered, 0 for another kind. A hunk that cannot be
// read gives zeros; reads past the last hunk stop short.
int _lm_read_chd(void *buffer, int count, LmFile *f, int audio);
