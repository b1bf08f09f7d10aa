// A reader of CHD images (version 5) as disc images use them: the header, the hunk map
// (plain or compressed), hunks stored plain, as copies of other hunks or through the
// zlib, LZMA, FLAC and zstd codecs and their CD forms, the metadata (CD track texts),
// one-hunk reads and the reading of the whole image into memory. Images that need a
// parent image are not read. The file is reached only through ChdIo.
//
// Damaged input never reads past a buffer: opening gives an error, and a hunk that
// cannot be read or decoded gives a failed read.
#pragma once

#include <cstddef>
#include <cstdint>

// How the reader reaches its file: read copies up to size bytes from byte offset into
// buffer and returns the number copied; size gives the file's length.
struct ChdIo {
    void* context;
    size_t (*read)(void* context, uint64_t offset, void* buffer, size_t size);
    uint64_t (*size)(void* context);
};

enum ChdError {
    CHD_OK = 0,
    CHD_ERR_READ = -1,          // the file could not be read where it should be
    CHD_ERR_NOT_CHD = -2,       // no CHD signature
    CHD_ERR_VERSION = -3,       // not version 5
    CHD_ERR_HEADER = -4,        // sizes in the header that do not fit together or the file
    CHD_ERR_CODEC = -5,         // a codec this reader does not know
    CHD_ERR_MAP = -6,           // a damaged hunk map
    CHD_ERR_NO_MEMORY = -7,
    CHD_ERR_PARENT = -8,        // the image needs a parent
    CHD_ERR_HUNK = -9,          // a hunk number past the image
    CHD_ERR_DECODE = -10,       // a hunk whose data do not decode or fail their check
    CHD_ERR_NO_METADATA = -11,  // no metadata entry of that tag and index
    CHD_ERR_METADATA = -12,     // a damaged metadata chain
};

// Four-character codes, as they are stored (big-endian).
constexpr uint32_t chd_tag(char a, char b, char c, char d)
{
    return (uint32_t)(uint8_t)a << 24 | (uint32_t)(uint8_t)b << 16 | (uint32_t)(uint8_t)c << 8 | (uint8_t)d;
}
constexpr uint32_t CHD_CODEC_NONE = 0;
constexpr uint32_t CHD_CODEC_ZLIB = chd_tag('z', 'l', 'i', 'b');
constexpr uint32_t CHD_CODEC_LZMA = chd_tag('l', 'z', 'm', 'a');
constexpr uint32_t CHD_CODEC_FLAC = chd_tag('f', 'l', 'a', 'c');
constexpr uint32_t CHD_CODEC_ZSTD = chd_tag('z', 's', 't', 'd');
constexpr uint32_t CHD_CODEC_CD_ZLIB = chd_tag('c', 'd', 'z', 'l');
constexpr uint32_t CHD_CODEC_CD_LZMA = chd_tag('c', 'd', 'l', 'z');
constexpr uint32_t CHD_CODEC_CD_FLAC = chd_tag('c', 'd', 'f', 'l');
constexpr uint32_t CHD_CODEC_CD_ZSTD = chd_tag('c', 'd', 'z', 's');
constexpr uint32_t CHD_META_CD_TRACK = chd_tag('C', 'H', 'T', 'R');
constexpr uint32_t CHD_META_CD_TRACK2 = chd_tag('C', 'H', 'T', '2');

// What the header says.
struct ChdHeader {
    uint32_t version;
    uint32_t codecs[4];
    uint64_t logical_bytes;
    uint64_t map_offset;
    uint64_t meta_offset;
    uint32_t hunk_bytes;
    uint32_t unit_bytes;
    uint32_t hunk_count;
};

struct ChdFile;

// Opens the image behind io (which must stay valid until chd_close). Returns CHD_OK and
// the handle in out, or an error with out set to NULL.
int chd_open(const ChdIo* io, ChdFile** out);
void chd_close(ChdFile* chd);
const ChdHeader* chd_get_header(const ChdFile* chd);

// Reads hunk number hunk (hunk_bytes bytes) into buffer. CHD_OK or an error; after an
// error buffer holds no data of another hunk but may hold part of this one.
int chd_read_hunk(ChdFile* chd, uint32_t hunk, void* buffer);

// Copies metadata entry index of the tag (counting only entries of that tag) into buffer,
// at most size bytes; length receives the entry's full length. CHD_OK, or
// CHD_ERR_NO_METADATA when there is no such entry.
int chd_get_metadata(ChdFile* chd, uint32_t tag, uint32_t index, void* buffer, uint32_t size, uint32_t* length);

// Reads the whole file into memory; later reads come from there. CHD_OK, or
// CHD_ERR_NO_MEMORY / CHD_ERR_READ, after which reads still go to the file.
int chd_precache(ChdFile* chd);

// CD frames whose sync and error-correction bytes the CD codecs rebuilt since the image
// was opened (for checks of a writer's output).
uint32_t chd_rebuilt_ecc_frames(const ChdFile* chd);

// The two checks of the format, for writers: CRC-16 (CCITT, initial 0xFFFF) of the hunk
// map and of every hunk, and the sync, P and Q parity bytes of a mode-1 CD sector of 2,352
// bytes (the bytes from 12 to 2,075 must be in place).
uint16_t chd_crc16(const void* data, size_t length);
void chd_cd_rebuild_ecc(uint8_t* sector);
