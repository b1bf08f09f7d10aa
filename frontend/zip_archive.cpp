/*
 * Loads a ZIP archive whole into memory, lists its members from the central directory and unpacks
 * them from that copy. Opening finds the end record and walks the directory into an entry table;
 * listing and extraction then index this table and do not return to the file. Extraction goes from
 * the entry to the local header to the data, which are copied or inflated. Entries hold offsets
 * into the one buffer, so they mean nothing once the archive is closed.
 */
#include "zip_archive.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "file_layer.h"

uint8_t *file_read_whole(const char *path, uint32_t limit, uint32_t *size)
{
    FILE *f = file_open(path, "rb");
    if (!f) return nullptr;
    long length = -1;
    if (file_seek(f, 0, SEEK_END) == 0) length = file_tell(f);
    if (length < 0 || (unsigned long)length > limit || file_seek(f, 0, SEEK_SET) != 0) {
        file_close(f);
        return nullptr;
    }
    // An empty file still gets a one-byte block, so null means failure and nothing else. The
    // caller frees it with delete[].
    uint8_t *data = new (std::nothrow) uint8_t[length > 0 ? length : 1];
    if (!data) {
        file_close(f);
        return nullptr;
    }
    size_t got = file_read(data, 1, (size_t)length, f);
    file_close(f);
    if (got != (size_t)length) {
        delete[] data;
        return nullptr;
    }
    *size = (uint32_t)length;
    return data;
}

int32_t zip_inflate(const uint8_t *src, uint32_t size, uint8_t *buffer, uint32_t max_size, int window_bits)
{
    z_stream z = {};
    if (inflateInit2(&z, window_bits) != Z_OK) return -1;
    z.next_in = const_cast<uint8_t *>(src);
    z.avail_in = size;
    z.next_out = buffer;
    z.avail_out = max_size;
    int rc = inflate(&z, Z_FINISH);
    uint32_t out = (uint32_t)z.total_out;
    inflateEnd(&z);
    // Running out of output space counts as success: a 5,000-byte member read into 1,000 bytes
    // gives its first 1,000. Input that ends before the buffer is full gives -1.
    if (rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_out == 0)) return -1;
    return (int32_t)out;
}

int zip_local_member(const uint8_t *z, uint32_t size, uint32_t offset, ZipLocal *out)
{
    if (offset > size || size - offset < 30 || get_le32(z + offset) != 0x04034B50u) return 0;
    const uint8_t *h = z + offset;
    out->flags = get_le16(h + 6);
    out->method = get_le16(h + 8);
    uint32_t packed = get_le32(h + 18);
    out->name_length = get_le16(h + 26);
    // Summed in 64 bits, since an offset near 4 GiB plus the lengths could wrap and pass the check
    // below.
    uint64_t data = (uint64_t)offset + 30 + out->name_length + get_le16(h + 28);
    if (data > size) return 0;
    out->name = (const char *)h + 30;
    out->data = (uint32_t)data;
    out->avail = size - out->data;
    // With bit 3 set the sizes follow the data, so avail stays at all the bytes up to the
    // archive's end and inflate finds the end of the stream itself.
    if (!(out->flags & 8) && packed <= out->avail) out->avail = packed;
    return 1;
}

int32_t zip_local_unpack(const uint8_t *z, const ZipLocal *member, uint8_t *buffer, uint32_t max_size)
{
    if (member->method == 0) {
        if (member->flags & 8) return -1;  // a stored member needs its size up front
        uint32_t n = member->avail < max_size ? member->avail : max_size;
        std::memcpy(buffer, z + member->data, n);
        return (int32_t)n;
    }
    if (member->method == 8) return zip_inflate(z + member->data, member->avail, buffer, max_size, -MAX_WBITS);
    return -1;
}

struct ZipEntry {
    uint32_t name;  // offset of the name in the archive
    uint32_t name_length;
    uint32_t method, packed, unpacked, local;
};

struct ZipArchive {
    uint8_t *data;
    uint32_t size;
    int count;
    ZipEntry *entries;
};

namespace {

// The end-of-central-directory record, searched back over the longest comment.
int64_t find_end_record(const uint8_t *z, uint32_t size)
{
    if (size < 22) return -1;
    uint32_t lowest = size - 22 > 65535 ? size - 22 - 65535 : 0;
    // The decrement follows the comparison, so the body sees size - 22 down to lowest inclusive:
    // for 100,000 bytes, 99,978 down to 34,443.
    for (uint32_t at = size - 22 + 1; at-- > lowest;)
        if (get_le32(z + at) == 0x06054B50u) return at;
    return -1;
}

bool read_directory(ZipArchive *a)
{
    int64_t end = find_end_record(a->data, a->size);
    if (end < 0) return false;
    const uint8_t *e = a->data + end;
    uint32_t count = get_le16(e + 10), length = get_le32(e + 12), offset = get_le32(e + 16);
    if ((uint64_t)offset + length > (uint64_t)end) return false;
    a->entries = new (std::nothrow) ZipEntry[count ? count : 1];
    if (!a->entries) return false;
    uint32_t at = offset, stop = offset + length;
    for (uint32_t i = 0; i < count; i++) {
        // The check on next below keeps at from passing stop, so this subtraction cannot wrap.
        if (stop - at < 46 || get_le32(a->data + at) != 0x02014B50u) return false;
        const uint8_t *c = a->data + at;
        ZipEntry &entry = a->entries[i];
        entry.method = get_le16(c + 10);
        entry.packed = get_le32(c + 20);
        entry.unpacked = get_le32(c + 24);
        entry.name_length = get_le16(c + 28);
        entry.local = get_le32(c + 42);
        uint64_t next = (uint64_t)at + 46 + entry.name_length + get_le16(c + 30) + get_le16(c + 32);
        if (next > stop) return false;
        entry.name = at + 46;
        at = (uint32_t)next;
    }
    a->count = (int)count;
    return true;
}

}  // namespace

ZipArchive *zip_archive_open(const char *path)
{
    // Zeroed pointers let zip_archive_close clean up after a failure at either step.
    ZipArchive *a = new (std::nothrow) ZipArchive{};
    if (!a) return nullptr;
    // Archives are read whole; 256 MiB is far above any game and keeps the copy bounded.
    a->data = file_read_whole(path, 256u * 1024 * 1024, &a->size);
    if (!a->data || !read_directory(a)) {
        zip_archive_close(a);
        return nullptr;
    }
    return a;
}

int zip_archive_count(ZipArchive *archive) { return archive->count; }

int zip_archive_member(ZipArchive *archive, int index, char *name, int size, uint64_t *bytes)
{
    if (size > 0) name[0] = 0;
    *bytes = 0;
    if (index < 0 || index >= archive->count) return -1;
    const ZipEntry &entry = archive->entries[index];
    if (size > 0) {
        // One byte is kept for the terminator: with size 8, a 12-byte name is cut to 7.
        uint32_t n = entry.name_length < (uint32_t)size - 1 ? entry.name_length : (uint32_t)size - 1;
        std::memcpy(name, archive->data + entry.name, n);
        name[n] = 0;
    }
    *bytes = entry.unpacked;
    uint32_t last = entry.name_length ? entry.name_length - 1 : 0;
    // A member with an empty name is reported as a folder.
    char tail = entry.name_length ? (char)archive->data[entry.name + last] : '/';
    return tail == '/' || tail == '\\' ? 1 : 0;
}

int zip_archive_extract(ZipArchive *archive, int index, void *buffer, int size)
{
    if (index < 0 || index >= archive->count || size < 0) return -1;
    const ZipEntry &entry = archive->entries[index];
    ZipLocal local;
    // The local header tells where the data start, as its name and extra lengths can differ from
    // the directory's.
    if (!zip_local_member(archive->data, archive->size, entry.local, &local)) return -1;
    // The central directory's sizes hold when the local header defers them.
    local.method = entry.method;
    // With bit 3 left set, zip_local_unpack would refuse a stored member, though its size is known
    // here.
    local.flags &= ~8u;
    // This can only lower avail, so an oversized directory value cannot carry the read past the
    // archive.
    if (entry.packed < local.avail) local.avail = entry.packed;
    return zip_local_unpack(archive->data, &local, (uint8_t *)buffer, (uint32_t)size);
}

void zip_archive_close(ZipArchive *archive)
{
    if (!archive) return;
    delete[] archive->data;
    delete[] archive->entries;
    delete archive;
}
