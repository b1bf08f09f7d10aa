// The build of the game list: unchanged files are not opened again, listed folders are
// scanned once, recently played games join the list, the cap.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/app_settings.h"
#include "browser_system.h"
#include "browser_test_support.h"
#include "console_naming.h"
#include "game_list.h"
#include "base/paths.h"
#include "play_history.h"
#include "test_cases.h"

namespace {

// Adds to the browser fixture a small collection with one example of each way a file is
// recognised: cartridge header, extension, cue sheet, disc image, subfolder and archive.
class GameListBuild : public BrowserTest {
protected:
    // Writes nine files that make eight games, because Disc.img is the track named by Disc.cue and
    // gets no entry of its own.
    void put_collection(void)
    {
        put("Sonic.md", padded("", 512));
        put("Pico Game.md", pico_cartridge(0x101));
        put("Columns.sms", padded("", 64));
        put("Disc.cue", "FILE \"Disc.img\" BINARY\nTRACK 01 MODE1/2352\n");
        put("Disc.img", raw_sector("SEGADISCSYSTEM  "));
        put("Sega.iso", cooked_sector("SEGADISCSYSTEM  "));
        put("Cart.bin", padded("", 256));
        put("sub/Streets.gen", padded("", 512));
        // The file on disk holds only two letters. What the archive contains is registered in the
        // record under the path that put returns.
        record.archives[put("set.zip", "PK")] = {{"game.md", padded("", 512)}};
    }
    // The files a full examination is expected to open. Columns.sms is left out, so the tests
    // claim nothing about opening it.
    static constexpr const char *game_files[] = {"Sonic.md", "Pico Game.md",     "Disc.cue", "Sega.iso",
                                                 "Cart.bin", "sub\\Streets.gen", "set.zip"};
};
// Before C++17 a static constexpr array that is looped over also needs this definition outside the
// class, or the program does not link.
constexpr const char *GameListBuild::game_files[];

// Builds the same collection four times: fresh, again in memory, again from the saved list alone,
// and after forgetting. The recorded opens show which files each build really read.
TEST_F(GameListBuild, UnchangedFilesAreNotOpenedAgain)
{
    put_collection();
    game_list_build(0);
    // The first build leaves work posted. It is delivered before the checks, since the console
    // names are checked in their final state; the second build posts nothing.
    deliver_posts();
    ASSERT_EQ(game_list.count, 8);
    for (const char *f : game_files) EXPECT_GE(opens_of(f), 1) << f;
    EXPECT_STREQ(listed("Pico Game.md")->console, "Sega Pico");

    // Only the cue sheets are read again, for the track names they hold (once for each
    // name asked for: the first, and the second that is not there).
    const std::vector<std::string> sheets = {games_path("Disc.cue"), games_path("Disc.cue")};
    record.opens.clear();
    game_list_build(0);
    EXPECT_EQ(record.opens, sheets);
    EXPECT_EQ(game_list.count, 8);
    EXPECT_EQ(game_list.known_count, 8);
    // Together with the eight known games this shows that no entry was worked out afresh.
    EXPECT_EQ(game_list.looked_at_count, 0);
    EXPECT_STREQ(listed("Pico Game.md")->console, "Sega Pico");
    EXPECT_TRUE(record.posted.empty());

    // A new run: the first build recognises the files from the saved list.
    game_list_free();
    // Freeing and allocating drops what is held in memory, so whatever the next build recognises
    // must come from the saved list.
    ASSERT_TRUE(game_list_allocate());
    record.opens.clear();
    game_list_build(0);
    EXPECT_EQ(record.opens, sheets);
    EXPECT_EQ(game_list.count, 8);
    EXPECT_STREQ(listed("Pico Game.md")->console, "Sega Pico");

    // Forgetting examines every file again.
    record.opens.clear();
    // The argument 1 deletes the saved list and ignores what is known, so each file is opened
    // again and the known count is 0.
    game_list_build(1);
    deliver_posts();
    EXPECT_EQ(record.cache_deletes, 1);
    for (const char *f : game_files) EXPECT_GE(opens_of(f), 1) << f;
    EXPECT_EQ(game_list.known_count, 0);
    EXPECT_STREQ(listed("Pico Game.md")->console, "Sega Pico");
}

// One changed file must be examined again without taking the others with it.
TEST_F(GameListBuild, ChangedFileIsExaminedAgain)
{
    put_collection();
    game_list_build(0);
    deliver_posts();
    // The added letter changes the size, so the change can be seen even if the file's time comes
    // out the same. The new header belongs to another console, so the game leaves the list.
    put("Sega.iso", cooked_sector("SEGA SEGASATURN ") + "x");
    record.opens.clear();
    game_list_build(0);
    EXPECT_EQ(opens_of("Sega.iso"), 1);
    EXPECT_EQ(listed("Sega.iso"), nullptr);
    EXPECT_EQ(game_list.looked_at_count, 1);
}

// The extra strings are relative to the game folder: "" is that folder itself, a lone backslash is
// the same folder with a separator at its end, and null ends the list. The last two fields are the
// expected number of entries for each file.
struct FolderListCase {
    const char *name;
    int subfolders;
    const char *extra[2];
    int top_entries, sub_entries;
};
VANTREL_PRINT_CASE_BY_NAME(FolderListCase)
const FolderListCase folder_list_cases[] = {
    {"same folder twice with subfolders", 1, {"", nullptr}, 1, 1},
    {"inner folder with subfolders", 1, {"sub", nullptr}, 1, 1},
    {"inner folder listed first", 1, {"sub", ""}, 1, 1},
    {"same folder twice without subfolders", 0, {"", nullptr}, 2, 0},
    {"inner folder without subfolders", 0, {"sub", nullptr}, 1, 1},
    {"trailing backslash is the same folder", 1, {"\\", nullptr}, 1, 1},
};
class ListedFolders : public GameListBuild, public ::testing::WithParamInterface<FolderListCase> {};
TEST_P(ListedFolders, ScansEachOnce)
{
    put("top.md", padded("", 64));
    put("sub/inner.md", padded("", 64));
    // With this off, sub/inner.md is reached only if sub is itself a listed folder. The case with
    // the extra folder sub therefore expects one entry for each file.
    app_settings.scan_subfolders = GetParam().subfolders;
    int n = 0;
    for (const char *extra : GetParam().extra) {
        if (!extra) break;
        std::string path = extra[0] == '\\' ? games_path() + "\\" : games_path(extra);
        std::snprintf(app_settings.game_folders[n++], 512, "%s", path.c_str());
    }
    // Set even when it is 0, so that the build reads only the folders written by this loop.
    app_settings.game_folder_count = n;
    game_list_build(0);
    int top = 0, sub = 0;
    for (int i = 0; i < game_list.count; i++) {
        // Counts by file name over the whole list, so a folder scanned twice shows up as 2.
        top += !std::strcmp(game_list.entries[i].file_name, "top.md");
        sub += !std::strcmp(game_list.entries[i].file_name, "inner.md");
    }
    EXPECT_EQ(top, GetParam().top_entries);
    EXPECT_EQ(sub, GetParam().sub_entries);
}
INSTANTIATE_TEST_SUITE_P(Lists, ListedFolders, ::testing::ValuesIn(folder_list_cases), case_name<FolderListCase>);

// One pair of paths and the expected answer; a folder counts as being within itself.
struct WithinCase {
    const char *name;
    const char *inner, *outer;
    int within;
};
VANTREL_PRINT_CASE_BY_NAME(WithinCase)
const WithinCase within_cases[] = {
    {"same", "C:\\Games", "C:\\Games", 1},
    {"case", "c:\\games\\md", "C:\\GAMES", 1},
    {"trailing", "C:\\Games\\md", "C:\\Games\\\\", 1},
    {"prefix only", "C:\\Games2", "C:\\Games", 0},
    {"outer longer", "C:\\Ga", "C:\\Games", 0},
    {"empty outer", "C:\\Games", "", 0},
    {"backslashes only", "\\\\x", "\\\\", 0},
};
class PathIsWithin : public ::testing::TestWithParam<WithinCase> {};
// A shared beginning is not enough: C:\Games2 starts with C:\Games but the match does not end at a
// separator, so the answer is 0. Case and trailing backslashes make no difference, and an outer
// path with nothing but backslashes contains nothing.
TEST_P(PathIsWithin, Answers) { EXPECT_EQ(path_is_within(GetParam().inner, GetParam().outer), GetParam().within); }
INSTANTIATE_TEST_SUITE_P(Paths, PathIsWithin, ::testing::ValuesIn(within_cases), case_name<WithinCase>);

// The history is tried from the most recent game back, for seven rounds. Games already listed and
// files that have vanished use up a round without adding an entry.
TEST_F(GameListBuild, RecentlyPlayedGamesOutsideTheFolders)
{
    // Eight played games outside the game folders, one of them an unknown archive and
    // one vanished; the most recent one lies inside the game folder.
    put("inside.md", padded("", 64));
    std::string outside = scratch + "/Elsewhere";
    std::vector<std::string> played;
    for (int i = 0; i < 8; i++) {
        std::string name = win_path(outside) + "\\game" + std::to_string(i) + ".sms";
        played.push_back(name);
    }
    platform_make_folder(win_path(outside).c_str());
    for (int i = 0; i < 8; i++)
        if (i != 6) put("../Elsewhere/game" + std::to_string(i) + ".sms", padded("", 64));
    // Replaces the last path, so game7.sms exists on disk but is not in the history.
    played[7] = win_path(outside) + "\\pico.md";
    put("../Elsewhere/pico.md", pico_cartridge(0x101));
    // The times run from 1000 to 1007, which makes the highest index the most recent of the eight.
    for (int i = 0; i < 8; i++) history_add_loaded(played[(size_t)i].c_str(), 1000 + (uint64_t)i);
    // Written in capitals on purpose: it must be matched with inside.md, already found in the
    // folder, and not be listed twice.
    history_add_loaded(games_path("INSIDE.md").c_str(), 5000);
    // A game with time 0 comes last, so the seven rounds end before it is reached.
    history_add_loaded((win_path(outside) + "\\never.sms").c_str(), 0);
    game_list_build(0);
    // Rounds: inside (already listed), pico, game6 (vanished), game5 ... game2.
    EXPECT_EQ(game_list.history_added, 5);
    // The game inside the folder and the five added from the history.
    EXPECT_EQ(game_list.count, 6);
    bool seen[8] = {};
    for (int i = 0; i < game_list.count; i++)
        for (int k = 0; k < 8; k++) seen[k] |= played[(size_t)k] == game_list.entries[i].path;
    EXPECT_TRUE(seen[7] && seen[5] && seen[4] && seen[3] && seen[2]);
    EXPECT_FALSE(seen[6] || seen[1] || seen[0]);
    // History games follow the scanned ones, most recent first, so the fifth entry from the end is
    // the first one added.
    const GameListEntry &pico = game_list.entries[game_list.count - 5];
    EXPECT_STREQ(pico.console, "Sega Pico");
    EXPECT_STREQ(pico.genre, "");
    EXPECT_EQ(pico.from_history, 1);
    EXPECT_EQ(pico.console_settled, 1);
    EXPECT_STREQ(pico.file_name, "pico.md");

    // Without a game inside the folders, seven are tried.
    history_remove(games_path("inside.md").c_str());
    game_list_build(0);
    EXPECT_EQ(game_list.history_added, 6);
}

// The program's genre database, packed as the build packs it, names the games of a folder
// of files called after real games of every console it covers.
std::string shipped_genres;
// Hands out a pointer into shipped_genres, so that string must not change while the genre data is
// in use. The size includes the four bytes in front of the packed data.
const uint8_t *shipped_genre_resource(uint32_t *size)
{
    *size = (uint32_t)shipped_genres.size();
    return (const uint8_t *)shipped_genres.data();
}

// Packs the real table in memory and checks the genres it gives to file names of several consoles.
TEST_F(GameListBuild, GenreColumnNamesRealGamesFromTheShippedDatabase)
{
    std::ifstream in(GENRE_TABLE, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty()) << GENRE_TABLE;
    // The largest size the packed text can have. compress2 then replaces n with the real size, and
    // the string is cut to that length.
    uLongf n = compressBound((uLong)text.size());
    shipped_genres.assign(4 + n, '\0');
    ASSERT_EQ(compress2((Bytef *)&shipped_genres[4], &n, (const Bytef *)text.data(), (uLong)text.size(), 9), Z_OK);
    shipped_genres.resize(4 + n);
    // The unpacked length goes in front with the lowest byte first: 1000 is 0x3E8 and becomes E8
    // 03 00 00.
    for (int i = 0; i < 4; i++) shipped_genres[(size_t)i] = (char)((uint32_t)text.size() >> (8 * i));
    browser_system.genre_resource = shipped_genre_resource;

    // The names vary on purpose, with the article in front or at the end, several regions in the
    // brackets, and apostrophes, ampersands and subtitles.
    const struct {
        const char *file, *genre;
    } games[] = {
        {"Streets of Rage 2 (USA).md", "Beat'em Up"},
        {"Gunstar Heroes (USA).md", "Shooter"},
        {"Phantasy Star IV (USA).md", "Role-playing (RPG)"},
        {"Columns (World).md", "Puzzle"},
        {"Road Rash II (USA, Europe).md", "Racing"},
        {"Shinobi III - Return of the Ninja Master (USA).md", "Platform"},
        {"NBA Jam (USA, Europe).md", "Sports"},
        {"Mortal Kombat II (World).md", "Fighting"},
        {"Adventures of Batman & Robin, The (USA).md", "Action"},
        {"The Ooze (USA).md", "Action"},
        {"Dr. Robotnik's Mean Bean Machine (USA).md", "Puzzle"},
        {"Herzog Zwei (USA, Europe).md", "Strategy"},
        {"Wonder Boy III - The Dragon's Trap (USA, Europe).sms", "Platform"},
        {"Out Run (World).sms", "Racing"},
        {"Golden Axe Warrior (USA, Europe).sms", "Role-playing (RPG)"},
        {"Shining Force - The Sword of Hajya (USA).gg", "Strategy"},
        {"Sonic Chaos (USA, Europe).gg", "Platform"},
        {"Girl's Garden (Japan).sg", "Adventure"},
        {"Zaxxon (Japan).sg", "Shoot'em Up"},
        {"Virtua Racing Deluxe (USA).32x", "Racing"},
    };
    // All files have the same contents, so only the name can lead to the right genre.
    for (const auto &g : games) put(g.file, padded("", 512));
    game_list_build(0);
    deliver_posts();
    for (const auto &g : games) {
        const GameListEntry *e = listed(g.file);
        ASSERT_NE(e, nullptr) << g.file;
        EXPECT_STREQ(e->genre, g.genre) << g.file;
    }
}

// When the folder alone fills the list, the history must add nothing and the summary must still be
// logged.
TEST_F(GameListBuild, FullListTakesNoHistoryGameAndStillLogs)
{
    // Remembers how far the made-up folder has been read. It is static because the functions below
    // become plain function pointers and cannot capture locals.
    struct Listing {
        int next;
    };
    // A folder of 10,005 games listed without files; any other path is looked up.
    static Listing listing;
    static BrowserSystem disk;
    // Copied before the functions are replaced, so that the replacements can still reach the disk
    // for everything else.
    disk = browser_system;
    browser_system.find_first = [](const char *pattern, BrowserFind *out) -> void * {
        // A pattern without a star asks about a single path, such as the played game, and gets the
        // real answer.
        if (!std::strchr(pattern, '*')) return disk.find_first(pattern, out);
        if (std::strstr(pattern, "*.cue")) return nullptr;
        listing.next = 0;
        // The first search call must itself deliver an entry, so it reads number 0 through
        // find_next. The address of listing serves as the search handle and tells it apart from a
        // real one.
        return browser_system.find_next(&listing, out) ? &listing : nullptr;
    };
    browser_system.find_next = [](void *search, BrowserFind *out) -> int {
        if (search != &listing) return disk.find_next(search, out);
        Listing *l = (Listing *)search;
        // Five more than the 10000 the list can hold. The names go up to game10004, and the last
        // one kept is game09999.
        if (l->next >= 10005) return 0;
        *out = BrowserFind{};
        std::snprintf(out->name, sizeof out->name, "game%05d.sms", l->next++);
        return 1;
    };
    browser_system.find_close = [](void *search) {
        if (search != &listing) disk.find_close(search);
    };
    put("../played.sms", padded("", 64));
    history_add_loaded(win_path(scratch + "/played.sms").c_str(), 100);
    game_list_build(0);
    EXPECT_EQ(game_list.count, GAME_LIST_MAX);
    EXPECT_EQ(game_list.history_added, 0);
    EXPECT_STREQ(game_list.entries[GAME_LIST_MAX - 1].file_name, "game09999.sms");
    EXPECT_NE(log_text().find("Game list: 10000 games; saved list 0 entries read in"), std::string::npos);
}

// The counterpart of the full list: the same played game does join when there is room, so it was
// the cap that kept it out.
TEST_F(GameListBuild, HistoryGameIsAddedWithRoom)
{
    put("../played.sms", padded("", 64));
    history_add_loaded(win_path(scratch + "/played.sms").c_str(), 100);
    game_list_build(0);
    EXPECT_EQ(game_list.history_added, 1);
}

// After the arrays are freed a rescan must do nothing, not even write a saved list, and must work
// again once they are allocated.
TEST_F(GameListBuild, RescanNeedsTheArrays)
{
    put("a.md", padded("", 64));
    game_list_free();
    game_list_rescan();
    EXPECT_EQ(game_list.count, 0);
    EXPECT_EQ(record.cache_writes, 0);
    ASSERT_TRUE(game_list_allocate());
    game_list_rescan();
    EXPECT_EQ(game_list.count, 1);
}

// With no game folder set, a.md stays unlisted though it exists, and the game from the history is
// still added.
TEST_F(GameListBuild, EmptyGameFolderListsOnlyHistory)
{
    put("a.md", padded("", 64));
    put("../b.sms", padded("", 64));
    history_add_loaded(win_path(scratch + "/b.sms").c_str(), 7);
    app_settings.rom_dir[0] = 0;
    game_list_build(0);
    ASSERT_EQ(game_list.count, 1);
    EXPECT_EQ(game_list.entries[0].from_history, 1);
}

// A null console means that no system name is expected for the file.
struct SystemNameCase {
    const char *name;
    const char *file;
    const char *console;
};
VANTREL_PRINT_CASE_BY_NAME(SystemNameCase)
const SystemNameCase system_name_cases[] = {
    {"cartridge", "a.md", "Mega Drive / Genesis"},
    {"pico cartridge", "p.md", "Sega Pico"},
    {"pico in a capital zip", "P.ZIP", "Sega Pico"},
    {"disc", "d.cue", "Mega CD / Sega CD"},
    {"gz", "g.gz", nullptr},
    {"unknown archive", "u.zip", nullptr},
    {"no extension", "plain", nullptr},
    {"dot at end", "x.", nullptr},
    {"dot in a folder name", "dir.md/file", nullptr},
};
class SystemNameOfFile : public GameListBuild, public ::testing::WithParamInterface<SystemNameCase> {};
// Not all files asked for exist: u.zip, plain and "x." are never written, so those cases also
// cover a path with nothing behind it.
TEST_P(SystemNameOfFile, Names)
{
    put("a.md", padded("", 1024));
    put("p.md", pico_cartridge(0x101));
    record.archives[put("P.ZIP", "PK")] = {{"game.md", pico_cartridge(0x104)}};
    // The track file it names is missing, and the sheet must still be taken for a disc.
    put("d.cue", "FILE d.bin BINARY\n");
    put("g.gz", "\x1f\x8b");
    // The only dot belongs to the folder, so the file has no extension and must not pass for a
    // cartridge.
    put("dir.md/file", "x");
    const char *got = system_name_of_file(games_path(GetParam().file).c_str());
    if (GetParam().console) EXPECT_STREQ(got, GetParam().console);
    else EXPECT_EQ(got, nullptr);
}
INSTANTIATE_TEST_SUITE_P(Files, SystemNameOfFile, ::testing::ValuesIn(system_name_cases), case_name<SystemNameCase>);

}  // namespace
