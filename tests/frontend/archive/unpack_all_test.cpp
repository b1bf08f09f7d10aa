// Whole archives unpacked into "vtrlmdp<pid>": a ROM with its sheet of loop lines, a
// sheet of another name taking the ROM's name, a disc set, and names that would leave
// the folder.
#include <gtest/gtest.h>

#include <string>

#include "archive_test_support.h"
#include "archive_unpack.h"
#include "shell/game_session.h"
#include "ops/archive_ops.h"
#include "base/paths.h"
#include "test_cases.h"

namespace {

// The prefix has to match the one archive_unpack_all gives its folder, since the tests compare its
// results with this name.
std::string folder(void) { return temp_name("vtrlmdp", ""); }

class UnpackAll : public ::testing::Test {
protected:
    // Runs after a failed test too. The folder's name stays the same from test to test, so a tree
    // left behind, or a name left in unpack_temp_folder, would show up in the next one. Removing
    // an archive that was not made simply fails.
    void TearDown() override
    {
        path_delete_tree(folder().c_str());
        unpack_temp_folder[0] = 0;
        std::remove("set.zip");
        std::remove("set.7z");
    }
    // The path is emptied first, so one left by an earlier call cannot pass for a new result.
    int unpack(const char *path)
    {
        out[0] = 0;
        return archive_unpack_all(path, out, sizeof out);
    }
    char out[512];
};

const std::string rom = rom_bytes(4096, 9);

TEST_F(UnpackAll, ARomWithASameNamedSheetOfLoopLinesIsUnpackedWholeAndTheRomLoaded)
{
    // "GAME.CUE" belongs to "Game.md" although the letter case differs. It names a sound file and
    // has no track lines, so the ROM is the result and not the sheet.
    make_zip("set.zip", {{"Game.md", rom}, {"GAME.CUE", "REM LOOP\r\nFILE \"01.ogg\" OGG\r\n"}, {"notes.txt", "n"}});
    ASSERT_EQ(unpack("set.zip"), 1);
    EXPECT_EQ(std::string(out), folder() + "\\Game.md");
    EXPECT_EQ(std::string(unpack_temp_folder), folder());
    EXPECT_EQ(read_file(folder() + "/Game.md"), rom);
    EXPECT_TRUE(file_exists(folder() + "/GAME.CUE"));
    EXPECT_TRUE(file_exists(folder() + "/notes.txt"));
}

TEST_F(UnpackAll, ASheetOfAnotherNameInTheSameFolderTakesTheRomsName)
{
    // music.cue is the sheet beside the ROM, so it ends up as Sonic.cue in the same folder and its
    // old name is gone.
    make_zip("set.zip",
             {{"set/", ""}, {"set/Sonic.md", rom}, {"set/music.cue", "FILE \"t.wav\" WAVE\n  TRACK 01 AUDIO\n"}});
    ASSERT_EQ(unpack("set.zip"), 1);
    EXPECT_EQ(std::string(out), folder() + "\\set\\Sonic.md");
    EXPECT_TRUE(file_exists(folder() + "/set/Sonic.cue"));
    EXPECT_FALSE(file_exists(folder() + "/set/music.cue"));
}

TEST_F(UnpackAll, ABinWithAModeOneSheetAndNoAudioIsADisc)
{
    // With a data track and no audio track the set is a disc, so the path returned is the sheet's
    // and not that of Disc.bin.
    make_zip("set.zip", {{"Disc.bin", rom}, {"Disc.cue", "FILE \"Disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n"}});
    ASSERT_EQ(unpack("set.zip"), 1);
    EXPECT_EQ(std::string(out), folder() + "\\Disc.cue");
    EXPECT_EQ(read_file(folder() + "/Disc.bin"), rom);
}

TEST_F(UnpackAll, NothingToUnpackWholeLeavesNothing)
{
    // Two ROMs without a sheet are neither a ROM with its music nor a disc: the answer is 0 and no
    // folder stays behind.
    make_zip("set.zip", {{"A.md", rom}, {"B.md", rom}});
    EXPECT_EQ(unpack("set.zip"), 0);
    EXPECT_FALSE(file_exists(folder()));
    put_file("set.7z", "not an archive");
    EXPECT_EQ(unpack("set.7z"), 0);
}

struct EvilCase {
    const char *name;
    const char *entry;
};
VANTREL_PRINT_CASE_BY_NAME(EvilCase)
const EvilCase evil_cases[] = {
    {"climbing", "..\\evil.bin"},
    {"drive", "C:x"},
};
class UnpackAllNames : public UnpackAll, public ::testing::WithParamInterface<EvilCase> {};
TEST_P(UnpackAllNames, ANameLeavingTheFolderStopsAndTheFolderGoes)
{
    // The sheet and Disc.bin would make a valid disc set by themselves, as in the test above, so
    // the 0 can be put down to the third name.
    make_zip("set.zip", {{"Disc.cue", "FILE \"Disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n"},
                         {"Disc.bin", rom},
                         {GetParam().entry, "x"}});
    EXPECT_EQ(unpack("set.zip"), 0);
    EXPECT_FALSE(file_exists(folder()));
    // The global name is cleared along with the folder, so later code does not take it for an
    // unpacked archive.
    EXPECT_EQ(unpack_temp_folder[0], 0);
}
INSTANTIATE_TEST_SUITE_P(Archives, UnpackAllNames, ::testing::ValuesIn(evil_cases), case_name<EvilCase>);

TEST_F(UnpackAll, ASevenZipDiscSetIsUnpackedWhole)
{
    if (!make_7z("set.7z",
                 {{"disc/", ""},
                  {"disc/Game.cue", "FILE \"Game.bin\" BINARY\n  TRACK 01 MODE1/2352\n"},
                  {"disc/Game.bin", rom},
                  {"disc/empty.txt", ""}},
                 "-m0=LZMA2"))
        GTEST_SKIP() << "the 7zip tool cannot run here";
    ASSERT_EQ(unpack("set.7z"), 1);
    EXPECT_EQ(std::string(out), folder() + "\\disc\\Game.cue");
    EXPECT_EQ(read_file(folder() + "/disc/Game.bin"), rom);
    // A file of no bytes has to be created too, although there is nothing to write into it.
    EXPECT_TRUE(file_exists(folder() + "/disc/empty.txt"));
}

}  // namespace
