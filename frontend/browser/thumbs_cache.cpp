/*
 * Serves cover thumbnails from a file of deflated pixels, and makes and files those it lacks.
 * cover_get_thumbnail asks look_up first; on a miss it has the bitmap made and passes it to store,
 * which appends a record and enters it in the in-memory index. Both work on the shared
 * thumbs_cache, which is opened and scanned on first use, and they hold its lock for file and
 * index work but not while packing or unpacking pixels. Replaced records stay in the file as dead
 * bytes until a compaction copies the live ones. cover_init has to create the lock first; without
 * it nothing is cached.
 */
#include "thumbs_cache.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/byte_order.h"
#include "cover_files.h"
#include "cover_system.h"
#include "cover_thumbnail.h"

ThumbsCache thumbs_cache = {nullptr, 0, 0, 0, nullptr, 0, 0, 1, nullptr};

namespace {

constexpr uint64_t FNV_PRIME = 0x100000001B3ull;
constexpr uint8_t EMPTY_FILE[8] = {'T', 'M', 'B', '2', 1, 0, 0, 0};  // magic and version 1

int enabled_now(void) { return __atomic_load_n(&thumbs_cache.enabled, __ATOMIC_SEQ_CST); }

// The field offsets add up to THUMB_HEADER_SIZE (36 + 4 = 40) and must match get_header, since the
// file is read back by position and not by struct layout.
void put_header(uint8_t *p, const ThumbRecordHeader &h)
{
    put_le64(p, h.key);
    put_le32(p + 8, h.side);
    put_le32(p + 12, h.shape_stamp);
    put_le64(p + 16, h.source_size);
    put_le64(p + 24, h.source_time);
    put_le32(p + 32, h.raw_size);
    put_le32(p + 36, h.stored_size);
}

ThumbRecordHeader get_header(const uint8_t *p)
{
    return {get_le64(p),      get_le32(p + 8),  get_le32(p + 12), get_le64(p + 16),
            get_le64(p + 24), get_le32(p + 32), get_le32(p + 36)};
}

// The offsets and dead bytes describe the same file as the index, so they are zeroed with it; a
// reopened file counts them afresh.
void drop_index(void)
{
    delete[] thumbs_cache.index;
    thumbs_cache.index = nullptr;
    thumbs_cache.capacity = thumbs_cache.count = 0;
    thumbs_cache.append_offset = thumbs_cache.dead_bytes = 0;
}

void close_file(void)
{
    if (thumbs_cache.file) cover_system.close(thumbs_cache.file);
    thumbs_cache.file = nullptr;
}

// Header and slot agree on everything but the offset.
void fill(ThumbIndexEntry &e, const ThumbRecordHeader &h, uint64_t offset)
{
    e = {h.key, h.side, h.shape_stamp, h.source_size, h.source_time, h.raw_size, h.stored_size, offset};
}

// The mask works as a remainder only while capacity is a power of two, which starting at 1024 and
// doubling ensures. Key 1025 in 1024 slots starts at slot 1.
uint32_t first_slot(uint64_t key, uint32_t capacity) { return (uint32_t)(key & (capacity - 1)); }

int read_full(void *file, void *buffer, uint32_t n) { return cover_system.read(file, buffer, n) == (int64_t)n; }
int write_full(void *file, const void *data, uint32_t n) { return cover_system.write(file, data, n) == (int64_t)n; }

// Empties the file to its header.
int empty_file(void)
{
    void *f = thumbs_cache.file;
    if (!cover_system.seek(f, 0) || !cover_system.truncate(f)) return 0;
    if (!write_full(f, EMPTY_FILE, 8)) {
        // A half-written header is cut away again, so the next open finds fewer than 8 bytes and
        // starts the file over.
        if (cover_system.seek(f, 0)) cover_system.truncate(f);
        return 0;
    }
    thumbs_cache.append_offset = 8;
    thumbs_cache.state = 1;
    return 1;
}

bool header_sound(const ThumbRecordHeader &h)
{
    // The side is bounded before it is multiplied: 1024 * 1024 * 4 is 4194304, which fits 32 bits,
    // while a wild side from a damaged file could wrap.
    return h.stored_size >= 1 && h.stored_size <= THUMBS_STORED_MAX && h.side >= 1 && h.side <= THUMBS_SIDE_MAX &&
           h.raw_size == h.side * h.side * 4;
}

}  // namespace

uint64_t thumbs_key(const char *cover_path, uint32_t side, uint32_t shape_stamp)
{
    uint64_t h = 0x14650FB0739D0383ull;
    for (const char *p = cover_path; *p; p++) {
        uint8_t b = (uint8_t)*p;
        // Letter case and slash direction are folded, so "A/b.png" and "a\b.png" share one key.
        if (b >= 'A' && b <= 'Z') b = (uint8_t)(b - 'A' + 'a');
        if (b == '/') b = '\\';
        h = (h ^ b) * FNV_PRIME;
    }
    h = (h ^ side) * FNV_PRIME;
    // The prime is odd, so the last product is zero just when h equals the stamp; returning 1
    // there keeps zero from ever being a key.
    if (h == shape_stamp) return 1;
    return (h ^ shape_stamp) * FNV_PRIME;
}

const char *thumbs_path(void)
{
    static thread_local char path[600];
    std::snprintf(path, sizeof path, "%s\\thumbs.dat", cover_folder());
    return path;
}

void cover_init(void)
{
    if (!thumbs_cache.lock) thumbs_cache.lock = cover_system.lock_create();
}

int thumbs_index_put(const ThumbRecordHeader *header, uint64_t offset)
{
    ThumbsCache &c = thumbs_cache;
    if (!c.index) {
        ThumbIndexEntry *table = new (std::nothrow) ThumbIndexEntry[1024]();
        if (!table) return 0;
        c.index = table;
        c.capacity = 1024;
        c.count = 0;
    }
    // Probing ends at the first empty slot, which exists because the table is kept at most half
    // full. A known key is overwritten in place: its old record becomes dead bytes, and no memory
    // is needed.
    for (uint32_t i = first_slot(header->key, c.capacity); c.index[i].stored_size; i = (i + 1) & (c.capacity - 1))
        if (c.index[i].key == header->key) {
            c.dead_bytes += THUMB_HEADER_SIZE + (uint64_t)c.index[i].stored_size;
            fill(c.index[i], *header, offset);
            return 1;
        }
    // With 512 entries in 1024 slots, 2 * 513 exceeds 1024, so the table doubles before the next
    // one goes in. Entries are placed again because their first slot depends on the capacity, and
    // the old table stays valid if the allocation fails.
    if (c.capacity < 2 * (c.count + 1)) {
        uint32_t grown = c.capacity * 2;
        ThumbIndexEntry *table = new (std::nothrow) ThumbIndexEntry[grown]();
        if (!table) return 0;
        for (uint32_t s = 0; s < c.capacity; s++) {
            if (!c.index[s].stored_size) continue;
            uint32_t i = first_slot(c.index[s].key, grown);
            while (table[i].stored_size) i = (i + 1) & (grown - 1);
            table[i] = c.index[s];
        }
        delete[] c.index;
        c.index = table;
        c.capacity = grown;
    }
    uint32_t i = first_slot(header->key, c.capacity);
    while (c.index[i].stored_size) i = (i + 1) & (c.capacity - 1);
    fill(c.index[i], *header, offset);
    c.count++;
    return 1;
}

int thumbs_cache_open(void)
{
    ThumbsCache &c = thumbs_cache;
    // Marked failed until the scan is through, so an early return leaves the cache off instead of
    // retrying at each thumbnail.
    c.state = -1;
    close_file();
    drop_index();
    cover_system.make_folder(cover_folder());
    c.file = cover_system.open_shared(thumbs_path(), 1);
    if (!c.file) return 0;
    uint64_t size = 0;
    uint8_t start[8];
    if (!cover_system.size(c.file, &size)) {
        close_file();
        return 0;
    }
    bool ours = size >= 8 && size <= THUMBS_FILE_MAX && cover_system.seek(c.file, 0) && read_full(c.file, start, 8) &&
                !std::memcmp(start, EMPTY_FILE, 4);
    if (!ours) {
        if (empty_file()) return 1;
        c.state = -1;
        close_file();
        drop_index();
        return 0;
    }
    uint64_t at = 8;
    // at never passes size, because a record reaching beyond the end stops the scan; the unsigned
    // subtraction therefore cannot wrap.
    while (size - at >= THUMB_HEADER_SIZE) {
        uint8_t raw[THUMB_HEADER_SIZE];
        if (!cover_system.seek(c.file, at) || !read_full(c.file, raw, THUMB_HEADER_SIZE)) break;
        ThumbRecordHeader h = get_header(raw);
        if (!header_sound(h) || at + THUMB_HEADER_SIZE + h.stored_size > size || !thumbs_index_put(&h, at)) break;
        at += THUMB_HEADER_SIZE + (uint64_t)h.stored_size;
    }
    // Whatever follows the last good record, such as an append cut short, is removed so that new
    // records join on directly.
    if (at < size && cover_system.seek(c.file, at)) cover_system.truncate(c.file);
    c.append_offset = at;
    c.state = 1;
    // Compacts at opening when over 1 MiB is dead and that is more than a quarter of the file:
    // with 2 MiB dead, a 7 MiB file is compacted and a 9 MiB one is not. The state is read again
    // because compaction can lose the file.
    if (c.dead_bytes > 1048576 && at < 4 * c.dead_bytes) {
        thumbs_cache_compact();
        return c.state == 1;
    }
    return 1;
}

void thumbs_cache_compact(void)
{
    ThumbsCache &c = thumbs_cache;
    if (!c.file || !c.index) return;
    // New offsets are collected apart from the index, which must keep describing the old file
    // until the new one has replaced it.
    uint64_t *moved = new (std::nothrow) uint64_t[c.capacity];
    if (!moved) return;
    char tmp[620];
    std::snprintf(tmp, sizeof tmp, "%s.tmp", thumbs_path());
    void *out = cover_system.create_new(tmp);
    if (!out) {
        delete[] moved;
        return;
    }
    bool ok = write_full(out, EMPTY_FILE, 8);
    uint64_t length = 8;
    uint8_t *record = nullptr;
    uint32_t held = 0;
    for (uint32_t s = 0; ok && s < c.capacity; s++) {
        const ThumbIndexEntry &e = c.index[s];
        if (!e.stored_size) continue;
        uint32_t n = THUMB_HEADER_SIZE + e.stored_size;
        if (n > held) {
            std::free(record);
            record = (uint8_t *)std::malloc(n);
            held = record ? n : 0;
        }
        ok =
            record && cover_system.seek(c.file, e.offset) && read_full(c.file, record, n) && write_full(out, record, n);
        moved[s] = length;
        length += n;
    }
    std::free(record);
    cover_system.close(out);
    if (!ok) {
        cover_system.delete_file(tmp);
        delete[] moved;
        return;
    }
    // From here the index has to match whichever file ends up under the name: the new offsets are
    // taken only if the move succeeded, otherwise the old file and old offsets stay in use.
    close_file();
    if (cover_system.move_replace(tmp, thumbs_path())) {
        for (uint32_t s = 0; s < c.capacity; s++)
            if (c.index[s].stored_size) c.index[s].offset = moved[s];
        c.append_offset = length;
        c.dead_bytes = 0;
    } else {
        cover_system.delete_file(tmp);
    }
    delete[] moved;
    c.file = cover_system.open_shared(thumbs_path(), 0);
    if (!c.file) {
        drop_index();
        c.state = -1;
    }
}

namespace {

// The cached thumbnail of the cover at this side and shape, or null.
void *look_up(const char *cover, int side, uint32_t stamp, uint64_t size, uint64_t time)
{
    ThumbsCache &c = thumbs_cache;
    uint64_t key = thumbs_key(cover, (uint32_t)side, stamp);
    cover_system.lock_enter(c.lock);
    if (c.state == 0) thumbs_cache_open();
    uint8_t *payload = nullptr;
    uint32_t stored = 0;
    if (c.state == 1 && c.count) {
        for (uint32_t i = first_slot(key, c.capacity); c.index[i].stored_size; i = (i + 1) & (c.capacity - 1)) {
            const ThumbIndexEntry &e = c.index[i];
            if (e.key != key) continue;
            uint64_t raw = (uint64_t)side * side * 4;
            // A key match alone is not enough: the cover's size and time must also be unchanged,
            // or the picture is stale. The stored size is capped near the raw size, so side 64
            // allows 16384 + 1024 bytes.
            if (e.side == (uint32_t)side && e.shape_stamp == stamp && e.source_size == size && e.source_time == time &&
                e.stored_size <= raw + 1024) {
                stored = e.stored_size;
                payload = (uint8_t *)std::malloc(stored);
                if (payload &&
                    !(cover_system.seek(c.file, e.offset + THUMB_HEADER_SIZE) && read_full(c.file, payload, stored))) {
                    std::free(payload);
                    payload = nullptr;
                }
            }
            break;
        }
    }
    cover_system.lock_leave(c.lock);
    if (!payload) return nullptr;
    void *bitmap = cover_system.bitmap_create(side);
    int w = 0, h = 0;
    uint8_t *bits = bitmap ? cover_system.bitmap_bits(bitmap, &w, &h) : nullptr;
    // zlib takes the room in out and returns the bytes produced, so a stream that unpacks to fewer
    // pixels is a miss too.
    uLongf out = (uLongf)side * side * 4;
    bool hit = bits && w == side && h == side && uncompress(bits, &out, payload, stored) == Z_OK &&
               out == (uLongf)side * side * 4;
    std::free(payload);
    if (hit) return bitmap;
    if (bitmap) cover_system.bitmap_delete(bitmap);
    return nullptr;
}

void store(const char *cover, int side, uint32_t stamp, void *bitmap)
{
    ThumbsCache &c = thumbs_cache;
    // If the shape changed while the thumbnail was being made, the bitmap no longer belongs to the
    // current stamp and is not filed.
    if (cover_shape_stamp() != stamp || !c.lock || side < 1 || (uint32_t)side > THUMBS_SIDE_MAX) return;
    int w = 0, h = 0;
    const uint8_t *bits = cover_system.bitmap_bits(bitmap, &w, &h);
    ThumbRecordHeader head{};
    if (!bits || w != side || h != side || !cover_system.stamp(cover, &head.source_size, &head.source_time)) return;
    head.key = thumbs_key(cover, (uint32_t)side, stamp);
    head.side = (uint32_t)side;
    head.shape_stamp = stamp;
    head.raw_size = (uint32_t)side * side * 4;
    uLongf packed = compressBound(head.raw_size);
    uint8_t *record = (uint8_t *)std::malloc(packed + THUMB_HEADER_SIZE);
    if (!record) return;
    if (compress2(record + THUMB_HEADER_SIZE, &packed, bits, head.raw_size, 1) != Z_OK || packed < 1 ||
        packed > THUMBS_STORED_MAX) {
        std::free(record);
        return;
    }
    head.stored_size = (uint32_t)packed;
    put_header(record, head);
    uint32_t n = THUMB_HEADER_SIZE + head.stored_size;
    cover_system.lock_enter(c.lock);
    if (c.state == 0) thumbs_cache_open();
    if (c.state == 1 && c.append_offset + n <= THUMBS_FILE_MAX) {
        uint64_t at = c.append_offset;
        // The record is indexed only once it is wholly written. append_offset moves last, so after
        // a failure the next record reuses the same place and the tail is cut off below.
        if (cover_system.seek(c.file, at) && write_full(c.file, record, n) && thumbs_index_put(&head, at)) {
            c.append_offset = at + n;
            if (c.dead_bytes > 16777216 && c.append_offset < 2 * c.dead_bytes) thumbs_cache_compact();
        } else if (cover_system.seek(c.file, at)) {
            cover_system.truncate(c.file);
        }
    }
    cover_system.lock_leave(c.lock);
    std::free(record);
}

}  // namespace

void *cover_get_thumbnail(const char *game, const char *console, int side, uint8_t *place)
{
    char cover[512];
    if (!cover_find_file(game, console, place, cover, sizeof cover)) return nullptr;
    int enabled = enabled_now();
    uint32_t stamp = cover_shape_stamp();
    if (!enabled) return cover_make_thumbnail(cover, side);
    uint64_t size = 0, time = 0;
    if (thumbs_cache.lock && cover_system.stamp(cover, &size, &time)) {
        void *hit = look_up(cover, side, stamp, size, time);
        if (hit) return hit;
    }
    void *bitmap = cover_make_thumbnail(cover, side);
    if (bitmap) store(cover, side, stamp, bitmap);
    return bitmap;
}

void cover_cache_enable(int on) { __atomic_store_n(&thumbs_cache.enabled, on ? 1 : 0, __ATOMIC_SEQ_CST); }

int cover_cache_clear(void)
{
    ThumbsCache &c = thumbs_cache;
    if (!c.lock) return 0;
    cover_system.lock_enter(c.lock);
    if (c.state == 0) thumbs_cache_open();
    int n = (int)c.count;
    close_file();
    drop_index();
    // State 0, not -1, lets the next lookup or store open a new file, even after an earlier
    // failure.
    c.state = 0;
    cover_system.delete_file(thumbs_path());
    cover_system.lock_leave(c.lock);
    return n;
}

void thumbs_cache_reset(void)
{
    close_file();
    drop_index();
    thumbs_cache.state = 0;
    cover_cache_enable(1);
}
