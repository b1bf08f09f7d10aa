/*
 * Decodes .7z archives by giving the LZMA SDK an input stream that reads through the program's
 * file layer. Opening links the file, a look-ahead stream and the parsed database inside one
 * SevenZip record, and entry queries then read that database by index. Both extraction functions
 * share one helper and the single decoded block cached in the record. A pointer into that block
 * holds only until the next extraction or the close, so the bytes are copied or written out at
 * once.
 */
#include "sevenzip.h"

#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include "7z.h"
#include "7zCrc.h"
}

#include "base/file_layer.h"
#include "base/paths.h"
#include "base/utf8_text.h"

int sevenzip_blocks_decoded;

namespace {

// A zero-size request gives null explicitly, as malloc(0) may return either null or a pointer.
void *sevenzip_alloc(void *, size_t size) { return size ? std::malloc(size) : nullptr; }
void sevenzip_free(void *, void *address) { std::free(address); }
ISzAlloc sevenzip_allocator = {sevenzip_alloc, sevenzip_free};

bool crc_table_built;

// The archive is read through the program's file layer, as every game file is.
struct LayerInStream {
    // This has to stay the first member: the SDK passes back a pointer to s, and the callbacks
    // cast it to the whole LayerInStream.
    ISeekInStream s;
    FILE *file;
};

// size carries the request in and the bytes read out. A short read still returns SZ_OK, so the end
// of the file shows as a size of 0.
SRes layer_read(void *p, void *buffer, size_t *size)
{
    LayerInStream *in = (LayerInStream *)p;
    if (*size == 0) return SZ_OK;
    *size = file_read(buffer, 1, *size, in->file);
    return SZ_OK;
}

SRes layer_seek(void *p, Int64 *pos, ESzSeek origin)
{
    LayerInStream *in = (LayerInStream *)p;
    int whence = origin == SZ_SEEK_SET ? SEEK_SET : origin == SZ_SEEK_CUR ? SEEK_CUR : SEEK_END;
    // The file layer takes a long, which is 32 bits on Windows, so larger distances are refused
    // before the cast could cut them. On success the resulting absolute position goes back through
    // pos.
    if (*pos < -0x7FFFFFFFLL || *pos > 0x7FFFFFFFLL || file_seek(in->file, (long)*pos, whence) != 0)
        return SZ_ERROR_READ;
    long at = file_tell(in->file);
    if (at < 0) return SZ_ERROR_READ;
    *pos = at;
    return SZ_OK;
}

}  // namespace

struct SevenZip {
    LayerInStream file;
    CLookToRead look;
    CSzArEx db;
    // These tell sevenzip_close which parts were set up, so it also serves an open that failed
    // halfway.
    bool file_open, db_open;
    // The last decoded solid block.
    UInt32 block;
    // Allocated by the SDK through sevenzip_allocator, so it is released with the matching
    // sevenzip_free.
    Byte *block_buffer;
    size_t block_size;
};

SevenZip *sevenzip_open(const char *path)
{
    if (!path) return nullptr;
    // The decoder checks CRCs with this table, so it has to exist before the first archive is
    // parsed. It is shared by all archives and built once.
    if (!crc_table_built) {
        CrcGenerateTable();
        crc_table_built = true;
    }
    SevenZip *a = new (std::nothrow) SevenZip{};
    if (!a) return nullptr;
    // No block has this index, so the first extraction cannot mistake the empty cache for a
    // decoded block.
    a->block = 0xFFFFFFFFu;
    a->file.file = file_open(path, "rb");
    if (!a->file.file) {
        delete a;
        return nullptr;
    }
    a->file_open = true;
    a->file.s.Read = layer_read;
    a->file.s.Seek = layer_seek;
    LookToRead_CreateVTable(&a->look, False);
    a->look.realStream = &a->file.s;
    LookToRead_Init(&a->look);
    SzArEx_Init(&a->db);
    // Set before SzArEx_Open because the initialised database can already be freed; a failed parse
    // then releases its partial allocations through sevenzip_close.
    a->db_open = true;
    if (SzArEx_Open(&a->db, &a->look.s, &sevenzip_allocator, &sevenzip_allocator) != SZ_OK) {
        sevenzip_close(a);
        return nullptr;
    }
    return a;
}

int sevenzip_entry_count(SevenZip *archive) { return (int)archive->db.db.NumFiles; }

// Longer names than this are not converted: a path holds at most 511 bytes.
constexpr size_t SEVENZIP_NAME_UNITS_MAX = 32768;

static bool in_range(SevenZip *archive, int index) { return index >= 0 && (UInt32)index < archive->db.db.NumFiles; }

int sevenzip_is_directory(SevenZip *archive, int index)
{
    return in_range(archive, index) && archive->db.db.Files[index].IsDir ? 1 : 0;
}

uint32_t sevenzip_entry_size(SevenZip *archive, int index)
{
    return in_range(archive, index) ? (uint32_t)archive->db.db.Files[index].Size : 0;
}

int sevenzip_entry_name(SevenZip *archive, int index, char *buffer, int size)
{
    if (size <= 0) return 0;
    buffer[0] = 0;
    if (!in_range(archive, index)) return 0;
    // The length counts UTF-16 units with the terminator, so 1 means an empty name.
    size_t length = SzArEx_GetFileNameUtf16(&archive->db, (size_t)index, nullptr);
    if (length <= 1) return 0;
    if (length > SEVENZIP_NAME_UNITS_MAX) return (int)SEVENZIP_NAME_UNITS_MAX;  // past every buffer
    UInt16 *wide = (UInt16 *)std::malloc(length * sizeof(UInt16));
    // Each UTF-16 unit is at most three UTF-8 bytes.
    char *whole = (char *)std::malloc(length * 3 + 1);
    int n = 0;
    if (wide && whole) {
        SzArEx_GetFileNameUtf16(&archive->db, (size_t)index, wide);
        wide[length - 1] = 0;
        bool inner_nul = false;
        // Only the units before the terminator are looked at. A NUL among them would end the
        // converted name early and could make it equal to another entry's.
        for (size_t i = 0; i + 1 < length; i++) inner_nul |= wide[i] == 0;
        if (!inner_nul && platform_utf16_to_utf8(wide, whole, (int)(length * 3 + 1))) n = (int)std::strlen(whole);
    }
    if (n > 0) {
        // With n 10 and size 8, seven bytes are copied and the NUL goes to index 7; a character
        // split by the cut is then trimmed. The return value stays 10, which tells the caller
        // about the cut.
        std::memcpy(buffer, whole, n < size ? (size_t)n : (size_t)size - 1);
        buffer[n < size ? n : size - 1] = 0;
        if (n >= size) utf8_trim_partial(buffer);
    }
    std::free(whole);
    std::free(wide);
    return n;
}

// A solid block is decoded whole into memory; one claiming more than this is refused.
constexpr UInt64 SEVENZIP_BLOCK_MAX = 1ull << 30;

// The entry's bytes inside the cached block; 0 with data/length set, or -1.
static int extract_block(SevenZip *archive, int index, const Byte **data, size_t *length)
{
    if (!in_range(archive, index)) return -1;
    // An index of -1 means the entry has no packed data, as with empty files and folders. For the
    // others the claimed size is tested before the SDK would allocate it.
    UInt32 folder = archive->db.FileIndexToFolderIndexMap[index];
    if (folder != (UInt32)-1 && SzFolder_GetUnpackSize(&archive->db.db.Folders[folder]) > SEVENZIP_BLOCK_MAX) return -1;
    UInt32 before = archive->block;
    size_t offset = 0, processed = 0;
    // The SDK decodes only when the entry's block differs from the cached one. Otherwise it just
    // sets offset and processed within the existing buffer.
    SRes rc = SzArEx_Extract(&archive->db, &archive->look.s, (UInt32)index, &archive->block, &archive->block_buffer,
                             &archive->block_size, &offset, &processed, &sevenzip_allocator, &sevenzip_allocator);
    // A changed block index shows that a decode took place; a failed attempt is counted as well.
    if (archive->db.FileIndexToFolderIndexMap[index] != (UInt32)-1 && (before != archive->block || rc != SZ_OK))
        sevenzip_blocks_decoded++;
    if (rc != SZ_OK) {
        // A failed block is not kept.
        archive->block = 0xFFFFFFFFu;
        return -1;
    }
    *data = archive->block_buffer ? archive->block_buffer + offset : nullptr;
    *length = processed;
    return 0;
}

int32_t sevenzip_extract(SevenZip *archive, int index, void *buffer, uint32_t size)
{
    const Byte *data;
    size_t length;
    if (extract_block(archive, index, &data, &length) < 0) return -1;
    // The count is limited by the entry, the buffer and the signed return type. An entry without
    // bytes may have a null data pointer, so memcpy is skipped for it.
    size_t n = length < size ? length : size;
    if (n > 0x7FFFFFFFu) n = 0x7FFFFFFFu;
    if (n) std::memcpy(buffer, data, n);
    return (int32_t)n;
}

int64_t sevenzip_extract_to_file(SevenZip *archive, int index, FILE *file)
{
    const Byte *data;
    size_t length;
    if (extract_block(archive, index, &data, &length) < 0) return -1;
    if (!length) return 0;
    if (std::fwrite(data, 1, length, file) != length) return -1;
    return (int64_t)length;
}

void sevenzip_close(SevenZip *archive)
{
    if (!archive) return;
    if (archive->block_buffer) sevenzip_free(nullptr, archive->block_buffer);
    if (archive->db_open) SzArEx_Free(&archive->db, &sevenzip_allocator);
    if (archive->file_open) file_close(archive->file.file);
    delete archive;
}
