// CHD track records, plain images with numbered MP3 files beside them, the MP3 bit-rate
// sniff, the disc header check and the built-in track lists.
#include <gtest/gtest.h>

#include <chd_reader.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdda.h"
#include "chd_writer.h"
#include "disc_fixture.h"
#include "lumo.h"
#include "mcd_cd.h"
#include "mcd_disc.h"
#include "platform_log_capture.h"
#include "test_cases.h"

namespace disc_image_test {

struct ChdCase {
    const char *name;
    uint32_t tag;
    std::vector<std::string> texts;
    // Expected text of the list. The starts show the rounding: 1,001 frames take up 1,004, so the
    // next track starts at 1,004. With a pregap type beginning with V the pregap is part of the
    // stored frames: after 30 frames (rounded to 32) track 2 starts at 32 + 150 = 182 and keeps
    // 300 - 150 = 150. Track 3 follows at 32 + 300 = 332, and its own pregap of 75 does not move
    // it, because its type has no V.
    const char *list;  // "type/start/length/pregap" per track, or "null"
};
VANTREL_PRINT_CASE_BY_NAME(ChdCase)

std::string cht2(int n, const char *type, int frames, int pregap = 0, const char *pgtype = "AUDIO")
{
    return "TRACK:" + std::to_string(n) + " TYPE:" + type + " SUBTYPE:NONE FRAMES:" + std::to_string(frames) +
           " PREGAP:" + std::to_string(pregap) + " PGTYPE:" + pgtype + " PGSUB:RW POSTGAP:0";
}

const ChdCase chd_cases[] = {
    {"tracks on 4 frame boundaries",
     CHD_META_CD_TRACK2,
     {cht2(1, "MODE1_RAW", 1001), cht2(2, "AUDIO", 2000)},
     "2/0/1001/0 10/1004/2000/0 "},
    {"359996 frames load", CHD_META_CD_TRACK2, {cht2(1, "MODE1", 359996)}, "1/0/359996/0 "},
    {"rounding to 360000 frames fails", CHD_META_CD_TRACK2, {cht2(1, "MODE1", 359997)}, "null"},
    {"older records",
     CHD_META_CD_TRACK,
     {"TRACK:1 TYPE:MODE2_FORM1 SUBTYPE:NONE FRAMES:100", "TRACK:2 TYPE:AUDIO SUBTYPE:RW FRAMES:50"},
     "1/0/100/0 10/100/50/0 "},
    {"stored pregap",
     CHD_META_CD_TRACK2,
     {cht2(1, "MODE2_RAW", 30), cht2(2, "AUDIO", 300, 150, "VAUDIO"), cht2(3, "AUDIO", 40, 75)},
     "2/0/30/0 10/182/150/150 10/332/40/75 "},
    {"unknown type ends reading", CHD_META_CD_TRACK2, {cht2(1, "MODE1", 10), cht2(2, "MODE2_FORM2", 10)}, "1/0/10/0 "},
    {"wrong number ends reading", CHD_META_CD_TRACK2, {cht2(1, "MODE1", 10), cht2(3, "AUDIO", 10)}, "1/0/10/0 "},
    {"negative frames end reading", CHD_META_CD_TRACK2, {cht2(1, "MODE1", 10), cht2(2, "AUDIO", -4)}, "1/0/10/0 "},
    {"stored pregap longer than the track",
     CHD_META_CD_TRACK2,
     {cht2(1, "MODE1", 10), cht2(2, "AUDIO", 100, 150, "VAUDIO")},
     "1/0/10/0 "},
    {"record that does not scan", CHD_META_CD_TRACK2, {"TRACK:1 TYPE:MODE1"}, "null"},
    {"overlong type word",
     CHD_META_CD_TRACK2,
     {"TRACK:1 TYPE:" + std::string(200, 'M') + " SUBTYPE:NONE FRAMES:10 PREGAP:0 PGTYPE:A PGSUB:B POSTGAP:0"},
     "null"},
};

class ChdRecords : public ::testing::TestWithParam<ChdCase> {};

TEST_P(ChdRecords, TrackList)
{
    const ChdCase &c = GetParam();
    disc_fixture::CaseFolder dir;
    ChdWriteOptions o;
    o.track_texts = c.texts;
    o.track_tag = c.tag;
    // The image holds only 8 frames of 2,448 bytes (2,352 of sector and 96 of subcode), far fewer
    // than most records claim, so the expected lists come from the record texts.
    ASSERT_TRUE(chd_write_file(dir.path("d.chd"), chd_write_image(std::vector<uint8_t>(8 * 2448, 0), o)));
    CdTrackList *l = chd_parse(dir.path("d.chd").c_str());
    std::string s = l ? "" : "null";
    // List tracks are numbered from 1. The check on l comes first in the condition, so a failed
    // parse leaves the text at "null" and never reads the count.
    for (int i = 1; l && i <= l->count; i++) {
        const CdListTrack &t = l->tracks[i];
        s += std::to_string(t.type) + "/" + std::to_string(t.start) + "/" + std::to_string(t.length) + "/" +
             std::to_string(t.pregap) + " ";
        // Only track 1 carries the file name; the others leave it null.
        EXPECT_EQ(t.fname != nullptr, i == 1);
    }
    EXPECT_EQ(s, c.list);
    cdparse_destroy(l);
}

INSTANTIATE_TEST_SUITE_P(Disc, ChdRecords, ::testing::ValuesIn(chd_cases), case_name<ChdCase>);

// A CHD disc into the table: track 1 ends where track 2 starts, tracks lie in the image.
TEST(ChdDisc, TableAndSectorSize)
{
    disc_fixture::CaseFolder dir;
    ChdWriteOptions o;
    o.track_texts = {cht2(1, "MODE1", 5), cht2(2, "AUDIO", 7)};
    std::vector<uint8_t> frames(12 * 2448, 0);
    std::vector<uint8_t> head = disc_fixture::data_track(1, 2048);
    // Only the first 2,048 bytes of frame 0 are filled, because a MODE1 track stores user data
    // without sync or header.
    std::memcpy(frames.data(), head.data(), 2048);
    ASSERT_TRUE(chd_write_file(dir.path("d.chd"), chd_write_image(frames, o)));
    LogCapture log;
    // Without a cartridge the disc header is checked, so the count of zero warnings further down
    // proves that the header was read from the right place in the CHD.
    Lumo.rom_size = 0;
    ASSERT_EQ(load_cd_image(dir.path("d.chd").c_str(), CT_BIN), 0);
    cdd_load(2352);
    // Track 1 has 5 frames but ends at 8, the start of track 2 after rounding up to 4; 8 + 7 gives
    // the lead-out at 15.
    EXPECT_EQ(disc_fixture::toc_text(), "1:0-8 10:8-15 |15");
    EXPECT_EQ(cdd.toc.tracks[1].offset, 8);
    EXPECT_EQ(cdd.toc.tracks[1].handle, nullptr);
    // The track's own type decides the sector size: 2,048 wins although the load was asked for
    // with CT_BIN and 2,352.
    EXPECT_EQ(cdd.sector_size, 2048);
    EXPECT_EQ(disc_fixture::log_count("cd: bad cd image?"), 0);
    char *file = nullptr;
    int type = 0;
    ASSERT_EQ(cd_sheet_first_track(dir.path("d.chd").c_str(), 1, &file, &type), 1);
    EXPECT_EQ(std::string(file), dir.path("d.chd"));
    EXPECT_EQ(type, CT_ISO);
    // The caller owns the returned name and frees it.
    std::free(file);
}

// Numbered MP3 files beside a plain image: the patterns, the misses that end the search.
struct Mp3Case {
    const char *name;
    std::vector<const char *> files;
    // Table entries expected, with the data track counted. Files 02 and 03 give 3; numbers 04 to
    // 07 are then four misses in a row, so 08 is not reached. With 02 and 06 there are only three
    // misses between them, and 06 is still found.
    int tracks;
};
VANTREL_PRINT_CASE_BY_NAME(Mp3Case)

const Mp3Case mp3_cases[] = {
    {"space and two digits", {"Game 02.mp3", "Game 03.mp3", "Game 08.mp3"}, 3},
    {"three misses then found", {"Game 02.mp3", "Game-06.mp3"}, 3},
    {"four misses end the search", {"Game 02.mp3", "Game_07.mp3"}, 2},
    {"upper case and one digit", {"Game - 2.MP3", "Game_3.mp3"}, 3},
    {"numbers 0 and 1 count without misses", {"Game00.mp3", "Game 1.mp3", "Game 02.mp3"}, 4},
    {"name ending replaced", {"Ga02.mp3"}, 2},
};

class NumberedMp3 : public ::testing::TestWithParam<Mp3Case> {};

TEST_P(NumberedMp3, TracksFound)
{
    const Mp3Case &c = GetParam();
    disc_fixture::CaseFolder dir;
    dir.write("Game.iso", disc_fixture::data_track(4, 2048));
    std::vector<uint8_t> mp3 = disc_fixture::mp3_header(9);  // 128 kbit/s: 16,000 bytes a second
    // Two seconds at 16,000 bytes a second, which is 2 x 75 = 150 sectors for each file.
    mp3.resize(16000 * 2, 0);
    for (const char *f : c.files) dir.write(f, mp3);
    LogCapture log;
    ASSERT_EQ(load_cd_image(dir.path("Game.iso").c_str(), CT_ISO), 0);
    ASSERT_EQ(cdd.toc.last, c.tracks);
    for (int i = 1; i < c.tracks; i++) {
        EXPECT_EQ(cdd.toc.tracks[i].type, CT_MP3);
        // Tracks are packed in the order found, whatever number the file name has: Game 06 after
        // Game 02 becomes entry 2 and starts at 4 + 150 = 154.
        EXPECT_EQ(cdd.toc.tracks[i].start, 4 + (i - 1) * 150);
        EXPECT_EQ(cdd.toc.tracks[i].end, 4 + i * 150);
        EXPECT_NE(cdd.toc.tracks[i].handle, nullptr);
    }
    EXPECT_EQ(cdd.toc.end, 4 + (c.tracks - 1) * 150);
    EXPECT_EQ(disc_fixture::log_count("AUDIO - "), c.tracks - 1);
}

INSTANTIATE_TEST_SUITE_P(Disc, NumberedMp3, ::testing::ValuesIn(mp3_cases), case_name<Mp3Case>);

// The bit rate from the file's start or middle, none, and lengths past 32 bits.
TEST(Mp3Length, BitRateAndSize)
{
    disc_fixture::CaseFolder dir;
    std::vector<uint8_t> mid(40000, 0);
    mid[100] = 0xFF;  // 0xFF 0xFF: no header; the search moves on by two
    mid[101] = 0xFF;
    std::vector<uint8_t> h = disc_fixture::mp3_header(5);  // 64 kbit/s
    // The header sits 3 bytes past the middle of the 40,000-byte file, so it is found only by
    // scanning on from there.
    std::memcpy(&mid[20000 + 3], h.data(), 4);
    dir.write("mid.mp3", mid);
    dir.write("none.mp3", std::vector<uint8_t>(40000, 0xFF));
    std::vector<uint8_t> big = disc_fixture::mp3_header(14);  // 320 kbit/s
    dir.write_sparse("big.mp3", big, 60000000);
    LogCapture log;
    // 64 kbit/s is 8,000 bytes a second, so 40,000 bytes last 5 seconds or 375 sectors.
    EXPECT_EQ(handle_mp3(dir.path("mid.mp3").c_str(), 1), 40000 * 75 / 8000);
    EXPECT_EQ(handle_mp3(dir.path("none.mp3").c_str(), 2), -1);
    // The log counts tracks from 1, so index 2 is reported as track 3.
    EXPECT_EQ(disc_fixture::log_count("track  3: mp3 bitrate 0"), 1);
    // The product 4,500,000,000 does not fit in 32 bits, so this result needs wider arithmetic.
    EXPECT_EQ(handle_mp3(dir.path("big.mp3").c_str(), 3), 112500);  // 60,000,000 x 75 / 40,000
    EXPECT_EQ(handle_mp3(dir.path("gone.mp3").c_str(), 4), -1);
    // An index equal to the table's size is refused although the file itself is good.
    EXPECT_EQ(handle_mp3(dir.path("mid.mp3").c_str(), CD_TOC_ENTRIES), -1);
    cdd_toc_close();
}

struct SyncCase {
    const char *name;
    std::vector<uint8_t> bytes;
    // Offset of the first accepted header, or -1. Three bytes are enough for one, as "after noise"
    // shows with a header at 3 in a 6-byte buffer. In the skip case the 0xFF at 0 fails against
    // the 0xFF at 1 and the search resumes at 2, so the header starting at 1 is passed over and
    // the one at 4 is found.
    int offset;
};
VANTREL_PRINT_CASE_BY_NAME(SyncCase)

const SyncCase sync_cases[] = {
    {"at the start", {0xFF, 0xFB, 0x90, 0x64}, 0},
    {"after noise", {0x12, 0xFF, 0x00, 0xFF, 0xFB, 0x90}, 3},
    {"layer bits 00", {0xFF, 0xF9, 0x90, 0x64}, -1},
    {"bit rate index 15", {0xFF, 0xFB, 0xF0, 0x64}, -1},
    {"bit rate index 1", {0xFF, 0xFB, 0x10, 0x64}, -1},
    {"48 kHz", {0xFF, 0xFB, 0x94, 0x64}, -1},
    {"header cut at the end", {0x00, 0xFF, 0xFB}, -1},
    {"skip by two after a failed 0xFF", {0xFF, 0xFF, 0xFB, 0x90, 0xFF, 0xFB, 0x90}, 4},
};

class Mp3Sync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(Mp3Sync, FirstHeader)
{
    const SyncCase &c = GetParam();
    EXPECT_EQ(mp3_find_sync_word(c.bytes.data(), (int)c.bytes.size()), c.offset);
}

INSTANTIATE_TEST_SUITE_P(Disc, Mp3Sync, ::testing::ValuesIn(sync_cases), case_name<SyncCase>);

// Numbered MP3 tracks past 98:59:74: the crossing track is cut and counts.
TEST(Mp3Length, CutAtTheDiscLimit)
{
    disc_fixture::CaseFolder dir;
    dir.write("Game.iso", disc_fixture::data_track(4, 2048));
    std::vector<uint8_t> h = disc_fixture::mp3_header(1 + 1);  // 40 kbit/s: 5,000 bytes a second
    // 25,000,000 bytes at 5,000 a second are 5,000 seconds, or 375,000 sectors, so the next track
    // starts at 375,004.
    dir.write_sparse("Game 02.mp3", h, (int64_t)5000 * 5000);  // 375,000 sectors
    dir.write_sparse("Game 03.mp3", h, (int64_t)5000 * 1000);  // 75,000
    dir.write_sparse("Game 04.mp3", h, 5000);
    LogCapture log;
    ASSERT_EQ(load_cd_image(dir.path("Game.iso").c_str(), CT_ISO), 0);
    // 98:59:74 is sector 445,499, and less the 150 sectors of lead-in that gives the cut end
    // 445,349. The table's end keeps the uncut sum 375,004 + 75,000 = 450,004, and Game 04 gets no
    // entry.
    EXPECT_EQ(disc_fixture::toc_text(), "1:0-4 11:4-375004 11:375004-445349 |450004");
}

// Plain images: the header check, the six built-in lists and a cartridge beside the disc.
struct BuiltinCase {
    const char *name;
    // Padded to 14 characters, so "-00" falls in the same place for short and long numbers.
    const char *serial;
    int tracks;
    int end;
};
VANTREL_PRINT_CASE_BY_NAME(BuiltinCase)

const BuiltinCase builtin_cases[] = {
    {"T-95035", "GM T-95035 -00", 21, 265813},  {"T-127015", "GM T-127015-00", 52, 211971},
    {"T-113045", "GM T-113045-00", 15, 193896}, {"T-143025", "GM T-143025-00", 13, 199375},
    {"MK-4410", "GM MK-4410 -00", 26, 190500},  {"G-6013", "GM G-6013  -00", 29, 197194},
    {"other serial", "GM T-99999 -00", 1, 20},
};

class BuiltinLists : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(BuiltinLists, TrackEnds)
{
    const BuiltinCase &c = GetParam();
    disc_fixture::CaseFolder dir;
    dir.write("g.bin", disc_fixture::data_track(20, 2352, c.serial));
    // The second pass pretends a cartridge is present: the built-in list must then stay unused,
    // leaving the one data track of 20 sectors.
    for (uint32_t rom : {0u, 0x20000u}) {
        LogCapture log;
        Lumo.rom_size = rom;
        ASSERT_EQ(load_cd_image(dir.path("g.bin").c_str(), CT_BIN), 0);
        cdd_load(2352);
        EXPECT_EQ(cdd.toc.last, rom ? 1 : c.tracks);
        EXPECT_EQ(cdd.toc.end, rom ? 20 : c.end);
        // The entry after the last track holds the start of the lead-out, so it has to match the
        // table's end.
        EXPECT_EQ(cdd.toc.tracks[cdd.toc.last].start, cdd.toc.end);
        EXPECT_EQ(cdd.toc.tracks[0].start, 0);
        EXPECT_EQ(cdd.toc.tracks[cdd.toc.last - 1].end, cdd.toc.end);
        EXPECT_EQ(disc_fixture::log_count("cd: bad cd image?"), 0);
        cdd_toc_close();
    }
    // The size is global, so it is put back to keep later cases from running with a cartridge.
    Lumo.rom_size = 0;
}

INSTANTIATE_TEST_SUITE_P(Disc, BuiltinLists, ::testing::ValuesIn(builtin_cases), case_name<BuiltinCase>);

TEST(DiscHeader, CheckedOnlyWithoutACartridge)
{
    disc_fixture::CaseFolder dir;
    dir.write("plain.iso", std::vector<uint8_t>(4 * 2048, 0));
    dir.write("good.iso", disc_fixture::data_track(4, 2048));
    struct Row {
        const char *file;
        uint32_t rom;
        // Expected number of warnings. A bad header only logs: the load still returns 0 and the
        // table is the same in each row.
        int logged;
    } rows[] = {{"plain.iso", 0, 1}, {"plain.iso", 0x20000, 0}, {"good.iso", 0, 0}};
    for (const Row &r : rows) {
        LogCapture log;
        Lumo.rom_size = r.rom;
        ASSERT_EQ(load_cd_image(dir.path(r.file).c_str(), CT_ISO), 0);
        cdd_load(2048);
        EXPECT_EQ(disc_fixture::log_count("cd: bad cd image?"), r.logged) << r.file << " " << r.rom;
        EXPECT_EQ(cdd.sector_size, 2048);
        EXPECT_EQ(disc_fixture::toc_text(), "1:0-4 |4");
        cdd_toc_close();
    }
    Lumo.rom_size = 0;
    // A missing file fails the load itself and leaves no handle in the first entry.
    EXPECT_EQ(load_cd_image(dir.path("gone.iso").c_str(), CT_ISO), -1);
    EXPECT_EQ(cdd.toc.tracks[0].handle, nullptr);
}

}  // namespace disc_image_test
