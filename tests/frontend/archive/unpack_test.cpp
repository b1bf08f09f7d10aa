// The game of an archive for the core loader: the first ZIP member is read by the loader
// itself, a later one goes to a "vtrlzip" temporary file, and the size limit holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive_list.h"
#include "archive_test_support.h"
#include "archive_unpack.h"
#include "shell/game_session.h"
#include "host.h"
#include "ops/archive_ops.h"
#include "base/paths.h"
#include "test_cases.h"

namespace {

class ZipUnpack : public ::testing::Test {
protected:
    // The picked path and name are globals that archive_unpack_game reads, so a pick left here
    // would steer later tests. The two temporary names cover the extensions of the games used with
    // this fixture.
    void TearDown() override
    {
        archive_pick_path[0] = archive_pick_name[0] = 0;
        std::remove(temp_name("vtrlzip", ".md").c_str());
        std::remove(temp_name("vtrlzip", ".gg").c_str());
    }
};

TEST_F(ZipUnpack, TheFirstMemberIsLeftToTheLoaderALaterOneIsUnpacked)
{
    std::string rom = rom_bytes(5000, 1);
    make_zip("first.zip", {{"Game.md", rom}, {"readme.txt", "hello"}});
    char out[512] = "";
    // Nothing is written for a game that comes first in the ZIP; the caller goes on with the
    // archive's own path.
    EXPECT_EQ(archive_unpack_game("first.zip", out, sizeof out), UNPACK_AS_IS);
    EXPECT_FALSE(file_exists(temp_name("vtrlzip", ".md")));

    make_zip("second.zip", {{"readme.txt", "hello"}, {"Game.md", rom}});
    ASSERT_EQ(archive_unpack_game("second.zip", out, sizeof out), UNPACK_TEMP_FILE);
    EXPECT_EQ(std::string(out), temp_name("vtrlzip", ".md"));
    EXPECT_EQ(read_file(out), rom);
    // The loader reads the temporary file as a plain game.
    std::string buffer(8192, '\0');
    // Room for a dot, two letters and the terminator, which ".md" fills exactly.
    char ext[4];
    // The buffer is larger than the game, so 5000 is the length of the file and not a cut at the
    // buffer's end.
    EXPECT_EQ(game_file_read(out, (uint8_t *)&buffer[0], (uint32_t)buffer.size(), ext), 5000);
    EXPECT_STREQ(ext, ".md");
    std::remove("first.zip");
    std::remove("second.zip");
}

TEST_F(ZipUnpack, ThePickedMemberIsTakenOnlyForItsArchive)
{
    std::string a = rom_bytes(300, 2), b = rom_bytes(400, 3);
    make_zip("two.zip", {{"A.md", a}, {"B.gg", b}});
    char out[512];
    // Both parts of the pick differ from the real names in letter case and still have to match.
    // B.gg is the second member, so without the pick the answer would be UNPACK_AS_IS for A.md.
    std::snprintf(archive_pick_path, sizeof archive_pick_path, "TWO.ZIP");
    std::snprintf(archive_pick_name, sizeof archive_pick_name, "b.gg");
    ASSERT_EQ(archive_unpack_game("two.zip", out, sizeof out), UNPACK_TEMP_FILE);
    EXPECT_EQ(read_file(out), b);
    // The name still fits a member, but the pick now belongs to another archive and is ignored;
    // A.md comes first, so nothing is unpacked.
    std::snprintf(archive_pick_path, sizeof archive_pick_path, "other.zip");
    EXPECT_EQ(archive_unpack_game("two.zip", out, sizeof out), UNPACK_AS_IS);
    std::remove("two.zip");
}

TEST_F(ZipUnpack, AGameOfNinetySixMebibytesUnpacksOneByteMoreIsRefused)
{
    char out[512];
    // The small text file comes first, which makes Big.md a later member that has to go to a
    // temporary file, where the limit applies. A game of exactly ARCHIVE_GAME_MAX bytes is still
    // accepted.
    make_zip("big.zip", {{"notes.txt", "x"}, {"Big.md", std::string(ARCHIVE_GAME_MAX, '\0')}});
    ASSERT_EQ(archive_unpack_game("big.zip", out, sizeof out), UNPACK_TEMP_FILE);
    std::remove(out);
    // One byte more, told by the sizes of the headers (the refusal comes before any read).
    std::string bytes = read_file("big.zip");
    // Searched from the end, so the headers found are those of the last member, Big.md, and not of
    // notes.txt.
    size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
    size_t local = bytes.rfind(std::string("PK\x03\x04", 4));
    // ZIP sizes are little-endian: 96 MiB is 0x06000000, and a 1 in its lowest byte makes it
    // 0x06000001. The field lies at offset 24 of the central header and at 22 of the local one;
    // both are changed so that they agree.
    bytes[central + 24] = 1;  // uncompressed size 0x06000001
    bytes[local + 22] = 1;
    put_file("big.zip", bytes);
    EXPECT_EQ(archive_unpack_game("big.zip", out, sizeof out), UNPACK_FAILED);
    // A refused game must not leave a started temporary file.
    EXPECT_FALSE(file_exists(temp_name("vtrlzip", ".md")));
    std::remove("big.zip");
}

TEST_F(ZipUnpack, KindsByExtension)
{
    char out[512];
    put_file("plain.md", "game");
    EXPECT_EQ(archive_unpack_game("plain.md", out, sizeof out), UNPACK_AS_IS);
    // Not a ZIP at all: the path is used as it is, and the loader reports it.
    put_file("junk.zip", "not a zip");
    EXPECT_EQ(archive_unpack_game("junk.zip", out, sizeof out), UNPACK_AS_IS);
    put_file("junk.7z", "not a 7z");
    // Unlike the ZIP, a .7z that cannot be opened is a failure here and its path is not passed on.
    EXPECT_EQ(archive_unpack_game("junk.7z", out, sizeof out), UNPACK_FAILED);
    std::remove("plain.md");
    std::remove("junk.zip");
    std::remove("junk.7z");
}

// The path goes in, safe is the expected answer, and after is the text left in the buffer, because
// the function turns "/" into "\" in place, also in names it refuses. Two dots are refused when
// they are a whole component, as in "a\..", but not as part of a name, as in "a..b".
struct SafeCase {
    const char *name;
    const char *path;
    int safe;
    const char *after;
};
VANTREL_PRINT_CASE_BY_NAME(SafeCase)
const SafeCase safe_cases[] = {
    {"plain", "game.bin", 1, "game.bin"},
    {"folders", "disc/track 01.bin", 1, "disc\\track 01.bin"},
    {"empty components", "a\\\\b\\", 1, "a\\\\b\\"},
    {"dots in a name", "a..b\\..c\\.\\x", 1, "a..b\\..c\\.\\x"},
    {"empty", "", 0, ""},
    {"leading backslash", "\\evil.bin", 0, "\\evil.bin"},
    {"leading slash turned", "/evil.bin", 0, "\\evil.bin"},
    {"drive", "C:x", 0, "C:x"},
    {"colon later", "a\\b:c", 0, "a\\b:c"},
    {"climbs first", "..\\evil.bin", 0, "..\\evil.bin"},
    {"climbs inside", "a/../../evil.bin", 0, "a\\..\\..\\evil.bin"},
    {"climbs at the end", "a\\..", 0, "a\\.."},
};
class SafeRelative : public ::testing::TestWithParam<SafeCase> {};
TEST_P(SafeRelative, NameIsJudged)
{
    const SafeCase &c = GetParam();
    // A writable copy, since the judged name is changed in place and the table holds literals.
    char name[64];
    std::snprintf(name, sizeof name, "%s", c.path);
    EXPECT_EQ(path_is_safe_relative(name), c.safe);
    EXPECT_STREQ(name, c.after);
}
INSTANTIATE_TEST_SUITE_P(Archives, SafeRelative, ::testing::ValuesIn(safe_cases), case_name<SafeCase>);

TEST(ArchiveList, GamesAreRecordedFoldersSkippedAndDiscNamesNoted)
{
    make_zip("list.zip", {{"games/", ""}, {"games/A.md", rom_bytes(2048, 1)}, {"readme.txt", "r"}, {"B.sms", "b"}});
    ArchiveListing l;
    ASSERT_EQ(archive_list("list.zip", &l), 1);
    // A.md and B.sms count; the folder entry and readme.txt do not.
    EXPECT_EQ(l.games, 2);
    EXPECT_EQ(l.has_disc, 0);
    // The listing keeps the name as the archive has it, folder and forward slash included.
    EXPECT_STREQ(archive_games[0].name, "games/A.md");
    EXPECT_EQ(archive_games[0].size, 2048u);
    EXPECT_STREQ(archive_games[1].name, "B.sms");
    make_zip("list.zip", {{"A.md", "a"}, {"B.md", "b"}, {"Disc.CUE", "c"}});
    ASSERT_EQ(archive_list("list.zip", &l), 1);
    // "Disc.CUE" sets the flag although its extension is in capitals.
    EXPECT_EQ(l.has_disc, 1);
    // 513 games list 512.
    Members many;
    for (int i = 0; i < 513; i++) many.push_back({"g" + std::to_string(i) + ".gg", "x"});
    make_zip("list.zip", many, 0);
    ASSERT_EQ(archive_list("list.zip", &l), 1);
    // The 513th game is dropped and the call still succeeds, so the count stops at the size of the
    // list.
    EXPECT_EQ(l.games, ARCHIVE_LIST_MAX);
    put_file("list.zip", "no zip");
    EXPECT_EQ(archive_list("list.zip", &l), 0);
    std::remove("list.zip");
}

TEST(ArchivePicker, SearchMatchesAnywhereIgnoringCase)
{
    const char *names[] = {"Sonic (USA).md", "Columns.gg", "sonic 2.md", "Alex Kidd.sms"};
    // One place for each name, because an empty search matches all four.
    int rows[4];
    struct {
        const char *search;
        std::vector<int> expected;
    } cases[] = {{"", {0, 1, 2, 3}}, {"SONIC", {0, 2}}, {"umn", {1}}, {".MD", {0, 2}}, {"zzz", {}}};
    for (const auto &c : cases) {
        // The filter returns the number of matches and fills rows with their indexes in the order
        // of the names: "SONIC" gives 0 and 2.
        int n = picker_filter(names, 4, c.search, rows);
        EXPECT_EQ(std::vector<int>(rows, rows + n), c.expected) << c.search;
    }
    char size[16];
    // Sizes are rounded up to whole kilobytes: 1025 bytes are one more than 1 KB and show as 2 KB,
    // while 0 stays 0.
    picker_size_text(1025, size, sizeof size);
    EXPECT_STREQ(size, "2 KB");
    picker_size_text(0, size, sizeof size);
    EXPECT_STREQ(size, "0 KB");
}

TEST(CueFirstFile, ByteOrderMarkTabsAndLinesWithoutQuotes)
{
    platform_make_folder("cuefirst");
    put_file("cuefirst/game.cue",
             "\xEF\xBB\xBF\tREM x\r\nFILE game.bin BINARY\r\n \t file\t\"Game (Track 1).bin\" BINARY\r\n"
             "FILE \"second.bin\" BINARY\r\n");
    char name[512];
    // Neither 0 nor 1, so the checks below notice if the call leaves it unwritten.
    int exists = 7;
    // The FILE line without quotes is passed over. The next one counts in spite of its small
    // letters, the blanks before it and the tab after the keyword, and the later "second.bin" is
    // not reached.
    EXPECT_EQ(cue_first_file("cuefirst\\game.cue", name, sizeof name, &exists), 1);
    EXPECT_STREQ(name, "Game (Track 1).bin");
    // The name is found in the sheet before the file is there; exists reports the file separately
    // and turns to 1 once it has been written.
    EXPECT_EQ(exists, 0);
    put_file("cuefirst/Game (Track 1).bin", "x");
    EXPECT_EQ(cue_first_file("cuefirst\\game.cue", name, sizeof name, &exists), 1);
    EXPECT_EQ(exists, 1);
    // A byte order mark before FILE itself.
    put_file("cuefirst/bom.cue", "\xEF\xBB\xBF"
                                 "FILE \"a.iso\" BINARY\n");
    EXPECT_EQ(cue_first_file("cuefirst\\bom.cue", name, sizeof name, &exists), 1);
    EXPECT_STREQ(name, "a.iso");
    // "FILES" begins like the keyword but is another word, so its quoted name must not be taken.
    put_file("cuefirst/none.cue", "TRACK 01 AUDIO\nFILES \"x.bin\"\n");
    EXPECT_EQ(cue_first_file("cuefirst\\none.cue", name, sizeof name, &exists), 0);
    EXPECT_EQ(cue_first_file("cuefirst\\missing.cue", name, sizeof name, &exists), 0);
    path_delete_tree("cuefirst");
}

}  // namespace
