// The cartridge games of an archive as game_open lists them, and the archive picker.
#pragma once
#include <cstdint>

#include "ops/archive_ops.h"

struct ArchiveGameEntry {
    char name[512];
    uint32_t size;
};
// The games of the last archive listed (at most ARCHIVE_LIST_MAX).
extern ArchiveGameEntry archive_games[ARCHIVE_LIST_MAX];

// Lists a .zip or .7z: folders skipped, disc image names noted, cartridge files recorded;
// a member whose name does not fit a path is passed over (logged). 0 when it cannot be opened.
int archive_list(const char *path, ArchiveListing *out);

// The rows the picker shows for a search text (at most 127 characters, any case,
// anywhere in the name; all for an empty text): their indices in order, and their count.
int picker_filter(const char *const *names, int count, const char *search, int *rows);
// The size column: "%u KB" rounded up.
void picker_size_text(uint32_t size, char *out, int out_size);

// The picker window (Windows): the index picked, or -1.
int pick_game_in_archive(void *owner, const char *archive_path, const char *const *names, const uint32_t *sizes,
                         int count);
