/*
 * Picks old unpack folders out of a directory listing and passes their full paths to a delete
 * callback. The listing, the clock and the deletion all come from the caller, so nothing here
 * touches the disk.
 */
#include "temp_cleanup.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Only s is folded, so prefix must be lower case. A shorter s stops at its own NUL.
static int starts_with_nocase(const char *s, const char *prefix)
{
    for (; *prefix; s++, prefix++)
        if (std::tolower((unsigned char)*s) != *prefix) return 0;
    return 1;
}

int unpack_folder_is_stale(const TempEntry *e, uint64_t now)
{
    if (!e || !e->name || !starts_with_nocase(e->name, "vtrlmdp")) return 0;
    if (!(e->attributes & TEMP_ATTR_DIRECTORY)) return 0;
    // A junction would lead the tree deletion into a folder that is not ours.
    if (e->attributes & TEMP_ATTR_REPARSE_POINT) return 0;
    // A separator in the name could make the joined path point deeper than a direct entry of the
    // temporary folder.
    if (std::strchr(e->name, '\\') || std::strchr(e->name, '/')) return 0;
    // The first test keeps the unsigned subtraction from wrapping for a folder dated after now,
    // which is kept.
    return now > e->write_time && now - e->write_time > UNPACK_FOLDER_MAX_AGE;
}

int unpack_folders_sweep(const char *temp_dir, const TempEntry *entries, int count, uint64_t now,
                         int (*delete_tree)(const char *path, void *ctx), void *ctx)
{
    int n = 0;
    for (int i = 0; i < count; i++) {
        if (!unpack_folder_is_stale(&entries[i], now)) continue;
        char path[1024];
        int len = std::snprintf(path, sizeof path, "%s%s", temp_dir, entries[i].name);
        // len is the untruncated length, so an overlong path is skipped, never passed on cut.
        if (len <= 0 || len >= 512) continue;
        delete_tree(path, ctx);
        n++;
    }
    return n;
}
