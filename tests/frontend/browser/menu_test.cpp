// The game menu decided without Windows: its items, ids, texts, greying and icons for a
// game row and for no game, the slot times, the game folders of Open Game Folder, what
// explorer.exe is given for a folder item, and what Game Information loads first.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "shell/battery_save.h"
#include "browser_menus.h"
#include "browser_test_support.h"
#include "game_list.h"
#include "base/paths.h"
#include "play_history.h"
#include "settings/settings_file.h"

namespace {

// Gives each test a list with a heading in row 0 and one existing game file in row 1, so menu(0)
// is the menu without a game and menu(1) the one with it.
class GameMenu : public BrowserTest {
protected:
    void SetUp() override
    {
        // The base goes first, then the favorites are emptied, because an entry left from
        // elsewhere would change the text of the favorites item.
        BrowserTest::SetUp();
        while (favorites_count()) favorites_set(favorites_item(0), 0);
        app_settings.recent_mode = 0;
        // The file has to exist on disk, since the menu greys some items by looking for it.
        game = put("Sonic.md", padded("", 512));
        GameList &g = game_list;
        GameListEntry &e = g.entries[0];
        e = GameListEntry{};
        copy_cut(e.path, sizeof e.path, game.c_str());
        copy_cut(e.console, sizeof e.console, "Mega Drive / Genesis");
        g.count = 1;
        g.rows[0] = ROW_ALL_HEADER;
        g.rows[1] = 0;
        g.row_count = 2;
    }
    // Empties the favorites before the base is torn down. Each pass removes the first entry, so
    // the loop ends when the count reaches 0.
    void TearDown() override
    {
        while (favorites_count()) favorites_set(favorites_item(0), 0);
        BrowserTest::TearDown();
    }
    // Returns a copy of the static menu, so a menu that a test holds is not changed by the next
    // build.
    BrowserMenu menu(int row)
    {
        static BrowserMenu m;
        browser_game_menu_build(row, &m);
        return m;
    }
    // The pointer leads into m itself, so it lasts as long as that menu and shows new content once
    // m is assigned again. An id that is not in the menu gives null, which the callers do not
    // check.
    static const BrowserMenuItem *item(const BrowserMenu &m, int id)
    {
        for (int i = 0; i < m.count; i++)
            if (m.items[i].id == id && m.items[i].kind != MENU_SEPARATOR) return &m.items[i];
        return nullptr;
    }
    // Flattens the menu into one list: 0 for a separator, -1 for the end of a submenu, otherwise
    // the id. A submenu appears as its own id, then its items, then -1.
    static std::vector<int> ids(const BrowserMenu &m)
    {
        std::vector<int> out;
        for (int i = 0; i < m.count; i++) {
            const BrowserMenuItem &it = m.items[i];
            out.push_back(it.kind == MENU_SEPARATOR ? 0 : it.kind == MENU_POPUP_END ? -1 : it.id);
        }
        return out;
    }
    // Creates a one-byte file and the folders above it. The prefixes up to each backslash are made
    // from the outermost inwards, because a folder needs its parent first: for A\B\c that is A,
    // then A\B. The search starts at 1 to pass over a leading backslash.
    static void touch(const std::string &program_path)
    {
        std::string p = win_path(program_path);
        for (size_t at = p.find('\\', 1); at != std::string::npos; at = p.find('\\', at + 1))
            platform_make_folder(p.substr(0, at).c_str());
        std::ofstream(native_path(p), std::ios::binary) << "x";
    }
    std::string game;
};

TEST_F(GameMenu, TheItemsOfAGameRow)
{
    BrowserMenu m = menu(1);
    ASSERT_TRUE(m.game);
    // 810 to 819 are the ten slots inside the submenu 862, and the first -1 closes it. The second
    // -1 closes the submenu with the file and folder items 864, 860, 861 and 865.
    EXPECT_EQ(ids(m),
              (std::vector<int>{800, 862, 810, 811, 812, 813, 814, 815, 816, 817, 818, 819, -1,  838, 842, 863,
                                864, 860, 861, 865, -1,  0,   833, 0,   834, 835, 0,   840, 830, 831, 0,   832}));
    EXPECT_STREQ(item(m, 838)->text, "Add to Favorites");
    // A slot's id is 810 plus its number, so slot 3 is 813.
    EXPECT_STREQ(item(m, 813)->text, "Slot 3 - Empty");
    EXPECT_TRUE(item(m, 813)->greyed);
    EXPECT_FALSE(item(m, 864)->greyed) << "the game file exists";
    EXPECT_TRUE(item(m, 860)->greyed) << "no Saves folder yet";
    EXPECT_TRUE(item(m, 861)->greyed);
    EXPECT_TRUE(item(m, 865)->greyed) << "neither a cheat file nor its folder";
    EXPECT_TRUE(item(m, 835)->greyed) << "no cover to remove";
    for (int id : {800, 862, 838, 842, 863, 833, 834, 840, 830, 831, 832}) EXPECT_FALSE(item(m, id)->greyed) << id;
    const struct {
        int id;
        uint16_t glyph;
    } icons[] = {{800, 0xE768}, {862, 0xE81C}, {863, 0xE8B7}, {838, 0xE734}, {842, 0xE71B}, {840, 0xE838},
                 {830, 0xFFF1}, {831, 0xE8B7}, {832, 0xE946}, {833, 0xE8EC}, {834, 0xE8B9}, {835, 0xE738}};
    for (const auto &i : icons) EXPECT_EQ(item(m, i.id)->icon, i.glyph) << i.id;

    // A saved slot 3 shows its time, slot 9 its own file; the folders once they exist.
    char path[512];
    // The last character of the extension is the slot number: .vn3 belongs to slot 3 and .vn9 to
    // slot 9.
    save_path_for_game(game.c_str(), "Mega Drive / Genesis", "States", ".vn3", 0, path, sizeof path);
    touch(path);
    save_path_for_game(game.c_str(), "Mega Drive / Genesis", "States", ".vn9", 0, path, sizeof path);
    touch(path);
    asset_dir_for_game(game.c_str(), "Mega Drive / Genesis", "Saves", path, sizeof path);
    // The file's name does not matter here; writing it brings the Saves folder into being.
    touch(std::string(path) + "\\battery.srm");
    asset_path_for_game(game.c_str(), "Mega Drive / Genesis", "Cheats", ".cht", path, sizeof path);
    // Cuts the file name off, so that a cheat file of another name can be put there. The game's
    // own cheat file stays missing and the folder alone has to enable the item.
    std::string cheats_folder = std::string(path).substr(0, std::string(path).rfind('\\'));
    touch(cheats_folder + "\\Other.cht");
    favorites_set(game.c_str(), 1);
    // Built again because texts and greying are settled while the menu is built; the menu held so
    // far still shows the old state.
    m = menu(1);
    std::string slot3 = item(m, 813)->text;
    EXPECT_EQ(slot3.rfind("Slot 3 - ", 0), 0u) << slot3;
    // The time depends on when the test runs, so its length is compared and not its digits.
    EXPECT_EQ(slot3.size(), std::string("Slot 3 - 00:00:00  00/00/0000").size()) << slot3;
    EXPECT_FALSE(item(m, 813)->greyed);
    EXPECT_FALSE(item(m, 819)->greyed);
    // Slot 2 was never written and has to stay greyed between its neighbours.
    EXPECT_TRUE(item(m, 812)->greyed);
    EXPECT_FALSE(item(m, 860)->greyed);
    EXPECT_FALSE(item(m, 861)->greyed) << "the States folder now holds the slots";
    EXPECT_FALSE(item(m, 865)->greyed) << "the cheats folder alone is enough";
    EXPECT_STREQ(item(m, 838)->text, "Remove from Favorites");
}

TEST_F(GameMenu, WithoutAGameEveryGameActionIsGreyed)
{
    app_settings.recent_mode = 1;
    // With a game in the history, clearing the history is possible even though no game row is
    // selected.
    history_add_loaded(game.c_str(), 1700000000);
    BrowserMenu m = menu(0);
    EXPECT_FALSE(m.game);
    EXPECT_EQ(ids(m), (std::vector<int>{800, 862, -1,  838, 842, 863, 864, 860, 861, 865, -1, 0,  833,
                                        0,   834, 835, 0,   840, 830, 831, 0,   848, 841, 0,  832}))
        << "the state submenu empty";
    for (int id : {800, 862, 838, 842, 863, 864, 860, 861, 865, 833, 834, 835, 848, 832})
        EXPECT_TRUE(item(m, id)->greyed) << id;
    // These items act on the list, its folders or the history, so they need no selected game.
    for (int id : {840, 830, 831, 841}) EXPECT_FALSE(item(m, id)->greyed) << id;
    EXPECT_STREQ(item(m, 838)->text, "Add to Favorites");
    // No selected row at all, -1, gives the same menu as a heading row.
    EXPECT_EQ(ids(menu(-1)), ids(m));

    m = menu(1);
    EXPECT_FALSE(item(m, 848)->greyed) << "a played game can be forgotten";
    history_clear();
    // The recent mode is still on, so both history items remain in the menu and are greyed instead
    // of left out.
    m = menu(1);
    EXPECT_TRUE(item(m, 848)->greyed);
    EXPECT_TRUE(item(m, 841)->greyed) << "an empty history";
}

TEST_F(GameMenu, OneGameFolderIsAPlainItemTwoASubmenu)
{
    AppSettings &s = app_settings;
    // Kept because the setting is blanked below and put back later.
    std::string main_folder = s.rom_dir;
    char folders[GAME_MENU_FOLDERS_MAX][512];
    EXPECT_EQ(browser_menu_folders(folders), 1);
    s.rom_dir[0] = 0;
    s.game_folder_count = 2;
    // An empty entry is counted in game_folder_count but must not become a menu line, so two
    // entries yield one folder.
    copy_cut(s.game_folders[0], 512, "");
    copy_cut(s.game_folders[1], 512, "D:\\Extra");
    EXPECT_EQ(browser_menu_folders(folders), 1) << "a single extra folder";
    BrowserMenu m = menu(1);
    EXPECT_EQ(item(m, 840)->kind, MENU_ITEM);
    copy_cut(s.rom_dir, sizeof s.rom_dir, main_folder.c_str());
    m = menu(1);
    // A submenu's items follow it directly in the array, which is why open[1] to open[3] can be
    // read from the pointer. The ids run from 850, with the main folder first.
    const BrowserMenuItem *open = item(m, 840);
    ASSERT_EQ(open->kind, MENU_POPUP);
    EXPECT_EQ(open[1].id, 850);
    EXPECT_STREQ(open[1].text, main_folder.c_str());
    EXPECT_TRUE(open[1].folder);
    EXPECT_EQ(open[2].id, 851);
    EXPECT_STREQ(open[2].text, "D:\\Extra");
    EXPECT_EQ(open[3].kind, MENU_POPUP_END);
    // The stored count may be larger than the array, so it has to be limited before the folders
    // are read. The main folder and E:\G0 to E:\G5 make 7, the last one at index 6.
    s.game_folder_count = 9;  // more than the settings hold
    for (int i = 0; i < SETTINGS_GAME_FOLDERS; i++) std::snprintf(s.game_folders[i], 512, "E:\\G%d", i);
    EXPECT_EQ(browser_menu_folders(folders), 7) << "the main one and six extra ones";
    EXPECT_STREQ(folders[6], "E:\\G5");
}

TEST_F(GameMenu, ExplorerIsGivenOnlyExistingFolders)
{
    std::string folder = games_path(), file = game;
    std::string missing = games_path("Nowhere"), missing_file = games_path("Gone.md");
    struct {
        const char *why;
        int select;
        // The text that has to come out for the target. Empty means that nothing may be started.
        std::string target, argument;
    } cases[] = {
        {"a folder", 0, folder, "\"" + folder + "\""},
        {"a folder with a backslash at the end", 0, folder + "\\", "\"" + folder + "\""},
        {"a file is never opened", 0, file, ""},
        {"a missing folder", 0, missing, ""},
        {"a quote in the setting", 0, folder + "\" /root,C:", ""},
        {"an empty setting", 0, "", ""},
        {"a file shown in its folder", 1, file, "/select,\"" + file + "\""},
        {"a missing file: its folder", 1, missing_file, "\"" + folder + "\""},
        {"a missing file in a missing folder", 1, missing + "\\Gone.md", ""},
        {"no backslash at all", 1, "Gone.md", ""},
    };
    for (const auto &c : cases) {
        char out[600];
        // The buffer starts without content, so a refusal also has to write an empty string. A
        // final backslash is dropped because it would escape the closing quotation mark, and a
        // target with a quotation mark is refused because the mark would end the argument early.
        int opened = browser_explorer_argument(c.select, c.target.c_str(), out, sizeof out);
        EXPECT_EQ(opened, !c.argument.empty()) << c.why;
        EXPECT_EQ(std::string(out), c.argument) << c.why;
    }
    BrowserMenu m = menu(1);
    char target[512];
    // The target of 864 is the game file and that of 865 the cheat file, which need not exist: the
    // explorer argument then falls back to the folder.
    ASSERT_TRUE(browser_menu_folder_target(m, 864, target, sizeof target));
    EXPECT_EQ(std::string(target), game);
    ASSERT_TRUE(browser_menu_folder_target(m, 865, target, sizeof target));
    EXPECT_NE(std::string(target).find("Sonic.cht"), std::string::npos) << target;
    // Without a game there is no path to derive a folder from.
    EXPECT_FALSE(browser_menu_folder_target(menu(0), 860, target, sizeof target));
}

TEST_F(GameMenu, WhatGameInformationLoadsFirst)
{
    // Paths are compared without regard to case, as Windows does, so the running game is
    // recognised however its path is written and is not loaded a second time.
    EXPECT_EQ(browser_info_load_kind(1, "C:\\Games\\Sonic.md", "c:\\games\\SONIC.md"), INFO_LOAD_NOTHING)
        << "the running game";
    EXPECT_EQ(browser_info_load_kind(1, "C:\\Games\\Sonic.md", "C:\\Games\\Columns.md"), INFO_LOAD_OPEN);
    // With nothing running, the game is loaded without being started, so that its information can
    // be read.
    EXPECT_EQ(browser_info_load_kind(0, "", "C:\\Games\\Columns.md"), INFO_LOAD_WITHOUT_START);
}

}  // namespace
