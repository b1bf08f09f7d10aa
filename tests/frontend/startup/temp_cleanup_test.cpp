// Start-up removal of old unpack folders from the temporary folder.
#include "frontend/startup/temp_cleanup.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// A table of made-up folder entries goes through the single-entry check and then the sweep, so
// both must agree on what is stale. The sweep deletes through a callback, and the one here only
// records the paths, so nothing on disk is touched. Ages are counted back from a fixed NOW, which
// lets the 12-hour limit be tested to a single unit.
static const uint64_t HOUR = 36000000000ull;  // 100 ns units
static const uint64_t NOW = 133000000000000000ull;

static int record_delete(const char *path, void *ctx)
{
    // The context pointer carries the caller's vector; the sweep itself only hands it through.
    static_cast<std::vector<std::string> *>(ctx)->push_back(path);
    return 1;
}

TEST(TempCleanup, DeletesOnlyOwnOldUnpackFolders)
{
    const uint32_t DIR = TEMP_ATTR_DIRECTORY, FILE_ = 0x20;
    struct {
        TempEntry entry;
        bool deleted;
    } rows[] = {
        {{"vtrlmdp1234", DIR, NOW - 13 * HOUR}, true},
        {{"VTRLMDP99", DIR, NOW - 13 * HOUR}, true},     // the pattern ignores case
        {{"vtrlmdp1235", DIR, NOW - 11 * HOUR}, false},  // too young
        {{"vtrlmdp1236", DIR, NOW - 12 * HOUR}, false},  // exactly 12 hours: not older
        {{"vtrlmdp1237", DIR, NOW - 12 * HOUR - 1}, true},
        {{"vtrlmdp_file", FILE_, NOW - 100 * HOUR}, false},  // files are never deleted
        {{"vtrlmdp_link", DIR | TEMP_ATTR_REPARSE_POINT, NOW - 100 * HOUR}, false},
        {{"vtrlzip1234", DIR, NOW - 100 * HOUR}, false},  // another kind of temporary file
        {{"other", DIR, NOW - 100 * HOUR}, false},
        {{"vtrlmd", DIR, NOW - 100 * HOUR}, false},   // shorter than the prefix
        {{"vtrlmdpfuture", DIR, NOW + HOUR}, false},  // written after now
    };
    std::vector<TempEntry> entries;
    std::vector<std::string> want;
    for (auto &r : rows) {
        entries.push_back(r.entry);
        // The folder already ends in a backslash, so the name is simply appended. The vectors are
        // compared whole, so the sweep must also keep the table's order.
        if (r.deleted) want.push_back(std::string("C:\\Temp\\") + r.entry.name);
        EXPECT_EQ(unpack_folder_is_stale(&r.entry, NOW), r.deleted ? 1 : 0) << r.entry.name;
    }
    std::vector<std::string> got;
    int n = unpack_folders_sweep("C:\\Temp\\", entries.data(), (int)entries.size(), NOW, record_delete, &got);
    EXPECT_EQ(n, (int)want.size());
    EXPECT_EQ(got, want);
}

TEST(TempCleanup, NamesThatLeaveTheFolderAreRefused)
{
    // Prefix, directory flag and age would all pass, so only the path parts in the name can cause
    // the refusal.
    TempEntry e = {"vtrlmdp1\\..\\..\\Windows", TEMP_ATTR_DIRECTORY, NOW - 100 * HOUR};
    EXPECT_EQ(unpack_folder_is_stale(&e, NOW), 0);
    TempEntry null_name = {nullptr, TEMP_ATTR_DIRECTORY, 0};
    EXPECT_EQ(unpack_folder_is_stale(&null_name, NOW), 0);
}
