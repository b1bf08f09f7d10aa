// ZIP archives: the end-of-central-directory record found from the file's tail, the whole
// central directory kept in memory and listed entry by entry, and the local header that
// leads to an entry's data. All fields little-endian.
#include "media_zip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumo_bytes.h"
#include "lumo_host.h"

namespace {

// Opens a ZIP archive, walks its directory and places the file at an entry's data. openzip builds
// a ZipArchive in stages and hands each failure after the name is stored to zip_fail, which frees
// whatever exists so far. readzip then moves a cursor through the loaded directory and refills the
// archive's single current entry, so it touches no file. seekcompresszip takes such an entry and
// moves the archive's one shared stream, which the caller reads from next. closezip ends the life
// of the archive and of the entry inside it.
const uint32_t ECD_SIGNATURE = 0x06054B50;
const uint32_t ECD_BYTES = 22;
const uint32_t ENTRY_BYTES = 46;
const uint32_t LOCAL_HEADER_BYTES = 30;

// Works on a half-built archive, because openzip starts from zeroed memory and free accepts null;
// the stream alone needs a test. The comment pointer lies inside ecd and is not freed by itself.
void zip_free(ZipArchive *zip)
{
    std::free(zip->current.name);
    std::free(zip->directory);
    std::free(zip->ecd);
    if (zip->stream) rfclose(zip->stream);
    std::free(zip->name);
    std::free(zip);
}

// Prints before freeing, since the message uses zip->name, and returns null so that openzip can
// return its result directly.
ZipArchive *zip_fail(ZipArchive *zip, const char *what)
{
    std::printf("%s: %s\n", zip->name, what);
    zip_free(zip);
    return nullptr;
}

// Looks for the end record in the last tail bytes; its offset in the file, or -1.
int64_t find_ecd(ZipArchive *zip, uint32_t tail)
{
    uint8_t *buffer = (uint8_t *)std::malloc(tail);
    // A failed allocation looks like a missing record, so openzip goes on to a larger tail, or
    // gives up once the tail is the whole file.
    if (!buffer) return -1;
    int64_t found = -1;
    uint32_t start = (uint32_t)zip->length - tail;
    if (rfseek(zip->stream, start, 0) == 0 && rfread(buffer, 1, tail, zip->stream) == tail) {
        // Searching backwards makes the last signature in the file win. The first place tried
        // leaves room for the 22 fixed bytes: with a tail of 1024, i starts at 1002. The tail must
        // be at least 22, which openzip ensures by refusing shorter files.
        for (int64_t i = (int64_t)tail - ECD_BYTES; i >= 0; i--) {
            if (get32(buffer + i) == ECD_SIGNATURE) {
                found = start + i;
                break;
            }
        }
    }
    std::free(buffer);
    return found;
}

}  // namespace

ZipArchive *openzip(const char *path)
{
    if (!path) return nullptr;
    ZipArchive *zip = (ZipArchive *)std::calloc(1, sizeof(ZipArchive));
    if (!zip) return nullptr;
    size_t path_length = std::strlen(path);
    zip->name = (char *)std::malloc(path_length + 1);
    // zip_fail cannot be used here, as it prints the name that was just not allocated.
    if (!zip->name) {
        std::free(zip);
        return nullptr;
    }
    std::memcpy(zip->name, path, path_length + 1);
    zip->stream = rfopen(path, "rb");
    if (!zip->stream) return zip_fail(zip, "ERROR_FILESYSTEM: Opening for reading");
    if (rfseek(zip->stream, 0, 2) != 0) return zip_fail(zip, "ERROR_FILESYSTEM: Seeking to end");
    int64_t length = rftell(zip->stream);
    if (length < 0) return zip_fail(zip, "ERROR_FILESYSTEM: Get file size");
    if (length == 0) return zip_fail(zip, "ERROR_CORRUPT: Empty file");
    // Archives past 2 GiB are not read (their offsets would not fit the record).
    if (length > 0x7FFFFFFF || length < (int64_t)ECD_BYTES)
        return zip_fail(zip, "ERROR_CORRUPT: Reading ECD (end of central directory)");
    zip->length = (int32_t)length;

    uint32_t tail = zip->length < 1024 ? (uint32_t)zip->length : 1024;
    int64_t at;
    // The window doubles until the record turns up or the whole file has been searched: a
    // 5000-byte file is tried with 1024, 2048, 4096 and 5000 bytes. Doubling cannot overflow,
    // because tail is still below a length of at most 0x7FFFFFFF.
    for (;;) {
        at = find_ecd(zip, tail);
        if (at >= 0) break;
        if (tail >= (uint32_t)zip->length)
            return zip_fail(zip, "ERROR_CORRUPT: Reading ECD (end of central directory)");
        std::printf("Retry reading of zip ecd for %d bytes\n", (int)(tail * 2));
        tail = tail * 2 > (uint32_t)zip->length ? (uint32_t)zip->length : tail * 2;
    }
    // Keeps everything from the record to the end of the file, so the archive comment comes along.
    // This is never less than 22 bytes, which covers the fixed fields read below.
    zip->ecd_length = (uint32_t)(zip->length - at);
    zip->ecd = (uint8_t *)std::malloc(zip->ecd_length);
    if (!zip->ecd || rfseek(zip->stream, at, 0) != 0 ||
        rfread(zip->ecd, 1, zip->ecd_length, zip->stream) != zip->ecd_length)
        return zip_fail(zip, "ERROR_CORRUPT: Reading ECD (end of central directory)");
    const uint8_t *e = zip->ecd;
    zip->disk = (uint16_t)get16(e + 4);
    zip->cd_disk = (uint16_t)get16(e + 6);
    zip->entries_here = (uint16_t)get16(e + 8);
    zip->entries_total = (uint16_t)get16(e + 10);
    zip->cd_size = get32(e + 12);
    zip->cd_offset = get32(e + 16);
    zip->comment_length = (uint16_t)get16(e + 20);
    zip->comment = e + ECD_BYTES;
    // An archive without entries is refused here too, with the same message.
    if (zip->disk != zip->cd_disk || zip->entries_here != zip->entries_total || zip->entries_total == 0)
        return zip_fail(zip, "ERROR_UNSUPPORTED: Cannot span disks");

    // The directory must lie inside the file.
    if ((uint64_t)zip->cd_offset + zip->cd_size > (uint64_t)zip->length || rfseek(zip->stream, zip->cd_offset, 0) != 0)
        return zip_fail(zip, "ERROR_CORRUPT: Seeking to central directory");
    // malloc(0) may return null, which would pass for a failure, so an empty directory still gets
    // one byte.
    zip->directory = (uint8_t *)std::malloc(zip->cd_size ? zip->cd_size : 1);
    if (!zip->directory || rfread(zip->directory, 1, zip->cd_size, zip->stream) != zip->cd_size)
        return zip_fail(zip, "ERROR_CORRUPT: Reading central directory");
    zip->cursor = 0;
    return zip;
}

ZipEntry *readzip(ZipArchive *zip)
{
    if (!zip || zip->cursor >= zip->cd_size) return nullptr;
    uint32_t left = zip->cd_size - zip->cursor;
    const uint8_t *d = zip->directory + zip->cursor;
    // The first test guards both the read at d + 28 and the unsigned subtraction. With 50 bytes
    // left, a name of up to 4 bytes is accepted.
    if (left < ENTRY_BYTES || get16(d + 28) > left - ENTRY_BYTES) {
        std::printf("%s: ERROR_CORRUPT: Invalid filename length in directory\n", zip->name);
        // The next entry cannot be located from a damaged one, so the cursor goes to the end and
        // later calls return null at once.
        zip->cursor = zip->cd_size;
        return nullptr;
    }
    ZipEntry &z = zip->current;
    z.signature = get32(d);
    z.version_made = d[4];
    z.host_system = d[5];
    z.version_needed = d[6];
    z.system_needed = d[7];
    z.flags = (uint16_t)get16(d + 8);
    z.method = (uint16_t)get16(d + 10);
    z.time = (uint16_t)get16(d + 12);
    z.date = (uint16_t)get16(d + 14);
    z.crc32 = get32(d + 16);
    z.compressed_size = get32(d + 20);
    z.uncompressed_size = get32(d + 24);
    z.name_length = (uint16_t)get16(d + 28);
    z.extra_length = (uint16_t)get16(d + 30);
    z.comment_length = (uint16_t)get16(d + 32);
    z.start_disk = (uint16_t)get16(d + 34);
    z.internal_attributes = (uint16_t)get16(d + 36);
    z.external_attributes = get32(d + 38);
    z.local_header_offset = get32(d + 42);
    // Names in the directory have no terminator, hence the extra byte.
    char *name = (char *)std::malloc((size_t)z.name_length + 1);
    if (!name) {
        zip->cursor = zip->cd_size;
        return nullptr;
    }
    std::memcpy(name, d + ENTRY_BYTES, z.name_length);
    name[z.name_length] = 0;
    // The previous entry's name dies here. The returned pointer is also the same on each call, so
    // a caller that wants to keep an entry must copy it and its name.
    std::free(z.name);
    z.name = name;
    // Only the name was checked against the directory's end; extra field and comment may claim
    // more, so the sum is made in 64 bits and clamped. A name of 8 and an extra field of 28 step
    // by 46 + 8 + 28 = 82.
    uint64_t next = (uint64_t)zip->cursor + ENTRY_BYTES + z.name_length + z.extra_length + z.comment_length;
    zip->cursor = next > zip->cd_size ? zip->cd_size : (uint32_t)next;
    return &z;
}

int seekcompresszip(ZipArchive *zip, ZipEntry *entry)
{
    if (!zip || !entry) return -1;
    // A null stream is opened again by the stored name and belongs to the archive from then on, so
    // closezip closes it.
    if (!zip->stream) {
        zip->stream = rfopen(zip->name, "rb");
        if (!zip->stream) {
            std::printf("%s: ERROR_FILESYSTEM: Opening for reading\n", zip->name);
            return -1;
        }
    }
    if (rfseek(zip->stream, entry->local_header_offset, 0) != 0) {
        std::printf("%s: ERROR_CORRUPT: Seeking to header\n", zip->name);
        return -1;
    }
    uint8_t header[LOCAL_HEADER_BYTES];
    if (rfread(header, 1, sizeof header, zip->stream) != sizeof header) {
        std::printf("%s: ERROR_CORRUPT: Reading header\n", zip->name);
        return -1;
    }
    // The lengths come from the local header, whose extra field may differ from the directory's.
    // An offset of 1000 with a name of 8 and an extra field of 4 puts the data at 1042.
    int64_t data = (int64_t)entry->local_header_offset + LOCAL_HEADER_BYTES + get16(header + 26) + get16(header + 28);
    if (rfseek(zip->stream, data, 0) != 0) {
        std::printf("%s: ERROR_CORRUPT: Seeking to compressed data\n", zip->name);
        return -1;
    }
    return 0;
}

void closezip(ZipArchive *zip)
{
    if (zip) zip_free(zip);
}
