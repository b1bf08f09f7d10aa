// The folder scan over a tree of tiny game files: which files are listed and under
// which console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_settings.h"
#include "browser_test_support.h"
#include "chd_writer.h"
#include "folder_scan.h"
#include "game_list.h"
#include "base/notify.h"
#include "test_cases.h"

namespace {

const char MD[] = "Mega Drive / Genesis";
const char CD[] = "Mega CD / Sega CD";

// Each case looks up one file in the same complete tree, so a file is judged together with its
// neighbours, such as a sheet that names it.
struct ScanCase {
    const char *name;
    const char *file;
    const char *console;  // null: not listed
};
VANTREL_PRINT_CASE_BY_NAME(ScanCase)

const ScanCase scan_cases[] = {
    {"cartridge", "Sonic (USA).md", MD},
    {"pico cartridge before its check", "Pico Game.md", MD},
    {"master system", "Alex.sms", "Master System"},
    {"game gear", "Sonic.gg", "Game Gear"},
    {"sg-1000", "Girls Garden.sg", "SG-1000"},
    {"32x", "Knuckles.32x", "32X"},
    {"track bin", "Game (Track 01).bin", nullptr},
    {"track iso", "Game (Track 02).iso", nullptr},
    {"disc sheet", "Disc.cue", CD},
    {"bin named by a sheet", "Disc Data.bin", nullptr},
    {"plain bin", "Other.bin", MD},
    {"lone disc bin", "Lone Disc.bin", MD},
    {"saturn bin", "Saturn Disc.bin", nullptr},
    {"sheet of a same-base bin", "Beside.cue", CD},
    {"bin beside a same-base sheet", "Beside.bin", nullptr},
    {"soundtrack sheet beside a cartridge", "Music.cue", nullptr},
    {"its cartridge", "Music.md", MD},
    {"no-loop sheet beside a cartridge", "Loops.cue", nullptr},
    {"audio-only sheet beside a cartridge", "Tunes.cue", nullptr},
    {"its cartridge too", "Tunes.gen", MD},
    {"data sheet beside a cartridge", "Data.cue", CD},
    {"iso named by a sheet", "Data.iso", nullptr},
    {"audio-only sheet alone", "Audio.cue", nullptr},
    {"saturn iso", "Saturn.iso", nullptr},
    {"mega cd iso", "Sega.iso", CD},
    {"unreadable chd passes by its extension", "Image.chd", CD},
    {"mega cd chd", "Sega.chd", CD},
    {"saturn chd", "Saturn.chd", nullptr},
    {"sheet naming a network path", "Network.cue", CD},
    {"sheet naming an overlong path", "Overlong.cue", CD},
    {"sheet naming a missing track", "Missing.cue", CD},
    {"gz", "packed.gz", nullptr},
    {"zip of a disc set", "cd.zip", CD},
    {"zip of a bin and a cartridge", "cart.zip", MD},
    {"zip with a sheet first", "first_cue.zip", CD},
    {"zip of a pico bin before its check", "pico.zip", MD},
    {"zip of nothing known", "text.zip", nullptr},
    {"zip that cannot be opened", "broken.zip", nullptr},
    {"7z without a reader", "set.7z", nullptr},
    {"text file", "readme.txt", nullptr},
    {"no extension", "README", nullptr},
    {"six levels down", "l1/l2/l3/l4/l5/l6/six.md", MD},
    {"seven levels down", "l1/l2/l3/l4/l5/l6/l7/seven.md", nullptr},
    {"in the excluded folder", "skip/game.md", nullptr},
    {"below the excluded folder", "skip/deeper/game.md", nullptr},
};

class FolderScan : public BrowserTest, public ::testing::WithParamInterface<ScanCase> {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        put("Sonic (USA).md", padded("", 512));
        put("Pico Game.md", pico_cartridge(0x101));
        put("Alex.sms", padded("", 64));
        put("Sonic.gg", padded("", 64));
        put("Girls Garden.sg", padded("", 64));
        put("Knuckles.32x", padded("", 64));
        // This head and the next are from Mega CD discs and no sheet names the files, so it is the
        // "(Track NN)" in the name that keeps them off the list.
        put("Game (Track 01).bin", raw_sector("SEGADISCSYSTEM  "));
        put("Game (Track 02).iso", cooked_sector("SEGADISCSYSTEM  "));
        // The sheet has a different base name from its bin, so the bin can be hidden only by
        // reading the FILE line.
        put("Disc.cue", "FILE \"Disc Data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        put("Disc Data.bin", raw_sector("SEGADISCSYSTEM  "));
        put("Other.bin", padded("", 256));
        put("Lone Disc.bin", raw_sector("SEGADISCSYSTEM  "));
        // Differs from Lone Disc.bin in the system name alone, and that is enough to leave it out.
        put("Saturn Disc.bin", raw_sector("SEGA SEGASATURN "));
        put("Beside.cue", "FILE Beside.bin BINARY\nTRACK 01 MODE1/2048\n");
        put("Beside.bin", cooked_sector("SEGABOOTDISC"));
        put("Music.md", padded("", 512));
        // Beside a cartridge of the same base name, this sheet describes the cartridge's music and
        // is not a game of its own.
        put("Music.cue", "REM LOOP\nFILE \"Music 01.ogg\" OGG\nTRACK 01 AUDIO\n");
        put("Loops.bin", padded("", 512));
        // The track is marked as data, yet the sheet is left out: the REM NOLOOP line makes it a
        // soundtrack. Data.cue below has a data track and no such line, and stays.
        put("Loops.cue", "FILE \"Loops 01.ogg\" OGG\nREM NOLOOP\nTRACK 01 MODE1/2352\n");
        put("Tunes.gen", padded("", 512));
        // Lower case throughout, so the sheet's words must be read without regard to case.
        put("Tunes.cue", "file \"Tunes 01.wav\" wave\ntrack 01 audio\n");
        put("Data.md", padded("", 512));
        put("Data.cue", "FILE \"Data.iso\" BINARY\ntrack 01 mode1/2048\n");
        put("Data.iso", cooked_sector("SEGADISCSYSTEM  "));
        put("Audio.cue", "FILE \"Audio.wav\" WAVE\nTRACK 01 AUDIO\n");
        put("Audio.wav", padded("RIFF", 64));
        put("Saturn.iso", cooked_sector("SEGA SEGASATURN "));
        put("Sega.iso", cooked_sector("SEGADISCSYSTEM  "));
        // Has the tag of a CHD file but nothing readable after it. An image that cannot be
        // examined stays listed.
        put("Image.chd", padded("MComprHD", 128));
        for (const char *name : {"Sega.chd", "Saturn.chd"}) {
            // The second letter tells the two names apart: "Sega" has an e there, "Saturn" an a.
            std::string sector = cooked_sector(name[1] == 'e' ? "SEGADISCSYSTEM  " : "SEGA SEGASATURN ");
            std::vector<uint8_t> image = chd_write_image(std::vector<uint8_t>(sector.begin(), sector.end()), {});
            put(name, std::string(image.begin(), image.end()));
        }
        put("Network.cue", "FILE \"\\\\server\\share\\track.bin\" BINARY\nTRACK 01 MODE1/2352\n");
        // A track name of 600 characters. The sheet stays listed, like those whose track is on a
        // network or missing.
        put("Overlong.cue", "FILE \"" + std::string(600, 'a') + ".bin\" BINARY\nTRACK 01 MODE1/2352\n");
        put("Missing.cue", "FILE \"Gone.bin\" BINARY\nTRACK 01 MODE1/2352\n");
        put("packed.gz", padded("\x1f\x8b", 32));
        // Archives are judged by their members' names: a sheet after a bin makes a disc set, while
        // a bin and a cartridge give Mega Drive.
        register_zip("cd.zip", {{"game.bin", ""}, {"game.wav", ""}, {"game.cue", ""}});
        register_zip("cart.zip", {{"a.bin", ""}, {"b.md", ""}});
        // The sheet comes before the cartridge and decides the console; the text file ahead of it
        // is skipped.
        register_zip("first_cue.zip", {{"notes.txt", ""}, {"x.cue", ""}, {"y.md", ""}});
        register_zip("pico.zip", {{"folder/", ""}, {"p.bin", pico_cartridge(0x300)}});
        // An archive inside the archive is not a game, so nothing in this one counts.
        register_zip("text.zip", {{"a.txt", ""}, {"inner.zip", ""}});
        // Put on disk without registered members, so opening it fails.
        put("broken.zip", "PK");
        put("set.7z", "7z\xBC\xAF\x27\x1C");
        put("readme.txt", "text");
        put("README", "text");
        put("l1/l2/l3/l4/l5/l6/six.md", padded("", 64));
        put("l1/l2/l3/l4/l5/l6/l7/seven.md", padded("", 64));
        put("skip/game.md", padded("", 64));
        put("skip/deeper/game.md", padded("", 64));
        // The folder is called "skip", but the setting has capitals and a closing backslash. The
        // exclusion must match in spite of both.
        std::snprintf(app_settings.excluded_folders[0], 512, "%s\\", games_path("SKIP").c_str());
        app_settings.excluded_folder_count = 1;
    }
    void register_zip(const std::string &name, std::vector<FakeMember> members)
    {
        record.archives[put(name, "PK\x03\x04")] = members;
    }
};

TEST_P(FolderScan, ListsTheFile)
{
    game_list_build(0);
    const GameListEntry *e = listed(GetParam().file);
    if (!GetParam().console) {
        EXPECT_EQ(e, nullptr);
        return;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->console, GetParam().console);
    // A newly scanned entry has no cover looked up and no image yet, and is not marked as coming
    // from the play history.
    EXPECT_EQ(e->cover_place, COVER_NOT_LOOKED_UP);
    EXPECT_EQ(e->image_index, -1);
    EXPECT_EQ(e->from_history, 0);
}
INSTANTIATE_TEST_SUITE_P(Tree, FolderScan, ::testing::ValuesIn(scan_cases), case_name<ScanCase>);

TEST_F(BrowserTest, UnlistedArchiveWithAnOddNameIsLogged)
{
    // No members are registered for this one, so it cannot be opened, while the B archive opens
    // and has its members logged with their sizes. The bytes 43 61 66 in the log are the first
    // three of the name, "Caf".
    put("Caf\xE9 A.zip", "PK");
    record.archives[put("Caf\xE9 B.zip", "PK")] = {{"notes.txt", "abc"}, {"inner.zip", "12345"}};
    put("Plain.zip", "PK");
    put("\xC9t\xE9.7z", "7z");
    game_list_build(0);
    std::string log = log_text();
    const char *lines[] = {
        "Scan: 'Caf\xE9 A.zip' (a name with non-ASCII letters or a ?; first bytes 43 61 66) was not listed: the "
        "archive could not be opened or holds no game the program knows\n",
        "Scan:   the archive could not be opened\n",
        "Scan: 'Caf\xE9 B.zip' (a name with",
        "Scan:   'notes.txt' (3 bytes)\n",
        "Scan:   'inner.zip' (5 bytes)\n",
        "Scan: '\xC9t\xE9.7z' (a name with non-ASCII letters or a ?; first bytes C9 74 E9)",
        "Scan:   the .7z could not be opened\n",
    };
    for (const char *line : lines) EXPECT_NE(log.find(line), std::string::npos) << line;
    // Plain.zip is left out just the same, but a plain ASCII name gets no log line.
    EXPECT_EQ(log.find("Plain.zip"), std::string::npos);
}

TEST_F(BrowserTest, ExcludedGameFolderIsNotScanned)
{
    put("main.md", padded("", 64));
    put("skip/game.md", padded("", 64));
    // With subfolders off, the "skip" folder can be reached only through its own place among the
    // game folders, and the exclusion has to work there too.
    app_settings.scan_subfolders = 0;
    std::snprintf(app_settings.game_folders[0], 512, "%s", games_path("skip").c_str());
    app_settings.game_folder_count = 1;
    // Uses the second slot, so the count must be 2 for the scan to see it.
    std::snprintf(app_settings.excluded_folders[1], 512, "%s", games_path("Skip").c_str());
    app_settings.excluded_folder_count = 2;
    game_list_build(0);
    EXPECT_EQ(game_list.count, 1);
    EXPECT_NE(listed("main.md"), nullptr);
}

TEST_F(BrowserTest, ScanNeverOpensANetworkTrack)
{
    put("Network.cue", "FILE \"\\\\server\\share\\track.bin\" BINARY\nTRACK 01 MODE1/2352\n");
    put("Device.cue", "FILE //./device BINARY\nTRACK 01 MODE1/2352\n");
    game_list_build(0);
    EXPECT_NE(listed("Network.cue"), nullptr);
    EXPECT_NE(listed("Device.cue"), nullptr);
    // Searching backwards from position 0 matches only at the start, so no opened path begins with
    // two backslashes. The next line looks for "//" anywhere, which also catches the device name
    // joined to the sheet's folder.
    for (auto &o : record.opens) EXPECT_NE(o.rfind("\\\\", 0), 0u) << o;
    for (auto &o : record.opens) EXPECT_EQ(o.find("//"), std::string::npos) << o;
}

TEST_F(BrowserTest, TrackListStopsAt256Paths)
{
    for (int i = 0; i < 300; i++) {
        char sheet[32], track[32], body[96];
        std::snprintf(sheet, sizeof sheet, "Disc %03d.cue", i);
        // Without the brackets of "(Track 01)" the name does not hide the file, so only the
        // sheets' track list can.
        std::snprintf(track, sizeof track, "Track %03d.bin", i);
        std::snprintf(body, sizeof body, "FILE \"%s\" BINARY\nTRACK 01 MODE1/2048\n", track);
        put(sheet, body);
        put(track, cooked_sector("SEGADISCSYSTEM  ").substr(0, 64));
    }
    static int repaints;
    static std::string shown;
    repaints = 0;
    game_list_view_host.repaint_status_bar = [] { repaints++; };
    // This hook is put back after the build, so that later tests do not write to this one's text.
    auto side_text = notify_host.status_bar_side;
    notify_host.status_bar_side = [](const char *text) { shown = text; };
    game_list_build(0);
    notify_host.status_bar_side = side_text;
    // 300 sheets and the 44 tracks left over make 344 entries. 344 / 64 is 5, and the last
    // progress text comes at 5 x 64 = 320.
    EXPECT_EQ(repaints, 344 / 64);  // a progress text after every 64th entry
    EXPECT_EQ(shown, "Scanning... 320");
    int sheets = 0, tracks = 0;
    for (int i = 0; i < game_list.count; i++) {
        std::string name = game_list.entries[i].file_name;
        // True when the name starts with the prefix, and it adds 1 then.
        sheets += name.rfind("Disc ", 0) == 0;
        tracks += name.rfind("Track ", 0) == 0;
    }
    EXPECT_EQ(sheets, 300);
    // The track list holds 256 paths. The other 44 tracks are not recognised as parts of a disc
    // and are listed as games.
    EXPECT_EQ(tracks, 300 - 256);
}

// n counts the FILE lines from 0. A FILE line with a missing or broken name still counts, so the
// answer is empty and not the next line's track. A line that starts with REM is no FILE line.
struct CueLineCase {
    const char *name;
    const char *sheet;
    int n;
    const char *track;  // relative to the sheet's folder; "" for none, "=" prefix: as written
};
VANTREL_PRINT_CASE_BY_NAME(CueLineCase)
const CueLineCase cue_line_cases[] = {
    {"quoted", "FILE \"a b.bin\" BINARY\n", 0, "a b.bin"},
    {"bare", "  \tfile track.bin BINARY\n", 0, "track.bin"},
    {"second", "FILE one.bin BINARY\nTRACK 01\nFILE two.wav WAVE\n", 1, "two.wav"},
    {"fewer lines", "FILE one.bin BINARY\n", 1, ""},
    {"missing closing quote", "FILE \"one.bin BINARY\nFILE two.bin\n", 0, ""},
    {"empty quotes", "FILE \"\" BINARY\nFILE two.bin\n", 0, ""},
    {"no name", "FILE\nFILE two.bin\n", 0, ""},
    {"drive path", "FILE \"C:\\Discs\\x.bin\" BINARY\n", 0, "=C:\\Discs\\x.bin"},
    {"rooted path", "FILE \\x.bin BINARY\n", 0, "=\\x.bin"},
    {"network path named as written", "FILE \\\\srv\\x.bin\n", 0, "=\\\\srv\\x.bin"},
    {"crlf", "FILE x.bin\r\n", 0, "x.bin"},
    {"not at line start", "REM FILE x.bin\n", 0, ""},
    {"overlong name", "FILE \"#\"\n", 0, ""},
};
class CueTrackFile : public BrowserTest, public ::testing::WithParamInterface<CueLineCase> {};
TEST_P(CueTrackFile, Reads)
{
    std::string sheet = GetParam().sheet;
    size_t hash = sheet.find('#');
    // The # is a marker that becomes 520 letters, a name too long to return.
    if (hash != std::string::npos) sheet.replace(hash, 1, std::string(520, 'n'));
    std::string path = put("sheet.cue", sheet);
    char out[CUE_PATH_SIZE];
    // Filled with x and no ending null, so a call that writes nothing cannot pass for an empty
    // answer.
    std::memset(out, 'x', sizeof out);
    cue_track_file(path.c_str(), GetParam().n, out);
    std::string want = GetParam().track;
    // Three forms of answer: none, a path taken as written, and a name joined to the folder of the
    // sheet.
    if (want.empty()) EXPECT_STREQ(out, "");
    else if (want[0] == '=') EXPECT_EQ(std::string(out), want.substr(1));
    else EXPECT_EQ(std::string(out), games_path(want));
}
INSTANTIATE_TEST_SUITE_P(Lines, CueTrackFile, ::testing::ValuesIn(cue_line_cases), case_name<CueLineCase>);

TEST_F(BrowserTest, CueTrackFileOfAMissingSheetIsEmpty)
{
    char out[CUE_PATH_SIZE] = "x";
    cue_track_file(games_path("none.cue").c_str(), 0, out);
    EXPECT_STREQ(out, "");
}

// "yes" means that the image may stay, not that it is surely a Mega CD disc. Without force, an
// image that lacks the raw sector mark passes whatever it holds; with force, its head is checked
// too. The mode 2 case builds that mark, a zero, ten FF bytes and a zero, then 12 more bytes,
// which puts the system name at 24. A file of 39 bytes is too short to judge and passes.
struct DiscCase {
    const char *name;
    std::string bytes;
    int force, yes;
};
VANTREL_PRINT_CASE_BY_NAME(DiscCase)
const DiscCase disc_cases[] = {
    {"raw mode1 mega cd", raw_sector("SEGADISCSYSTEM  "), 0, 1},
    {"raw saturn", raw_sector("SEGA SEGASATURN "), 0, 0},
    {"raw dreamcast", raw_sector("SEGA SEGAKATANA "), 0, 0},
    {"raw mode2 at 24",
     std::string(12, '\0').replace(1, 10, 10, '\xFF') + std::string(12, '\0') + "SEGABOOTDISC" + std::string(20, '\0'),
     0, 1},
    {"raw without sega", raw_sector("CD001"), 0, 0},
    {"cooked without force", cooked_sector("NOTHING"), 0, 1},
    {"cooked forced", cooked_sector("SEGADISCSYSTEM  "), 1, 1},
    {"cooked saturn forced", cooked_sector("SEGA SEGASATURN "), 1, 0},
    {"short file", std::string(39, '\0'), 1, 1},
};
class DiscImageCheck : public BrowserTest, public ::testing::WithParamInterface<DiscCase> {};
TEST_P(DiscImageCheck, Answers)
{
    std::string path = put("image.bin", GetParam().bytes);
    EXPECT_EQ(disc_image_check(path.c_str(), GetParam().force), GetParam().yes);
}
INSTANTIATE_TEST_SUITE_P(Heads, DiscImageCheck, ::testing::ValuesIn(disc_cases), case_name<DiscCase>);

// A file that cannot be opened passes even with force, as there is nothing to rule it out.
TEST_F(BrowserTest, UnopenableDiscPasses) { EXPECT_EQ(disc_image_check(games_path("none.iso").c_str(), 1), 1); }

}  // namespace
