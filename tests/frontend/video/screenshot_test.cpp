// Screenshot pictures of the three kinds and sizes, their PNG files read back by an
// independent decoder (ImageMagick), the reserved names of one second, and a write that
// fails part-way.
#include <gtest/gtest.h>
#include <zlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_output.h"
#include "stage_support.h"
#include "video_filters.h"
#include "video_screenshot.h"

namespace {

// Opening for reading creates nothing, so the check cannot itself bring a file into being and
// spoil a test for a missing one.
bool exists(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// The decoded picture: width, height and packed 8-bit R, G, B.
struct Decoded {
    // Zero sizes with an empty rgb are what decode() returns when the decoder gave no usable
    // picture, so the size checks in the tests fail in that case.
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

// The shell's exit status is 0 only when the identify command exists and runs. Tests that need the
// decoder skip themselves otherwise.
bool have_imagemagick(void) { return std::system("identify -version >/dev/null 2>&1") == 0; }

// One decoder run: the PNG as a binary PPM (P6, width, height, 255, then the pixels).
Decoded decode(const std::string &path)
{
    Decoded d;
    // The "png:" prefix makes the decoder read the file as PNG whatever its name, and "-depth 8"
    // gives one byte per channel, which the check for a maximum of 255 relies on.
    std::string ppm = command_output("convert 'png:" + path + "' -depth 8 ppm:- 2>/dev/null");
    int maxval = 0, used = 0;
    // %n stores how many characters were read and does not count in the result, so a complete
    // header gives 3. A space in the format also matches the line breaks in the header.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &d.w, &d.h, &maxval, &used) != 3 || maxval != 255) return Decoded{};
    // One whitespace byte ends the header, hence the + 1. For "P6\n960 672\n255\n" used is 14 and
    // the pixels begin at byte 15.
    d.rgb.assign(ppm.begin() + used + 1, ppm.end());
    return d;
}

// Gives each test its own temporary folder and the default file operations. These are restored on
// both sides because a test may replace the write function.
class Screenshots : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/vantrel_shots_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        screenshot_file_ops_default();
    }
    void TearDown() override
    {
        // Ends the state left by a test that selected a render filter, so the next test starts
        // without it.
        video_filters_shutdown();
        screenshot_file_ops_default();
        command_output("rm -rf '" + folder + "'");
        StageTest::TearDown();
    }
    // A picture of w x h with a different colour in every pixel's neighbourhood.
    void picture(int w, int h)
    {
        frame_bitmap.viewport = FrameViewport{0, 0, w, h, w, h, 0};
        // Widths above 256 set the H40 flag, so 320 has it and 256 does not.
        vdp.regs[12] = w > 256 ? VDP_R12_H40 : 0;
        // Pixels are packed as 5 bits red, 6 green and 5 blue. The cast to 16 bits drops what red
        // overflows: at x = 5, y = 3 red is 35, kept as 3, green is 15 and blue is 8.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) px(x, y) = (uint16_t)((x * 7) << 11 | (y * 5 & 63) << 5 | ((x + y) & 31));
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Each call
    // writes the same shot.png, so a test must decode one shot before it takes the next.
    std::string shot(int output, int size)
    {
        ScreenshotPicture pic{};
        EXPECT_EQ(screenshot_picture(output, size, &pic), 1);
        std::string path = folder + "/shot.png";
        EXPECT_EQ(png_write_file(path.c_str(), pic.rgb, pic.w, pic.h), 1);
        // The pixels were allocated by screenshot_picture and belong to the caller, who releases
        // them with free.
        std::free(pic.rgb);
        return path;
    }
    std::string folder;
};

TEST_F(Screenshots, Raw3xIsSharpBlocks)
{
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
    picture(320, 224);
    Decoded d = decode(shot(SCREENSHOT_RAW, 2));
    // Size 2 stands for three times: 320 x 3 = 960 and 224 x 3 = 672.
    ASSERT_EQ(d.w, 960);
    ASSERT_EQ(d.h, 672);
    ASSERT_EQ(d.rgb.size(), 960u * 672u * 3u);
    for (int y = 0; y < 672; y++)
        for (int x = 0; x < 960; x++) {
            // Each source pixel must fill a block of 3 x 3 unchanged: output columns 3, 4 and 5
            // all read source column 1. Any smoothing would show at the block edges.
            uint16_t p = px(x / 3, y / 3);
            int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            const uint8_t *got = &d.rgb[((size_t)y * 960 + x) * 3];
            // Five bits become eight by repeating the top bits below, so that 0 stays 0 and 31
            // becomes 248 | 7 = 255. For 17 the result is 136 | 4 = 140. Green does the same from
            // six bits.
            ASSERT_EQ(got[0], r << 3 | r >> 2) << x << "," << y;
            ASSERT_EQ(got[1], g << 2 | g >> 4) << x << "," << y;
            ASSERT_EQ(got[2], b << 3 | b >> 2) << x << "," << y;
        }
}

TEST_F(Screenshots, FinalWithA3xFilterHasTheFourThreeShape)
{
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
    picture(256, 224);
    ASSERT_EQ(video_select_render_filter_by_name("Scale3x"), 1);
    Decoded d = decode(shot(SCREENSHOT_FINAL, 0));
    EXPECT_EQ(d.w, 768);
    // The width is 256 x 3 = 768, and the height follows from the 4:3 shape, 768 x 3 / 4 = 576,
    // not from 224 x 3 = 672.
    EXPECT_EQ(d.h, 576);
}

TEST_F(Screenshots, Corrected2xIs1280By960)
{
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
    picture(320, 224);
    Decoded d = decode(shot(SCREENSHOT_CORRECTED, 1));
    EXPECT_EQ(d.w, 1280);
    EXPECT_EQ(d.h, 960);
    EXPECT_EQ(d.rgb.size(), 1280u * 960u * 3u);
    // Whatever the console's width.
    picture(256, 192);
    // Only the sizes are checked from here on, so the picture is taken directly without a trip
    // through the decoder.
    ScreenshotPicture pic{};
    ASSERT_EQ(screenshot_picture(SCREENSHOT_CORRECTED, 1, &pic), 1);
    EXPECT_EQ(pic.w, 1280);
    EXPECT_EQ(pic.h, 960);
    std::free(pic.rgb);
}

TEST_F(Screenshots, FinalWithoutAFilterIsCorrected)
{
    picture(320, 224);
    ScreenshotPicture pic{};
    ASSERT_EQ(screenshot_picture(SCREENSHOT_FINAL, 0, &pic), 1);
    // Without a filter, size 0 gives the corrected 4:3 picture at 640 x 480, whereas the Scale3x
    // test gets 768 x 576 for the same arguments.
    EXPECT_EQ(pic.w, 640);
    EXPECT_EQ(pic.h, 480);
    std::free(pic.rgb);
    // Once nothing is running the same request must be refused with 0.
    StageState::running = 0;
    EXPECT_EQ(screenshot_picture(SCREENSHOT_FINAL, 0, &pic), 0);
}

// Stands in for the program's exclusive file creation: 1 means created, 0 means the name is taken
// and -1 means another failure. The "x" makes fopen fail on an existing file, so checking and
// creating are one step.
int create_new(const char *path)
{
    FILE *f = std::fopen(path, "wx");
    if (f) {
        std::fclose(f);
        return 1;
    }
    return errno == EEXIST ? 0 : -1;
}

TEST_F(Screenshots, TwoShotsInOneSecondAreNamedApart)
{
    ScreenshotTime t{2026, 3, 4, 5, 6, 7};
    // Here a backslash is an ordinary character in a file name, so the shots become files called
    // "s\Sonic_..." directly in the test's folder, and no folder "s" has to exist.
    std::string base = folder + "/s";
    char first[512], second[512];
    ASSERT_EQ(screenshot_reserve_name(base.c_str(), "Sonic", t, create_new, first, sizeof first), 1);
    ASSERT_EQ(screenshot_reserve_name(base.c_str(), "Sonic", t, create_new, second, sizeof second), 1);
    EXPECT_EQ(std::string(first), base + "\\Sonic_20260304_050607.png");
    EXPECT_EQ(std::string(second), base + "\\Sonic_20260304_050607_2.png");
    EXPECT_TRUE(exists(first));
    EXPECT_TRUE(exists(second));
    // When all 99 are taken there is no name.
    for (int i = 3; i <= 99; i++)
        ASSERT_EQ(screenshot_reserve_name(base.c_str(), "Sonic", t, create_new, second, sizeof second), 1) << i;
    // The first name has no number and the others run from _2 to _99, which makes 99 names in all.
    EXPECT_EQ(std::string(second), base + "\\Sonic_20260304_050607_99.png");
    EXPECT_EQ(screenshot_reserve_name(base.c_str(), "Sonic", t, create_new, second, sizeof second), 0);
    std::string missing = folder + "/no/such/folder";
    // In a folder that does not exist create_new answers -1, not 0, and this too must end without
    // a name.
    EXPECT_EQ(screenshot_reserve_name(missing.c_str(), "Sonic", t, create_new, second, sizeof second), 0);
}

// Writes half of what it is given, as a full disk does.
size_t half_write(const void *data, size_t size, size_t count, FILE *file)
{
    // The returned count is below the one asked for, which is how fwrite reports a failure. For
    // 1000 items it writes and returns 500.
    return std::fwrite(data, size, count / 2, file);
}

TEST_F(Screenshots, WriteThatFailsPartWayLeavesNoFile)
{
    picture(320, 224);
    ScreenshotPicture pic{};
    ASSERT_EQ(screenshot_picture(SCREENSHOT_RAW, 0, &pic), 1);
    std::string path = folder + "/reserved.png";
    ASSERT_EQ(create_new(path.c_str()), 1);  // the reserved empty file
    // The replaced function stays in force until TearDown puts the default back.
    screenshot_file_ops.write = half_write;
    EXPECT_EQ(png_write_file(path.c_str(), pic.rgb, pic.w, pic.h), 0);
    // The file existed before the write, so its absence shows that png_write_file removed it,
    // including the reserved empty file it began from.
    EXPECT_FALSE(exists(path));
    std::free(pic.rgb);
}

TEST(Png, ChunksAndCrcs)
{
    const uint8_t rgb[6] = {255, 0, 0, 0, 0, 255};
    size_t size = 0;
    uint8_t *png = png_encode(rgb, 2, 1, &size);
    ASSERT_NE(png, nullptr);
    // The eight signature bytes, then the first chunk's length of 13 with the high byte first, and
    // its type.
    const uint8_t head[16] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    EXPECT_EQ(std::memcmp(png, head, 16), 0);
    // Width 2 and height 1 in four bytes each, then 8 bits per channel and colour type 2, which is
    // RGB without alpha.
    const uint8_t ihdr[13] = {0, 0, 0, 2, 0, 0, 0, 1, 8, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(png + 16, ihdr, 13), 0);
    // The closing chunk has no data, so it is always these 12 bytes: a zero length, the type and
    // the type's CRC.
    const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(std::memcmp(png + size - 12, iend, 12), 0);
    // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so the next chunk begins
    // at 33 and its type at 37.
    EXPECT_EQ(std::memcmp(png + 37, "IDAT", 4), 0);
    std::free(png);
    EXPECT_EQ(png_encode(rgb, 0, 1, &size), nullptr);
}

TEST(Png, AlphaFormKeepsTheFourChannels)
{
    const uint8_t rgba[8] = {255, 0, 0, 255, 0, 0, 255, 40};
    size_t size = 0;
    uint8_t *png = png_encode_rgba(rgba, 2, 1, &size);
    ASSERT_NE(png, nullptr);
    // Colour type 6 is RGB with alpha; the other fields are as in the RGB form.
    const uint8_t ihdr[13] = {0, 0, 0, 2, 0, 0, 0, 1, 8, 6, 0, 0, 0};
    EXPECT_EQ(std::memcmp(png + 16, ihdr, 13), 0);
    // The chunk's length, high byte first. The first byte is widened to unsigned before the shift
    // because shifting it by 24 as an int could overflow.
    uint32_t idat = (uint32_t)png[33] << 24 | png[34] << 16 | png[35] << 8 | png[36];
    uint8_t row[16];
    uLongf got = sizeof row;
    // The compressed data follows the four type bytes at 37, so it begins at 41. The row buffer is
    // larger than needed, so surplus output would show in the size.
    ASSERT_EQ(uncompress(row, &got, png + 41, idat), Z_OK);
    // One filter byte for the row and two pixels of four bytes: 1 + 2 x 4 = 9.
    ASSERT_EQ(got, 9u);
    // Filter type 0 leaves the row's bytes as they are, which is why they can be compared directly
    // with the input.
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(std::memcmp(row + 1, rgba, 8), 0);
    std::free(png);
    EXPECT_EQ(png_encode_rgba(nullptr, 2, 1, &size), nullptr);
}

}  // namespace
