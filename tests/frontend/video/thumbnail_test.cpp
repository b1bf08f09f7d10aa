// State thumbnails: the file written from the frame bitmap's plain picture through the
// shell's one encoder and temporary file, and the header checks that refuse a bad file
// before any pixel is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/whole_files.h"
#include "stage_support.h"
#include "test_cases.h"
#include "video_filters.h"
#include "video_screenshot.h"
#include "video_thumbnail.h"

namespace {

// The top byte is widened before its shift because a value of 0x80 or more would not fit a signed
// int. Bytes 36 90 00 00 in hex give 0x9036, which is 36918. The caller must make sure that at + 3
// is inside the vector.
uint32_t le32(const std::vector<uint8_t> &v, size_t at)
{
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | (uint32_t)v[at + 3] << 24;
}
uint32_t le16(const std::vector<uint8_t> &v, size_t at) { return v[at] | v[at + 1] << 8; }

class Thumbnails : public StageTest {
protected:
    void SetUp() override
    {
        // The base setup comes first because it allocates the pixels that px writes to below.
        StageTest::SetUp();
        char tmpl[] = "/tmp/vantrel_thumbs_XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable array, and the name
        // is copied only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        path = folder + "/Sonic.vn1.bmp";
        // The colours are RGB565: the left half is red, and the right half is green in its upper
        // 112 rows and blue below. Three different corners let a test notice a flipped, mirrored
        // or channel-swapped picture.
        for (int y = 0; y < 224; y++)
            for (int x = 0; x < 320; x++) px(x, y) = (uint16_t)(x < 160 ? 0xF800 : y < 112 ? 0x07E0 : 0x001F);
    }
    void TearDown() override
    {
        // The hook is a global, so one left set would also act on the writes of later tests.
        file_write_atomic_before_move = nullptr;
        video_filters_shutdown();
        std::remove(path.c_str());
        // rmdir removes only an empty folder, so the thumbnail is deleted first.
        rmdir(folder.c_str());
        StageTest::TearDown();
    }
    std::string folder, path;
};

TEST_F(Thumbnails, FileHasEveryHeaderField)
{
    ASSERT_EQ(state_thumbnail_write(path.c_str()), 1);
    std::vector<uint8_t> f = read_file_bytes(path);
    // A row of 128 pixels takes 384 bytes, already a multiple of 4, so it needs no padding. 96
    // rows make 36864 bytes, and the 54 header bytes bring the file to 36918.
    ASSERT_EQ(f.size(), 36918u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(le32(f, 2), 36918u);
    EXPECT_EQ(le32(f, 6), 0u);
    EXPECT_EQ(le32(f, 10), 54u);
    EXPECT_EQ(le32(f, 14), 40u);
    EXPECT_EQ(le32(f, 18), 128u);
    EXPECT_EQ(le32(f, 22), 96u);
    EXPECT_EQ(le16(f, 26), 1u);
    EXPECT_EQ(le16(f, 28), 24u);
    EXPECT_EQ(le32(f, 30), 0u);
    EXPECT_EQ(le32(f, 34), 36864u);
    // These bytes are the resolution and palette counts of the BMP info header, all written as
    // zero.
    for (int i = 38; i < 54; i++) EXPECT_EQ(f[i], 0) << i;
    // Bottom row first, B G R: bottom left red, bottom right blue, top right green.
    EXPECT_EQ(f[54 + 2], 255);
    EXPECT_EQ(f[54 + 127 * 3], 255);
    // Row 95 is the top one in a bottom-up file. The offset is 54 + 36480 + 381 + 1 = 36916, the
    // green byte of the very last pixel.
    EXPECT_EQ(f[54 + 95 * 384 + 127 * 3 + 1], 255);
    ThumbnailLayout layout;
    ASSERT_EQ(state_thumbnail_parse(f.data(), f.size(), f.size(), &layout), 1);
    EXPECT_EQ(layout.width, 128);
    EXPECT_EQ(layout.height, 96);
    EXPECT_EQ(layout.pixel_bytes, 36864u);
}

TEST_F(Thumbnails, RotatedOrFilteredPictureStillGivesThePlainPicture)
{
    // The first write, with no rotation and before a filter is chosen, is the reference. The
    // second goes to the same path, so the bytes are kept in memory first.
    ASSERT_EQ(state_thumbnail_write(path.c_str()), 1);
    std::vector<uint8_t> plain = read_file_bytes(path);
    app_settings.rotation = 1;
    ASSERT_EQ(video_select_render_filter_by_name("Scale3x"), 1);
    ASSERT_EQ(state_thumbnail_write(path.c_str()), 1);
    EXPECT_EQ(read_file_bytes(path), plain);
}

TEST_F(Thumbnails, FailedWriteKeepsTheOldThumbnail)
{
    ASSERT_EQ(state_thumbnail_write(path.c_str()), 1);
    std::vector<uint8_t> old = read_file_bytes(path);
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < 320; x++) px(x, y) = 0xFFFF;
    // The temporary file vanishes before it would replace the old one.
    file_write_atomic_before_move = [](const char *temporary, const char *) { std::remove(temporary); };
    // The frame is white by now, so a write that got through would change the file and fail the
    // comparison below.
    EXPECT_EQ(state_thumbnail_write(path.c_str()), 0);
    EXPECT_EQ(read_file_bytes(path), old);
    // The game_running hook reads this variable on each call, so the change takes effect without
    // rebinding.
    StageState::running = 0;
    EXPECT_EQ(state_thumbnail_write(path.c_str()), 0);
}

// One change to a good 128 x 96 header or to its file size, with the expected answer. An offset of
// 56 is refused because 56 + 36864 = 36920 passes the 36918 bytes of the file. Width 4096 is
// accepted because its file grows to 54 + 4096 * 3 * 96 = 1179702 bytes.
struct ParseCase {
    const char *name;
    int offset;      // byte to change, -1 none
    uint32_t value;  // 32-bit little-endian value put there (or a byte at 0)
    // Added to 36918, so -36870 leaves 48 bytes, fewer than a header.
    long size_change;
    int ok;
};
VANTREL_PRINT_CASE_BY_NAME(ParseCase)

const ParseCase parse_cases[] = {
    {"Whole", -1, 0, 0, 1},
    {"BadMagic", 0, 'X', 0, 0},
    {"WidthZero", 18, 0, 0, 0},
    {"Width4097", 18, 4097, 0, 0},
    {"HeightZero", 22, 0, 0, 0},
    {"Height4097", 22, 4097, 0, 0},
    {"TopDownHeight", 22, (uint32_t)-96, 0, 0},
    {"OffsetPastTheEnd", 10, 40000, 0, 0},
    {"OffsetLeavesTooFewBytes", 10, 56, 0, 0},
    {"OneByteShort", -1, 0, -1, 0},
    {"HeaderOnly", -1, 0, -36864, 0},
    {"ShorterThanAHeader", -1, 0, -36870, 0},
    {"Width4096FitsItsFile", 18, 4096, 4096 * 3 * 96 - 36864, 1},
};

class ThumbnailParse : public ::testing::TestWithParam<ParseCase> {};

// Only the magic, pixel offset, width and height are filled in. The Whole case must pass with
// every other field zero, the bit depth among them.
TEST_P(ThumbnailParse, RefusesBadHeaders)
{
    const ParseCase &c = GetParam();
    std::vector<uint8_t> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) header[at + i] = (uint8_t)(v >> (8 * i));
    };
    put(10, 54);
    put(18, 128);
    put(22, 96);
    // At offset 0 just one byte changes, so the 'M' after it stays valid. An offset of -1 matches
    // neither branch and leaves the header whole.
    if (c.offset == 0) header[0] = (uint8_t)c.value;
    else if (c.offset > 0) put(c.offset, c.value);
    uint64_t file_size = (uint64_t)(36918 + c.size_change);
    // The parser gets at most 54 bytes along with the full file size, so it has to judge the pixel
    // data from the size alone.
    size_t header_size = file_size < 54 ? (size_t)file_size : 54;
    ThumbnailLayout layout{};
    EXPECT_EQ(state_thumbnail_parse(header.data(), header_size, file_size, &layout), c.ok);
}

INSTANTIATE_TEST_SUITE_P(Headers, ThumbnailParse, ::testing::ValuesIn(parse_cases), case_name<ParseCase>);

TEST(Rgb24Resize, BlendsNeighboursInFixedPoint)
{
    // 2 x 1 to 4 x 1: sources -0.25 (clamped), 0.25, 0.75, 1.25 (clamped).
    const uint8_t src[6] = {0, 0, 0, 200, 100, 40};
    // The result is a heap block that the caller releases with free. At source 0.25 the blend is a
    // quarter of the right pixel: 200, 100, 40 gives 50, 25, 10.
    uint8_t *out = rgb24_resize_bilinear(src, 2, 1, 4, 1);
    ASSERT_NE(out, nullptr);
    const uint8_t want[12] = {0, 0, 0, 50, 25, 10, 150, 75, 30, 200, 100, 40};
    EXPECT_EQ(std::memcmp(out, want, 12), 0);
    std::free(out);
}

}  // namespace
