// Consoles by extension and header, regions of file-name tags, genre keys and lookups,
// display titles.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "base/app_settings.h"
#include "browser_system.h"
#include "browser_test_support.h"
#include "console_naming.h"
#include "game_naming.h"
#include "test_cases.h"

namespace {

// A name and the text expected for it, shared by the tables below. Null is handled by
// ConsoleByExtension alone; the other tests need a string here, if only an empty one.
struct TextCase {
    const char *name;
    const char *input;
    const char *expected;  // null: no result
};
VANTREL_PRINT_CASE_BY_NAME(TextCase)

const TextCase extension_cases[] = {
    {"md", "md", "Mega Drive / Genesis"},
    {"capitals", "GEN", "Mega Drive / Genesis"},
    {"bin", "bin", "Mega Drive / Genesis"},
    {"smd", "smd", "Mega Drive / Genesis"},
    {"mdx", "mdx", "Mega Drive / Genesis"},
    {"68k", "68k", "Mega Drive / Genesis"},
    {"32x", "32X", "32X"},
    {"sms", "sms", "Master System"},
    {"gg", "gg", "Game Gear"},
    {"sg", "sg", "SG-1000"},
    {"cue", "cue", "Mega CD / Sega CD"},
    {"iso", "iso", "Mega CD / Sega CD"},
    {"chd", "chd", "Mega CD / Sega CD"},
    {"zip", "zip", "Archive"},
    {"gz", "gz", "Archive"},
    {"7z", "7Z", "Archive"},
    {"unknown", "txt", nullptr},
    {"sc is not a game", "sc", nullptr},
    {"empty", "", nullptr},
};
class ConsoleByExtension : public ::testing::TestWithParam<TextCase> {};
// The extension is given without its dot and matched whole and without regard to case. No result
// has to be a null pointer; an empty string would fail.
TEST_P(ConsoleByExtension, Names)
{
    const char *got = console_name_by_extension(GetParam().input);
    if (GetParam().expected) EXPECT_STREQ(got, GetParam().expected);
    else EXPECT_EQ(got, nullptr);
}
INSTANTIATE_TEST_SUITE_P(Extensions, ConsoleByExtension, ::testing::ValuesIn(extension_cases), case_name<TextCase>);

struct KindCase {
    const char *name;
    const char *file;
    // For member_kind the table has 1 for a cue sheet, 2 for a file that is surely a cartridge and
    // 0 for the rest. A bin file counts as a cartridge on its own but gets 0 as an archive member,
    // since its extension also fits the tracks of a disc.
    int cartridge, member_kind;
};
VANTREL_PRINT_CASE_BY_NAME(KindCase)
const KindCase kind_cases[] = {
    {"md", "game.md", 1, 2},       {"bin", "game.BIN", 1, 0},  {"sms", "game.sms", 1, 2},
    {"cue", "disc.Cue", 0, 1},     {"iso", "disc.iso", 0, 0},  {"chd", "disc.chd", 0, 0},
    {"zip", "set.zip", 0, 0},      {"wav", "track.wav", 0, 0}, {"no extension", "game", 0, 0},
    {"dot at end", "game.", 0, 0},
};
class FileKinds : public ::testing::TestWithParam<KindCase> {};
// Both functions look at the end of the name, so a name without a dot, or with nothing after it,
// is neither a cartridge nor a member to load.
TEST_P(FileKinds, CartridgeAndMemberKind)
{
    EXPECT_EQ(is_cartridge_file(GetParam().file), GetParam().cartridge);
    EXPECT_EQ(archive_member_kind(GetParam().file), GetParam().member_kind);
}
INSTANTIATE_TEST_SUITE_P(Files, FileKinds, ::testing::ValuesIn(kind_cases), case_name<KindCase>);

struct PicoCase {
    const char *name;
    // The offset of the signature and the number of bytes said to be read. The signature may start
    // at 0x100 to 0x107 or at 0x300 to 0x307. Being 9 bytes long, it ends at 0x110 = 272 or 0x310
    // = 784 at the latest, which is where the lengths in the table come from.
    int at, length, found;
};
VANTREL_PRINT_CASE_BY_NAME(PicoCase)
const PicoCase pico_cases[] = {
    {"at 0x100", 0x100, 784, 1},
    {"at 0x107", 0x107, 784, 1},
    {"at 0xFF", 0xFF, 784, 0},
    {"at 0x108", 0x108, 784, 0},
    {"at 0x300", 0x300, 784, 1},
    {"at 0x307", 0x307, 784, 1},
    {"0x300 in a short read", 0x300, 783, 0},
    {"at 0x101 in 272 bytes", 0x101, 272, 1},
    {"cut by the length", 0x101, 0x109, 0},
};
class PicoHeader : public ::testing::TestWithParam<PicoCase> {};
// With a length of 783 the signature at 0x300 is complete, yet it must not be found: the second
// place is searched when all 784 bytes are there. At 0x101 it ends at 0x10A, so a length of 0x109
// cuts off its last byte.
TEST_P(PicoHeader, FindsTheSignature)
{
    // Large enough for the last offset, 0x307 + 9 = 784, so the whole signature is in the buffer
    // in each case and the length alone decides what may be read.
    uint8_t head[1024] = {};
    std::memcpy(head + GetParam().at, "SEGA PICO", 9);
    EXPECT_EQ(pico_header_check(head, GetParam().length), GetParam().found);
}
INSTANTIATE_TEST_SUITE_P(Offsets, PicoHeader, ::testing::ValuesIn(pico_cases), case_name<PicoCase>);

// A group in round brackets counts when all its parts are regions, so one "Beta" spoils it.
// Capital letters are spelled out, while "Je" is no match. Groups of up to 39 characters are read:
// the long list ending in Brazil has 39 and is cut to the 23 that fit, while the one ending in
// Germany has 40 and is passed over.
const TextCase region_cases[] = {
    {"two words", "Game (USA, Europe).md", "USA, Europe"},
    {"letters", "Game (JUE).md", "Japan, USA, Europe"},
    {"lower case kept as written", "Game (usa).md", "usa"},
    {"br", "Game (br).md", "Brazil"},
    {"second group", "Game (Rev 1) (Europe).md", "Europe"},
    {"beta", "Game (USA, Beta).md", "Unknown"},
    {"lower-case letter", "Game (Je).md", "Unknown"},
    {"group of 40 passed over", "G (USA, Europe, Japan, World, Asia, Germany) (Japan).md", "Japan"},
    {"empty group", "Game () (W).md", "World"},
    {"no closing bracket", "Game (USA", "Unknown"},
    {"group of 39 cut to 23", "G (USA, Europe, Japan, World, Asia, Brazil).md", "USA, Europe, Japan, Wor"},
    {"square brackets are not groups", "Game [USA].md", "Unknown"},
};
class RegionFromName : public ::testing::TestWithParam<TextCase> {};
TEST_P(RegionFromName, Reads)
{
    char out[REGION_TEXT_SIZE];
    // Filled with a letter, so that a missing end of string shows up in the comparison and is not
    // hidden by a zero that was there before.
    std::memset(out, 'x', sizeof out);
    region_from_name(GetParam().input, out);
    EXPECT_STREQ(out, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Tags, RegionFromName, ::testing::ValuesIn(region_cases), case_name<TextCase>);

// The key keeps lower-case letters and digits. An extension of up to four letters is cut first,
// then the name ends at a tag that opens it or follows a blank, and a "the" at either end is
// dropped. "Game(USA)" has no blank before its bracket, so the tag becomes part of the key.
const TextCase key_cases[] = {
    {"plain", "Sonic the Hedgehog (USA).md", "sonicthehedgehog"},
    {"five-letter extension kept", "Game.mdrom", "gamemdrom"},
    {"four-letter extension cut", "Game.smdx", "game"},
    {"punctuation and case", "AAAHH!!! Real Monsters (Europe).md", "aaahhrealmonsters"},
    {"trailing the", "Lost Vikings, The (USA).md", "lostvikings"},
    {"leading the", "THE Lost Vikings.md", "lostvikings"},
    {"square tag", "688 Attack Sub [!].bin", "688attacksub"},
    {"leading tag", "(Proto) Game.md", ""},
    {"blank then tag", " (Proto) Game.md", ""},
    {"tag without blank", "Game(USA).md", "gameusa"},
};
class GenreKey : public ::testing::TestWithParam<TextCase> {};
TEST_P(GenreKey, Makes)
{
    char out[128];
    genre_key(GetParam().input, out);
    EXPECT_STREQ(out, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Names, GenreKey, ::testing::ValuesIn(key_cases), case_name<TextCase>);

// Titles have a wider limit than keys: up to five letters after the last dot are an extension.
// Tags are removed wherever they stand, nested ones as a whole, and one blank is left in their
// place. If nothing would remain, the name comes back unchanged.
const TextCase title_cases[] = {
    {"only tags", "[!] (U).md", "[!] (U).md"},
    {"six letters after the dot kept", "Game.abcdef", "Game.abcdef"},
    {"five letters after the dot cut", "Game (USA).abcde", "Game"},
    {"inner dot kept", "Dr. Robotnik (USA).md", "Dr. Robotnik"},
    {"last dot before text with a blank", "Vol. 2 Game", "Vol. 2 Game"},
    {"tag in the middle", "Sonic (USA) Special.md", "Sonic Special"},
    {"unopened closer kept", "Game) Two.md", "Game) Two"},
    {"nested", "A ((x) y) B.md", "A B"},
    {"dot first", ".hidden", ".hidden"},
};
class CleanTitle : public ::testing::TestWithParam<TextCase> {};
TEST_P(CleanTitle, Cleans)
{
    // Set in each case because the setting is shared by the whole program and another test
    // switches it off.
    app_settings.clean_names = 1;
    char out[128];
    browser_clean_title(GetParam().input, out, sizeof out);
    EXPECT_STREQ(out, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Names, CleanTitle, ::testing::ValuesIn(title_cases), case_name<TextCase>);

TEST(CleanTitleSettings, OffOrTinyOutputGivesTheName)
{
    char out[128];
    app_settings.clean_names = 0;
    browser_clean_title("Sonic (USA).md", out, sizeof out);
    EXPECT_STREQ(out, "Sonic (USA).md");
    app_settings.clean_names = 1;
    // Room for the end of the string alone, so the result has to be empty and nothing may be
    // written behind it.
    char tiny[1];
    browser_clean_title("Sonic (USA).md", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "");
    // Seven characters and the end of the string fit, so the finished title is cut in the middle
    // of a word.
    char small[8];
    browser_clean_title("Sonic The Hedgehog.md", small, sizeof small);
    EXPECT_STREQ(small, "Sonic T");
}

// The first line of the test database. A genre's number is its position here, counted from 0: 3 is
// Music / Dancing and 6 is Simulation. With 25 names the highest valid number is 24.
const char genre_names[] =
    "Platform|Compilation|Board|Music / Dancing|Action|Sports|Simulation|Adventure|Strategy|Shoot'em Up|"
    "Shooter|Beat'em Up|Educational|Various|Racing|Fighting|Role-playing (RPG)|Hunting and Fishing|Puzzle|"
    "Gambling|Pinball|Casual Game|Lightgun Shooter|Quiz|Sports with Animals";

// Holds the bytes that test_genres hands out. The pointer given out leads into this string, so it
// is valid until the string changes.
std::string packed_genres;
const uint8_t *test_genres(uint32_t *size)
{
    *size = (uint32_t)packed_genres.size();
    return (const uint8_t *)packed_genres.data();
}

// Packs the text the way the loader expects it, the unpacked length in 4 bytes and then a zlib
// stream, and makes it the database. With reload false the loaded state is left alone, so a test
// can see whether a lookup loads again by itself.
void pack_genres(const std::string &text, bool reload = true)
{
    // The largest size the packed text can have. compress2 replaces it with the real size, and the
    // string is then cut to that.
    uLongf n = compressBound((uLong)text.size());
    std::string out(4 + n, '\0');
    compress2((Bytef *)&out[4], &n, (const Bytef *)text.data(), (uLong)text.size(), 9);
    out.resize(4 + n);
    uint32_t len = (uint32_t)text.size();
    // The length is stored with its lowest byte first: 300 is 0x12C and becomes 2C 01 00 00.
    for (int i = 0; i < 4; i++) out[(size_t)i] = (char)(len >> (8 * i));
    packed_genres = out;
    browser_system.genre_resource = test_genres;
    if (reload) genre_database_reset();
}

class GenreLookup : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The resource is put back before the loaded database is dropped, so that the next lookup
        // cannot load the test data again.
        browser_system_reset();
        genre_database_reset();
    }
};

TEST_F(GenreLookup, FindsRowsOfTheDatabase)
{
    // A row is a key, a tab and a genre number, ended by a line feed. Three rows are broken on
    // purpose: 25 is one past the last genre, notab has no number, and zzz has no line feed and so
    // does not count as a row.
    pack_genres(std::string(genre_names) + "\n16bitrhythmland\t3\n688attacksub\t6\naaahhrealmonsters\t0\n"
                                           "badindex\t25\nnotab\nzzz\t4");
    struct {
        const char *file, *genre;
    } cases[] = {{"16-Bit Rhythm Land (Japan).md", "Music / Dancing"},
                 {"688 Attack Sub (USA, Europe).md", "Simulation"},
                 {"Aaahh!!! Real Monsters (USA).md", "Platform"},
                 {"Badindex.md", ""},
                 {"notab.md", ""},
                 {"zzz.md", ""},  // after the last line feed
                 {"(Proto).md", ""}};
    for (auto &c : cases) {
        // Starts with a letter in it, so a lookup that finds nothing has to clear the buffer
        // itself.
        char out[28] = "x";
        genre_lookup(c.file, out, sizeof out);
        EXPECT_STREQ(out, c.genre) << c.file;
    }
    char out[28];
    // Takes a full path, so the folders have to come off before the key is made.
    genre_of_file("C:\\Games\\688 Attack Sub.md", out, sizeof out);
    EXPECT_STREQ(out, "Simulation");
    // Four letters and the end of the string: a genre that is too long is cut, not refused.
    char cut[5];
    genre_lookup("688 Attack Sub.md", cut, sizeof cut);
    EXPECT_STREQ(cut, "Simu");
}

TEST_F(GenreLookup, BrokenDatabasesFindNothing)
{
    // The first text has genre names but no line feed and therefore no rows, so "Platform" must
    // not be taken for a key. The second has nothing at all.
    const char *texts[] = {"Platform|Action", ""};
    for (const char *t : texts) {
        pack_genres(t);
        char out[28] = "x";
        genre_lookup("Platform.md", out, sizeof out);
        EXPECT_STREQ(out, "") << t;
    }
    packed_genres = "\x10\x00\x00\x00garbage";
    // Drops what the loop above left loaded, so that the next lookup has to read the broken bytes.
    genre_database_reset();
    char out[28] = "x";
    genre_lookup("aaahhrealmonsters.md", out, sizeof out);
    EXPECT_STREQ(out, "");
    // A later lookup loads again once the database can be read.
    pack_genres(std::string(genre_names) + "\naaahhrealmonsters\t0\n", false);
    genre_lookup("aaahhrealmonsters.md", out, sizeof out);
    EXPECT_STREQ(out, "Platform");
}

}  // namespace
