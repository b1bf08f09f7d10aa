// Cue sheets: the lines the parser takes and those it logs, the three names of track 1's
// file, tracks sharing a file, gaps and loops; then the tables built from them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdda.h"
#include "disc_fixture.h"
#include "lumo.h"
#include "mcd_cd.h"
#include "mcd_disc.h"
#include "platform_log_capture.h"
#include "test_cases.h"

namespace disc_cue_test {

struct FileSpec {
    const char *name;
    int bytes;
};

// A list as "type/start/pregap/length/loop/loop start/file" per track; file is the name
// after the folder, "-" for none.
std::string list_text(const CdTrackList *l, const std::string &dir)
{
    if (!l) return "null";
    std::string s;
    // Tracks are numbered from 1, so count itself is a valid index and entry 0 is left out.
    for (int i = 1; i <= l->count; i++) {
        const CdListTrack &t = l->tracks[i];
        // A track that goes on in the file of the track before it has no name of its own.
        std::string name = t.fname ? std::string(t.fname) : "-";
        if (name.compare(0, dir.size(), dir) == 0) name = name.substr(dir.size());
        for (char &ch : name)  // Windows finds names in either case
            ch = (char)std::tolower((unsigned char)ch);
        s += std::to_string(t.type) + "/" + std::to_string(t.start) + "/" + std::to_string(t.pregap) + "/" +
             std::to_string(t.length) + "/" + std::to_string(t.loop) + "/" + std::to_string(t.loop_start) + "/" + name +
             " ";
    }
    return s;
}

struct CueCase {
    const char *name;
    const char *sheet_name;
    const char *sheet;
    std::vector<FileSpec> files;
    const char *list;  // list_text
    const char *log;   // a line that must be logged ("" none); {dir} stands for the folder
};
VANTREL_PRINT_CASE_BY_NAME(CueCase)

const int S = 2352;

// Times are minutes:seconds:frames with 75 frames a second, so PREGAP 00:01:00 shows as 75.
// POSTGAP 00:02:00 shows as 150 in the pregap of the track after it. As types, MODE1/2352 gives 2,
// MODE1/2048 gives 1, AUDIO in a .bin 9, and .mp3, .wav and .ogg give 11, 12 and 13; 0 marks a
// kind not handled. An error before track 1 is complete can give no list at all, while one in a
// later track keeps the tracks read before it.
const CueCase cue_cases[] = {
    {"tab indented",
     "Game.cue",
     "\tFILE \"g.bin\" BINARY\n\tTRACK 01 MODE1/2352\n\tINDEX 01 00:00:00\n",
     {{"g.bin", 10 * S}},
     "null",
     "cue: unhandled line: \"\tFILE \"g.bin\" BINARY\""},
    {"lower case file",
     "Game.cue",
     "file \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
     {{"g.bin", 10 * S}},
     "null",
     "cue: unhandled line: \"file \"g.bin\" BINARY\""},
    {"mode2 raw",
     "Game.cue",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
     {{"g.bin", 10 * S}},
     "0/0/0/0/0/0/g.bin ",
     "unhandled track type: \"MODE2/2352\""},
    {"two tracks in one bin",
     "Game.cue",
     "FILE \"g.bin\" BINARY\r\n  TRACK 01 MODE1/2352  \r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
     "    INDEX 00 00:00:08\r\n    INDEX 01 00:00:10\r\n",
     {{"g.bin", 20 * S}},
     "2/0/0/0/0/0/g.bin 9/10/0/0/0/0/- ",
     ""},
    {"postgap gives the next pregap",
     "Game.cue",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nFILE \"a.wav\" WAVE\nTRACK 02 AUDIO\n"
     "INDEX 01 00:00:00\nFILE \"b.ogg\" OGG\nTRACK 03 AUDIO\nPREGAP 00:01:00\nINDEX 01 00:00:00\nPOSTGAP 00:02:00\n"
     "FILE \"c.mp3\" MP3\nTRACK 04 AUDIO\nINDEX 01 00:00:00\n",
     {{"g.bin", 10 * 2048}, {"a.wav", 44}, {"b.ogg", 10}, {"c.mp3", 10}},
     "1/0/0/0/0/0/g.bin 12/0/0/0/0/0/a.wav 13/0/75/0/0/0/b.ogg 11/0/150/0/0/0/c.mp3 ",
     ""},
    {"rem loop forms",
     "Game.cue",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nREM LOOP\nINDEX 01 00:00:10\n"
     "TRACK 03 AUDIO\nREM LOOP 1234\nINDEX 01 00:00:20\nTRACK 04 AUDIO\nREM NOLOOP\nREM LENGTH 00:01:00\n"
     "REM anything\nINDEX 01 00:00:30\n",
     {{"g.bin", 40 * S}},
     "2/0/0/0/0/0/g.bin 9/10/0/0/1/0/- 9/20/0/0/1/1234/- 9/30/0/75/-1/0/- ",
     ""},
    {"index 02 ends reading",
     "Game.cue",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 02 00:00:10\n"
     "TRACK 03 AUDIO\nINDEX 01 00:00:20\n",
     {{"g.bin", 40 * S}},
     "2/0/0/0/0/0/g.bin ",
     "cue: don't know how to handle: \"INDEX 02 00:00:10\""},
    {"game cue naming other bin",
     "Game.cue",
     "FILE \"Other.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
     {{"Game.bin", 10 * S}},
     "2/0/0/0/0/0/game.bin ",
     "cue: bad/missing file: \"{dir}Other.bin\""},
    {"upper case sheet tries the upper extension",
     "GAME.CUE",
     "FILE \"other.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
     {{"GAME.BIN", 10 * S}},
     "2/0/0/0/0/0/game.bin ",
     "cue: bad/missing file: \"{dir}other.bin\""},
    {"no track file at all",
     "Game.cue",
     "FILE \"Other.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
     {},
     "null",
     "cue: bad/missing file: \"{dir}Other.bin\""},
    {"missing later file ends the list",
     "Game.cue",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nFILE \"gone.wav\" WAVE\nTRACK 02 AUDIO\n"
     "INDEX 01 00:00:00\n",
     {{"g.bin", 10 * S}},
     "2/0/0/0/0/0/g.bin ",
     "cue: bad/missing file: \"{dir}gone.wav\""},
    {"track number mismatch",
     "Game.cue",
     "FILE g.bin BINARY\nTRACK 05 MODE1/2352\nINDEX 01 00:00:00\n",
     {{"g.bin", 10 * S}},
     "2/0/0/0/0/0/g.bin ",
     "cue: track index mismatch: track 1 is track 5 in cue"},
    {"unclosed quote",
     "Game.cue",
     "FILE \"g.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
     {{"g.bin", 10 * S}},
     "null",
     "cue: bad token: \"\"g.bin BINARY\""},
    {"bad gap time",
     "Game.cue",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nPREGAP 00:xx\nINDEX 01 00:00:00\n",
     {{"g.bin", 10 * S}},
     "2/0/0/0/0/0/g.bin ",
     "cue: failed to parse: \"PREGAP 00:xx\""},
    {"bad index time ends reading",
     "Game.cue",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 -1:00:00\n",
     {{"g.bin", 10 * S}},
     "2/0/0/0/0/0/g.bin ",
     "cue: failed to parse: \"INDEX 01 -1:00:00\""},
    {"unhandled audio format",
     "Game.cue",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nFILE \"t.flac\" FLAC\nTRACK 02 AUDIO\n"
     "INDEX 01 00:00:00\n",
     {{"g.bin", 10 * S}, {"t.flac", 100}},
     "2/0/0/0/0/0/g.bin 0/0/0/0/0/0/t.flac ",
     "unhandled audio format: \"{dir}t.flac\""},
    {"long quoted file name",
     "Game.cue",
     "FILE \"A disc whose track file has a long name (Track 01).bin\" BINARY\nTRACK 01 MODE1/2352\n"
     "INDEX 01 00:00:00\n",
     {{"A disc whose track file has a long name (Track 01).bin", 10 * S}},
     "2/0/0/0/0/0/a disc whose track file has a long name (track 01).bin ",
     ""},
};

class CueSheets : public ::testing::TestWithParam<CueCase> {};

TEST_P(CueSheets, ListAndLog)
{
    const CueCase &c = GetParam();
    disc_fixture::CaseFolder dir;
    // The files hold only zeros, even a.wav with its 44 bytes, so the types in the list cannot
    // come from the contents.
    for (const FileSpec &f : c.files) dir.write(f.name, std::vector<uint8_t>((size_t)f.bytes, 0));
    dir.write_text(c.sheet_name, c.sheet);
    // Capture has to start before the parser runs, as the expected line is counted afterwards.
    LogCapture log;
    CdTrackList *list = cue_parse(dir.path(c.sheet_name).c_str());
    EXPECT_EQ(list_text(list, dir.dir), c.list);
    // Also reached with a null list, in the cases that expect "null".
    cdparse_destroy(list);
    std::string want = c.log;
    // The folder is known only at run time, so the five characters of {dir} are replaced by it
    // here: "{dir}gone.wav" becomes the full path that the parser logs.
    size_t at = want.find("{dir}");
    if (at != std::string::npos) want.replace(at, 5, dir.dir);
    if (!want.empty()) {
        // Exactly one, so a line logged twice fails as well as one not logged.
        EXPECT_EQ(disc_fixture::log_count(want), 1) << want;
    }
}

INSTANTIATE_TEST_SUITE_P(Disc, CueSheets, ::testing::ValuesIn(cue_cases), case_name<CueCase>);

// Sheets found from the data file's own name, and paths that give no sheet.
TEST(CueSheetName, FoundBesideTheImage)
{
    disc_fixture::CaseFolder dir;
    dir.write("g.bin", std::vector<uint8_t>(10 * S, 0));
    dir.write_text("g.CUE", "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    // There is no g.iso in the folder. The sheet is found by swapping the extension of the given
    // name, and g.CUE serves although its extension is in upper case.
    CdTrackList *list = cue_parse(dir.path("g.iso").c_str());
    EXPECT_EQ(list_text(list, dir.dir), "2/0/0/0/0/0/g.bin ");
    cdparse_destroy(list);
    // The sheet g.CUE lies beside this name too, but a .chd name does not lead to it, nor does a
    // name without an extension.
    EXPECT_EQ(cue_parse(dir.path("g.chd").c_str()), nullptr);
    EXPECT_EQ(cue_parse(dir.path("g").c_str()), nullptr);
    EXPECT_EQ(cue_parse(""), nullptr);
    EXPECT_EQ(cue_parse(nullptr), nullptr);
    char *file = nullptr;
    int type = 0;
    ASSERT_EQ(cd_sheet_first_track(dir.path("g.bin").c_str(), 0, &file, &type), 1);
    EXPECT_EQ(std::string(file), dir.path("g.bin"));
    EXPECT_EQ(type, CT_BIN);
    // The name is handed over in memory of its own, which the caller must free.
    std::free(file);
}

struct TokenCase {
    const char *name;
    const char *text;
    const char *token;
    // Counts all the text passed over, not just what was copied: leading spaces, both quotes and
    // the part cut off. For the quoted name that is 1 + 1 + 7 + 1 = 10. For the 40 digits it is 40
    // though 31 are kept, so the next call starts after the whole token and not in its middle.
    int consumed;
    bool logged;
};
VANTREL_PRINT_CASE_BY_NAME(TokenCase)

const TokenCase token_cases[] = {
    {"plain", "  01 MODE1", "01", 4, false},
    {"quoted with spaces", " \"a b.bin\" BINARY", "a b.bin", 10, false},
    {"cut at 31", "0123456789012345678901234567890123456789 x", "0123456789012345678901234567890", 40, false},
    {"quoted cut at 31", "\"0123456789012345678901234567890123\"", "0123456789012345678901234567890", 36, true},
    {"unclosed quote", "\"abc", "abc", 4, true},
    {"empty", "   ", "", 3, false},
};

class CueTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(CueTokens, CopyIsBounded)
{
    const TokenCase &c = GetParam();
    LogCapture log;
    char token[CD_TOKEN_SIZE + 8];
    // The array is eight bytes longer than the size passed on, and the fill makes a write past
    // that size show up in the first spare byte.
    std::memset(token, 'Z', sizeof(token));
    EXPECT_EQ(get_token(c.text, token, CD_TOKEN_SIZE), c.consumed);
    EXPECT_STREQ(token, c.token);
    EXPECT_EQ(token[CD_TOKEN_SIZE], 'Z');  // nothing written past the buffer
    // Cutting a plain token is silent, while a quoted one that does not fit is logged like one
    // without its closing quote.
    EXPECT_EQ(disc_fixture::log_count("cue: bad token:"), c.logged ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Disc, CueTokens, ::testing::ValuesIn(token_cases), case_name<TokenCase>);

// Tables built from sheets: shared files end where the next track starts, files of their
// own give their length, gaps move the starts, the 98:59:74 limit cuts the table.
struct TableCase {
    const char *name;
    const char *sheet;
    std::vector<FileSpec> files;
    // Each track shows as type:start-end in sectors, then the end of the disc. In "own files and
    // gaps" track 1 is 8 sectors, and a pregap of 5 starts track 2 at 13. Its file less the 44
    // header bytes is 12 sectors, so it ends at 25. The postgap of 150 puts track 3 at 175, and
    // REM LENGTH gives it 7 sectors, not the 30 of its file, so it ends at 182.
    const char *toc;  // toc_text
    int sector_size;
};
VANTREL_PRINT_CASE_BY_NAME(TableCase)

const TableCase table_cases[] = {
    {"shared bin",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n"
     "TRACK 03 AUDIO\nINDEX 01 00:00:15\n",
     {{"g.bin", 20 * S}},
     "2:0-10 9:10-15 9:15-20 |20",
     2352},
    {"own files and gaps",
     "FILE \"g.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nFILE \"a.wav\" WAVE\nTRACK 02 AUDIO\n"
     "PREGAP 00:00:05\nINDEX 01 00:00:00\nPOSTGAP 00:02:00\nFILE \"b.bin\" BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n"
     "REM LENGTH 00:00:07\n",
     {{"g.iso", 8 * 2048}, {"a.wav", 44 + 12 * S}, {"b.bin", 30 * S}},
     "1:0-8 12:13-25 9:175-182 |182",
     2048},
    {"an mp3 file as track 1 is no data track",
     "FILE \"m.mp3\" MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     {{"m.mp3", 10 * S}},
     "0:0-10 |10",
     2352},
    {"mode2 is data of raw sectors",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
     {{"g.bin", 6 * S}},
     "0:0-6 |6",
     2352},
    {"shared bin then a file of its own",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n"
     "FILE \"b.bin\" BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
     {{"g.bin", 20 * S}, {"b.bin", 4 * S}},
     "2:0-10 9:10-20 9:20-24 |24",
     2352},
    {"cut at 98 59 74",
     "FILE \"g.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nFILE \"a.bin\" BINARY\nTRACK 02 AUDIO\n"
     "REM LENGTH 98:00:00\nINDEX 01 00:00:00\nFILE \"b.bin\" BINARY\nTRACK 03 AUDIO\nREM LENGTH 01:00:00\n"
     "INDEX 01 00:00:00\nTRACK 04 AUDIO\nINDEX 01 00:00:00\n",
     {{"g.bin", 10 * S}, {"a.bin", S}, {"b.bin", S}},
     "2:0-10 9:10-441010 |445510",
     2352},
};

// For the cut case, 98:59:74 is 98 * 4500 + 59 * 75 + 74 = 445499 sectors. Track 2 starts at 10
// and lasts 441000, so it ends at 441010. Track 3 would add 4500 and end at 445510, past the
// limit, so it and track 4 are missing from the table, while the end of the disc still shows
// 445510.
class CueTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(CueTables, TrackTable)
{
    const TableCase &c = GetParam();
    disc_fixture::CaseFolder dir;
    for (const FileSpec &f : c.files) {
        std::vector<uint8_t> bytes((size_t)f.bytes, 0);
        // A name that starts with "g." is the data file of its sheet and gets data track contents
        // instead of zeros. The byte count is turned into sectors of 2048 for g.iso and 2352 for
        // the others, so 8 * 2048 bytes make 8 sectors.
        if (f.bytes >= 2 * S && std::string(f.name).rfind("g.", 0) == 0)
            bytes = disc_fixture::data_track(f.bytes / (std::string(f.name) == "g.iso" ? 2048 : S),
                                             std::string(f.name) == "g.iso" ? 2048 : S);
        dir.write(f.name, bytes);
    }
    dir.write_text("Game.cue", c.sheet);
    LogCapture log;
    Lumo.rom_size = 0;
    ASSERT_EQ(load_cd_image(dir.path("Game.cue").c_str(), CT_BIN), 0);
    // The image has to be loaded first; the track table is read only after both calls.
    cdd_load(0);
    EXPECT_EQ(disc_fixture::toc_text(), c.toc);
    // Follows track 1: 2048 for the MODE1/2048 sheet, 2352 for the raw ones and for the mp3 file.
    EXPECT_EQ(cdd.sector_size, c.sector_size);
    // The entry at index last is an end mark, not a track: its start is the end of the disc, which
    // gives the final track a following start to be measured against.
    EXPECT_EQ(cdd.toc.tracks[cdd.toc.last].start, cdd.toc.end);
    EXPECT_EQ(cdd.loaded, 1u);
    EXPECT_EQ(disc_fixture::log_count("End CD -  "), 1);
}

INSTANTIATE_TEST_SUITE_P(Disc, CueTables, ::testing::ValuesIn(table_cases), case_name<TableCase>);

}  // namespace disc_cue_test
