// Disc images made by the tests: the track tables of cue sheets and bare images, their
// sectors, audio and subcode.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cd_hw/disc_image.h"
#include "disc_files.h"
#include "test_cases.h"

namespace {

// end is the first frame after the track, so a track of 750 frames from 0 is 0 to 750.
struct TrackRow {
    int32_t start, end, type;
};

void expect_tracks(const std::vector<TrackRow> &rows, int32_t lead_out)
{
    const DiscToc &toc = disc_image.toc;
    // The count must match before the loop uses it as an index into the table. The lead-out is
    // checked twice below, as toc.end and as the start of the entry after the last track.
    ASSERT_EQ(toc.last, (int32_t)rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(toc.tracks[i].start, rows[i].start) << "track " << i + 1;
        EXPECT_EQ(toc.tracks[i].end, rows[i].end) << "track " << i + 1;
        EXPECT_EQ(toc.tracks[i].type, rows[i].type) << "track " << i + 1;
    }
    EXPECT_EQ(toc.end, lead_out);
    EXPECT_EQ(toc.tracks[toc.last].start, lead_out);
}

// The left samples of count samples of track index from frame.
std::vector<int16_t> left_samples(int index, int32_t frame, uint32_t count)
{
    std::vector<int16_t> s(2 * count);
    disc_image_seek_audio(index, frame);
    // Samples come in left and right pairs, and only those reported as read are returned, so a
    // short read shows in the length of the result.
    uint32_t got = disc_image_read_audio(index, s.data(), count);
    std::vector<int16_t> left;
    for (uint32_t i = 0; i < got; i++) left.push_back(s[2 * i]);
    return left;
}

// One BIN of 1,500 frames: data 0-749, audio 750-1499 (frames from the file's start).
std::string single_bin_sheet(const std::string &dir, const std::string &extra)
{
    std::vector<uint8_t> bin = disc_data_frames(0, 750);
    std::vector<uint8_t> audio = disc_audio_frames(750, 750, 441);
    bin.insert(bin.end(), audio.begin(), audio.end());
    disc_write(dir + "game.bin", bin);
    // The extra text lands between the TRACK 02 line and its indexes and so applies to track 2.
    // This sheet ends its lines with CR LF, where the other sheets here use LF alone.
    disc_write_text(dir + "game.cue", "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
                                      "  TRACK 02 AUDIO\r\n" +
                                          extra + "    INDEX 00 00:10:00\r\n    INDEX 01 00:12:00\r\n");
    return dir + "game.cue";
}

TEST(DiscCueSheet, OneBinForAllTracks)
{
    std::string dir = disc_test_folder();
    uint8_t header[528];
    ASSERT_EQ(disc_image_open(single_bin_sheet(dir, "").c_str(), header, sizeof header), 528);
    EXPECT_EQ(disc_image.loaded, 1);
    EXPECT_EQ(disc_image.sector_size, 2352);
    // Track 2 starts at its INDEX 01, frame 900. Its pregap from frame 750 is stored in the BIN
    // and is left out of both tracks.
    expect_tracks({{0, 750, DISC_TRACK_MODE1}, {900, 1500, DISC_TRACK_AUDIO}}, 1500);
    EXPECT_EQ(disc_image.toc.tracks[0].file, disc_image.toc.tracks[1].file);
    // The header is user data, taken after the 16 bytes of sync and header of the raw frame.
    EXPECT_EQ(header[0], disc_data_byte(0, 0));
    EXPECT_EQ(header[527], disc_data_byte(0, 527));

    // Sectors: user data of a frame; the mode-2 form gives the sub-header and 2,328 bytes.
    uint8_t data[2328], sub[4];
    ASSERT_EQ(disc_image_read_sector(749, data, nullptr), 1);
    EXPECT_EQ(data[0], disc_data_byte(749, 0));
    EXPECT_EQ(data[2047], disc_data_byte(749, 2047));
    // A mode-2 frame has its sub-header twice, at raw bytes 16-19 and 20-23, and its data from
    // byte 24. The second copy is expected here: raw byte 20 is user byte 4 of the mode-1 frame,
    // and raw byte 24 is user byte 8.
    ASSERT_EQ(disc_image_read_sector(3, data, sub), 1);
    EXPECT_EQ(sub[0], disc_data_byte(3, 4));
    EXPECT_EQ(data[0], disc_data_byte(3, 8));
    EXPECT_EQ(disc_image_read_sector(-1, data, nullptr), 0);

    // Audio of frame 900 is the file's frame 900.
    std::vector<int16_t> left = left_samples(1, 900, 588);
    ASSERT_EQ(left.size(), 588u);
    EXPECT_EQ(left[0], disc_tone_sample(900 * 588, 441));
    EXPECT_EQ(left[587], disc_tone_sample(900 * 588 + 587, 441));
    // Past the file's end a short read gives silence.
    left = left_samples(1, 1499, 1000);
    ASSERT_EQ(left.size(), 1000u);
    EXPECT_EQ(left[587], disc_tone_sample(1499 * 588 + 587, 441));
    EXPECT_EQ(left[588], 0);
    EXPECT_EQ(left[999], 0);

    disc_image_close();
    // Closing also empties the track table, so no track keeps a pointer to a closed file.
    EXPECT_EQ(disc_image.loaded, 0);
    EXPECT_EQ(disc_image.toc.last, 0);
    EXPECT_EQ(disc_image.toc.tracks[0].file, nullptr);
}

// loaded is 2 as soon as the sheet has a loop line, even one that says not to loop. In loop, 1 is
// REM LOOP, -1 is REM NOLOOP and 0 is neither.
struct LoopCase {
    const char *name;
    const char *line;
    int32_t loaded, loop, loop_offset;
};
VANTREL_PRINT_CASE_BY_NAME(LoopCase)

const LoopCase loop_cases[] = {
    {"no loop line", "", 1, 0, 0},
    {"loop", "    REM LOOP\r\n", 2, 1, 0},
    {"loop with offset", "    REM LOOP 300\r\n", 2, 1, 300},
    {"no loop", "    REM NOLOOP\r\n", 2, -1, 0},
};

class DiscLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(DiscLoop, SheetLoopLinesMarkTheTrack)
{
    std::string dir = disc_test_folder();
    uint8_t header[528];
    ASSERT_EQ(disc_image_open(single_bin_sheet(dir, GetParam().line).c_str(), header, sizeof header), 528);
    EXPECT_EQ(disc_image.loaded, GetParam().loaded);
    // The line stands under TRACK 02, so the mark is expected at index 1.
    EXPECT_EQ(disc_image.toc.tracks[1].loop, GetParam().loop);
    EXPECT_EQ(disc_image.toc.tracks[1].loop_offset, GetParam().loop_offset);
    disc_image_close();
}

INSTANTIATE_TEST_SUITE_P(Sheets, DiscLoop, ::testing::ValuesIn(loop_cases), case_name<LoopCase>);

TEST(DiscCueSheet, OneFilePerTrackWithPregaps)
{
    std::string dir = disc_test_folder();
    disc_write(dir + "t1.bin", disc_data_frames(0, 300));
    disc_write(dir + "t2.bin", disc_audio_frames(0, 200, 441));
    // The WAV has a tone of another pitch than the BIN, so samples taken from the wrong file would
    // not match.
    disc_write_wav(dir + "t3.wav", 0, 100 * 588, 882);
    disc_write_text(dir + "d.cue", "FILE \"t1.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                                   "FILE \"t2.bin\" BINARY\n TRACK 02 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:00:00\n"
                                   "FILE \"t3.wav\" WAVE\n TRACK 03 AUDIO\n  PREGAP 00:01:00\n  INDEX 01 00:00:00\n");
    uint8_t header[528];
    ASSERT_EQ(disc_image_open((dir + "d.cue").c_str(), header, sizeof header), 528);
    // PREGAP adds time that no file holds. Track 2 starts at 300 + 150 = 450 and ends after its
    // 200 frames at 650; track 3 starts at 650 + 75 = 725 and ends at 825.
    expect_tracks({{0, 300, 1}, {450, 650, 0}, {725, 825, 0}}, 825);
    std::vector<int16_t> left = left_samples(1, 451, 2);
    // Frame 451 of the disc is frame 1 of the second file, which begins at sample 588.
    EXPECT_EQ(left[0], disc_tone_sample(588, 441));
    left = left_samples(2, 725, 2);
    EXPECT_EQ(left[1], disc_tone_sample(1, 882));
    disc_image_close();
}

// A second file holding two tracks: the second starts at its INDEX 01 in that file, the
// first ends at the INDEX 00, and the pregaps of the sheet are not in the files.
TEST(DiscCueSheet, FileWithTwoTracksAfterAnother)
{
    std::string dir = disc_test_folder();
    disc_write(dir + "t1.bin", disc_data_frames(0, 300));
    disc_write(dir + "t2.bin", disc_audio_frames(0, 500, 441));
    disc_write(dir + "t3.bin", disc_audio_frames(0, 100, 882));
    disc_write_text(dir + "d.cue", "FILE \"t1.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                                   "FILE \"t2.bin\" BINARY\n TRACK 02 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:00:00\n"
                                   " TRACK 03 AUDIO\n  INDEX 00 00:02:00\n  INDEX 01 00:04:00\n"
                                   "FILE \"t3.bin\" BINARY\n TRACK 04 AUDIO\n  INDEX 01 00:00:00\n");
    uint8_t header[528];
    ASSERT_EQ(disc_image_open((dir + "d.cue").c_str(), header, sizeof header), 528);
    // The second file begins at 300 + 150 = 450. Its INDEX 00 at 150 ends track 2 at 600, its
    // INDEX 01 at 300 starts track 3 at 750, and its 500 frames end at 950, where track 4 follows
    // without a gap.
    expect_tracks({{0, 300, 1}, {450, 600, 0}, {750, 950, 0}, {950, 1050, 0}}, 1050);
    EXPECT_EQ(disc_image.toc.tracks[2].file, disc_image.toc.tracks[1].file);
    std::vector<int16_t> left = left_samples(2, 750, 1);
    // Frame 750 of the disc is frame 750 - 450 = 300 of the shared file.
    EXPECT_EQ(left[0], disc_tone_sample(300 * 588, 441));
    left = left_samples(3, 951, 1);
    EXPECT_EQ(left[0], disc_tone_sample(588, 882));
    disc_image_close();
}

// A cartridge with a sheet of the same name beside it. The result 0 says there is no CD to boot,
// while loaded says that there are audio tracks to play.
TEST(DiscCueSheet, BinRomWithAudioSheetGivesZeroWithTracks)
{
    std::string dir = disc_test_folder();
    std::vector<uint8_t> rom(0x20000, 0x4E);
    // The cartridge's own mark at 0x100, and no disc mark at the start of the file.
    std::memcpy(rom.data() + 0x100, "SEGA MEGA DRIVE ", 16);
    disc_write(dir + "cart.bin", rom);
    disc_write(dir + "music.bin", disc_audio_frames(0, 600, 441));
    disc_write_text(dir + "cart.cue", "FILE \"music.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                      " TRACK 02 AUDIO\n  INDEX 00 00:04:00\n  INDEX 01 00:06:00\n");
    uint8_t header[528];
    EXPECT_EQ(disc_image_open((dir + "cart.bin").c_str(), header, sizeof header), 0);
    EXPECT_EQ(disc_image.loaded, 1);
    // No track holds data, so there is no sector size.
    EXPECT_EQ(disc_image.sector_size, 0);
    expect_tracks({{0, 300, 0}, {450, 600, 0}}, 600);
    disc_image_close();
}

// Sheets that give no disc.
struct RefusedCase {
    // In the case over 99 minutes, the pregap 98:59:74 is 445,499 frames. With the 200 frames of
    // a.bin that passes the limit of 445,500.
    const char *name;
    const char *sheet;
};
VANTREL_PRINT_CASE_BY_NAME(RefusedCase)

const RefusedCase refused_cases[] = {
    {"over 99 minutes", "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                        " TRACK 02 AUDIO\n  PREGAP 98:59:74\n  INDEX 01 00:00:00\n"},
    {"missing file", "FILE \"none.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"},
    {"no tracks", "REM nothing here\n"},
    {"file name too long", "FILE \"LONG\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"},
};

class DiscRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DiscRefused, SheetGivesNoDisc)
{
    std::string dir = disc_test_folder();
    // A track file named longer than a path may be is refused, even when the name cut to
    // that length is a file.
    std::string sheet = GetParam().sheet;
    size_t at = sheet.find("LONG");
    if (at != std::string::npos) {
        std::string name(300, 'n');
        sheet.replace(at, 4, name);
        // The decoy: a good BIN under the name cut so that folder and name together have
        // DISC_PATH_CHARS characters. If the path were cut instead of refused, this file would be
        // opened and the sheet would give a disc.
        disc_write(dir + name.substr(0, DISC_PATH_CHARS - dir.size()), disc_data_frames(0, 200));
    }
    disc_write(dir + "a.bin", disc_data_frames(0, 200));
    disc_write_text(dir + "a.cue", sheet);
    uint8_t header[528];
    // A sheet that cannot be used gives 0 and not -1, and it must leave no tracks from the lines
    // read before the fault was met.
    EXPECT_EQ(disc_image_open((dir + "a.cue").c_str(), header, sizeof header), 0);
    EXPECT_EQ(disc_image.loaded, 0);
    EXPECT_EQ(disc_image.toc.last, 0);
}

INSTANTIATE_TEST_SUITE_P(Sheets, DiscRefused, ::testing::ValuesIn(refused_cases), case_name<RefusedCase>);

// The extension decides the answer to a path that is too long: for a disc image it is an error,
// while another file may be a cartridge and is simply no disc.
struct LongPathCase {
    const char *name;
    const char *extension;
    int32_t result;
};
VANTREL_PRINT_CASE_BY_NAME(LongPathCase)

const LongPathCase long_path_cases[] = {
    {"disc image fails", ".iso", -1},
    {"other file is no disc", ".bin", 0},
};

class DiscLongPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(DiscLongPath, IsRefusedNotCut)
{
    std::string dir = disc_test_folder();
    // The folder must be shorter than 300 characters, or the subtraction would wrap around. The
    // name is filled up to 300 and the extension follows.
    std::string name = dir + std::string(300 - dir.size(), 'g') + GetParam().extension;
    std::vector<uint8_t> iso(3000 * 2048, 0);
    std::memcpy(iso.data(), "SEGADISCSYSTEM  ", 16);
    // Both the cut path and the full one hold a good disc. The first would make a cut path
    // succeed, and the second rules out a missing file as the reason for the refusal.
    disc_write(name.substr(0, DISC_PATH_CHARS), iso);
    disc_write(name, iso);
    uint8_t header[528];
    EXPECT_EQ(disc_image_open(name.c_str(), header, sizeof header), GetParam().result);
    EXPECT_EQ(disc_image.loaded, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, DiscLongPath, ::testing::ValuesIn(long_path_cases), case_name<LongPathCase>);

// The sheet of an image without extension in a folder with a "." in its name is the
// image's name with ".cue", not the folder's.
TEST(DiscPath, FolderDotIsNoExtension)
{
    std::string dir = disc_test_folder();
    std::string folder = dir + "my.games/";
    // The trap: cutting the whole path at its last dot would turn "my.games/disc" into "my.cue".
    // That sheet is usable, so it would give an audio track instead of failing quietly.
    disc_write_text(dir + "my.cue", "FILE \"x.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    disc_write(dir + "x.bin", disc_audio_frames(0, 400, 441));
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> iso(3000 * 2048, 0);
    std::memcpy(iso.data(), "SEGADISCSYSTEM  ", 16);
    disc_write(folder + "disc", iso);
    disc_write_text(folder + "disc.cue", "FILE \"disc\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n");
    uint8_t header[528];
    ASSERT_EQ(disc_image_open((folder + "disc").c_str(), header, sizeof header), 528);
    // disc.cue was read: the data track alone, nothing of my.cue.
    expect_tracks({{0, 3000, 1}}, 3000);
    disc_image_close();
}

}  // namespace

namespace {

// An ISO of count 2,048-byte sectors; the product code at 0x180 of the first.
std::string write_iso(const std::string &path, int count, const char *code)
{
    // Each byte is its sector number plus its offset, modulo 256, so neighbouring sectors differ.
    std::vector<uint8_t> iso((size_t)count * 2048);
    for (size_t i = 0; i < iso.size(); i++) iso[i] = (uint8_t)(i / 2048 + i);
    std::memcpy(iso.data(), "SEGADISCSYSTEM  ", 16);
    // The code field is 14 characters padded with blanks; a longer code would run past it.
    std::memset(iso.data() + 0x180, ' ', 14);
    std::memcpy(iso.data() + 0x180, code, std::strlen(code));
    disc_write(path, iso);
    return path;
}

// An image without a sheet, with the audio of track 2 in a file named after it. 441,000 samples
// are 750 frames, so after the 150-frame gap track 2 runs from 3150 to 3900. Leading silence of
// 88,200 samples, also 150 frames, is skipped and does not move the track.
struct BareCase {
    const char *name;
    const char *audio_file;  // beside "Game.iso"
    bool ogg;
    int64_t silent_samples;
    std::vector<TrackRow> tracks;
    int32_t lead_out;
    // Subtracted from the disc position to get the place in the file. For a WAV it is in bytes:
    // 3150 * 2352 less the 56 bytes before the samples, and less 88,200 * 4 = 352,800 for the
    // silence. For Ogg it is in samples: 3150 * 588 = 1,852,200.
    int32_t audio_offset;  // of track 2
};
VANTREL_PRINT_CASE_BY_NAME(BareCase)

const BareCase bare_cases[] = {
    {"ogg with space and two digits", "Game 02.ogg", true, 0, {{0, 3000, 1}, {3150, 3900, 0}}, 3900, 1852200},
    {"ogg with leading gap", "Game 02.ogg", true, 88200, {{0, 3000, 1}, {3150, 3900, 0}}, 3900, 1852200 - 88200},
    {"wav from 01 without separator", "Game01.wav", false, 0, {{0, 3000, 1}, {3150, 3900, 0}}, 3900, 3150 * 2352 - 56},
    {"wav with leading gap",
     "Game-1.wav",
     false,
     88200,
     {{0, 3000, 1}, {3150, 3900, 0}},
     3900,
     3150 * 2352 - 352800 - 56},
};

class DiscBare : public ::testing::TestWithParam<BareCase> {};

TEST_P(DiscBare, AudioFilesNamedAfterTheImage)
{
    const BareCase &c = GetParam();
    std::string dir = disc_test_folder();
    write_iso(dir + "Game.iso", 3000, "T-113045");
    // 10 s of a tone (at 441 Hz its peak falls on sample 58,800), after the silence.
    if (c.ogg) {
        if (!disc_write_ogg(dir + c.audio_file, c.silent_samples, 441000, 441))
            GTEST_SKIP() << "oggenc (vorbis-tools) is not installed";
    } else {
        disc_write_wav(dir + c.audio_file, c.silent_samples, 441000, 441);
    }
    uint8_t header[528];
    ASSERT_EQ(disc_image_open((dir + "Game.iso").c_str(), header, sizeof header), 528);
    EXPECT_EQ(std::memcmp(header, "SEGADISCSYSTEM", 14), 0);
    EXPECT_EQ(disc_image.sector_size, 2048);
    expect_tracks(c.tracks, c.lead_out);
    EXPECT_EQ(disc_image.toc.tracks[1].offset, c.audio_offset);
    // The track starts with the tone (lossy for Ogg: near it).
    std::vector<int16_t> left = left_samples(1, 3150, 100);
    ASSERT_EQ(left.size(), 100u);
    // Samples 0, 33, 66 and 99 span one period of the tone. A WAV must match exactly; Ogg may be
    // off by 600, a twentieth of the peak.
    for (int i = 0; i < 100; i += 33) EXPECT_NEAR(left[i], disc_tone_sample(i, 441), c.ogg ? 600 : 0) << "sample " << i;
    uint8_t data[2048];
    ASSERT_EQ(disc_image_read_sector(2999, data, nullptr), 1);
    // The formula of write_iso for byte 5 of the last sector. It comes to 188, since 2999 * 2048
    // is a multiple of 256.
    EXPECT_EQ(data[5], (uint8_t)(2999 + 2999 * 2048 + 5));
    disc_image_close();
}

INSTANTIATE_TEST_SUITE_P(Images, DiscBare, ::testing::ValuesIn(bare_cases), case_name<BareCase>);

// The product code in the image picks the track table. An unlisted code gives 99 tracks: 3,000
// data frames and 98 audio tracks that take 29,400 frames together. For T-95035 the first length
// is 56,014 although the image has only 3,000 sectors.
struct FixedCase {
    const char *name;
    const char *code;
    int32_t tracks, lead_out;
};
VANTREL_PRINT_CASE_BY_NAME(FixedCase)

const FixedCase fixed_cases[] = {
    {"listed title", "T-113045", 15, 193896},
    {"first track given whole", "T-95035", 21,
     56014 + 495 + 10120 + 20555 + 1580 + 5417 + 12502 + 16090 + 6553 + 9681 + 8148 + 20228 + 8622 + 6142 + 5858 +
         1287 + 7424 + 3535 + 31697 + 2485 + 31380},
    {"data track alone", "T-06201-01", 1, 3000},
    {"another code", "T-99999", 99, 32400},
};

class DiscFixed : public ::testing::TestWithParam<FixedCase> {};

TEST_P(DiscFixed, ImageWithoutAudioFilesGetsItsTracks)
{
    std::string dir = disc_test_folder();
    write_iso(dir + "Game.iso", 3000, GetParam().code);
    uint8_t header[528];
    ASSERT_EQ(disc_image_open((dir + "Game.iso").c_str(), header, sizeof header), 528);
    const DiscToc &toc = disc_image.toc;
    EXPECT_EQ(toc.last, GetParam().tracks);
    EXPECT_EQ(toc.end, GetParam().lead_out);
    EXPECT_EQ(toc.tracks[toc.last].start, GetParam().lead_out);
    EXPECT_EQ(toc.tracks[0].file != nullptr, true);
    // From the second track on there is no file, only times. A gap between tracks is allowed, but
    // a track may not start before the one ahead of it has ended.
    for (int i = 1; i < toc.last; i++) {
        EXPECT_EQ(toc.tracks[i].file, nullptr);
        EXPECT_EQ(toc.tracks[i].type, DISC_TRACK_AUDIO);
        EXPECT_GE(toc.tracks[i].start, toc.tracks[i - 1].end);
    }
    disc_image_close();
}

INSTANTIATE_TEST_SUITE_P(Images, DiscFixed, ::testing::ValuesIn(fixed_cases), case_name<FixedCase>);

TEST(DiscSubcode, SubFileBesideTheImageReadsByFrame)
{
    std::string dir = disc_test_folder();
    // This code gives the data track alone, so the disc has the same 300 frames as the subcode
    // file.
    write_iso(dir + "Game.iso", 300, "T-06201-01");
    std::vector<uint8_t> sub(300 * 96);
    // 96 bytes for each frame. The frame number times 7 is added in, so a neighbouring frame would
    // not compare equal.
    for (size_t i = 0; i < sub.size(); i++) sub[i] = (uint8_t)(i / 96 * 7 + i);
    disc_write(dir + "Game.sub", sub);
    uint8_t header[528], frame[96];
    ASSERT_EQ(disc_image_open((dir + "Game.iso").c_str(), header, sizeof header), 528);
    ASSERT_EQ(disc_image_seek_subcode(299), 1);
    ASSERT_EQ(disc_image_read_subcode(frame), 1);
    EXPECT_EQ(std::memcmp(frame, sub.data() + 299 * 96, 96), 0);
    // Reading moves on by itself: after the last frame, 299, the next read finds nothing and
    // returns 0.
    EXPECT_EQ(disc_image_read_subcode(frame), 0);  // past the end
    disc_image_close();
    // After closing there is no subcode file left to seek in.
    EXPECT_EQ(disc_image_seek_subcode(0), 0);
}

}  // namespace
