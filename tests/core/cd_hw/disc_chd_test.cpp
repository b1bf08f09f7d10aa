// CHD images of one BIN+CUE disc (data, a pregap, audio) from the tests' writer and from
// chdman read the same sectors and CD audio as the BIN; damaged images are refused.
#include <chd_reader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cd_hw/disc_image.h"
#include "chd_writer.h"
#include "config.h"
#include "disc_files.h"
#include "host_min.h"
#include "test_cases.h"

namespace {

// The disc: data frames 0-749, then 150 frames of pregap and 750 frames of audio.
constexpr int kData = 750, kGap = 150, kAudio = 750;

// The tone counts from frame 750 and runs on through the pregap, so the 150 gap frames hold sound
// as well. At 441 Hz a period is 100 samples and a frame is 588, so reading one frame too early or
// too late moves the wave by 88 samples and the comparison fails.
std::vector<uint8_t> disc_bin()
{
    std::vector<uint8_t> bin = disc_data_frames(0, kData);
    std::vector<uint8_t> audio = disc_audio_frames(kData, kGap + kAudio, 441);
    bin.insert(bin.end(), audio.begin(), audio.end());
    return bin;
}

// Times are minutes, seconds and frames at 75 frames a second: 00:10:00 is frame 750 and 00:12:00
// is frame 900. INDEX 00 to INDEX 01 is the pregap, which here is stored in the BIN.
const char *kSheet = "FILE \"disc.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                     " TRACK 02 AUDIO\n  INDEX 00 00:10:00\n  INDEX 01 00:12:00\n";

// The sheet names the BIN without a folder, so both files have to sit side by side. dir must end
// in a slash.
std::string write_bin_cue(const std::string &dir)
{
    disc_write(dir + "disc.bin", disc_bin());
    disc_write_text(dir + "disc.cue", kSheet);
    return dir + "disc.cue";
}

// Taking the array by reference to exactly four entries keeps its size, so a call with another
// count does not compile and the copy below can go by size.
std::string write_own_chd(const std::string &dir, const uint32_t (&codecs)[4])
{
    std::vector<uint8_t> bin = disc_bin();
    ChdWriteOptions o;
    std::memcpy(o.codecs, codecs, sizeof o.codecs);
    // The audio track is given 900 frames from frame 750 with 150 of them as pregap, the same
    // split as INDEX 00 and INDEX 01 of the sheet. The call also fills the track texts, so it has
    // to come before the image is written.
    std::vector<uint8_t> frames =
        chd_cd_frames(bin, {{false, 0, kData, 0}, {true, kData, kGap + kAudio, kGap}}, &o.track_texts);
    disc_write(dir + "own.chd", chd_write_image(frames, o));
    return dir + "own.chd";
}

// A copy of all that was read, free of the global disc_image, so that two images can be opened one
// after the other and compared once both are closed.
struct Disc {
    std::vector<std::vector<uint8_t>> sectors;
    std::vector<int16_t> audio;
    std::vector<int32_t> table;  // start, end, type of each track, then the lead-out
};

// What the open image gives: every data sector and the audio track whole.
Disc read_disc(void)
{
    Disc d;
    const DiscToc &toc = disc_image.toc;
    for (int i = 0; i < toc.last; i++)
        d.table.insert(d.table.end(), {toc.tracks[i].start, toc.tracks[i].end, toc.tracks[i].type});
    // The entry after the last track holds the lead-out. For this disc the whole table is 0, 750,
    // 1, 900, 1650, 0, 1650.
    d.table.push_back(toc.tracks[toc.last].start);
    for (int32_t lba = 0; lba < toc.tracks[0].end; lba++) {
        std::vector<uint8_t> s(2048);
        disc_image_read_sector(lba, s.data(), nullptr);
        d.sectors.push_back(s);
    }
    if (toc.last > 1) {
        // A frame has 588 stereo samples: frames 900 to 1650 make 441,000 samples, or 882,000
        // values of 16 bits.
        uint32_t count = (uint32_t)(toc.tracks[1].end - toc.tracks[1].start) * 588;
        d.audio.resize(2 * count);
        disc_image_seek_audio(1, toc.tracks[1].start);
        // Cutting the buffer to what was really read turns a short read into a size difference
        // instead of zeros at the end.
        d.audio.resize(2 * disc_image_read_audio(1, d.audio.data(), count));
    }
    return d;
}

Disc open_and_read(const std::string &path)
{
    uint8_t header[528];
    // EXPECT and not ASSERT, because a fatal check can only return from a function without a
    // value. The result is the number of header bytes given, here the full buffer.
    EXPECT_EQ(disc_image_open(path.c_str(), header, sizeof header), 528) << path;
    Disc d = read_disc();
    disc_image_close();
    return d;
}

void expect_same_disc(const Disc &a, const Disc &b)
{
    EXPECT_EQ(a.table, b.table);
    // The sizes have to match before the loops, which index both discs by the length of the first.
    // Inside the loops ASSERT stops at the first difference, where EXPECT could print hundreds of
    // thousands of lines.
    ASSERT_EQ(a.sectors.size(), b.sectors.size());
    for (size_t i = 0; i < a.sectors.size(); i++) ASSERT_EQ(a.sectors[i], b.sectors[i]) << "sector " << i;
    ASSERT_EQ(a.audio.size(), b.audio.size());
    for (size_t i = 0; i < a.audio.size(); i++) ASSERT_EQ(a.audio[i], b.audio[i]) << "sample " << i / 2;
}

// Every raw frame of the data track as the reader gives it (sync and parity included,
// rebuilt where the writer took them out) against the BIN; the frames rebuilt.
void expect_raw_frames(const std::string &chd_path, const std::vector<uint8_t> &bin, uint32_t *rebuilt)
{
    // This goes to the CHD reader directly, since disc_image gives the user data of a sector and
    // not its sync and parity.
    FILE *f = std::fopen(chd_path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The read callback seeks on each call, so it does not matter that the size callback leaves
    // the file at its end. A failed seek counts as 0 bytes read.
    ChdIo io = {f,
                [](void *c, uint64_t offset, void *buffer, size_t size) -> size_t {
                    return std::fseek((FILE *)c, (long)offset, SEEK_SET) == 0 ? std::fread(buffer, 1, size, (FILE *)c)
                                                                              : 0;
                },
                [](void *c) -> uint64_t {
                    std::fseek((FILE *)c, 0, SEEK_END);
                    return (uint64_t)std::ftell((FILE *)c);
                }};
    ChdFile *chd = nullptr;
    *rebuilt = 0;
    if (chd_open(&io, &chd) == CHD_OK) {
        const ChdHeader *h = chd_get_header(chd);
        std::vector<uint8_t> hunk(h->hunk_bytes);
        // A CHD stores 2,352 bytes of sector and 96 of subcode for each frame. A hunk of 19,584
        // bytes thus holds 8 frames.
        uint32_t per_hunk = h->hunk_bytes / 2448;
        for (uint32_t frame = 0; frame < (uint32_t)kData; frame += per_hunk) {
            EXPECT_EQ(chd_read_hunk(chd, frame / per_hunk, hunk.data()), CHD_OK);
            // The last hunk may reach past the data track. With 8 frames a hunk, hunk 93 starts at
            // frame 744 and only its first six frames are compared.
            for (uint32_t k = 0; k < per_hunk && frame + k < (uint32_t)kData; k++)
                EXPECT_EQ(std::memcmp(hunk.data() + k * 2448, bin.data() + (frame + k) * 2352, 2352), 0)
                    << "frame " << frame + k;
        }
        *rebuilt = chd_rebuilt_ecc_frames(chd);
        // The count of rebuilt frames is asked of the open CHD, so it has to be taken before this
        // call.
        chd_close(chd);
    } else {
        // A failure that does not return, so the file below is still closed.
        ADD_FAILURE() << "cannot open " << chd_path;
    }
    // Closed last, as the callbacks use this file for as long as the CHD is open.
    std::fclose(f);
}

// A case uses one of two writers: with chdman NULL the tests' writer gets the codecs, otherwise
// chdman runs and the codecs are ignored.
struct WriterCase {
    const char *name;
    uint32_t codecs[4];  // the tests' writer
    const char *chdman;  // or chdman's -c argument
    bool rebuilds;       // the writer takes sync and parity out of data frames
};
VANTREL_PRINT_CASE_BY_NAME(WriterCase)

const WriterCase writer_cases[] = {
    {"own plain", {0, 0, 0, 0}, nullptr, false},
    {"own cd zlib", {CHD_CODEC_CD_ZLIB, 0, 0, 0}, nullptr, false},
    {"own cd lzma", {CHD_CODEC_CD_LZMA, 0, 0, 0}, nullptr, false},
    {"own cd zstd", {CHD_CODEC_CD_ZSTD, 0, 0, 0}, nullptr, false},
    {"own cd flac", {CHD_CODEC_CD_FLAC, 0, 0, 0}, nullptr, false},
    {"chdman none", {}, "none", false},
    {"chdman cdlz", {}, "cdlz", true},
    {"chdman cdzl", {}, "cdzl", true},
    {"chdman cdfl", {}, "cdfl", false},
    {"chdman default", {}, "cdlz,cdzl,cdfl", true},
};

class DiscChd : public ::testing::TestWithParam<WriterCase> {};

TEST_P(DiscChd, ReadsTheSameDiscAsTheBinAndSheet)
{
    const WriterCase &c = GetParam();
    std::string dir = disc_test_folder();
    std::string chd;
    if (c.chdman) {
        chd = dir + "chdman.chd";
        // Building the command writes the BIN and its sheet, so they exist before chdman starts.
        // The quotes keep a folder with spaces in one argument.
        if (!disc_run("chdman createcd -f -c " + std::string(c.chdman) + " -i '" + write_bin_cue(dir) + "' -o '" + chd +
                      "'"))
            GTEST_SKIP() << "chdman (mame-tools) is not installed";
    } else {
        write_bin_cue(dir);
        chd = write_own_chd(dir, c.codecs);
    }
    Disc from_bin = open_and_read(dir + "disc.cue");
    // Checked against fixed numbers, so that a mistake shared by both ways of reading cannot pass
    // as equality. Frames 750 to 899 are the pregap and belong to neither track's range.
    EXPECT_EQ(from_bin.table, (std::vector<int32_t>{0, 750, 1, 900, 1650, 0, 1650}));
    Disc from_chd = open_and_read(chd);
    expect_same_disc(from_bin, from_chd);
    uint32_t rebuilt = 0;
    expect_raw_frames(chd, disc_bin(), &rebuilt);
    // The raw frames match in both cases; the count tells whether the reader had to compute sync
    // and parity. Without it a writer that stored them whole would pass and the rebuilding would
    // go untested.
    if (c.rebuilds) EXPECT_GT(rebuilt, 0u);
    else EXPECT_EQ(rebuilt, 0u);
}

INSTANTIATE_TEST_SUITE_P(Writers, DiscChd, ::testing::ValuesIn(writer_cases), case_name<WriterCase>);

// At file level because the log hook is a plain function pointer and has nowhere to carry a
// target. The lines stay from one test to the next, so a test clears them before it counts.
std::vector<std::string> log_lines;
void keep_line(const char *line) { log_lines.push_back(line); }

struct CacheCase {
    const char *name;
    uint8_t setting;
    int lib32x;
    bool cached;
};
VANTREL_PRINT_CASE_BY_NAME(CacheCase)

const CacheCase cache_cases[] = {
    {"setting on", 1, 0, true},
    {"setting off", 0, 0, false},
    {"32X game running", 1, 1, false},
};

class DiscChdCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(DiscChdCache, ReadsTheImageWholeWithItsLogLine)
{
    const CacheCase &c = GetParam();
    std::string dir = disc_test_folder();
    write_bin_cue(dir);
    std::string chd = write_own_chd(dir, {CHD_CODEC_CD_ZLIB, 0, 0, 0});
    // Read once from the file before the case's setting applies, as the reference for the cached
    // read.
    Disc from_file = open_and_read(chd);
    log_lines.clear();
    host_min_shell.log_line = keep_line;
    host_min_shell.lib32x = c.lib32x;
    // The setting and the 32X flag must be in place before the image is opened: the log line is
    // expected as soon as the open returns.
    core_config.cd_image_cache = c.setting;
    uint8_t header[528];
    ASSERT_EQ(disc_image_open(chd.c_str(), header, sizeof header), 528);
    if (c.cached) {
        // The file may change now: the image is in memory.
        std::vector<uint8_t> zeros(disc_read(chd).size(), 0);
        // The file keeps its length but holds only zeros while the image is open. A read that
        // still went to the file would then differ from the reference.
        disc_write(chd, zeros);
        EXPECT_EQ(log_lines, std::vector<std::string>{"CD Image Cache: the disc image is in memory"});
        expect_same_disc(from_file, read_disc());
    } else {
        EXPECT_TRUE(log_lines.empty());
    }
    disc_image_close();
    // The setting and the shell are globals of the whole test program, so they go back to zero for
    // the tests that follow.
    core_config.cd_image_cache = 0;
    host_min_shell = {0, 0, nullptr};
}

INSTANTIATE_TEST_SUITE_P(Settings, DiscChdCache, ::testing::ValuesIn(cache_cases), case_name<CacheCase>);

// A CHD whose hunk cannot be decoded reads zeros there, never the hunk read before.
TEST(DiscChdDamage, HunkThatCannotBeReadGivesZeros)
{
    std::string dir = disc_test_folder();
    // No codecs gives the plain map, with 4 bytes for each hunk, high byte first. The entry of
    // hunk 0 is at bytes 124-127 and that of hunk 1 at 128-131, which becomes 0x00FFFFFF.
    std::vector<uint8_t> image = disc_read(write_own_chd(dir, {0, 0, 0, 0}));
    // Plain map: the entry of hunk 1 points far past the file.
    image[128] = 0, image[129] = 0xFF, image[130] = 0xFF, image[131] = 0xFF;
    disc_write(dir + "bad.chd", image);
    uint8_t header[528];
    // An entry past the end of the file is found when the image is opened, so no sector is ever
    // asked for.
    EXPECT_EQ(disc_image_open((dir + "bad.chd").c_str(), header, sizeof header), -1);

    // A compressed hunk whose bytes are damaged opens and reads as zeros.
    image = disc_read(write_own_chd(dir, {CHD_CODEC_CD_ZLIB, 0, 0, 0}));
    // An exclusive or with a value other than zero changes each of the 200 bytes, whatever it was.
    for (size_t i = 124 + 100; i < 124 + 300; i++) image[i] ^= 0xA5;  // inside the first stored hunk (frames 0-7)
    disc_write(dir + "bad.chd", image);
    log_lines.clear();
    host_min_shell.log_line = keep_line;
    ASSERT_EQ(disc_image_open((dir + "bad.chd").c_str(), header, sizeof header), 528);
    uint8_t data[2048];
    // Sector 9 lies in hunk 1 (9 / 8) and is read first, so that a good hunk is in the buffer when
    // sector 1 asks for the damaged hunk 0. Stale bytes would then show up as something other than
    // zeros.
    ASSERT_EQ(disc_image_read_sector(9, data, nullptr), 1);
    EXPECT_EQ(data[0], disc_data_byte(9, 0));
    ASSERT_EQ(disc_image_read_sector(1, data, nullptr), 1);
    EXPECT_EQ(std::count(data, data + 2048, 0), 2048);
    // A second sector of the same bad hunk gives zeros again, and the single log line expected
    // below shows that the hunk is reported once and not for each read.
    ASSERT_EQ(disc_image_read_sector(2, data, nullptr), 1);
    EXPECT_EQ(std::count(data, data + 2048, 0), 2048);
    disc_image_close();
    // Taken out before the last checks, since a failing ASSERT returns at once.
    host_min_shell.log_line = nullptr;
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_NE(log_lines[0].find("cannot be read"), std::string::npos);
}

// Bad images: -1, nothing left open.
struct BadChdCase {
    const char *name;
    uint32_t hunk_bytes;
    const char *text;  // CHT2 text of track 1, NULL for the good one
    bool damage_map = false;
};
VANTREL_PRINT_CASE_BY_NAME(BadChdCase)

const BadChdCase bad_chd_cases[] = {
    {"hunk not a multiple of 2448", 8 * 2448 + 4, nullptr},
    {"map checksum", 8 * 2448, nullptr, true},
    {"no track metadata", 8 * 2448, ""},
    {"track numbered 2", 8 * 2448,
     "TRACK:2 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:750 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"},
    {"fields missing", 8 * 2448, "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:750"},
    {"negative frames", 8 * 2448,
     "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:-5 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"},
    {"unknown type", 8 * 2448, "TRACK:1 TYPE:MODE3 SUBTYPE:NONE FRAMES:750 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"},
    {"over 99 minutes", 8 * 2448,
     "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:750 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:445000"},
    {"text too long", 8 * 2448,
     "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:750 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0 "
     "                                                                                   "
     "                                                                                   "},
};

class DiscBadChd : public ::testing::TestWithParam<BadChdCase> {};

// The image has the data track alone, and each case spoils one thing. For the length limit, 750
// frames and a postgap of 445,000 make 445,750, above the 445,500 frames of 99 minutes.
TEST_P(DiscBadChd, IsRefused)
{
    const BadChdCase &c = GetParam();
    std::string dir = disc_test_folder();
    ChdWriteOptions o;
    o.codecs[0] = CHD_CODEC_CD_ZLIB;
    o.hunk_bytes = c.hunk_bytes;
    std::vector<uint8_t> frames = chd_cd_frames(disc_bin(), {{false, 0, kData, 0}}, &o.track_texts);
    // Three ways: NULL keeps the good text from chd_cd_frames, an empty string leaves the image
    // without track metadata, and other text takes the place of the good one.
    if (c.text) {
        o.track_texts.clear();
        if (*c.text) o.track_texts.push_back(c.text);
    }
    std::vector<uint8_t> image = chd_write_image(frames, o);
    if (c.damage_map) {
        // Header bytes 40-47 hold the offset of the map, high byte first.
        size_t map = 0;
        for (int i = 0; i < 8; i++) map = map << 8 | image[40 + i];
        // Bytes 10 and 11 of the map's header are its checksum. Changing one bit there leaves the
        // map itself intact, so only the comparison of the checksum can refuse the image.
        image[map + 11] ^= 0x10;  // the map's CRC
    }
    disc_write(dir + "bad.chd", image);
    uint8_t header[528];
    EXPECT_EQ(disc_image_open((dir + "bad.chd").c_str(), header, sizeof header), -1);
    // A refused image must leave neither an open CHD nor a hunk buffer behind.
    EXPECT_EQ(disc_image.loaded, 0);
    EXPECT_EQ(disc_image.chd, nullptr);
    EXPECT_EQ(disc_image.hunk, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Images, DiscBadChd, ::testing::ValuesIn(bad_chd_cases), case_name<BadChdCase>);

}  // namespace
