// The game folders: paths compared as the folder rules compare them, and the working
// copies of the Game Folders dialog with their refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "game_folders.h"

namespace {

TEST(FolderPaths, Equality)
{
    // Slash and backslash are the same, ASCII case is ignored and any number of trailing
    // separators is dropped, so a path of separators alone equals the empty one. A doubled
    // separator in the middle still counts, and the bytes C9 and E9 stay different, so letters
    // outside ASCII are not folded.
    struct {
        const char *a, *b;
        int equal;
    } cases[] = {
        {"D:\\ROMS", "d:/roms/", 1},
        {"D:\\ROMS", "D:\\ROMS\\MD", 0},
        {"C:\\games\\\\", "c:\\GAMES", 1},
        {"C:\\a\\\\b", "C:\\a\\b", 0},
        {"C:\\\xC9", "C:\\\xE9", 0},
        {"\\\\", "", 1},
        {"abc", "abd", 0},
        {"D:/Roms/Md", "d:\\roms\\md\\/", 1},
        {"D:\\ROMS", "D:\\ROMSX", 0},
    };
    for (const auto &c : cases) {
        // Checked in both orders, so the answer cannot depend on which path comes first.
        EXPECT_EQ(folder_paths_equal(c.a, c.b), c.equal) << c.a << " | " << c.b;
        EXPECT_EQ(folder_paths_equal(c.b, c.a), c.equal) << c.b << " | " << c.a;
    }
}

class GameFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty main folder and zero counts stand for settings where nothing has been chosen
        // yet. The work copy is loaded last, because it is filled from these values.
        app_settings.rom_dir[0] = 0;
        app_settings.game_folder_count = app_settings.excluded_folder_count = 0;
        app_settings.scan_subfolders = 1;
        game_folders_work_load(&work);
    }
    GameFoldersWork work;
};

TEST_F(GameFolders, AFreshSetupFillsTheMainFolderFirst)
{
    // The main folder has its entry even while it is empty. The first add fills that entry instead
    // of appending, so the count stays at 1.
    ASSERT_EQ(work.game_count, 1);
    EXPECT_STREQ(work.games[0], "");
    EXPECT_EQ(game_folders_add(&work, "D:\\ROMS"), FOLDER_ADDED);
    EXPECT_EQ(work.game_count, 1);
    EXPECT_STREQ(work.games[0], "D:\\ROMS");
    EXPECT_EQ(game_folders_add(&work, "d:/roms/"), FOLDER_ALREADY_LISTED);
    EXPECT_STREQ(game_folders_refusal(FOLDER_ALREADY_LISTED), "That folder is already in the list.");
    EXPECT_EQ(game_folders_add(&work, "D:\\ROMS\\MD"), FOLDER_ADDED);
    EXPECT_EQ(work.game_count, 2);
    // The first two rounds add F:\y and E:\x; the other three repeat them and are refused, which
    // leaves four folders.
    for (int i = 0; i < 5; i++) EXPECT_EQ(game_folders_add(&work, i % 2 ? "E:\\x" : "F:\\y") == FOLDER_ADDED, i < 2);
    char more[16];
    // The count is read once as the start value; i then numbers the names, so no two are alike and
    // the list fills to its limit.
    for (int i = work.game_count; i < GAME_FOLDERS_MAX; i++) {
        std::snprintf(more, sizeof more, "G:\\%d", i);
        EXPECT_EQ(game_folders_add(&work, more), FOLDER_ADDED);
    }
    EXPECT_EQ(game_folders_add(&work, "H:\\"), FOLDER_LIST_FULL);
    // Null means there is no message to show, unlike the refusals that return text.
    EXPECT_EQ(game_folders_refusal(FOLDER_LIST_FULL), nullptr) << "a full list says nothing";
}

TEST_F(GameFolders, Exclusions)
{
    game_folders_add(&work, "D:\\ROMS");
    EXPECT_EQ(game_folders_exclude(&work, "d:\\roms\\"), FOLDER_IS_GAME_FOLDER);
    EXPECT_EQ(work.excluded_count, 0);
    EXPECT_EQ(game_folders_exclude(&work, "D:\\ROMS\\Junk"), FOLDER_ADDED);
    EXPECT_EQ(game_folders_exclude(&work, "D:/ROMS/junk"), FOLDER_ALREADY_EXCLUDED);
    EXPECT_STREQ(game_folders_refusal(FOLDER_ALREADY_EXCLUDED), "That folder is already excluded.");
    // Excluded and a game folder both: the first message wins.
    std::strcpy(work.games[work.game_count++], "D:\\ROMS\\Junk");
    EXPECT_EQ(game_folders_exclude(&work, "D:\\ROMS\\Junk"), FOLDER_ALREADY_EXCLUDED);
    EXPECT_EQ(game_folders_exclude(&work, "C:\\Elsewhere"), FOLDER_ADDED) << "outside every game folder";
    // Removing entry 0 moves the later one down, so C:\Elsewhere becomes the first.
    game_folders_unexclude(&work, 0);
    EXPECT_EQ(work.excluded_count, 1);
    EXPECT_STREQ(work.excluded[0], "C:\\Elsewhere");
    // An index past the end is ignored.
    game_folders_unexclude(&work, 3);
    EXPECT_EQ(work.excluded_count, 1) << "no such entry";
    char more[16];
    for (int i = work.excluded_count; i < EXCLUDED_FOLDERS_MAX; i++) {
        std::snprintf(more, sizeof more, "Z:\\%d", i);
        EXPECT_EQ(game_folders_exclude(&work, more), FOLDER_ADDED);
    }
    // The folder is new to the list, so the limit is the sole reason to refuse it.
    EXPECT_EQ(game_folders_exclude(&work, "Z:\\last"), FOLDER_LIST_FULL);
}

TEST_F(GameFolders, RemovingPromotesTheFirstExtraFolder)
{
    game_folders_add(&work, "D:\\Main");
    game_folders_add(&work, "D:\\Extra1");
    game_folders_add(&work, "D:\\Extra2");
    game_folders_exclude(&work, "D:\\Main\\Old");
    // Entry 0 is the main folder. The entries behind it move up, and storing then writes the new
    // first one to rom_dir and the others to game_folders.
    game_folders_remove(&work, 0);
    EXPECT_EQ(work.game_count, 2);
    EXPECT_STREQ(work.games[0], "D:\\Extra1");
    game_folders_work_store(&work);
    EXPECT_STREQ(app_settings.rom_dir, "D:\\Extra1");
    EXPECT_EQ(app_settings.game_folder_count, 1);
    EXPECT_STREQ(app_settings.game_folders[0], "D:\\Extra2");
    // The exclusion under D:\Main stays, although its game folder has been removed.
    EXPECT_EQ(app_settings.excluded_folder_count, 1);
    game_folders_work_load(&work);
    EXPECT_EQ(work.game_count, 2);
    // Removed from the back, so index 0 still means the main folder in the second call. Removing
    // the last one empties its entry and keeps the count at 1.
    game_folders_remove(&work, 1);
    game_folders_remove(&work, 0);
    EXPECT_EQ(work.game_count, 1);
    EXPECT_STREQ(work.games[0], "") << "the last folder leaves (not chosen yet)";
    work.scan_subfolders = 0;
    game_folders_work_store(&work);
    EXPECT_STREQ(app_settings.rom_dir, "");
    EXPECT_EQ(app_settings.game_folder_count, 0);
    EXPECT_EQ(app_settings.scan_subfolders, 0);
}

}  // namespace
