// Member names longer than the readers' buffers: a name that fits a path (511 bytes) is read
// whole wherever it is copied, a longer one is passed over with a log line and never cut into
// another member's name, in ZIPs and in .7z archives alike.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive_list.h"
#include "archive_test_support.h"
#include "archive_unpack.h"
#include "shell/game_session.h"
#include "host.h"
#include "ops/archive_ops.h"
#include "base/paths.h"
#include "archive/sevenzip.h"
#include "archive/zip_archive.h"

namespace {

// 300 bytes: past the 256 of a minizip name buffer, within a path.
const std::string long_game = "games/" + std::string(291, 'g') + ".md";
// 522 bytes, whose first 511 read "A.../B.../abcdef.md": cut to a path's length it would be
// a cartridge's name.
const std::string over_path = std::string(250, 'A') + "/" + std::string(250, 'B') + "/abcdef.md_readme.txt";
const std::string long_rom = rom_bytes(3000, 21);

class LongNames : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::remove("long.zip");
        std::remove("long.7z");
        std::remove(temp_name("vtrlzip", ".md").c_str());
        std::remove(temp_name("vtrl7z", ".md").c_str());
        path_delete_tree(temp_name("vtrlmdp", "").c_str());
        unpack_temp_folder[0] = 0;
    }
    int32_t read_game(const char *path, char *ext)
    {
        buffer.assign(8192, '\0');
        return game_file_read(path, (uint8_t *)&buffer[0], (uint32_t)buffer.size(), ext);
    }
    std::string buffer;
    char out[512] = "";
};

TEST_F(LongNames, ZipGameFileReaderTakesANamePastItsOldBufferAndPassesOverOneNoPathHolds)
{
    ASSERT_EQ(over_path.size(), 522u);
    ASSERT_EQ(over_path.substr(508, 3), ".md");
    char ext[4];
    make_zip("long.zip", {{long_game, long_rom}, {"other.md", "x"}});
    ASSERT_EQ(read_game("long.zip", ext), (int32_t)long_rom.size());
    EXPECT_EQ(buffer.substr(0, long_rom.size()), long_rom);
    EXPECT_STREQ(ext, ".md");

    make_zip("long.zip", {{over_path, "notes"}, {"Game.md", long_rom}});
    ASSERT_EQ(read_game("long.zip", ext), (int32_t)long_rom.size());
    EXPECT_EQ(buffer.substr(0, long_rom.size()), long_rom);

    // Without a game the first member is not taken in the long one's place.
    make_zip("long.zip", {{"readme.txt", "r"}, {over_path, long_rom}});
    EXPECT_EQ(read_game("long.zip", ext), GAME_FILE_NAME_TOO_LONG);
}

TEST_F(LongNames, ZipListingUnpackingAndTheGameListPassTheLongNameOver)
{
    make_zip("long.zip", {{over_path, "notes"}, {"A.md", "a"}, {long_game, long_rom}});
    ArchiveListing l;
    ASSERT_EQ(archive_list("long.zip", &l), 1);
    ASSERT_EQ(l.games, 2);
    EXPECT_STREQ(archive_games[0].name, "A.md");
    EXPECT_EQ(std::string(archive_games[1].name), long_game);

    // The first member that is a game is the second: it is unpacked, the long one never.
    make_zip("long.zip", {{over_path, "notes"}, {"Game.md", long_rom}});
    ASSERT_EQ(archive_unpack_game("long.zip", out, sizeof out), UNPACK_TEMP_FILE);
    EXPECT_EQ(read_file(out), long_rom);
    std::snprintf(archive_pick_path, sizeof archive_pick_path, "long.zip");
    std::snprintf(archive_pick_name, sizeof archive_pick_name, "%s", over_path.substr(0, 511).c_str());
    EXPECT_EQ(archive_unpack_game("long.zip", out, sizeof out), UNPACK_AS_IS);  // no member has the cut name
    archive_pick_path[0] = archive_pick_name[0] = 0;

    ZipArchive *a = zip_archive_open("long.zip");
    ASSERT_NE(a, nullptr);
    char name[512];
    uint64_t bytes = 0;
    EXPECT_EQ(zip_archive_member(a, 0, name, sizeof name, &bytes), 2);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(zip_archive_member(a, 1, name, sizeof name, &bytes), 0);
    EXPECT_STREQ(name, "Game.md");
    zip_archive_close(a);
}

TEST_F(LongNames, AZipSetWithALongNameIsNotUnpackedWhole)
{
    make_zip(
        "long.zip",
        {{"Disc.cue", "FILE \"Disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n"}, {"Disc.bin", long_rom}, {over_path, "x"}});
    EXPECT_EQ(archive_unpack_all("long.zip", out, sizeof out), 0);
    EXPECT_FALSE(file_exists(temp_name("vtrlmdp", "")));
    EXPECT_EQ(unpack_temp_folder[0], 0);
}

TEST_F(LongNames, SevenZipNamesSayWhenTheyWereCutAndACutNameIsNeverAGame)
{
    if (!make_7z("long.7z", {{over_path, "notes"}, {"Game.md", long_rom}}, "-m0=LZMA2"))
        GTEST_SKIP() << "the 7zip tool cannot run here";
    SevenZip *a = sevenzip_open("long.7z");
    ASSERT_NE(a, nullptr);
    int long_entry = -1;
    char name[512];
    for (int i = 0; i < sevenzip_entry_count(a); i++)
        if (sevenzip_entry_name(a, i, name, sizeof name) == (int)over_path.size()) long_entry = i;
    ASSERT_GE(long_entry, 0);
    EXPECT_EQ(sevenzip_entry_name(a, long_entry, name, sizeof name), 522);
    EXPECT_EQ(std::string(name), over_path.substr(0, 511));  // cut, and said so
    sevenzip_close(a);

    ArchiveListing l;
    ASSERT_EQ(archive_list("long.7z", &l), 1);
    ASSERT_EQ(l.games, 1);
    EXPECT_STREQ(archive_games[0].name, "Game.md");
    ASSERT_EQ(sevenzip_unpack_game("long.7z", out, sizeof out), UNPACK_TEMP_FILE);
    EXPECT_EQ(read_file(out), long_rom);
    std::remove(out);

    // Without a game the long entry is not unpacked as one, nor any other in its place.
    ASSERT_TRUE(make_7z("long.7z", {{"readme.txt", "r"}, {over_path, long_rom}}, "-m0=LZMA2"));
    EXPECT_EQ(sevenzip_unpack_game("long.7z", out, sizeof out), UNPACK_FAILED);
    EXPECT_FALSE(file_exists(temp_name("vtrl7z", ".md")));

    ASSERT_TRUE(make_7z(
        "long.7z",
        {{"Disc.cue", "FILE \"Disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n"}, {"Disc.bin", long_rom}, {over_path, "x"}},
        "-m0=LZMA2"));
    EXPECT_EQ(archive_unpack_all("long.7z", out, sizeof out), 0);
    EXPECT_FALSE(file_exists(temp_name("vtrlmdp", "")));
}

}  // namespace
