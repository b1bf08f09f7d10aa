// Start-up clean-up of whole-archive unpack folders ("vtrlmdp...") that an earlier
// run left in the temporary folder.
#pragma once
#include <cstdint>

// 12 hours in 100 ns units (FILETIME).
constexpr uint64_t UNPACK_FOLDER_MAX_AGE = 432000000000ull;
constexpr uint32_t TEMP_ATTR_DIRECTORY = 0x10;
constexpr uint32_t TEMP_ATTR_REPARSE_POINT = 0x400;

struct TempEntry {
    const char *name;     // entry name inside the temporary folder
    uint32_t attributes;  // Windows file attributes
    uint64_t write_time;  // last write, 100 ns units since 1601
};

// The entry is one of the program's old unpack folders: a real folder (not a link
// elsewhere) whose name begins "vtrlmdp" and written more than 12 hours before now.
int unpack_folder_is_stale(const TempEntry *e, uint64_t now);

// Calls delete_tree("%s%s" temp_dir, name) for every stale entry; temp_dir ends with
// its separator, as GetTempPath gives it. Returns the number of folders handed over.
int unpack_folders_sweep(const char *temp_dir, const TempEntry *entries, int count, uint64_t now,
                         int (*delete_tree)(const char *path, void *ctx), void *ctx);

// Windows side: lists "%svtrlmdp*" in the temporary folder and deletes the stale ones.
void unpack_folders_remove_stale(void);
