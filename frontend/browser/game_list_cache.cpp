/*
 * Keeps a compressed copy of the settled game list on disk. Saving packs the entries into one
 * block, compresses it and puts a 12 byte header (magic, version, unpacked length) before it;
 * reading undoes this and appends to game_list.entries. Both directions must agree on the record
 * layout: path length in 2 bytes, path, console length in 1 byte, console, then size and write
 * time in 8 bytes each. A change of that layout needs a new VERSION, or old files would be
 * misread.
 */
#include "game_list_cache.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "browser_system.h"
#include "core/byte_order.h"
#include "game_list.h"

namespace {

const char magic[4] = {'V', 'N', 'X', 'L'};
constexpr uint32_t VERSION = 3;
constexpr uint64_t FILE_MAX = 256ull << 20;
constexpr uint32_t PAYLOAD_MAX = 512u << 20;

// Both loops of the save use this same test, because the first one sizes the buffer that the
// second one fills.
bool cached(const GameListEntry &e) { return e.console_settled == 1 && e.from_history == 0; }

}  // namespace

void game_list_cache_save(void)
{
    if (!app_settings.cover_cache || !game_list.entries || !game_list.previous) return;
    size_t length = 4;
    uint32_t records = 0;
    for (int i = 0; i < game_list.count; i++) {
        const GameListEntry &e = game_list.entries[i];
        if (!cached(e)) continue;
        // The 19 fixed bytes are 2 + 1 + 16, so a path of 20 characters with a console of 12 takes
        // 51 bytes.
        length += 19 + strnlen(e.path, 511) + strnlen(e.console, 39);
        records++;
    }
    uint8_t *payload = (uint8_t *)std::malloc(length);
    if (!payload) return;
    uint8_t *p = payload;
    put_le32(p, records);
    p += 4;
    for (int i = 0; i < game_list.count; i++) {
        const GameListEntry &e = game_list.entries[i];
        if (!cached(e)) continue;
        size_t path = strnlen(e.path, 511), console = strnlen(e.console, 39);
        put_le16(p, (uint32_t)path);
        std::memcpy(p + 2, e.path, path);
        p += 2 + path;
        *p++ = (uint8_t)console;
        std::memcpy(p, e.console, console);
        p += console;
        put_le64(p, e.size);
        put_le64(p + 8, e.write_time);
        p += 16;
    }
    // compressBound gives the worst case, and compress2 then lowers packed_length to the bytes
    // really used, which the write relies on.
    uLongf packed_length = compressBound((uLong)length);
    uint8_t *packed = (uint8_t *)std::malloc(12 + packed_length);
    if (packed && compress2(packed + 12, &packed_length, payload, (uLong)length, 6) == Z_OK) {
        std::memcpy(packed, magic, 4);
        put_le32(packed + 4, VERSION);
        put_le32(packed + 8, (uint32_t)length);
        if (FILE *f = browser_system.open(browser_system.cache_path(), "wb")) {
            browser_system.write(packed, 1, 12 + packed_length, f);
            browser_system.close(f);
        }
    }
    std::free(packed);
    std::free(payload);
}

int game_list_cache_read(void)
{
    const char *path = browser_system.cache_path();
    uint64_t size = 0;
    if (browser_system.path_kind(path, &size) != 1 || size < 13 || size > FILE_MAX) return 0;
    FILE *f = browser_system.open(path, "rb");
    if (!f) return 0;
    // One byte more than the reported size is asked for, so a file that grew since path_kind comes
    // out as got != size and is refused.
    uint8_t *file = (uint8_t *)std::malloc((size_t)size + 1);
    size_t got = file ? browser_system.read(file, 1, (size_t)size + 1, f) : 0;
    browser_system.close(f);
    uint32_t stated = file && got == size ? get_le32(file + 8) : 0;
    if (!file || got != size || std::memcmp(file, magic, 4) || get_le32(file + 4) != VERSION || stated < 4 ||
        stated > PAYLOAD_MAX) {
        std::free(file);
        return 0;
    }
    uint8_t *payload = (uint8_t *)std::malloc(stated);
    uLongf unpacked = stated;
    int z = payload ? uncompress(payload, &unpacked, file + 12, (uLong)(size - 12)) : Z_MEM_ERROR;
    std::free(file);
    if (z != Z_OK || unpacked != stated) {
        std::free(payload);
        return 0;
    }
    uint32_t records = get_le32(payload);
    size_t at = 4;
    int read = 0;
    for (uint32_t r = 0; r < records && game_list.count < GAME_LIST_MAX; r++) {
        if (stated - at < 2) break;
        size_t path_length = get_le16(payload + at);
        at += 2;
        // The >= leaves room for the console length byte behind the path, and at never passes
        // stated, so the unsigned subtractions cannot wrap.
        if (path_length > 511 || path_length >= stated - at) break;
        const uint8_t *text = payload + at;
        at += path_length;
        size_t console_length = payload[at++];
        if (console_length > 39 || stated - at < console_length + 16) break;
        GameListEntry &e = game_list.entries[game_list.count++];
        // Zeroing also terminates both texts, since at most 511 and 39 bytes are copied into
        // fields of 512 and 40.
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.path, text, path_length);
        std::memcpy(e.console, payload + at, console_length);
        at += console_length;
        e.size = get_le64(payload + at);
        e.write_time = get_le64(payload + at + 8);
        at += 16;
        e.console_settled = 1;
        read++;
    }
    std::free(payload);
    return read;
}

void game_list_cache_delete(void) { browser_system.remove(browser_system.cache_path()); }
