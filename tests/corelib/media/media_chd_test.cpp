// CHD images through the media layer: sectors of 2,048 and 2,352 bytes taken from
// 2,448-byte frames, audio reads byte-swapped, one decompression per hunk, damaged hunks
// and images whose geometry the layer cannot serve.
#include <gtest/gtest.h>

#include <chd_reader.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chd_writer.h"
#include "media.h"
#include "media_fixture.h"
#include "platform_log_capture.h"
#include "test_cases.h"

namespace {

// 2,352 bytes of sector followed by 96 that the media layer leaves out of its sectors.
const uint32_t FRAME = 2448;
const uint32_t FRAMES = 24;  // three hunks of 8

// Frames whose bytes tell frame and offset apart.
std::vector<uint8_t> sample_frames()
{
    std::vector<uint8_t> v(FRAMES * FRAME);
    // i * 3 alone repeats every 256 bytes; adding i >> 8 tells those stretches apart. In frame 1,
    // offset 0 holds 29 and offset 256 holds 30.
    for (uint32_t f = 0; f < FRAMES; f++)
        for (uint32_t i = 0; i < FRAME; i++) v[f * FRAME + i] = (uint8_t)(f * 29 + i * 3 + (i >> 8));
    return v;
}

// Nothing stops the range at the frame's end: from + n must stay within 2,448, or the bytes run on
// into the next frame.
std::vector<uint8_t> frame_bytes(const std::vector<uint8_t> &frames, uint32_t frame, uint32_t from, uint32_t n)
{
    const uint8_t *p = frames.data() + frame * FRAME + from;
    return std::vector<uint8_t>(p, p + n);
}

std::vector<uint8_t> read_n(LmFile *f, int n, bool audio = false)
{
    // The buffer starts as 0xEE so that bytes counted as read but never stored show up in a
    // comparison. The result is cut to the count returned, and a failed read comes back empty,
    // just like one at the end.
    std::vector<uint8_t> v((size_t)n, 0xEE);
    int got = audio ? lm_read_audio(v.data(), n, f) : lm_read(v.data(), n, f);
    v.resize(got < 0 ? 0 : (size_t)got);
    return v;
}

std::string write_chd(const std::string &name, const std::vector<uint8_t> &frames, const ChdWriteOptions &o)
{
    std::string path = media_path(name + ".chd");
    EXPECT_TRUE(media_write(path, chd_write_image(frames, o)));
    return path;
}

// The codec goes into the first slot of the writer's options; 0 there gives the plain map case.
struct CodecCase {
    const char *name;
    uint32_t codec;
};
VANTREL_PRINT_CASE_BY_NAME(CodecCase)

const CodecCase codec_cases[] = {
    {"plain map", 0},
    {"zlib", CHD_CODEC_ZLIB},
    {"lzma", CHD_CODEC_LZMA},
    {"zstd", CHD_CODEC_ZSTD},
    {"flac", CHD_CODEC_FLAC},
    {"cd zlib", CHD_CODEC_CD_ZLIB},
    {"cd lzma", CHD_CODEC_CD_LZMA},
    {"cd zstd", CHD_CODEC_CD_ZSTD},
    {"cd flac", CHD_CODEC_CD_FLAC},
};

class MediaChd : public ::testing::TestWithParam<CodecCase> {};

TEST_P(MediaChd, ServesSectorsOfEitherSizeAndSwappedAudio)
{
    std::vector<uint8_t> frames = sample_frames();
    ChdWriteOptions o;
    o.codecs[0] = GetParam().codec;
    std::string path = write_chd("codec_" + test_name_of(GetParam().name), frames, o);
    LmFile *f = lm_open(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, (uint32_t)LM_CHD);
    // The size counts 2,352 bytes a frame, 24 * 2352 = 56448, and is checked before any sector
    // size is chosen.
    EXPECT_EQ(f->size, FRAMES * 2352);
    EXPECT_STREQ(f->ext, "chd");

    lm_sectorsize(2048, f);
    std::vector<uint8_t> want = frame_bytes(frames, 0, 0, 2048), second = frame_bytes(frames, 1, 0, 2048);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(read_n(f, 4096), want);
    // With 2,048-byte sectors, position 2000 leaves 48 bytes of frame 0. The other 100 come from
    // the start of frame 1, not from the bytes that follow in frame 0.
    EXPECT_EQ(lm_seek(f, 2000, 0), 2000);
    want = frame_bytes(frames, 0, 2000, 48);
    second = frame_bytes(frames, 1, 0, 100);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(read_n(f, 148), want);

    // 2,352-byte sectors across the first hunk's end.
    lm_sectorsize(2352, f);
    // Frame 7 is the last of the first hunk and has 52 bytes left from 2300; the next 60 need
    // frame 8, in the second hunk.
    EXPECT_EQ(lm_seek(f, 7 * 2352 + 2300, 0), 7 * 2352 + 2300);
    want = frame_bytes(frames, 7, 2300, 52);
    second = frame_bytes(frames, 8, 0, 60);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(read_n(f, 112), want);

    // Audio: 2,352-byte sectors whatever the data sectors are, each 16-bit word swapped.
    lm_sectorsize(2048, f);
    // A position is a plain byte count, and the kind of read decides how it is split. An audio
    // read takes 4704 as the start of frame 2, where a data read with 2,048-byte sectors would
    // begin 608 bytes into it.
    EXPECT_EQ(lm_seek(f, 2 * 2352, 0), 2 * 2352);
    std::vector<uint8_t> audio = read_n(f, 2352, true);
    ASSERT_EQ(audio.size(), 2352u);
    std::vector<uint8_t> raw = frame_bytes(frames, 2, 0, 2352);
    for (size_t i = 0; i < raw.size(); i += 2) std::swap(raw[i], raw[i + 1]);
    EXPECT_EQ(audio, raw);
    EXPECT_EQ(lm_seek(f, 0, 1), 3 * 2352);
    EXPECT_EQ(lm_close(f), 0);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Codecs, MediaChd, ::testing::ValuesIn(codec_cases), case_name<CodecCase>);

TEST(MediaChdHunks, AreDecompressedOnceAndADamagedOneReadsAsZeros)
{
    LogCapture log;
    std::vector<uint8_t> frames = media_noise(FRAMES * FRAME, 1);
    ChdWriteOptions o;
    o.codecs[0] = CHD_CODEC_ZLIB;
    std::string path = write_chd("held", frames, o);
    LmFile *f = lm_open(path.c_str());
    ASSERT_NE(f, nullptr);
    // This read brings in hunk 0, which the layer then holds decompressed.
    EXPECT_EQ(read_n(f, 100), frame_bytes(frames, 0, 0, 100));
    // The file's hunks (from the header's end to the map) are spoilt: the held hunk still
    // serves.
    std::vector<uint8_t> spoilt = chd_write_image(frames, o);
    size_t map_at = 0;
    // Bytes 40 to 47 of the CHD header give the map's offset, most significant byte first.
    for (int i = 0; i < 8; i++) map_at = map_at << 8 | spoilt[40 + i];
    ASSERT_LT(map_at, spoilt.size());
    // The 124-byte header and the map stay intact, so that only the compressed data is wrong.
    for (size_t i = 124; i < map_at; i++) spoilt[i] ^= 0x5A;
    // The same path is rewritten while f is open, so later hunk reads through f meet the spoilt
    // bytes.
    ASSERT_TRUE(media_write(path, spoilt));
    // Frame 1 lies in hunk 0, so no file access is needed and the original bytes are still served.
    EXPECT_EQ(lm_seek(f, 2352, 0), 2352);
    EXPECT_EQ(read_n(f, 100), frame_bytes(frames, 1, 0, 100));
    // Hunk 1 is read afresh: zeros, never the held hunk's bytes, logged once.
    EXPECT_EQ(lm_seek(f, 8 * 2352, 0), 8 * 2352);
    EXPECT_EQ(read_n(f, 100), std::vector<uint8_t>(100, 0));
    // Only one hunk is held. Reading hunk 1 displaced hunk 0, which must now be decompressed again
    // from the spoilt data. The read still returns its full 100 bytes, all zero.
    EXPECT_EQ(lm_seek(f, 0, 0), 0);
    EXPECT_EQ(read_n(f, 100), std::vector<uint8_t>(100, 0));
    // Two hunks have failed by now, yet the message appears once and not once for each.
    int lines = 0;
    for (const CapturedLog &l : LogCapture::lines) lines += l.text.find("cannot be read") != std::string::npos;
    EXPECT_EQ(lines, 1);
    lm_close(f);
    std::remove(path.c_str());
}

TEST(MediaChdEnd, ReadsPastTheLastHunkStopShort)
{
    std::vector<uint8_t> frames = sample_frames();
    std::string path = write_chd("end", frames, ChdWriteOptions{});
    LmFile *f = lm_open(path.c_str());
    ASSERT_NE(f, nullptr);
    // From the end, the offset counts backwards: 100 lands 100 bytes before the end, where fseek
    // would need -100.
    EXPECT_EQ(lm_seek(f, 100, 2), (int)f->size - 100);
    // Of the 5,000 bytes asked for, only the last sector's final 100 exist, from 2352 - 100 =
    // 2252. The 96 bytes behind them in the frame are not served.
    EXPECT_EQ(read_n(f, 5000), frame_bytes(frames, FRAMES - 1, 2252, 100));
    EXPECT_EQ(read_n(f, 10).size(), 0u);
    EXPECT_EQ(read_n(f, 0).size(), 0u);
    // A sector larger than a frame is refused: reads keep 2,352-byte sectors.
    lm_sectorsize(4000, f);
    EXPECT_EQ(lm_seek(f, 2352, 0), 2352);
    EXPECT_EQ(read_n(f, 10), frame_bytes(frames, 1, 0, 10));
    lm_close(f);
    std::remove(path.c_str());
}

// 8 * 2352 = 18816 bytes hold no whole number of 2,448-byte frames, and a unit of 1,224 bytes is
// half a frame, too small for a 2,352-byte sector.
struct GeometryCase {
    const char *name;
    uint32_t hunk_bytes, unit_bytes;
};
VANTREL_PRINT_CASE_BY_NAME(GeometryCase)

const GeometryCase geometry_cases[] = {
    {"hunk not a multiple of 2448", 8 * 2352, 2352},
    {"unit smaller than a sector", 8 * 2448, 1224},
};

class MediaChdGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(MediaChdGeometry, IsRefused)
{
    ChdWriteOptions o;
    o.hunk_bytes = GetParam().hunk_bytes;
    o.unit_bytes = GetParam().unit_bytes;
    std::string path = write_chd("geometry", std::vector<uint8_t>(o.hunk_bytes * 2, 1), o);
    // The refusal comes at opening, before any read, so there is no handle to close.
    EXPECT_EQ(lm_open(path.c_str()), nullptr);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Images, MediaChdGeometry, ::testing::ValuesIn(geometry_cases), case_name<GeometryCase>);

}  // namespace
