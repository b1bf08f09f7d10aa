// The drive disc with a fake drive: the table of contents, the sheet, the track files, the
// chunk cache with its reader thread, unreadable sectors and a drive that hangs.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/app_settings.h"
#include "drive.h"
#include "drive_device.h"
#include "drive_fake.h"
#include "drive_reads.h"
#include "base/file_layer.h"
#include "base/log.h"
#include "base/paths.h"
#include "test_cases.h"

namespace drive_test {

// Gives each test a fresh fake drive and its own log file. The code under test keeps global state,
// so SetUp and TearDown put back the wait time, the log setting and the device calls for the next
// test.
class DriveDisc : public ::testing::Test {
protected:
    FakeDrive fake;
    std::string log_file;

    void SetUp() override
    {
        // The process id keeps test processes that run at the same time from writing to one log
        // file.
        log_file = ::testing::TempDir() + "drive_test_" + std::to_string(platform_process_id()) + ".log";
        std::remove(log_file.c_str());
        log_set_path(log_file.c_str());
        app_settings.log = 1;
        drive_stop_wait_ms = 15000;
        drive_stats_reset();
        drive_bind();  // on Windows this binds the system's drives: the fake goes in after it
        fake_drive_install(&fake);
    }
    void TearDown() override
    {
        // Releasing comes before closing: a reader stuck in a hanging read could not end
        // otherwise, and the close would wait for it. The loop below then allows about five
        // seconds, in steps of 10 ms, for readers left by an earlier close.
        fake_drive_release(&fake);
        drive_close();
        // A reader left running must end before the fake goes.
        for (int i = 0; i < 500 && drive_readers_left(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            drive_close();
        }
        drive_stop_wait_ms = 15000;
        fake_drive_install(nullptr);
        app_settings.log = 0;
        log_set_path(nullptr);
        std::remove(log_file.c_str());
    }
    std::string log_text()
    {
        std::ifstream in(log_file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void clear_reads()
    {
        // The reader thread may add to the list at this moment, so clearing it needs the lock.
        // reads() returns a copy for the same reason.
        std::lock_guard<std::mutex> hold(fake.lock);
        fake.read_starts.clear();
    }
    std::vector<int> reads()
    {
        std::lock_guard<std::mutex> hold(fake.lock);
        return fake.read_starts;
    }
    std::string sheet_of_open_disc()
    {
        FILE *f = disc_file_open(drive_sheet_path(), "rb");
        if (!f) return "(no sheet)";
        char text[4096] = {};
        // One byte less than the buffer is read, and the string is built from the count returned,
        // so its length is exactly what the file gave.
        size_t n = disc_file_read(text, 1, sizeof text - 1, f);
        disc_file_close(f);
        return std::string(text, n);
    }
};

TEST_F(DriveDisc, SheetOfDataAndAudioTrack)
{
    // The audio track starts at 3150 and has a pregap of two seconds, or 150 sectors. The data
    // track therefore ends at 3000, and the sheet carries a PREGAP line because the gap is in
    // neither track file.
    fake_drive_disc(&fake, {3150}, 4000);
    ASSERT_EQ(drive_open('D'), 1);
    EXPECT_EQ(drive_letter(), 'D');
    EXPECT_STREQ(drive_sheet_path(), "disc:\\TEST DISC.cue");
    EXPECT_EQ(sheet_of_open_disc(),
              "FILE \"track01.bin\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n"
              "FILE \"track02.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 01 00:00:00\r\n");
    EXPECT_EQ(drive_audio_readable(), 1);
    EXPECT_NE(log_text().find("Disc: drive D: \"TEST DISC\", 2 tracks, ends at sector 4000, data track 3000 "
                              "sectors, audio read: raw read"),
              std::string::npos)
        << log_text();
}

TEST_F(DriveDisc, FirstTrackMustBeData)
{
    // The probe looks past the audio track and finds the game; the opening refuses it.
    fake.tracks = {{1, 0, 0}, {2, 1, 3000}};
    fake.lead_out = 4000;
    fake.header_sector = 3000;
    fake.overseas = "AUDIO FIRST";
    DriveDiscEntry entries[8];
    EXPECT_EQ(drive_list_sega_cds(entries, 8), 1);
    EXPECT_EQ(drive_open('D'), 0);
    EXPECT_EQ(drive_letter(), 0);
    EXPECT_EQ(drive_sheet_path(), nullptr);
    EXPECT_NE(log_text().find("Disc: the first track of the disc in drive D: is not a data track"), std::string::npos)
        << log_text();
    // The refusal comes after the device was opened, so the failed opening has to close its handle
    // again.
    EXPECT_EQ(fake.open_handles, 0);
}

struct TitleCase {
    const char *name;
    const char *overseas, *domestic, *sheet;
};

class DriveTitle : public DriveDisc, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(DriveTitle, BecomesTheSheetName)
{
    fake.overseas = GetParam().overseas;
    fake.domestic = GetParam().domestic;
    fake_drive_disc(&fake, {}, 2000);
    ASSERT_EQ(drive_open('D'), 1);
    EXPECT_STREQ(drive_sheet_path(), GetParam().sheet);
    DriveDiscEntry entries[8];
    ASSERT_EQ(drive_list_sega_cds(entries, 8), 1);
    EXPECT_EQ(entries[0].letter, 'D');
    // The list and the opened disc must arrive at the same name, since a path made from a listed
    // title is later used to find the disc.
    EXPECT_EQ(std::string("disc:\\") + entries[0].title + ".cue", GetParam().sheet);
}

// Each forbidden character becomes one dash, so the seven in all_forbidden give seven dashes. A
// name of dots alone falls back to a fixed title, and an overseas title of spaces counts as empty.
// In the last case the final control byte turns into a space and is then trimmed.
const TitleCase drive_title_cases[] = {
    {"forbidden_characters", "A:B*C", "", "disc:\\A-B-C.cue"},
    {"only_dots", "...", "", "disc:\\Sega CD disc.cue"},
    {"all_forbidden", "\"/<>?\\|", "", "disc:\\-------.cue"},
    {"domestic_when_overseas_empty", "   ", "NIHON NO GAME  ", "disc:\\NIHON NO GAME.cue"},
    {"control_bytes_become_spaces", "X\x01Y\x7f", "", "disc:\\X Y.cue"},
};
INSTANTIATE_TEST_SUITE_P(Titles, DriveTitle, ::testing::ValuesIn(drive_title_cases), case_name<TitleCase>);

struct NameCase {
    const char *name;
    const char *path;
    int kind;  // -1 none, 0 sheet, 1 data, 2 audio
};

class DriveFileName : public DriveDisc, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DriveFileName, OpensWhatTheDiscHas)
{
    fake_drive_disc(&fake, {3150, 3500}, 4000);
    ASSERT_EQ(drive_open('D'), 1);
    FILE *f = file_open(GetParam().path, "rb");
    if (GetParam().kind < 0) {
        EXPECT_EQ(f, nullptr);
        return;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(disc_is_drive_file(f));
    ASSERT_EQ(file_seek(f, 0, SEEK_END), 0);
    // Indexed by kind. Track 1 ends 150 sectors before 3150, giving 3000 sectors of 2048 bytes,
    // and track 2 runs from 3150 to 3500, giving 350 of 2352. Entry 0 is not used, because the
    // sheet is checked by its first line.
    static const long sizes[] = {-1, 3000L * 2048, 350L * 2352};
    if (GetParam().kind == 0) {
        char line[64];
        ASSERT_EQ(file_seek(f, 0, SEEK_SET), 0);
        ASSERT_NE(file_gets(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, "FILE \"track01.bin\" BINARY\r\n");
    } else {
        EXPECT_EQ(file_tell(f), sizes[GetParam().kind]);
    }
    EXPECT_EQ(file_close(f), 0);
}

// Names match without regard to case. Any name ending in .cue opens the one sheet as long as
// something stands before the extension, while a track file needs the number of a track on the
// disc.
const NameCase drive_name_cases[] = {
    {"data_track", "disc:\\track01.bin", 1},
    {"audio_track_in_capitals", "DISC:\\TRACK02.BIN", 2},
    {"missing_track", "disc:\\track04.bin", -1},
    {"track_without_number", "disc:\\track.bin", -1},
    {"sheet_of_another_name", "disc:\\anything.cue", 0},
    {"sheet_in_capitals", "disc:\\X.CUE", 0},
    {"too_short_for_a_sheet", "disc:\\.cue", -1},
    {"other_extension", "disc:\\game.iso", -1},
};
INSTANTIATE_TEST_SUITE_P(Names, DriveFileName, ::testing::ValuesIn(drive_name_cases), case_name<NameCase>);

TEST_F(DriveDisc, NoDiscNoFiles)
{
    EXPECT_EQ(disc_file_open("disc:\\track01.bin", "rb"), nullptr);
    EXPECT_EQ(drive_audio_readable(), 0);
    // The address of a plain int plays a handle that the drive code did not give out. It must be
    // recognised as foreign and refused, not used as a drive file.
    int not_a_handle = 0;
    EXPECT_EQ(disc_file_close((FILE *)(void *)&not_a_handle), -1);
    EXPECT_FALSE(disc_is_drive_file((FILE *)(void *)&not_a_handle));
}

TEST_F(DriveDisc, SeekTellAndTheEndOfAnAudioFile)
{
    fake_drive_disc(&fake, {3150, 3160}, 4000);
    ASSERT_EQ(drive_open('D'), 1);
    FILE *f = disc_file_open("disc:\\track02.bin", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(disc_file_seek(f, 100, SEEK_SET), 0);
    EXPECT_EQ(disc_file_tell(f), 100);
    // From 100, going back 101 would land on -1. Both this and the unknown origin 7 are refused,
    // and the position must stay at 100 afterwards.
    EXPECT_EQ(disc_file_seek(f, -101, SEEK_CUR), -1);
    EXPECT_EQ(disc_file_seek(f, 0, 7), -1);
    EXPECT_EQ(disc_file_tell(f), 100);
    uint8_t b[2352 * 2];
    ASSERT_EQ(disc_file_seek(f, 0, SEEK_END), 0);
    EXPECT_EQ(disc_file_tell(f), 10 * 2352);
    EXPECT_EQ(disc_file_read(b, 1, sizeof b, f), 0u);
    ASSERT_EQ(disc_file_seek(f, 5, SEEK_END), 0);  // past the end is allowed
    EXPECT_EQ(disc_file_read(b, 1, sizeof b, f), 0u);
    // The last sector and a half cut at the end, in whole items.
    ASSERT_EQ(disc_file_seek(f, -2352 - 1176, SEEK_END), 0);
    // The position is 3528 bytes before the end, which holds three items of 1176, so the fourth
    // one asked for is missing. The first byte is halfway through the ninth sector of the track
    // and byte 3527 is the last of the tenth.
    EXPECT_EQ(disc_file_read(b, 1176, 4, f), 3u);
    EXPECT_EQ(b[0], fake_audio_byte(3150 + 8, 1176));
    EXPECT_EQ(b[3527], fake_audio_byte(3150 + 9, 2351));
    char line[8];
    EXPECT_EQ(disc_file_gets(line, sizeof line, f), nullptr);  // lines only from the sheet
    disc_file_close(f);
}

TEST_F(DriveDisc, SteppingBackIsServedFromTheSameChunk)
{
    fake_drive_disc(&fake, {3150}, 4000);
    ASSERT_EQ(drive_open('D'), 1);
    // Opening the disc reads its title from a sector, so the list is emptied to make the first
    // entry below the one caused by the file read.
    clear_reads();
    FILE *f = disc_file_open("disc:\\track01.bin", "rb");
    ASSERT_NE(f, nullptr);
    uint8_t sector[2048];
    ASSERT_EQ(disc_file_seek(f, 500 * 2048, SEEK_SET), 0);
    ASSERT_EQ(disc_file_read(sector, 2048, 1, f), 1u);
    EXPECT_EQ(sector[7], fake_data_byte(500, 7));
    ASSERT_EQ(disc_file_seek(f, 490 * 2048, SEEK_SET), 0);
    ASSERT_EQ(disc_file_read(sector, 2048, 1, f), 1u);
    EXPECT_EQ(sector[2047], fake_data_byte(490, 2047));
    DriveStats s = drive_stats();
    EXPECT_EQ(s.read_at_once, 1);
    EXPECT_EQ(s.read_at_once_data, 1);
    ASSERT_FALSE(reads().empty());
    // The chunk begins 16 sectors before the one asked for: 500 - 16 = 484. It runs to 547, so the
    // step back to 490 needs no new read. Only the first entry is checked, since the reader thread
    // may have added others after it.
    EXPECT_EQ(reads()[0], 484);
    disc_file_close(f);
}

TEST_F(DriveDisc, ReadingOnUsesTheChunkReadAhead)
{
    fake_drive_disc(&fake, {3150}, 4000);
    ASSERT_EQ(drive_open('D'), 1);
    FILE *f = disc_file_open("disc:\\track01.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(200 * 2048);
    ASSERT_EQ(disc_file_seek(f, 100 * 2048, SEEK_SET), 0);
    ASSERT_EQ(disc_file_read(bytes.data(), 2048, 200, f), 200u);
    int wrong = 0;
    // Counting mismatches gives one failure for the whole run instead of up to 600.
    for (int s = 0; s < 200; s++)
        for (int i : {0, 5, 2047}) wrong += bytes[(size_t)s * 2048 + i] != fake_data_byte(100 + s, i);
    EXPECT_EQ(wrong, 0);
    // 84-148 at once, then chunks of 64 (read ahead, or at once when the reader is late).
    DriveStats st = drive_stats();
    // Sectors 100 to 299 need the chunks starting at 84, 148, 212 and 276, hence at least four.
    // How they divide between the two counters depends on thread timing, but the first can only be
    // read at once.
    EXPECT_GE(st.read_ahead + st.read_at_once, 4);
    EXPECT_GE(st.read_at_once, 1);
    disc_file_close(f);
}

TEST_F(DriveDisc, ASectorTheReaderIsFillingIsWaitedFor)
{
    fake_drive_disc(&fake, {3150}, 4000);
    ASSERT_EQ(drive_open('D'), 1);
    fake.hang_from = 64;  // the read-ahead of 64-127 waits for the drive
    FILE *f = disc_file_open("disc:\\track01.bin", "rb");
    ASSERT_NE(f, nullptr);
    uint8_t b[2048];
    ASSERT_EQ(disc_file_read(b, 2048, 1, f), 1u);
    // Makes sure the reader is inside its read of 64 to 127 before sector 70 is asked for.
    // Otherwise the test could pass without waiting for a chunk that is being filled.
    ASSERT_TRUE(fake_drive_wait_hung(&fake));
    // The read below blocks this thread until the drive answers, so the release has to come from
    // another one. The 30 ms give that read time to start waiting.
    std::thread answer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        fake_drive_release(&fake);
    });
    ASSERT_EQ(disc_file_seek(f, 70 * 2048, SEEK_SET), 0);
    EXPECT_EQ(disc_file_read(b, 2048, 1, f), 1u);
    answer.join();
    EXPECT_EQ(b[9], fake_data_byte(70, 9));
    DriveStats s = drive_stats();
    EXPECT_EQ(s.read_at_once, 1);  // sector 70 came from the reader's chunk
    EXPECT_EQ(s.read_ahead, 1);
    disc_file_close(f);
}

TEST_F(DriveDisc, FifthAudioTrackTakesTheLeastRecentlyUsedChunk)
{
    // Tracks shorter than a chunk: no read-ahead, so every chunk read is counted below.
    fake_drive_disc(&fake, {3150, 3160, 3170, 3180, 3190}, 3200);
    ASSERT_EQ(drive_open('D'), 1);
    FILE *tracks[6] = {};
    for (int t = 2; t <= 6; t++) {
        char name[32];
        std::snprintf(name, sizeof name, "disc:\\track%02d.bin", t);
        tracks[t - 1] = disc_file_open(name, "rb");
        ASSERT_NE(tracks[t - 1], nullptr);
    }
    uint8_t b[2352];
    // Reads the first sector of a track and returns how many audio chunks have been read at once
    // so far. A result that did not grow means the chunk was still held.
    auto read_track = [&](int t) {
        disc_file_seek(tracks[t - 1], 0, SEEK_SET);
        EXPECT_EQ(disc_file_read(b, sizeof b, 1, tracks[t - 1]), 1u);
        EXPECT_EQ(b[9], fake_audio_byte(3150 + (t - 2) * 10, 9));
        return drive_stats().read_at_once_audio;
    };
    EXPECT_EQ(read_track(2), 1);
    EXPECT_EQ(read_track(3), 2);
    EXPECT_EQ(read_track(4), 3);
    EXPECT_EQ(read_track(5), 4);
    EXPECT_EQ(read_track(6), 5);  // takes track 2's chunk
    // This read also makes track 3 the most recently used, leaving track 4 as the oldest. If
    // chunks were replaced in the order they were loaded, track 3 would go next instead.
    EXPECT_EQ(read_track(3), 5);  // still held
    EXPECT_EQ(read_track(2), 6);  // read again, into track 4's chunk
    EXPECT_EQ(read_track(5), 6);
    // Track 4 lost its chunk to track 2 two reads ago, so it has to be read again and the count
    // reaches 7.
    EXPECT_EQ(read_track(4), 7);
    for (int t = 2; t <= 6; t++) disc_file_close(tracks[t - 1]);
}

TEST_F(DriveDisc, UnreadableSectorsAreZerosAndCounted)
{
    fake_drive_disc(&fake, {3150, 3160}, 4000);
    // The two kinds of track fail differently. Data around a bad sector is still delivered and
    // only 20 and 22 become zeros, while a bad audio sector silences its whole chunk.
    fake.bad_sectors = {20, 22, 3152};
    ASSERT_EQ(drive_open('D'), 1);
    FILE *f = disc_file_open("disc:\\track01.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> b(8 * 2048);
    ASSERT_EQ(disc_file_seek(f, 18 * 2048, SEEK_SET), 0);
    ASSERT_EQ(disc_file_read(b.data(), 2048, 8, f), 8u);
    for (int s = 0; s < 8; s++) {
        int sector = 18 + s, bad = sector == 20 || sector == 22;
        EXPECT_EQ(b[(size_t)s * 2048 + 3], bad ? 0 : fake_data_byte(sector, 3)) << sector;
    }
    FILE *audio = disc_file_open("disc:\\track02.bin", "rb");
    ASSERT_NE(audio, nullptr);
    // Filled with 0xFF so that a zero afterwards proves the read wrote silence and did not just
    // leave the buffer alone.
    std::vector<uint8_t> a(2352, 0xFF);
    ASSERT_EQ(disc_file_read(a.data(), 2352, 1, audio), 1u);
    EXPECT_EQ(a[0], 0);  // the audio chunk holding sector 3152 is silence
    // Two for the data sectors 20 and 22 and one for the audio chunk, which counts once however
    // many sectors it holds.
    EXPECT_EQ(drive_stats().read_errors, 3);
    std::string log = log_text();
    EXPECT_NE(log.find("Disc: the data sector 20 could not be read (error 23)"), std::string::npos) << log;
    EXPECT_NE(log.find("Disc: the audio sectors at 3150 could not be read (error 87, sense 000000)"), std::string::npos)
        << log;
    disc_file_close(f);
    disc_file_close(audio);
}

struct FirstSectorCase {
    const char *name;
    int wrong_reads;
    const char *line;
};

class DriveFirstSector : public DriveDisc, public ::testing::WithParamInterface<FirstSectorCase> {};

TEST_P(DriveFirstSector, IsReadAgainUntilRight)
{
    fake_drive_disc(&fake, {}, 2000);
    ASSERT_EQ(drive_open('D'), 1);
    // Set after the opening, because that reads the same sector for the title and would use up
    // some of the wrong answers.
    fake.wrong_first_reads = GetParam().wrong_reads;
    FILE *f = disc_file_open("disc:\\track01.bin", "rb");
    ASSERT_NE(f, nullptr);
    char head[16];
    ASSERT_EQ(disc_file_read(head, 16, 1, f), 1u);
    std::string log = log_text();
    EXPECT_NE(log.find(GetParam().line), std::string::npos) << log;
    // There are five tries, so a fifth wrong one ends in the "could not be read right" line and no
    // further reading is announced. With five wrong reads the bad bytes are handed over, which the
    // comparison below expects.
    EXPECT_EQ(log.find("reading it again (5)"), std::string::npos);
    EXPECT_EQ(std::memcmp(head, "SEGADISCSYSTEM", 14) == 0, GetParam().wrong_reads < 5);
    disc_file_close(f);
}

const FirstSectorCase drive_first_sector_cases[] = {
    {"right_at_once", 0, "Disc: the first sector read is as it should be"},
    {"right_at_try_3", 2, "Disc: the first sector was read right at try 3"},
    {"reading_again", 1, "did not start with SEGADISCSYSTEM (EE EE EE EE EE EE EE EE): reading it again (1)"},
    {"never_right", 5, "Disc: the first sector could not be read right (the game will probably not start)"},
};
INSTANTIATE_TEST_SUITE_P(Retries, DriveFirstSector, ::testing::ValuesIn(drive_first_sector_cases),
                         case_name<FirstSectorCase>);

// method is the expected outcome: 1 for the raw read, 2 for SCSI READ CD and 0 when neither works.
// The raw read is chosen when both are possible.
struct AudioMethodCase {
    const char *name;
    int raw, scsi;
    int method;
    const char *text;
};

class DriveAudioMethod : public DriveDisc, public ::testing::WithParamInterface<AudioMethodCase> {};

TEST_P(DriveAudioMethod, IsFoundAndUsed)
{
    fake_drive_disc(&fake, {3150}, 4000);
    fake.raw_audio = GetParam().raw;
    fake.scsi_audio = GetParam().scsi;
    ASSERT_EQ(drive_open('D'), 1);
    EXPECT_NE(log_text().find(std::string("audio read: ") + GetParam().text), std::string::npos) << log_text();
    EXPECT_EQ(drive_audio_readable(), GetParam().method != 0);
    // The pass-through handle stays open only for SCSI READ CD.
    EXPECT_EQ(fake.open_handles, GetParam().method == 2 ? 2 : 1);
    FILE *f = disc_file_open("disc:\\track02.bin", "rb");
    ASSERT_NE(f, nullptr);
    uint8_t b[2352];
    ASSERT_EQ(disc_file_read(b, 2352, 1, f), 1u);
    // Without a way to read audio the file still opens and delivers its full length, but as zeros.
    EXPECT_EQ(b[100], GetParam().method ? fake_audio_byte(3150, 100) : 0);
    EXPECT_EQ(drive_stats().read_errors, 0);  // no way to read audio is not an error
    disc_file_close(f);
    drive_close();
    EXPECT_EQ(fake.open_handles, 0);
}

const AudioMethodCase drive_audio_method_cases[] = {
    {"raw_read", 1, 1, 1, "raw read"},
    {"scsi_read_cd", 0, 1, 2, "SCSI READ CD"},
    {"none", 0, 0, 0, "not possible (the music will not play)"},
};
INSTANTIATE_TEST_SUITE_P(Methods, DriveAudioMethod, ::testing::ValuesIn(drive_audio_method_cases),
                         case_name<AudioMethodCase>);

TEST_F(DriveDisc, HangingDriveKeepsWhatTheReaderUses)
{
    fake_drive_disc(&fake, {3150}, 4000);
    ASSERT_EQ(drive_open('D'), 1);
    fake.hang_from = 64;  // the read-ahead after the first chunk hangs
    FILE *f = disc_file_open("disc:\\track01.bin", "rb");
    ASSERT_NE(f, nullptr);
    uint8_t b[2048];
    ASSERT_EQ(disc_file_read(b, 2048, 1, f), 1u);
    ASSERT_TRUE(fake_drive_wait_hung(&fake));
    // Shortened only after the reader is known to hang, so that the close gives up after 20 ms
    // instead of holding the test for 15 seconds.
    drive_stop_wait_ms = 20;
    drive_close();
    EXPECT_EQ(drive_letter(), 0);
    EXPECT_EQ(drive_readers_left(), 1);
    // Closing must not take the handle from a thread still inside a device call, so it stays open
    // for as long as the reader runs.
    EXPECT_EQ(fake.open_handles, 1);  // the reader's device handle is still open
    EXPECT_NE(log_text().find("Disc: the reader thread did not stop in 15 seconds (the drive did not answer)"),
              std::string::npos)
        << log_text();
    // The drive answers again: the reader fills its buffer, ends, and the next open frees it.
    fake.hang_from = -1;
    // Changing hang_from affects only later reads. The one already waiting looks at released, so
    // it needs this call to go on.
    fake_drive_release(&fake);
    drive_stop_wait_ms = 15000;
    ASSERT_EQ(drive_open('D'), 1);
    EXPECT_EQ(drive_readers_left(), 0);
    // One handle, for the newly opened disc: the old reader's handle was closed when its leftovers
    // were freed.
    EXPECT_EQ(fake.open_handles, 1);
    EXPECT_EQ(log_text().find("Disc: the old reader thread is still running"), std::string::npos);
}

TEST_F(DriveDisc, RereadKeepsTheOpenFiles)
{
    fake_drive_disc(&fake, {3150}, 4000);
    ASSERT_EQ(drive_open('D'), 1);
    FILE *f = disc_file_open("disc:\\track01.bin", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(disc_file_seek(f, 3 * 2048, SEEK_SET), 0);
    EXPECT_EQ(drive_reread(), 1);
    // Reading the disc again leaves an open file at its position, here at the start of sector 3.
    EXPECT_EQ(disc_file_tell(f), 3 * 2048);
    uint8_t b[2048];
    ASSERT_EQ(disc_file_read(b, 2048, 1, f), 1u);
    EXPECT_EQ(b[1], fake_data_byte(3, 1));
    fake.has_disc = 0;
    EXPECT_EQ(drive_reread(), 0);
    EXPECT_EQ(disc_file_read(b, 2048, 1, f), 0u);  // no disc: nothing read, the handle stays
    EXPECT_EQ(disc_file_close(f), 0);
}

TEST_F(DriveDisc, PathAvailableOpensTheDiscOfThatName)
{
    fake_drive_disc(&fake, {3150}, 4000);
    EXPECT_EQ(drive_path_available("disc:\\Other Disc.cue"), 0);
    // The question has a side effect: a path that matches the title without regard to case opens
    // the disc in the drive. Asking again with the disc open must still give 1.
    EXPECT_EQ(drive_path_available("DISC:\\test disc.CUE"), 1);
    EXPECT_EQ(drive_letter(), 'D');
    EXPECT_EQ(drive_path_available("disc:\\TEST DISC.cue"), 1);
}

TEST_F(DriveDisc, StatisticsLines)
{
    fake_drive_disc(&fake, {3150}, 4000);
    ASSERT_EQ(drive_open('D'), 1);
    FILE *f = disc_file_open("disc:\\track01.bin", "rb");
    uint8_t b[2048];
    ASSERT_EQ(disc_file_read(b, 2048, 1, f), 1u);
    drive_stats_log();
    // Writing the statistics also sets the counters back to zero. The one chunk read at once
    // appears in the log line below but no longer here.
    EXPECT_EQ(drive_stats().read_at_once, 0);
    drive_close();
    std::string log = log_text();
    EXPECT_NE(log.find("Disc: 0 chunks were read ahead in time, 1 were read when the game asked for them (1 data, 0 "
                       "audio), 0 read errors"),
              std::string::npos)
        << log;
    // This is the first read since the opening, so neither chunk holds anything yet and both show
    // as -1 + 0.
    EXPECT_NE(log.find("Disc: data chunk read at once: sector 0 (the chunk in use -1 + 0, the one ahead -1 + 0, "
                       "reader busy 0, asked 0)"),
              std::string::npos)
        << log;
}

TEST_F(DriveDisc, ReportOfADrive)
{
    fake_drive_disc(&fake, {3150}, 4000);
    fake.raw_audio = 0;
    char text[4096];
    EXPECT_EQ(drive_report_all(text, sizeof text), 1);
    // The fake's rules explain each line. With raw_audio off, raw audio fails with 87, and so does
    // raw data because fake_raw accepts only the CDDA mode. fake_scsi takes only the audio form of
    // the command, so the data form gets sense 056400. The 0 ms come from the clock that stands
    // still.
    EXPECT_STREQ(text, "Drive D: is FAKE CD-ROM DRIVE 1.0\r\n"
                       "Drive D: a disc with 1 data and 1 audio tracks, a Sega CD disc: TEST DISC\r\n"
                       "  track 1: data, starts at sector 0\r\n"
                       "  track 2: audio, starts at sector 3150\r\n"
                       "  the disc ends at sector 4000\r\n"
                       "  data track, sector read: ok (0 ms)\r\n"
                       "  data track, raw sector read (2352 bytes): failed (error 87)\r\n"
                       "  audio track 2, raw sector read: failed (error 87)\r\n"
                       "  data track, SCSI READ CD (2352 bytes): failed (error 1117, sense 056400)\r\n"
                       "  audio track 2, SCSI READ CD: ok\r\n");
    EXPECT_EQ(fake.open_handles, 0);
    fake.has_disc = 0;
    EXPECT_EQ(drive_report_all(text, sizeof text), 1);
    EXPECT_STREQ(text, "Drive D: no disc in the drive (error 21)\r\n");
    // With the device calls reset there are no drive letters to look at, which is a different
    // answer from a drive without a disc.
    fake_drive_install(nullptr);
    EXPECT_EQ(drive_report_all(text, sizeof text), 0);
    EXPECT_STREQ(text, "No optical drive found (a virtual drive counts too)\r\n");
    EXPECT_NE(log_text().find("Disc: No optical drive found (a virtual drive counts too)"), std::string::npos);
}

// Tables of contents as the drive gives them.
TEST(DriveToc, RowsLeadOutAndDamagedLengths)
{
    uint8_t toc[DRIVE_TOC_BYTES] = {};
    DriveTocEntry rows[100];
    int32_t lead_out = -5;
    // The length counts two bytes of track numbers and eight per row, so one track needs at least
    // 10.
    toc[1] = 9;  // too short to hold a track
    EXPECT_EQ(drive_toc_parse(toc, rows, &lead_out), 0);
    // Two tracks and no lead-out: it follows the last track.
    toc[1] = 18;
    // The length of 18 stands for 2 + 2 * 8, so two rows follow, at bytes 4 and 12. In each, byte
    // 1 has bit 4 set for data, byte 2 is the track number and bytes 5 to 7 are minutes, seconds
    // and frames.
    toc[4 + 1] = 0x14, toc[4 + 2] = 1, toc[4 + 6] = 2;                                       // 00:02:00 = 0
    toc[12 + 1] = 0x10, toc[12 + 2] = 2, toc[12 + 5] = 1, toc[12 + 6] = 2, toc[12 + 7] = 3;  // 01:02:03
    ASSERT_EQ(drive_toc_parse(toc, rows, &lead_out), 2);
    EXPECT_EQ(rows[0].is_data, 1);
    EXPECT_EQ(rows[1].is_data, 0);
    EXPECT_EQ(rows[1].start, 4500 + 150 + 3 - 150);
    // Without a lead-out row the end is assumed one sector after the last start, here 4503 + 1.
    EXPECT_EQ(lead_out, rows[1].start + 1);
    // A length claiming more than 100 descriptors reads 100 and no further.
    toc[0] = 0xFF, toc[1] = 0xFF;
    // 0xFFFF would mean 8191 rows, far more than the table or the rows array holds, so the count
    // has to stop at 100.
    EXPECT_EQ(drive_toc_parse(toc, rows, &lead_out), 100);
}

TEST(DriveToc, DataLengthAndPregap)
{
    const DriveTocEntry with_gap[] = {{1, 1, 0}, {2, 0, 3150}};
    const DriveTocEntry short_gap[] = {{1, 1, 0}, {2, 0, 151}};
    const DriveTocEntry no_gap[] = {{1, 1, 0}, {2, 0, 150}};
    const DriveTocEntry data_only[] = {{1, 1, 16}};
    EXPECT_EQ(drive_data_length(with_gap, 2, 4000), 3000);
    // The 150 sectors of pregap come off only if something is left: 151 gives 1, but in the next
    // case 150 would give 0, so the track keeps its full length and gets no PREGAP line. A disc of
    // data alone runs to the lead-out, 4000 - 16 = 3984.
    EXPECT_EQ(drive_data_length(short_gap, 2, 4000), 1);
    EXPECT_EQ(drive_data_length(no_gap, 2, 4000), 150);
    EXPECT_EQ(drive_data_length(data_only, 1, 4000), 3984);
    char sheet[256];
    ASSERT_EQ(drive_sheet_build(no_gap, 2, 150, sheet, sizeof sheet), 1);
    EXPECT_EQ(std::string(sheet).find("PREGAP"), std::string::npos);
    // A sheet that does not fit is given up as a whole: the buffer becomes an empty string, not
    // the part that fitted.
    EXPECT_EQ(drive_sheet_build(with_gap, 2, 3000, sheet, 40), 0);  // does not fit
    EXPECT_STREQ(sheet, "");
}

TEST(DriveScsi, ReadCdCommandAndSense)
{
    // Static because the function put into the table below is a plain function pointer, so its
    // lambda cannot capture local variables.
    static uint8_t seen[12];
    static uint32_t seen_bytes;
    DriveDeviceOps saved = drive_device_ops;
    drive_device_ops.scsi_in = [](DriveDevice *, const uint8_t *cdb, void *, uint32_t bytes, uint32_t timeout,
                                  uint8_t *status, uint8_t *sense, uint32_t *) {
        std::memcpy(seen, cdb, 12);
        seen_bytes = bytes;
        std::memset(sense, 0, 32);
        // Only the low four bits of this byte are the sense key, so 0xF3 must come out as 03 in
        // the combined value 0x031105.
        sense[2] = 0xF3;
        sense[12] = 0x11;
        sense[13] = 0x05;
        *status = timeout == 10 ? 2 : 0;
        return 1;
    };
    uint8_t buffer[2352 * 2];
    uint32_t error = 0, sense = 0;
    EXPECT_EQ(scsi_read_cd(nullptr, 0x01020304, 2, 1, buffer, &error, &sense), 0);
    // The sector address goes into bytes 2 to 5 with the high byte first, and the sector count
    // ends in byte 8. Between audio and data only the sector type in byte 1 and the requested
    // parts in byte 9 change.
    const uint8_t audio[12] = {0xBE, 0x04, 1, 2, 3, 4, 0, 0, 2, 0x10, 0, 0};
    EXPECT_EQ(std::memcmp(seen, audio, 12), 0);
    EXPECT_EQ(seen_bytes, 2u * 2352);
    EXPECT_EQ(error, 1117u);
    EXPECT_EQ(sense, 0x031105u);
    scsi_read_cd(nullptr, 7, 1, 0, buffer, &error, &sense);
    const uint8_t data[12] = {0xBE, 0x00, 0, 0, 0, 7, 0, 0, 1, 0xF8, 0, 0};
    EXPECT_EQ(std::memcmp(seen, data, 12), 0);
    // The table is shared by all tests in the process and has to be put back. An ASSERT above
    // would return before this line, while EXPECT carries on to it.
    drive_device_ops = saved;
}

#ifdef _WIN32
// The system's own drives: Wine presents no optical drive, so the report says so.
TEST(DriveWindows, ReportOfTheSystemDrives)
{
    drive_device_bind_win32();
    // Counts the optical drives straight from the system, so the report is checked against a
    // number that the drive code had no part in.
    int optical = 0;
    DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; i++) {
        char root[4] = {(char)('A' + i), ':', '\\', 0};
        optical += (mask >> i & 1) && GetDriveTypeA(root) == DRIVE_CDROM;
    }
    char text[8192];
    EXPECT_EQ(drive_report_all(text, sizeof text), optical);
    if (!optical) {
        EXPECT_STREQ(text, "No optical drive found (a virtual drive counts too)\r\n");
        DriveDiscEntry entries[8];
        EXPECT_EQ(drive_list_sega_cds(entries, 8), 0);
        EXPECT_EQ(drive_open('D'), 0);
        EXPECT_EQ(drive_letter(), 0);
    }
    drive_device_ops_reset();
}
#endif

}  // namespace drive_test
