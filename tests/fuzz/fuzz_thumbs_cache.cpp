// Fuzzes the thumbnail cache file: any bytes opened as thumbs.dat, then a few thumbnails
// looked up and stored in it. The file lives in memory; the cache must never read past a
// buffer, grow the file past its cap, or leave its end anywhere but after its last record.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cover_files.h"
#include "cover_system.h"
#include "cover_thumbnail.h"
#include "fuzz_corpus.h"
#include "thumbs_cache.h"

namespace {

// An open handle on one of the in-memory files. A null bytes pointer marks the slot as free; at is
// the position and may lie past the end.
struct MemoryFile {
    std::vector<uint8_t> *bytes;
    uint64_t at;
};
// dat plays the cache file and tmp the file written beside it, until move_replace puts tmp in its
// place.
std::vector<uint8_t> dat, tmp;
MemoryFile open_files[4];
std::vector<uint8_t> picture;  // a 3 x 2 BMP

// Only the ending decides: a path longer than four characters that ends in .tmp is tmp, and any
// other path is dat.
std::vector<uint8_t> &named(const char *path)
{
    size_t n = std::strlen(path);
    return n > 4 && !std::strcmp(path + n - 4, ".tmp") ? tmp : dat;
}
void *open_memory(std::vector<uint8_t> &bytes)
{
    // Handles come from a fixed table, so a fifth file open at the same time gives null, as a
    // failed open would.
    for (MemoryFile &f : open_files)
        if (!f.bytes) {
            f = {&bytes, 0};
            return &f;
        }
    return nullptr;
}
void *open_shared(const char *path, int) { return open_memory(named(path)); }
void *create_new(const char *path)
{
    named(path).clear();
    return open_memory(named(path));
}
int size_of(void *f, uint64_t *size)
{
    *size = ((MemoryFile *)f)->bytes->size();
    return 1;
}
int seek_to(void *f, uint64_t offset)
{
    ((MemoryFile *)f)->at = offset;
    return 1;
}
int64_t read_from(void *file, void *buffer, uint32_t count)
{
    MemoryFile *f = (MemoryFile *)file;
    uint64_t size = f->bytes->size();
    // A read is cut at the end of the file: with 100 bytes, position 90 and a count of 40 it gives
    // 10. The size test comes first because size - at would wrap for a position past the end.
    uint64_t n = f->at >= size ? 0 : size - f->at < count ? size - f->at : count;
    if (n) std::memcpy(buffer, f->bytes->data() + f->at, (size_t)n);
    f->at += n;
    return (int64_t)n;
}
int64_t write_to(void *file, const void *data, uint32_t count)
{
    MemoryFile *f = (MemoryFile *)file;
    // Writing past the end grows the file first, and resize fills a gap left by an earlier seek
    // with zeros.
    if (f->at + count > f->bytes->size()) f->bytes->resize((size_t)(f->at + count));
    std::memcpy(f->bytes->data() + f->at, data, count);
    f->at += count;
    return count;
}
int truncate_here(void *file)
{
    MemoryFile *f = (MemoryFile *)file;
    // This only shortens the file; a position at or past the end leaves the size alone.
    if (f->at < f->bytes->size()) f->bytes->resize((size_t)f->at);
    return 1;
}
void close_file(void *file) { ((MemoryFile *)file)->bytes = nullptr; }
// Both paths are ignored, since tmp over dat is the one move modelled here. Swapping the contents
// keeps the two vectors at their addresses, so an open handle still points at a live vector.
int move_replace(const char *, const char *)
{
    dat.swap(tmp);
    tmp.clear();
    return 1;
}
int delete_file(const char *path)
{
    named(path).clear();
    return 1;
}
int make_folder(const char *) { return 1; }
const char *covers_folder(void) { return "C:\\Covers"; }
// Any .png under a MegaDrive folder exists, whatever the game is called, so the lookup finds a
// picture for both game paths used below.
int exists(const char *path) { return std::strstr(path, "\\MegaDrive\\") && std::strstr(path, ".png"); }
// Size and time are the same for every path, so a stored record goes stale only if its own bytes
// differ.
int stamp(const char *path, uint64_t *size, uint64_t *time)
{
    *size = picture.size();
    *time = 0x01D9000012345678ull;
    return 1;
}
FILE *open_read(const char *) { return fmemopen(picture.data(), picture.size(), "rb"); }
int close_read(FILE *f) { return std::fclose(f); }

std::vector<uint8_t> bmp(void)
{
    // Three 24-bit pixels take 9 bytes, padded to 12 a row; two rows after the 54-byte header make
    // 78 bytes.
    std::vector<uint8_t> b(54 + 2 * 12, 0);
    b[0] = 'B', b[1] = 'M', b[2] = (uint8_t)b.size(), b[10] = 54, b[14] = 40, b[18] = 3, b[22] = 2, b[26] = 1,
    b[28] = 24;
    for (size_t i = 54; i < b.size(); i++) b[i] = (uint8_t)(i * 37);
    return b;
}

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++) v[at + i] = (uint8_t)(x >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    picture = bmp();
    cover_system.covers_folder = covers_folder;
    cover_system.exists = exists;
    cover_system.stamp = stamp;
    cover_system.make_folder = make_folder;
    cover_system.delete_file = delete_file;
    cover_system.move_replace = move_replace;
    cover_system.open_read = open_read;
    cover_system.close_read = close_read;
    cover_system.open_shared = open_shared;
    cover_system.create_new = create_new;
    cover_system.size = size_of;
    cover_system.seek = seek_to;
    cover_system.read = read_from;
    cover_system.write = write_to;
    cover_system.truncate = truncate_here;
    cover_system.close = close_file;
    cover_init();
    // Seeds: an empty cache, and one holding a record of each side the run asks for.
    std::vector<uint8_t> empty = {'T', 'M', 'B', '2', 1, 0, 0, 0};
    dat = empty;
    uint8_t place = COVER_NOT_LOOKED_UP;
    // Each request is made for what it stores: the records land in dat, which is then copied as a
    // seed.
    for (int side : {8, 16})
        cover_system.bitmap_delete(cover_get_thumbnail("C:\\g\\Sonic.md", "Mega Drive / Genesis", side, &place));
    std::vector<uint8_t> two = dat, stale = dat;
    // Offset 36 is 28 bytes into the first record after the 8-byte file header. The write ends at
    // byte 39, which the size check covers.
    if (stale.size() > 40) put32(stale, 8 + 28, 0);  // another source time
    thumbs_cache_reset();
    fuzz_seed_corpus(*argc, *argv, {empty, two, stale});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reset comes before the bytes are swapped, so that what the cache remembers of the last
    // input is not applied to this one.
    thumbs_cache_reset();
    dat.assign(data, data + size);
    tmp.clear();
    // The third request repeats the path, side and shape of the first, so it can meet the record
    // that one left. The fourth changes both side and shape.
    const int sides[] = {8, 16, 8, 24};
    for (int i = 0; i < 4; i++) {
        uint8_t place = COVER_NOT_LOOKED_UP;
        cover_set_shape(i == 3 ? COVER_BOX : COVER_SQUARE, i == 3);
        void *b = cover_get_thumbnail(i & 1 ? "D:\\x\\Sonic.bin" : "C:\\g\\Sonic.md", "Mega Drive / Genesis", sides[i],
                                      &place);
        if (!b) __builtin_trap();  // the picture is sound: a thumbnail always comes
        cover_system.bitmap_delete(b);
        if (dat.size() > THUMBS_FILE_MAX) __builtin_trap();
        // In state 1 the next record goes to append_offset, so that offset has to equal the file
        // size, behind an intact 8-byte header.
        if (thumbs_cache.state == 1 &&
            (thumbs_cache.append_offset != dat.size() || dat.size() < 8 || std::memcmp(dat.data(), "TMB2", 4)))
            __builtin_trap();
    }
    thumbs_cache_reset();
    return 0;
}
