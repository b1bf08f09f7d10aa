// The image: header, hunk map, metadata chain and hunk reads.
#include <cstdlib>
#include <cstring>

#include "chd_bits.h"
#include "chd_codecs.h"
#include "chd_reader.h"

namespace {

constexpr uint32_t kHeaderBytes = 124;
constexpr uint32_t kMaxHunkBytes = 1u << 20;
// With 12 bytes an entry, this holds the map to 48 MiB.
constexpr uint32_t kMaxHunks = 1u << 22;
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kMaxMetadataEntries = 1u << 16;

// Kinds of hunk in the map. 0-3 are the header's four codecs.
enum : uint8_t {
    kPlain = 4,         // stored as it is
    kSelf = 5,          // a copy of an earlier hunk
    kParent = 6,        // from the parent image
    kRunSmall = 7,      // the previous kind again, 2 + one symbol times
    kRunLarge = 8,      // the previous kind again, 18 + two symbols (high, low) times
    kSelf0 = 9,         // a copy of the hunk the last copy named
    kSelf1 = 10,        // a copy of the hunk after that one
    kParentSelf = 11,   // the parent's hunk of the same place
    kParent0 = 12,      // the parent's unit the last parent reference named
    kParent1 = 13,      // the unit after that one's hunk
    // Kinds of the plain map of an uncompressed image, which carries no checksums.
    kZero = 14,
    kPlainUnchecked = 15,
};

uint32_t be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t be24(const uint8_t* p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; }
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint64_t be48(const uint8_t* p) { return (uint64_t)be16(p) << 32 | be32(p + 2); }
uint64_t be64(const uint8_t* p) { return (uint64_t)be32(p) << 32 | be32(p + 4); }

// Packs an entry big-endian: 1 byte of kind, 3 of length, 6 of offset, 2 of CRC. read_packed_map
// compares the image's map checksum with one taken over these bytes, so the layout cannot be
// changed freely.
void put_entry(uint8_t* e, uint8_t kind, uint32_t length, uint64_t offset, uint16_t crc)
{
    e[0] = kind;
    e[1] = (uint8_t)(length >> 16);
    e[2] = (uint8_t)(length >> 8);
    e[3] = (uint8_t)length;
    for (int i = 0; i < 6; i++)
        e[4 + i] = (uint8_t)(offset >> (40 - 8 * i));
    e[10] = (uint8_t)(crc >> 8);
    e[11] = (uint8_t)crc;
}

}  // namespace

// Owns map, packed, codecs and cache, which free_file releases. io is a copy, but its context must
// stay valid as long as reads go through it. packed and the decoder state are reused by each
// packed read, so hunk reads on one ChdFile must not overlap.
struct ChdFile {
    ChdIo io;
    uint64_t file_bytes;
    ChdHeader header;
    uint8_t* map;          // hunk_count entries of 12 bytes: kind, length, offset, CRC
    uint8_t* packed;       // one packed hunk as read from the file
    uint32_t packed_bytes;
    ChdCodecs* codecs;
    uint8_t* cache;        // the whole file, after chd_precache
    uint32_t rebuilt;
};

namespace {

bool read_at(ChdFile* chd, uint64_t offset, void* buffer, size_t size)
{
    // Testing offset first keeps the subtraction from wrapping, and subtracting avoids an overflow
    // of offset + size. In a file of 1,000 bytes, 200 bytes at offset 900 are refused, since 100
    // remain.
    if (offset > chd->file_bytes || size > chd->file_bytes - offset)
        return false;
    if (chd->cache) {
        std::memcpy(buffer, chd->cache + offset, size);
        return true;
    }
    // A short read counts as a failure.
    return chd->io.read(chd->io.context, offset, buffer, size) == size;
}

bool codec_slot_usable(const ChdFile* chd, uint8_t kind)
{
    return kind < 4 && chd->header.codecs[kind] != CHD_CODEC_NONE && chd_codec_known(chd->header.codecs[kind]);
}

// The plain map has four big-endian bytes per hunk, giving its place in the file in units of
// hunk_bytes. With 4,096-byte hunks a 3 means offset 12,288, and a 0 marks a hunk of zeros with
// nothing stored. Converting to 12-byte entries lets chd_read_hunk look up both sorts of map
// alike.
int read_plain_map(ChdFile* chd)
{
    const ChdHeader& h = chd->header;
    uint64_t bytes = (uint64_t)h.hunk_count * 4;
    if (h.map_offset > chd->file_bytes || bytes > chd->file_bytes - h.map_offset)
        return CHD_ERR_MAP;
    uint8_t* raw = (uint8_t*)std::malloc(bytes ? bytes : 1);
    if (!raw)
        return CHD_ERR_NO_MEMORY;
    if (!read_at(chd, h.map_offset, raw, bytes)) {
        std::free(raw);
        return CHD_ERR_READ;
    }
    int rc = CHD_OK;
    for (uint32_t i = 0; i < h.hunk_count && rc == CHD_OK; i++) {
        uint64_t offset = (uint64_t)be32(raw + 4 * i) * h.hunk_bytes;
        if (offset == 0)
            put_entry(chd->map + i * kEntryBytes, kZero, 0, 0, 0);
        else if (offset > chd->file_bytes || h.hunk_bytes > chd->file_bytes - offset)
            rc = CHD_ERR_MAP;
        else
            put_entry(chd->map + i * kEntryBytes, kPlainUnchecked, h.hunk_bytes, offset, 0);
    }
    std::free(raw);
    return rc;
}

// The compressed map: a 16-byte header (packed length, offset of the first hunk, CRC-16
// of the unpacked map, bit widths of lengths, copy and parent references), then a
// Huffman code and one symbol per hunk (kinds, with runs), then per hunk the fields its
// kind needs.
int read_packed_map(ChdFile* chd)
{
    const ChdHeader& h = chd->header;
    uint8_t head[16];
    if (!read_at(chd, h.map_offset, head, sizeof head))
        return CHD_ERR_MAP;
    uint32_t packed = be32(head);
    uint64_t first_offset = be48(head + 4);
    uint16_t map_crc = (uint16_t)be16(head + 10);
    int length_bits = head[12], self_bits = head[13], parent_bits = head[14];
    if (length_bits > 32 || self_bits > 32 || parent_bits > 32)
        return CHD_ERR_MAP;
    // The read above showed that 16 bytes fit at map_offset, so neither the sum nor the difference
    // wraps.
    if (h.map_offset + 16 > chd->file_bytes || packed > chd->file_bytes - h.map_offset - 16)
        return CHD_ERR_MAP;
    uint8_t* bits = (uint8_t*)std::malloc(packed ? packed : 1);
    if (!bits)
        return CHD_ERR_NO_MEMORY;
    if (!read_at(chd, h.map_offset + 16, bits, packed)) {
        std::free(bits);
        return CHD_ERR_READ;
    }
    ChdBitReader r;
    chd_bits_init(&r, bits, packed);
    ChdHuffman code;
    // One reader runs through the Huffman code, then all kinds, then all fields, so pass 1 has to
    // finish before pass 2 starts reading.
    int rc = chd_huffman_import(&code, &r) ? CHD_OK : CHD_ERR_MAP;

    // Pass 1: the kind of every hunk.
    uint8_t last = 0;
    uint32_t repeat = 0;
    for (uint32_t i = 0; i < h.hunk_count && rc == CHD_OK; i++) {
        uint8_t* e = chd->map + i * kEntryBytes;
        if (repeat > 0) {
            e[0] = last;
            repeat--;
            continue;
        }
        int sym = chd_huffman_decode(&code, &r);
        if (sym < 0) {
            rc = CHD_ERR_MAP;
        } else if (sym == kRunSmall || sym == kRunLarge) {
            // The hunk that meets the run code takes the last kind itself, and repeat counts those
            // after it. A small run with symbol 3 covers 1 + 5 hunks; a large one with symbols 1
            // and 4 covers 1 + 38.
            int a = chd_huffman_decode(&code, &r);
            int b = sym == kRunLarge ? chd_huffman_decode(&code, &r) : 0;
            if (a < 0 || b < 0)
                rc = CHD_ERR_MAP;
            e[0] = last;
            repeat = sym == kRunSmall ? 2 + (uint32_t)a : 2 + 16 + ((uint32_t)a << 4) + (uint32_t)b;
        } else {
            e[0] = last = (uint8_t)sym;
        }
    }

    // Pass 2: lengths, offsets and checksums.
    uint64_t offset = first_offset;
    uint64_t last_self = 0;
    // Packed and stored hunks lie one after another, so the map carries no offsets for them and a
    // running sum gives their places: from 1,000, lengths of 300 and 200 put two hunks at 1,000
    // and 1,300 and the next at 1,500.
    for (uint32_t i = 0; i < h.hunk_count && rc == CHD_OK; i++) {
        uint8_t* e = chd->map + i * kEntryBytes;
        uint8_t kind = e[0];
        switch (kind) {
        case 0: case 1: case 2: case 3: {
            uint32_t length = chd_bits_read(&r, length_bits);
            uint16_t crc = (uint16_t)chd_bits_read(&r, 16);
            // The length must fit the entry's three bytes. A slot with an unknown codec gives
            // CHD_ERR_CODEC; an empty slot, or too great a length for a known codec, gives
            // CHD_ERR_MAP.
            if (length > 0xFFFFFF || !codec_slot_usable(chd, kind))
                rc = chd_codec_known(h.codecs[kind & 3]) || h.codecs[kind & 3] == CHD_CODEC_NONE ? CHD_ERR_MAP
                                                                                                 : CHD_ERR_CODEC;
            put_entry(e, kind, length, offset, crc);
            offset += length;
            break;
        }
        case kPlain: {
            uint16_t crc = (uint16_t)chd_bits_read(&r, 16);
            put_entry(e, kPlain, h.hunk_bytes, offset, crc);
            offset += h.hunk_bytes;
            break;
        }
        // The three copy kinds are all stored as kSelf with the hunk number in the offset field,
        // so that later code meets one form. last_self carries over between them: kSelf with 10,
        // then kSelf1, kSelf1 and kSelf0 become 10, 11, 12 and 12.
        case kSelf:
            last_self = chd_bits_read64(&r, self_bits);
            put_entry(e, kSelf, 0, last_self, 0);
            break;
        case kSelf1:
            last_self++;
            // fall through
        case kSelf0:
            put_entry(e, kSelf, 0, last_self, 0);
            break;
        // chd_open has no way to take a parent image, so one such hunk is enough to refuse the
        // file.
        case kParent: case kParentSelf: case kParent0: case kParent1:
            rc = CHD_ERR_PARENT;
            break;
        // Pass 1 never stores the run codes, which leaves 14 and 15, kinds that belong to the
        // plain map.
        default:
            rc = CHD_ERR_MAP;
            break;
        }
    }
    // One test serves both passes: reads past the end return zeros, and the loops are bounded by
    // hunk_count.
    if (rc == CHD_OK && r.overrun)
        rc = CHD_ERR_MAP;
    std::free(bits);
    // Taken over the finished entries, so it covers the summed offsets and the copies in their
    // kSelf form, and has to follow pass 2.
    if (rc == CHD_OK && chd_crc16(chd->map, (size_t)h.hunk_count * kEntryBytes) != map_crc)
        rc = CHD_ERR_MAP;
    // Stored hunks must lie in the file; copies must name an earlier hunk.
    for (uint32_t i = 0; i < h.hunk_count && rc == CHD_OK; i++) {
        const uint8_t* e = chd->map + i * kEntryBytes;
        uint64_t at = be48(e + 4);
        uint32_t length = be24(e + 1);
        if (e[0] == kSelf) {
            // For a copy, at is a hunk number, not a file offset.
            if (at >= i)
                rc = CHD_ERR_MAP;
        } else if (at > chd->file_bytes || length > chd->file_bytes - at) {
            rc = CHD_ERR_MAP;
        }
    }
    return rc;
}

// Also takes a half-built ChdFile: it is allocated zeroed, so members not yet set are null, which
// free and chd_codecs_free accept.
void free_file(ChdFile* chd)
{
    if (!chd)
        return;
    chd_codecs_free(chd->codecs);
    std::free(chd->map);
    std::free(chd->packed);
    std::free(chd->cache);
    std::free(chd);
}

}  // namespace

// Checks the header, unpacks the whole map and sizes the read buffer, so that later reads just
// look up an entry. On failure everything is freed and the caller's pointer stays null; on success
// the caller must end with chd_close.
int chd_open(const ChdIo* io, ChdFile** out)
{
    *out = nullptr;
    if (!io || !io->read || !io->size)
        return CHD_ERR_READ;
    ChdFile* chd = (ChdFile*)std::calloc(1, sizeof(ChdFile));
    if (!chd)
        return CHD_ERR_NO_MEMORY;
    chd->io = *io;
    chd->file_bytes = io->size(io->context);

    uint8_t raw[kHeaderBytes];
    int rc = CHD_OK;
    // Sixteen bytes reach past the marker, header length and version, so another format or version
    // gets its own error before the full 124 bytes are asked for.
    if (!read_at(chd, 0, raw, 16))
        rc = CHD_ERR_READ;
    else if (std::memcmp(raw, "MComprHD", 8) != 0)
        rc = CHD_ERR_NOT_CHD;
    else if (be32(raw + 12) != 5)
        rc = CHD_ERR_VERSION;
    else if (be32(raw + 8) != kHeaderBytes || !read_at(chd, 0, raw, kHeaderBytes))
        rc = CHD_ERR_HEADER;
    if (rc != CHD_OK) {
        free_file(chd);
        return rc;
    }
    ChdHeader& h = chd->header;
    h.version = 5;
    for (int i = 0; i < 4; i++)
        h.codecs[i] = be32(raw + 16 + 4 * i);
    h.logical_bytes = be64(raw + 32);
    h.map_offset = be64(raw + 40);
    h.meta_offset = be64(raw + 48);
    h.hunk_bytes = be32(raw + 56);
    h.unit_bytes = be32(raw + 60);
    bool has_parent = false;
    // A non-zero byte in this field means that the image builds on a parent.
    for (int i = 0; i < 20; i++)
        has_parent |= raw[104 + i] != 0;

    // The test for zero has to come before the division by hunk_bytes.
    if (h.hunk_bytes == 0 || h.hunk_bytes > kMaxHunkBytes || h.unit_bytes == 0 ||
        (h.logical_bytes + h.hunk_bytes - 1) / h.hunk_bytes > kMaxHunks)
        rc = CHD_ERR_HEADER;
    else if (has_parent)
        rc = CHD_ERR_PARENT;
    if (rc == CHD_OK) {
        // Rounds up so that a part-filled last hunk counts: 10,000 bytes in hunks of 4,096 make 3.
        h.hunk_count = (uint32_t)((h.logical_bytes + h.hunk_bytes - 1) / h.hunk_bytes);
        chd->map = (uint8_t*)std::calloc(h.hunk_count ? h.hunk_count : 1, kEntryBytes);
        chd->codecs = chd_codecs_new(h.hunk_bytes);
        if (!chd->map || !chd->codecs)
            rc = CHD_ERR_NO_MEMORY;
    }
    // An empty first codec slot marks an uncompressed image, which has the plain map.
    if (rc == CHD_OK)
        rc = h.codecs[0] == CHD_CODEC_NONE ? read_plain_map(chd) : read_packed_map(chd);
    if (rc == CHD_OK) {
        // One buffer for the largest packed hunk.
        for (uint32_t i = 0; i < h.hunk_count; i++) {
            const uint8_t* e = chd->map + i * kEntryBytes;
            // Stored hunks are read straight into the caller's buffer, so kinds 0 to 3 alone count
            // here.
            if (e[0] < 4 && be24(e + 1) > chd->packed_bytes)
                chd->packed_bytes = be24(e + 1);
        }
        chd->packed = (uint8_t*)std::malloc(chd->packed_bytes ? chd->packed_bytes : 1);
        if (!chd->packed)
            rc = CHD_ERR_NO_MEMORY;
    }
    if (rc != CHD_OK) {
        free_file(chd);
        return rc;
    }
    *out = chd;
    return CHD_OK;
}

void chd_close(ChdFile* chd) { free_file(chd); }

// The pointer leads into chd itself and is valid until chd_close.
const ChdHeader* chd_get_header(const ChdFile* chd) { return &chd->header; }

uint32_t chd_rebuilt_ecc_frames(const ChdFile* chd) { return chd->rebuilt; }

// buffer must hold hunk_bytes. Copies are followed to an entry of another kind, which picks the
// path: zeros, a direct read, or packed data through chd->packed and the decoder. When a checksum
// fails the buffer has already been written, so its contents count only with CHD_OK.
int chd_read_hunk(ChdFile* chd, uint32_t hunk, void* buffer)
{
    const ChdHeader& h = chd->header;
    if (hunk >= h.hunk_count)
        return CHD_ERR_HUNK;
    const uint8_t* e = chd->map + hunk * kEntryBytes;
    // Copies name earlier hunks only, so this ends.
    while (e[0] == kSelf)
        e = chd->map + be48(e + 4) * kEntryBytes;
    uint8_t kind = e[0];
    uint32_t length = be24(e + 1);
    uint64_t offset = be48(e + 4);
    uint16_t crc = (uint16_t)be16(e + 10);
    uint8_t* dest = (uint8_t*)buffer;
    switch (kind) {
    case kZero:
        std::memset(dest, 0, h.hunk_bytes);
        return CHD_OK;
    case kPlainUnchecked:
        return read_at(chd, offset, dest, h.hunk_bytes) ? CHD_OK : CHD_ERR_READ;
    case kPlain:
        if (!read_at(chd, offset, dest, h.hunk_bytes))
            return CHD_ERR_READ;
        return chd_crc16(dest, h.hunk_bytes) == crc ? CHD_OK : CHD_ERR_DECODE;
    default: {
        if (!read_at(chd, offset, chd->packed, length))
            return CHD_ERR_READ;
        int rc = chd_codec_decode(chd->codecs, h.codecs[kind], chd->packed, length, dest, &chd->rebuilt);
        if (rc != CHD_OK)
            return rc;
        // Covers the hunk after sync and parity were put back, so a wrong rebuild shows up here
        // too. chd->rebuilt has been raised by then, and rises again each time the same hunk is
        // decoded.
        return chd_crc16(dest, h.hunk_bytes) == crc ? CHD_OK : CHD_ERR_DECODE;
    }
    }
}

// Metadata entries: tag, flags and 24-bit length, offset of the next entry (0 ends the
// chain), then the data.
int chd_get_metadata(ChdFile* chd, uint32_t tag, uint32_t index, void* buffer, uint32_t size, uint32_t* length)
{
    // index counts entries with the wanted tag alone, so 1 is the second match.
    uint64_t at = chd->header.meta_offset;
    for (uint32_t steps = 0; at != 0; steps++) {
        uint8_t head[16];
        // The step limit ends a chain that links back to itself.
        if (steps >= kMaxMetadataEntries || !read_at(chd, at, head, sizeof head))
            return CHD_ERR_METADATA;
        uint32_t entry_length = be24(head + 5);
        if (be32(head) == tag) {
            if (index == 0) {
                // The full length is reported even when the buffer takes less, so a caller can
                // pass a size of 0 to learn it, with buffer left untouched.
                if (length)
                    *length = entry_length;
                uint32_t n = entry_length < size ? entry_length : size;
                if (n && !read_at(chd, at + 16, buffer, n))
                    return CHD_ERR_METADATA;
                return CHD_OK;
            }
            index--;
        }
        at = be64(head + 8);
    }
    return CHD_ERR_NO_METADATA;
}

int chd_precache(ChdFile* chd)
{
    if (chd->cache)
        return CHD_OK;
    if (chd->file_bytes > (uint64_t)SIZE_MAX)
        return CHD_ERR_NO_MEMORY;
    uint8_t* cache = (uint8_t*)std::malloc(chd->file_bytes ? (size_t)chd->file_bytes : 1);
    if (!cache)
        return CHD_ERR_NO_MEMORY;
    const size_t chunk = 1u << 20;
    // Goes in pieces of 1 MiB, the last one shorter: a file of 2.5 MiB takes three reads.
    for (uint64_t at = 0; at < chd->file_bytes; at += chunk) {
        size_t n = chd->file_bytes - at < chunk ? (size_t)(chd->file_bytes - at) : chunk;
        if (chd->io.read(chd->io.context, at, cache + at, n) != n) {
            std::free(cache);
            return CHD_ERR_READ;
        }
    }
    // Set once the whole file is in, because read_at switches to the cache as soon as it is
    // non-null. After a failure, reads go on through io.
    chd->cache = cache;
    return CHD_OK;
}
