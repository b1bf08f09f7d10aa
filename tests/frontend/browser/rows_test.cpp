// What the list view shows: the search keywords, Favourites Only and the filter choices,
// the three sort keys, the Recently Played block, console groups and grid sections, the
// texts of rows and of the count, the filter lists' values and the letter strip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "browser_rows.h"
#include "browser_test_support.h"
#include "game_list.h"
#include "play_history.h"
#include "settings/settings_file.h"
#include "test_cases.h"

namespace {

// Settings, favourites and the filter choice are globals that outlive a test, so they are put into
// a known state before each one, and the favourites are emptied again afterwards. Tests write
// entries straight into the list, with no scan, and compare the resulting rows as text.
class BrowserRows : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        while (favorites_count()) favorites_set(favorites_item(0), 0);
        AppSettings &s = app_settings;
        s.favorites_only = s.recent_mode = s.group_by_console = s.hide_filterbar = 0;
        s.browser_sort_column = 0;
        s.browser_sort_ascending = 1;
        // A column of -1 means that the sort key is unset.
        s.browser_sort2_column = s.browser_sort3_column = -1;
        s.clean_names = 0;
        browser_filter_choice_clear();
    }
    void TearDown() override
    {
        while (favorites_count()) favorites_set(favorites_item(0), 0);
        BrowserTest::TearDown();
    }
    // An entry of the list; returns its index.
    int add(const char *name, const char *console = "Mega Drive / Genesis", const char *genre = "",
            const char *region = "USA", uint64_t size = 1024)
    {
        // Fills the slot after the last entry and does not check for room, so a caller must stop
        // at the list's 10,000 entries. The slot is reset first because a lowered count leaves old
        // data behind.
        GameListEntry &e = game_list.entries[game_list.count];
        e = GameListEntry{};
        std::snprintf(e.path, sizeof e.path, "C:\\Games\\%s", name);
        std::snprintf(e.file_name, sizeof e.file_name, "%s", name);
        std::snprintf(e.console, sizeof e.console, "%s", console);
        std::snprintf(e.genre, sizeof e.genre, "%s", genre);
        std::snprintf(e.region, sizeof e.region, "%s", region);
        e.size = size;
        // The index before the increment. It is the same number that a row holds for this game,
        // and the one that favorite and played expect.
        return game_list.count++;
    }
    // Favourites and history go by path, not by index, so entries added under the same name share
    // both.
    void favorite(int entry) { favorites_set(game_list.entries[entry].path, 1); }
    void played(int entry, uint64_t time) { history_add_loaded(game_list.entries[entry].path, time); }
    // The rows as the list shows them: file names, and header ids in brackets.
    std::vector<std::string> rows(const char *search = nullptr, int columns = 1)
    {
        // Ids from 0 up are entry indexes and negative ones are not games: -1 heads the Recently
        // Played block, -2 the list below it, -3 fills a grid cell, and -100 downwards are console
        // groups.
        browser_filter_rows(search, columns);
        std::vector<std::string> out;
        for (int r = 0; r < game_list.row_count; r++) {
            int id = game_list.rows[r];
            out.push_back(id >= 0 ? game_list.entries[id].file_name : "[" + std::to_string(id) + "]");
        }
        return out;
    }
    // A list of the example collection.
    void collection(void)
    {
        add("Sonic the Hedgehog (USA).md", "Mega Drive / Genesis", "Action", "USA");
        add("Sonic Spinball (Europe).md", "Mega Drive / Genesis", "Pinball", "Europe");
        add("Columns (Japan).sms", "Master System", "Puzzle", "Japan");
        add("Streets.zip", "Mega Drive / Genesis", "Action", "USA");
        add("Alpha.cue", "Mega CD / Sega CD", "Shooter", "Japan");
        add("Beta.gg", "Game Gear", "Puzzle", "Europe");
        // Makes Sonic the Hedgehog and Beta.gg the two favourites that the tests count on.
        favorite(0);
        favorite(5);
    }
};

using Rows = std::vector<std::string>;

// An empty field means that its keyword was not given. A value runs on to the next keyword or to
// the end of the text, blanks included, so "favorite:yes sonic" leaves no free text and gives "yes
// sonic" as the value.
struct ParseCase {
    const char *name, *text, *free_text, *region, *console, *genre, *type, *fav;
};
VANTREL_PRINT_CASE_BY_NAME(ParseCase)
const ParseCase parse_cases[] = {
    {"free text and a genre", "sonic genre:action", "sonic", "", "", "action", "", ""},
    {"console with blanks and fav", "console: mega cd fav:no", "", "", "mega cd", "", "", "no"},
    {"extension with its dot", "ext:.zip", "", "", "", "", ".zip", ""},
    {"type in capitals", "type:ZIP", "", "", "", "", "ZIP", ""},
    {"unknown word is free text", "foo:bar", "foo:bar", "", "", "", "", ""},
    {"keyword given twice keeps the later", "genre:action genre:puzzle", "", "", "", "puzzle", "", ""},
    {"keywords ignore case", "REGION:usa System:gg", "", "usa", "gg", "", "", ""},
    {"platform is the console", "platform:sms  ", "", "", "sms", "", "", ""},
    {"a keyword only after a blank", "x genre:fav:1", "x", "", "", "fav:1", "", ""},
    {"favorite in full", "favorite:yes sonic", "", "", "", "", "", "yes sonic"},
};

class SearchParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SearchParse, FieldsOfTheSearchText)
{
    const ParseCase &c = GetParam();
    SearchQuery q;
    browser_parse_search(c.text, &q);
    // Holds for every case, as none of the texts is empty.
    EXPECT_TRUE(q.active);
    EXPECT_STREQ(q.free_text, c.free_text);
    EXPECT_STREQ(q.fields[SEARCH_REGION], c.region);
    EXPECT_STREQ(q.fields[SEARCH_CONSOLE], c.console);
    EXPECT_STREQ(q.fields[SEARCH_GENRE], c.genre);
    EXPECT_STREQ(q.fields[SEARCH_TYPE], c.type);
    EXPECT_STREQ(q.fields[SEARCH_FAV], c.fav);
}
INSTANTIATE_TEST_SUITE_P(Cases, SearchParse, ::testing::ValuesIn(parse_cases), case_name<ParseCase>);

TEST(SearchWords, KeywordsAndContainment)
{
    // The second argument is the length of the word. The whole word must match: "favorites" is one
    // letter too long and "gen" is cut short, so both give -1.
    EXPECT_EQ(search_field_index("ext", 3), SEARCH_TYPE);
    EXPECT_EQ(search_field_index("Favorite", 8), SEARCH_FAV);
    EXPECT_EQ(search_field_index("favorites", 9), -1);
    EXPECT_EQ(search_field_index("gen", 3), -1);
    EXPECT_TRUE(text_contains_nocase("Sonic Spinball", "SPIN"));
    // An empty word is contained in every text.
    EXPECT_TRUE(text_contains_nocase("Sonic", ""));
    EXPECT_FALSE(text_contains_nocase("Sonic", "sonics"));
}

// The expected names are in display order, which is by name under the fixture's settings. Values
// match as parts: "mega cd" finds "Mega CD / Sega CD" and "eur" finds Europe.
struct SearchCase {
    const char *name, *search;
    Rows shown;
};
VANTREL_PRINT_CASE_BY_NAME(SearchCase)
const SearchCase search_cases[] = {
    {"name and genre", "sonic genre:action", {"Sonic the Hedgehog (USA).md"}},
    {"console and not a favourite", "console: mega cd fav:no", {"Alpha.cue"}},
    {"favourites", "fav:1", {"Beta.gg", "Sonic the Hedgehog (USA).md"}},
    {"extension with a dot", "ext:.zip", {"Streets.zip"}},
    {"type", "type:ZIP", {"Streets.zip"}},
    {"unknown keyword is free text", "foo:bar", {}},
    {"region", "region:eur", {"Beta.gg", "Sonic Spinball (Europe).md"}},
    {"no search",
     "",
     {"Alpha.cue", "Beta.gg", "Columns (Japan).sms", "Sonic Spinball (Europe).md", "Sonic the Hedgehog (USA).md",
      "Streets.zip"}},
};

// Takes the list helpers from BrowserRows and the parameter from the second base, so each search
// runs on a freshly filled list.
class BrowserSearch : public BrowserRows, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(BrowserSearch, ShowsTheMatchingGames)
{
    collection();
    EXPECT_EQ(rows(GetParam().search), GetParam().shown);
    // Tells about the search of the last filter run, so it has to come after rows. An empty text
    // does not count as a search.
    EXPECT_EQ(browser_search_active(), GetParam().search[0] != 0);
}
INSTANTIATE_TEST_SUITE_P(Cases, BrowserSearch, ::testing::ValuesIn(search_cases), case_name<SearchCase>);

TEST_F(BrowserRows, AnActiveSearchIgnoresFavouritesOnlyAndTheFilterChoice)
{
    collection();
    app_settings.favorites_only = 1;
    std::snprintf(browser_filter_choice.console, sizeof browser_filter_choice.console, "Game Gear");
    // Of the two favourites only Beta.gg is a Game Gear game. The header row -2 appears here
    // without a Recently Played block, because Favourites Only gives the list a title.
    EXPECT_EQ(rows(), (Rows{"[-2]", "Beta.gg"})) << "favourites of the chosen console";
    EXPECT_STREQ(browser_header_text(ROW_ALL_HEADER), "Favorites");
    // Neither Sonic game is on the Game Gear and Spinball is no favourite, so both settings must
    // have been passed over. The header goes too.
    EXPECT_EQ(rows("sonic"), (Rows{"Sonic Spinball (Europe).md", "Sonic the Hedgehog (USA).md"}));
    app_settings.recent_mode = 1;
    played(2, 500);
    // Columns is in the block and again below it. The lower header reads "All Games" although
    // Favourites Only is still on, since the search overrides it.
    EXPECT_EQ(rows("o"), (Rows{"[-1]", "Columns (Japan).sms", "[-2]", "Columns (Japan).sms",
                               "Sonic Spinball (Europe).md", "Sonic the Hedgehog (USA).md"}));
    EXPECT_STREQ(browser_header_text(ROW_ALL_HEADER), "All Games");
    // The filter bar hidden: its choice does not count.
    app_settings.favorites_only = 0;
    app_settings.recent_mode = 0;
    app_settings.hide_filterbar = 1;
    EXPECT_EQ(rows().size(), 6u);
}

TEST_F(BrowserRows, ThreeSortKeysThenTheName)
{
    add("d.md", "Mega Drive / Genesis", "Action", "USA", 300);
    add("c.md", "Mega Drive / Genesis", "Action", "USA", 100);
    add("b.md", "Mega Drive / Genesis", "Puzzle", "USA", 200);
    add("a.sms", "Master System", "Action", "Japan", 100);
    add("e.md", "Mega Drive / Genesis", "Action", "USA", 100);
    AppSettings &s = app_settings;
    s.browser_sort_column = 1;  // console, descending
    s.browser_sort_ascending = 0;
    s.browser_sort2_column = 3;  // genre, descending
    s.browser_sort2_ascending = 0;
    s.browser_sort3_column = 5;  // size, ascending
    s.browser_sort3_ascending = 1;
    // Descending puts "Mega Drive" before "Master System", then Puzzle before Action, which brings
    // b.md to the top. Among the Action games c.md and e.md have 100 bytes and d.md has 300. The
    // tie between c.md and e.md falls to the name.
    EXPECT_EQ(rows(), (Rows{"b.md", "c.md", "e.md", "d.md", "a.sms"}));
    // Without a third key the names decide among equal genres.
    s.browser_sort3_column = -1;
    EXPECT_EQ(rows(), (Rows{"b.md", "c.md", "d.md", "e.md", "a.sms"}));
    // The second key unset leaves the third out too.
    s.browser_sort2_column = -1;
    s.browser_sort3_column = 5;
    // Sorting by size would give c, e, b, d. Plain name order shows that the third key is skipped
    // when the second is unset.
    EXPECT_EQ(rows(), (Rows{"b.md", "c.md", "d.md", "e.md", "a.sms"}));
    // Grouping sorts by console first, always ascending; favourites come first by column 2.
    s.group_by_console = 1;
    s.browser_sort_column = 2;
    s.browser_sort_ascending = 1;
    favorite(4);
    // Master System now leads as group -100. In group -101 the favourite e.md comes first and the
    // others follow by name.
    EXPECT_EQ(rows(), (Rows{"[-100]", "a.sms", "[-101]", "e.md", "b.md", "c.md", "d.md"}));
    EXPECT_STREQ(browser_header_text(ROW_GROUP_FIRST - 1), "Mega Drive / Genesis");
}

TEST_F(BrowserRows, RecentlyPlayedBlockOnTopAndAgainBelow)
{
    for (const char *n : {"a.md", "b.md", "c.md", "d.md", "e.md", "f.md", "g.sms"}) add(n);
    std::snprintf(game_list.entries[6].console, sizeof game_list.entries[6].console, "Master System");
    app_settings.recent_mode = 1;
    // The times are deliberately out of entry order. Sorted from 50 down to 10 they give g, d, e,
    // a, b.
    played(1, 10);
    played(3, 40);
    played(0, 20);
    played(4, 30);
    played(6, 50);  // hidden by the console choice below
    EXPECT_EQ(rows(), (Rows{"[-1]", "g.sms", "d.md", "e.md", "a.md", "b.md", "[-2]", "a.md", "b.md", "c.md", "d.md",
                            "e.md", "f.md", "g.sms"}));
    EXPECT_EQ(game_list.recent_count, 5);
    // Set when the block's games are also kept in the sorted part, as the second run of names
    // shows.
    EXPECT_EQ(game_list.recent_repeated, 1);
    std::snprintf(browser_filter_choice.console, sizeof browser_filter_choice.console, "Mega Drive / Genesis");
    // The console choice takes g.sms out of the lower part but not out of the block.
    EXPECT_EQ(rows(), (Rows{"[-1]", "g.sms", "d.md", "e.md", "a.md", "b.md", "[-2]", "a.md", "b.md", "c.md", "d.md",
                            "e.md", "f.md"}));
    char count[64];
    browser_count_text(count, sizeof count);
    // Counts the games of the sorted part, so the five repeats in the block do not add to the 6.
    EXPECT_STREQ(count, "6 of 7 games");
    app_settings.group_by_console = 1;
    // Grouping drops the block altogether. The console choice still applies, which leaves a single
    // group of six.
    EXPECT_EQ(rows(), (Rows{"[-100]", "a.md", "b.md", "c.md", "d.md", "e.md", "f.md"}));
    EXPECT_EQ(game_list.recent_count, 0);
}

TEST_F(BrowserRows, PlayHistoryGamesShowOnlyInTheBlock)
{
    add("a.md");
    int old = add("Old.md");
    // The entry's flag and the list's counter are set together by hand and have to agree: one
    // flagged entry, a counter of 1.
    game_list.entries[old].from_history = 1;
    game_list.history_added = 1;
    app_settings.recent_mode = 1;
    played(old, 5);
    EXPECT_EQ(rows(), (Rows{"[-1]", "Old.md", "[-2]", "a.md"}));
    EXPECT_EQ(game_list.history_in_recent, 1);
    char count[64];
    browser_count_text(count, sizeof count);
    // The history game is on screen but counts neither as found nor in the total, otherwise the
    // text would speak of two games.
    EXPECT_STREQ(count, "1 game found");
    app_settings.recent_mode = 0;
    // With the block off, the history game has no place to appear.
    EXPECT_EQ(rows(), (Rows{"a.md"}));
}

// The limits keep everything within 10,000 rows. 9,993 games and 5 repeats are 9,998, and two
// headers fill the list exactly. With 9,994 the repeats would make 9,999, so the five games appear
// in the block alone. With 9,999 games even the headers no longer fit.
struct LimitCase {
    const char *name;
    int entries;
    bool repeated, headers;
};
VANTREL_PRINT_CASE_BY_NAME(LimitCase)
// Five played games: they stay in the sorted part while rows and block are at most 9,998;
// the headers come while the rows are at most 9,998.
const LimitCase limit_cases[] = {
    {"repeated", 500, true, true},
    {"just repeated", 9993, true, true},
    {"not repeated", 9994, false, true},
    {"no headers", 9999, false, false},
};

class RecentLimit : public BrowserRows, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RecentLimit, TheBlockAt9998Rows)
{
    const LimitCase &c = GetParam();
    for (int i = 0; i < c.entries; i++) {
        char name[32];
        // Five digits keep the name order equal to the entry order.
        std::snprintf(name, sizeof name, "%05d.md", i);
        add(name);
    }
    app_settings.recent_mode = 1;
    // Plays entries 0, 100, 200, 300 and 400 at times 10 to 14, so entry 400 is the latest and
    // must be the first game row.
    for (int i = 0; i < 5; i++) played(i * 100, (uint64_t)(10 + i));
    rows();
    EXPECT_EQ(game_list.recent_count, 5);
    EXPECT_EQ(game_list.recent_repeated != 0, c.repeated);
    // Without repeats the five games move into the block, so the number of game rows equals the
    // number of entries.
    int games = c.entries + (c.repeated ? 5 : 0);
    EXPECT_EQ(game_list.header_rows, c.headers ? 2 : 0);
    EXPECT_EQ(game_list.row_count, games + game_list.header_rows);
    EXPECT_EQ(game_list.rows[c.headers ? 1 : 0], 400) << "the most recent first";
}
INSTANTIATE_TEST_SUITE_P(Cases, RecentLimit, ::testing::ValuesIn(limit_cases), numbered_case_name<LimitCase>);

TEST_F(BrowserRows, AtMost24ConsoleGroups)
{
    for (int i = 0; i < 30; i++) {
        char name[32], console[40];
        std::snprintf(name, sizeof name, "game%02d.md", i);
        std::snprintf(console, sizeof console, "Console %02d", i);
        add(name, console);
    }
    app_settings.group_by_console = 1;
    Rows r = rows();
    EXPECT_EQ(game_list.group_count, 24);
    EXPECT_EQ(game_list.header_rows, 24);
    // 30 games and 24 headers. It must hold before r[46] is read.
    ASSERT_EQ(r.size(), 54u);
    EXPECT_STREQ(game_list.group_names[23], "Console 23");
    // Each earlier group takes two rows, a header and a game, so the header of group 23 is at row
    // 2 x 23 = 46 with the id -100 - 23 = -123. Games 23 to 29 follow it.
    EXPECT_EQ(r[46], "[-123]");
    EXPECT_EQ(r.back(), "game29.md") << "later consoles join the last group";
}

TEST_F(BrowserRows, GridSectionsForTheColumns)
{
    for (const char *n : {"a.md", "b.md", "c.md", "d.md", "e.md", "f.md", "g.md"}) add(n);
    app_settings.browser_grid_view = 1;
    app_settings.recent_mode = 1;
    played(5, 2);
    played(6, 1);
    // A section starts on a new line of four cells, so a header takes three fillers and a short
    // last line is filled up. Two played games need two fillers, and seven games need one.
    EXPECT_EQ(rows(nullptr, 4), (Rows{"[-1]", "[-3]", "[-3]", "[-3]", "f.md", "g.md", "[-3]", "[-3]", "[-2]", "[-3]",
                                      "[-3]", "[-3]", "a.md", "b.md", "c.md", "d.md", "e.md", "f.md", "g.md", "[-3]"}));
    EXPECT_EQ(game_list.grid_sectioned, 1);
    EXPECT_EQ(game_list.grid_columns_used, 4);
    // Two headers and 3 + 2 + 3 + 1 = 9 fillers count together.
    EXPECT_EQ(game_list.header_rows, 11);
    // Without a block or favourites there are no sections.
    app_settings.recent_mode = 0;
    EXPECT_EQ(rows(nullptr, 4).size(), 7u);
    EXPECT_EQ(game_list.grid_sectioned, 0);
}

TEST_F(BrowserRows, GridSectionsWithin10000Rows)
{
    for (int i = 0; i < 9990; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.md", i);
        // 5,000 and 4,990 games make two groups.
        add(name, i < 5000 ? "Game Gear" : "Master System");
    }
    app_settings.browser_grid_view = 1;
    app_settings.group_by_console = 1;
    // The check reserves 2 x columns + 1 rows for each section, whatever the section really needs.
    // With five columns both groups fill their lines, so 10,000 rows would do, but the reserve of
    // 22 is over the limit and the sections are dropped.
    rows(nullptr, 5);  // 2 x 11 + 9,990 = 10,012
    EXPECT_EQ(game_list.grid_sectioned, 0);
    EXPECT_EQ(game_list.row_count, 9990);
    rows(nullptr, 4);  // 2 x 9 + 9,990 = 10,008
    EXPECT_EQ(game_list.grid_sectioned, 0);
    rows(nullptr, 2);  // 2 x 5 + 9,990 = 10,000
    EXPECT_EQ(game_list.grid_sectioned, 1);
    EXPECT_EQ(game_list.group_count, 2);
    // With two columns each section adds a header and one filler. Both groups have an even number
    // of games, so no last line needs filling.
    EXPECT_EQ(game_list.row_count, 9990 + 2 * 2);
}

struct SizeCase {
    const char *name;
    uint64_t size;
    const char *text;
};
VANTREL_PRINT_CASE_BY_NAME(SizeCase)
const SizeCase size_cases[] = {
    {"empty", 0, "0 KB"},
    {"one byte", 1, "1 KB"},
    {"largest KB", 1047552, "1023 KB"},
    {"first MB", 1047553, "1.0 MB"},
    {"half MB", 1572864, "1.5 MB"},
    {"just below a GB", 1073740800, "1023.9 MB"},
    {"one GB", 1073741824, "1.0 GB"},
    {"two and a half GB", 2684354560ull, "2.5 GB"},
};
class SizeText : public ::testing::TestWithParam<SizeCase> {};
TEST_P(SizeText, OfTheFileSize)
{
    char text[32];
    browser_size_text(GetParam().size, text, sizeof text);
    EXPECT_STREQ(text, GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Cases, SizeText, ::testing::ValuesIn(size_cases), case_name<SizeCase>);

TEST(TypeText, ArchivesNameTheirConsole)
{
    // The console's short name stands before an archive's type, except when the console is still
    // "Archive". A dot in a folder name is no extension, so "C:\g.x\noext" gives an empty text.
    struct {
        const char *path, *console, *text;
    } cases[] = {
        {"C:\\g\\Sonic.zip", "Mega Drive / Genesis", "MD (ZIP)"},
        {"C:\\g\\Disc.7z", "Mega CD / Sega CD", "MCD (7Z)"},
        {"C:\\g\\x.gz", "Game Gear", "GG (GZ)"},
        {"C:\\g\\y.zip", "Archive", "ZIP"},
        {"C:\\g\\z.md", "Mega Drive / Genesis", "MD"},
        {"C:\\g.x\\noext", "Sega Pico", ""},
        {"C:\\g\\long.abcdefghijklmnopqrst", "32X", "ABCDEFGHIJKLMNO"},
    };
    for (const auto &c : cases) {
        // Room for 15 characters and the ending null, which is why the 20-letter extension is cut
        // after O.
        char text[16];
        browser_type_text(c.path, c.console, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.path;
    }
}

TEST_F(BrowserRows, CountTexts)
{
    add("a.md");
    char text[64];
    rows();
    browser_count_text(text, sizeof text);
    EXPECT_STREQ(text, "1 game found");
    for (int i = 0; i < 9; i++) add("b.md");
    rows("a");
    browser_count_text(text, sizeof text);
    // Only a.md has an "a" in its file name. All ten entries have one in "Mega Drive" and "USA",
    // so free text does not look at console or region.
    EXPECT_STREQ(text, "1 of 10 games");
    add("ab.md");
    rows("a");
    browser_count_text(text, sizeof text);
    EXPECT_STREQ(text, "2 of 11 games");
    while (game_list.count < 10000) add("c.md");
    rows();
    browser_count_text(text, sizeof text);
    // The list is full at 10,000 entries, so the text gives that number as a lower bound.
    EXPECT_STREQ(text, "10000+ games (capped)");
}

TEST_F(BrowserRows, FilterValuesAndChoices)
{
    collection();
    add("Archive.zip", "Archive", "", "Unknown");
    browser_collect_filter_values();
    const FilterValues &consoles = game_list.filter_values[0];
    // The collection has four consoles, and they come out sorted. The kind of list is chosen by
    // index: 0 is console, 1 genre and 2 region.
    ASSERT_EQ(consoles.count, 4) << "no Archive";
    EXPECT_STREQ(consoles.values[0], "Game Gear");
    EXPECT_STREQ(consoles.values[3], "Mega Drive / Genesis");
    EXPECT_STREQ(game_list.filter_values[1].values[0], "") << "the unknown genre first";
    // Items 1 to the count choose a value; the first item and any other clear the choice.
    browser_filter_choose(0, 2);
    // Item 0 stands for no choice, so item n picks value n - 1: item 2 is the second console.
    EXPECT_STREQ(browser_filter_choice.console, "Master System");
    EXPECT_EQ(browser_filter_value_item(0), 2);
    browser_filter_choose(0, consoles.count + 1);
    EXPECT_STREQ(browser_filter_choice.console, "");
    browser_filter_choose(1, 1);
    // The unknown genre is the empty text, which looks the same as no choice at all. The separate
    // genre_on flag tells the two apart.
    EXPECT_EQ(browser_filter_choice.genre_on, 1);
    EXPECT_STREQ(browser_filter_choice.genre, "");
    EXPECT_EQ(browser_filter_value_item(1), 1) << "(Unknown) stays chosen";
    browser_filter_choose(1, 0);
    EXPECT_EQ(browser_filter_choice.genre_on, 0);
    browser_filter_choose(2, -1);
    EXPECT_STREQ(browser_filter_choice.region, "");
}

TEST_F(BrowserRows, AVanishedChoiceIsClearedUnlessTheListIsEmpty)
{
    std::snprintf(browser_filter_choice.region, sizeof browser_filter_choice.region, "Brazil");
    // Lower case on purpose: the choice is later found among the consoles without regard to case.
    std::snprintf(browser_filter_choice.console, sizeof browser_filter_choice.console, "game gear");
    browser_collect_filter_values();
    EXPECT_EQ(browser_filter_choices_settle(), 0);
    EXPECT_STREQ(browser_filter_choice.region, "Brazil") << "kept with an empty list";
    collection();
    browser_collect_filter_values();
    // Returns 1 when a choice was cleared. Brazil is no region of the collection, so it goes.
    EXPECT_EQ(browser_filter_choices_settle(), 1);
    EXPECT_STREQ(browser_filter_choice.region, "");
    EXPECT_STREQ(browser_filter_choice.console, "game gear") << "still one of the consoles";
}

TEST_F(BrowserRows, LettersOfTheTitles)
{
    add("1942.md");
    add("[b] Bad.md");
    add("\xC9lan.md");
    add("zero.md");
    add("Played.md");
    app_settings.recent_mode = 1;
    played(4, 9);
    rows();
    // Cell 0 takes titles that start with no letter, such as 1942. A to Z are cells 1 to 26, so P
    // is cell 16.
    EXPECT_EQ(game_list.letter_available[0], 1);
    EXPECT_EQ(game_list.letter_available[26], 1) << "lower case counts";
    EXPECT_EQ(game_list.letter_available[16], 1) << "P below the block";
    app_settings.recent_mode = 1;
    // Drops Played.md and adds it again at the same index and path, so its play time still
    // applies.
    game_list.count = 4;
    add("Played.md");
    game_list.entries[4].from_history = 1;  // shown only in the block now
    rows();
    EXPECT_EQ(game_list.letter_available[16], 0) << "the block makes no letter available";
    EXPECT_EQ(letter_cell_of_title(""), 0);
    EXPECT_EQ(letter_cell_of_title("(Europe)"), 0);
}

TEST(LetterStripCells, UnderThePointer)
{
    // 27 cells share 270 pixels, ten each: 269 is the last pixel of cell 26 and 270 is already
    // outside. A height of 0 gives -1. The top of cell 27 marks the end of the strip.
    EXPECT_EQ(letter_strip_cell_at(0, 270), 0);
    EXPECT_EQ(letter_strip_cell_at(269, 270), 26);
    EXPECT_EQ(letter_strip_cell_at(270, 270), -1);
    EXPECT_EQ(letter_strip_cell_at(-1, 270), -1) << "above the strip";
    EXPECT_EQ(letter_strip_cell_at(5, 0), -1);
    EXPECT_EQ(letter_strip_cell_top(1, 270), 10);
    EXPECT_EQ(letter_strip_cell_top(27, 270), 270);
}

TEST_F(BrowserRows, LetterJumps)
{
    for (const char *n : {"Alex.md", "Bio.md", "Bonk.md", "Columns.md", "Sonic.md", "Streets.md"}) add(n);
    for (const char *n : {"Shinobi.gg", "Axe.gg", "Spider.gg"}) add(n, "Game Gear");
    rows();
    // One run of B titles: the same first row both times.
    EXPECT_EQ(letter_strip_target(2, -1), 2);
    EXPECT_EQ(letter_strip_target(2, 2), 2);
    EXPECT_EQ(letter_strip_target(4, -1), -1) << "no D title";
    // Grouped: the first S of the first group, then of the next, then round again.
    app_settings.group_by_console = 1;
    rows();  // [-100] Axe Shinobi Spider [-101] Alex Bio Bonk Columns Sonic Streets
    EXPECT_EQ(letter_strip_target(19, -1), 2);
    // Shinobi at row 2 starts the first S run and Sonic at row 9 the second. From row 9 the search
    // wraps to row 2.
    EXPECT_EQ(letter_strip_target(19, 2), 9);
    EXPECT_EQ(letter_strip_target(19, 9), 2);
    EXPECT_EQ(letter_strip_target(19, 7), 2) << "a selection off S goes to the first S run";
    // The block is never a target.
    app_settings.group_by_console = 0;
    app_settings.recent_mode = 1;
    played(4, 3);
    rows();  // [-1] Sonic [-2] Alex Axe Bio ...
    // Sonic is at row 1 in the block, but the target is Shinobi at row 8, the first S below it.
    EXPECT_EQ(letter_strip_target(19, -1), 8);
    EXPECT_EQ(browser_first_game_row(), 1);
}

}  // namespace
