// The cover search, import and delete, the base name and the console folders.
#include <cstring>
#include <string>

#include "cover_files.h"
#include "cover_system.h"
#include "browser_test_support.h"
#include "cover_test_support.h"
#include "test_cases.h"

namespace cover_files_test {

namespace {

// The base name is Sonic and the console folder is MegaDrive, so its covers are MegaDrive\Sonic.*
// and, after those, Sonic.* directly in the covers folder.
const char *const GAME = "D:\\Games\\Sonic.md";
const char *const MD = "Mega Drive / Genesis";

struct BaseCase {
    const char *name, *path, *base;
};
// Only the last dot after the last backslash starts an ending. So "Sonic.the.Hedgehog.zip" loses
// just ".zip", and the dot in "My.Games" does not cut a name that has no ending.
const BaseCase base_cases[] = {
    {"plain", "C:\\Games\\Sonic.md", "Sonic"},
    {"no_ending", "C:\\Games\\Sonic", "Sonic"},
    {"last_dot_only", "C:\\Games\\Sonic.the.Hedgehog.zip", "Sonic.the.Hedgehog"},
    {"dot_in_folder", "C:\\My.Games\\Sonic", "Sonic"},
    {"no_folder", "Sonic.sms", "Sonic"},
};
VANTREL_PRINT_CASE_BY_NAME(BaseCase)
class CoverBaseName : public ::testing::TestWithParam<BaseCase> {};
TEST_P(CoverBaseName, DropsFolderAndEnding)
{
    char out[160];
    // The return value is the length without the closing zero.
    EXPECT_EQ(cover_base_name(GetParam().path, out), (int)std::strlen(GetParam().base));
    EXPECT_STREQ(out, GetParam().base);
}
INSTANTIATE_TEST_SUITE_P(Paths, CoverBaseName, ::testing::ValuesIn(base_cases), case_name<BaseCase>);

TEST(CoverBaseNameLimit, KeepsAtMost159Characters)
{
    // The name is 200 characters long, so the cut falls before the ending: 159 characters and the
    // closing zero fill the 160 bytes.
    std::string path = "C:\\" + std::string(200, 'x') + ".md";
    char out[160];
    EXPECT_EQ(cover_base_name(path.c_str(), out), 159);
    EXPECT_EQ(std::string(out), std::string(159, 'x'));
}

TEST_F(CoverTest, ConsoleFoldersIgnoreCaseAndFallBackToOther)
{
    // Left is the console name, in mixed capitals on purpose, and right its folder. Amiga stands
    // for a console without a folder of its own.
    const char *const table[][2] = {{"mega drive / genesis", "MegaDrive"},
                                    {"Master System", "MasterSystem"},
                                    {"GAME GEAR", "GameGear"},
                                    {"SG-1000", "SG1000"},
                                    {"Mega CD / Sega CD", "MegaCD"},
                                    {"32X", "32X"},
                                    {"Sega Pico", "Pico"},
                                    {"Amiga", "Other"}};
    char out[512];
    for (auto &row : table) {
        cover_console_dir(row[0], out);
        EXPECT_EQ(std::string(out), covers() + "\\" + row[1]) << row[0];
    }
    // A null console is allowed and is treated like an unknown one.
    cover_console_dir(nullptr, out);
    EXPECT_EQ(std::string(out), covers() + "\\Other");
}

TEST_F(CoverTest, ConsoleFolderWinsOverCoversFolder)
{
    picture("MegaDrive\\Sonic.jpg", 2, 2, solid(2, 2, 1, 2, 3));
    picture("Sonic.png", 2, 2, solid(2, 2, 1, 2, 3));
    uint8_t place = COVER_NOT_LOOKED_UP;
    char out[512];
    ASSERT_EQ(cover_find_file(GAME, MD, &place, out, sizeof out), 1);
    // In the console folder the place is the number of the ending, counted from 0, and .jpg is 1.
    // The .png in the covers folder does not win, so the folder counts before the ending.
    EXPECT_EQ(place, 1);
    EXPECT_EQ(std::string(out), at("MegaDrive\\Sonic.jpg"));
}

TEST_F(CoverTest, VanishedRememberedCoverFallsBackToFullSearch)
{
    picture("MegaDrive\\Sonic.jpg", 2, 2, solid(2, 2, 1, 2, 3));
    picture("Sonic.bmp", 2, 2, solid(2, 2, 1, 2, 3));
    // Starts as if an earlier search had found the .jpg in the console folder.
    uint8_t place = 1;
    char out[512];
    ASSERT_EQ(cover_find_file(GAME, MD, &place, out, sizeof out), 1);
    EXPECT_EQ(cover_calls.exists, 1);  // the remembered place alone
    // Removes the file behind the search's back, so the remembered place is now wrong.
    std::remove(native_path(at("MegaDrive\\Sonic.jpg")).c_str());
    cover_calls.exists = 0;
    ASSERT_EQ(cover_find_file(GAME, MD, &place, out, sizeof out), 1);
    EXPECT_EQ(place, COVER_PLACE_COVERS_FOLDER + 3);
    EXPECT_EQ(std::string(out), at("Sonic.bmp"));
    // One look at the remembered place, five endings in the console folder, then four in the
    // covers folder, where .bmp is the fourth. That is also why its place is the folder's base
    // plus 3.
    EXPECT_EQ(cover_calls.exists, 1 + 5 + 4);
}

TEST_F(CoverTest, NoCoverIsRememberedAndNotSearchedAgain)
{
    uint8_t place = COVER_NOT_LOOKED_UP;
    char out[512] = "untouched";
    EXPECT_EQ(cover_find_file(GAME, MD, &place, out, sizeof out), 0);
    EXPECT_EQ(place, COVER_PLACE_NONE);
    // Five endings in each of two folders.
    EXPECT_EQ(cover_calls.exists, 10);
    picture("MegaDrive\\Sonic.png", 2, 2, solid(2, 2, 1, 2, 3));
    cover_calls.exists = 0;
    // A remembered "none" is answered without touching the disk, so a picture added later stays
    // unseen through this place value. The buffer keeps its old text when the answer is 0.
    EXPECT_EQ(cover_find_file(GAME, MD, &place, out, sizeof out), 0);
    EXPECT_EQ(cover_calls.exists, 0);
    EXPECT_STREQ(out, "untouched");
    // Takes no place value and so searches from the start, which finds the new picture.
    EXPECT_EQ(cover_find_file_anew(GAME, MD, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), at("MegaDrive\\Sonic.png"));
}

TEST_F(CoverTest, FoundPathIsCutToTheBuffer)
{
    picture("MegaDrive\\Sonic.png", 2, 2, solid(2, 2, 1, 2, 3));
    char out[8];
    uint8_t place = COVER_NOT_LOOKED_UP;
    // A cut path still counts as found: the answer is 1 with 7 characters and the closing zero in
    // the buffer. A caller cannot learn of the cut from the result.
    ASSERT_EQ(cover_find_file(GAME, MD, &place, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), at("").substr(0, 7));
}

TEST_F(CoverTest, ImportStoresLowerCaseEndingAndDeletesOtherEndingsInConsoleFolder)
{
    // The source lies outside the covers folder and its ending is in capitals; the stored name
    // must end in ".png".
    std::string chosen = bytes("..\\pick\\Shot.PNG", "new picture");
    bytes("MegaDrive\\Sonic.jpg", "old");
    bytes("MegaDrive\\Sonic.gif", "old");
    bytes("MegaDrive\\Sonic.png", "older");
    bytes("Sonic.jpg", "kept");
    ASSERT_EQ(cover_import(GAME, MD, chosen.c_str()), 1);
    EXPECT_EQ(read("MegaDrive\\Sonic.png"), "new picture");
    EXPECT_FALSE(present("MegaDrive\\Sonic.jpg"));
    EXPECT_FALSE(present("MegaDrive\\Sonic.gif"));
    // Import clears other endings in the console folder only. This one may stay, since the console
    // folder is searched first.
    EXPECT_EQ(read("Sonic.jpg"), "kept");
    // The cover itself, named in other capitals, is not copied onto itself.
    cover_system.copy_file = nullptr;
    // The copy function is null here, so an attempt to copy would crash the test.
    EXPECT_EQ(cover_import(GAME, MD, at("MegaDrive\\SONIC.PNG").c_str()), 1);
    EXPECT_EQ(read("MegaDrive\\Sonic.png"), "new picture");
}

TEST_F(CoverTest, ImportMakesTheFoldersAndRefusesOtherEndingsOrFailedCopies)
{
    std::string chosen = bytes("..\\pick\\Shot.jpeg", "jpeg");
    // No test file was put in MasterSystem, so the import has to make that folder. The ending
    // stays ".jpeg" and is not shortened to ".jpg".
    ASSERT_EQ(cover_import("C:\\x\\Alex.sms", "Master System", chosen.c_str()), 1);
    EXPECT_EQ(read("MasterSystem\\Alex.jpeg"), "jpeg");
    std::string tga = bytes("..\\pick\\Shot.tga", "tga");
    // The file exists, so it is the ending that is refused. The next call has a permitted ending
    // but no file, so there the copy fails.
    EXPECT_EQ(cover_import(GAME, MD, tga.c_str()), 0);
    EXPECT_EQ(cover_import(GAME, MD, at("..\\pick\\missing.png").c_str()), 0);
    bytes("MegaDrive\\Sonic.jpg", "old");
    // Old covers may go only after the copy has succeeded, or a failed import would leave the game
    // without a picture.
    EXPECT_EQ(cover_import(GAME, MD, at("..\\pick\\missing.png").c_str()), 0);
    EXPECT_EQ(read("MegaDrive\\Sonic.jpg"), "old");  // a failed copy deletes nothing
}

TEST_F(CoverTest, DeleteReportsWhetherAnythingWent)
{
    bytes("MegaDrive\\Sonic.bmp", "a");
    bytes("Sonic.gif", "b");
    // Unlike import, delete clears both folders, and one call removes both files. The second call
    // finds nothing and returns 0.
    EXPECT_EQ(cover_delete(GAME, MD), 1);
    EXPECT_FALSE(present("MegaDrive\\Sonic.bmp"));
    EXPECT_FALSE(present("Sonic.gif"));
    EXPECT_EQ(cover_delete(GAME, MD), 0);
}

struct FrameCase {
    const char *name;
    int shape, side, x, y, width, height;
};
// The short side is three quarters of the square, rounded down, and the rest is halved for the
// offset. For 100: 75 and (100 - 75) / 2 = 12. For 97: 72 and (97 - 72) / 2 = 12. An unknown shape
// such as 7 counts as square.
const FrameCase frame_cases[] = {
    {"square", COVER_SQUARE, 100, 0, 0, 100, 100},  {"box", COVER_BOX, 100, 12, 0, 75, 100},
    {"wide", COVER_WIDE, 100, 0, 12, 100, 75},      {"box_odd", COVER_BOX, 97, 12, 0, 72, 97},
    {"beyond_2_is_square", 7, 100, 0, 0, 100, 100},
};
VANTREL_PRINT_CASE_BY_NAME(FrameCase)
class CoverFrame : public ::testing::TestWithParam<FrameCase> {};
TEST_P(CoverFrame, FitsTheShapeInTheSquare)
{
    const FrameCase &c = GetParam();
    // The shape is kept between calls; cover_frame_rect is given only the side.
    cover_set_shape(c.shape, 0);
    int x, y, w, h;
    cover_frame_rect(c.side, &x, &y, &w, &h);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // Puts the square back so that later tests do not inherit this shape. The checks above are
    // EXPECT, not ASSERT, so this line is reached even when they fail.
    cover_set_shape(COVER_SQUARE, 0);
}
INSTANTIATE_TEST_SUITE_P(Shapes, CoverFrame, ::testing::ValuesIn(frame_cases), case_name<FrameCase>);

}  // namespace

}  // namespace cover_files_test
