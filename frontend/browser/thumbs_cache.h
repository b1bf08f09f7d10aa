// The cover thumbnail cache file, Images\Covers\thumbs.dat: "TMB2", a version word, then
// records of a 40-byte header and a zlib stream of the thumbnail's premultiplied BGRA
// pixels, appended in place and indexed in memory when first used.
#pragma once
#include <cstdint>

constexpr uint64_t THUMBS_FILE_MAX = 314572800;  // 300 MiB
constexpr uint32_t THUMBS_STORED_MAX = 16777216;
constexpr uint32_t THUMBS_SIDE_MAX = 1024;
constexpr int THUMB_HEADER_SIZE = 40;

struct ThumbRecordHeader {
    uint64_t key;
    uint32_t side, shape_stamp;
    uint64_t source_size, source_time;
    uint32_t raw_size, stored_size;
};

struct ThumbIndexEntry {
    uint64_t key;
    uint32_t side, shape_stamp;
    uint64_t source_size, source_time;
    uint32_t raw_size, stored_size;  // empty slot: stored size 0
    uint64_t offset;
};

struct ThumbsCache {
    void *file;  // null while closed
    int state;   // 0 not opened yet, 1 open, -1 failed
    uint64_t append_offset, dead_bytes;
    ThumbIndexEntry *index;
    uint32_t capacity, count;
    int enabled;  // read and written atomically
    void *lock;
};
extern ThumbsCache thumbs_cache;

uint64_t thumbs_key(const char *cover_path, uint32_t side, uint32_t shape_stamp);
const char *thumbs_path(void);

// Creates the cover cache lock once.
void cover_init(void);
int thumbs_cache_open(void);  // lock held
int thumbs_index_put(const ThumbRecordHeader *header, uint64_t offset);
void thumbs_cache_compact(void);  // lock held
void *cover_get_thumbnail(const char *game, const char *console, int side, uint8_t *place);
void cover_cache_enable(int on);
int cover_cache_clear(void);
// Closes the file and forgets the index, the lock kept (tests).
void thumbs_cache_reset(void);
