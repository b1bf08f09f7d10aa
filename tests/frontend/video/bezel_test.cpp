// The bezel's loading: the picture scaled to the view by nearest neighbour into a
// premultiplied and a straight-alpha copy, kept while the path and the view size stay, and
// a file that cannot be read left alone for five seconds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bezel_picture.h"
#include "test_cases.h"
#include "video_bezel.h"

namespace {

// Tests the bezel at three levels: bezel_scale on pixels in memory, bezel_load_path on a
// BezelState with real files, and bezel_decode on an open file. Pictures go in as R, G, B, A bytes
// and come out as 0xAARRGGBB words. The time is passed to bezel_load_path as a number of
// milliseconds, so the tests of the five-second wait need no sleeping. The BezelLoad fixture
// writes a good picture before each test, and its tests then delete, spoil or replace it.
std::string bezel_file(const char *name) { return ::testing::TempDir() + "bezel_" + name; }

// A failed ASSERT leaves only this helper, not the test that called it. Binary mode keeps line
// ends as they are given.
void write_bytes(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A 2 x 1 picture: opaque red, then green at half alpha.
std::vector<uint8_t> two_pixels() { return {255, 0, 0, 255, 0, 200, 0, 128}; }

TEST(BezelScale, PremultipliesAndTakesTheNearestPixel)
{
    // 3 x 2: row 0 opaque white, half blue, clear red; row 1 three shades of grey, opaque.
    const std::vector<uint8_t> rgba = {255, 255, 255, 255, 0,  0,  255, 128, 255, 0,  0,  0,
                                       10,  10,  10,  255, 20, 20, 20,  255, 30,  30, 30, 255};
    std::vector<uint32_t> pm(6 * 4), st(6 * 4);
    bezel_scale(rgba.data(), 3, 2, 6, 4, pm.data(), st.data());
    EXPECT_EQ(st[0], 0xFFFFFFFFu);
    EXPECT_EQ(st[1], 0xFFFFFFFFu) << "column 1 x 3 / 6 = 0";
    // Column 2 x 3 / 6 = 1, the half-transparent blue. The straight copy keeps 255, the
    // premultiplied one holds 255 x 128 / 255 = 128, or 0x80.
    EXPECT_EQ(st[2], 0x800000FFu);
    EXPECT_EQ(pm[2], 0x80000080u);
    // The straight copy keeps the red of a fully clear pixel; only its alpha says that it is not
    // seen.
    EXPECT_EQ(st[5], 0x00FF0000u);
    EXPECT_EQ(pm[5], 0x00000000u) << "a clear pixel has no colour left";
    EXPECT_EQ(st[6 + 0], 0xFFFFFFFFu) << "row 1 x 2 / 4 = 0";
    EXPECT_EQ(st[2 * 6 + 2], 0xFF141414u) << "row 2 x 2 / 4 = 1";
    // Row 3 x 2 / 4 = 1 and column 5 x 3 / 6 = 2 give the last grey, 30 or 0x1E.
    EXPECT_EQ(pm[3 * 6 + 5], 0xFF1E1E1Eu) << "opaque colours stay";

    // Smaller than the picture: every second column.
    const std::vector<uint8_t> wide = {1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255, 4, 0, 0, 255};
    uint32_t pm2[2], st2[2];
    bezel_scale(wide.data(), 4, 1, 2, 1, pm2, st2);
    EXPECT_EQ(st2[0], 0xFF010000u);
    // Column 1 x 4 / 2 = 2, the third pixel; the second is skipped, not averaged in.
    EXPECT_EQ(st2[1], 0xFF030000u);

    // 200, 100, 50 at alpha 128.
    const uint8_t half[4] = {200, 100, 50, 128};
    uint32_t p, s;
    bezel_scale(half, 1, 1, 1, 1, &p, &s);
    EXPECT_EQ(s, 0x80C86432u);
    // 200 x 128 / 255 is about 100 (0x64), 100 gives 50 (0x32) and 50 gives 25 (0x19).
    EXPECT_EQ(p, 0x80643219u);
}

class BezelLoad : public ::testing::Test {
protected:
    BezelState s{};
    std::string path = bezel_file("frame.png");
    void SetUp() override
    {
        bezel_buffer_ops_memory();
        ASSERT_TRUE(bezel_write_png(path, 2, 1, two_pixels()));
    }
    void TearDown() override
    {
        // Comes before the buffer functions are put back, since a buffer must be released by the
        // partner of the function that made it.
        bezel_drop(&s);
        bezel_buffer_ops_memory();
        std::remove(path.c_str());
    }
};

TEST_F(BezelLoad, APictureIsScaledToTheViewAndKeptForTheSamePathAndSize)
{
    ASSERT_EQ(bezel_load_path(&s, path.c_str(), 16, 8, 1000), 1);
    EXPECT_EQ(s.w, 16);
    EXPECT_EQ(s.h, 8);
    EXPECT_EQ(s.straight[0], 0xFFFF0000u);
    EXPECT_EQ(s.straight[8], 0x8000C800u) << "the right half takes the second pixel";
    // The last pixel of the last row: green 200 at alpha 128 becomes 100, or 0x64.
    EXPECT_EQ(s.premultiplied[7 * 16 + 15], 0x80006400u);

    // With the file gone, the next call can succeed only from the copy already held.
    std::remove(path.c_str());
    EXPECT_EQ(bezel_load_path(&s, path.c_str(), 16, 8, 2000), 1) << "kept: the file is not read again";
    EXPECT_EQ(bezel_load_path(&s, path.c_str(), 32, 8, 3000), 0) << "another view size reads the file again";
    // The old size is dropped although the new one could not be loaded.
    EXPECT_EQ(s.straight, nullptr);
}

struct ViewCase {
    const char *name;
    bool with_path;
    int w, h, loaded;
};
const ViewCase view_cases[] = {
    {"no_path", false, 100, 100, 0},
    {"seven_wide", true, 7, 100, 0},
    {"seven_high", true, 100, 7, 0},
    {"eight_by_eight", true, 8, 8, 1},
};

class BezelView : public BezelLoad, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(BezelView, NeedsAPathAndAViewAboveSevenPixels)
{
    const ViewCase &c = GetParam();
    EXPECT_EQ(bezel_load_path(&s, c.with_path ? path.c_str() : "", c.w, c.h, 0), c.loaded);
    // Also holds for the case that loads: only a failed try leaves a path here.
    EXPECT_EQ(s.failed_path[0], 0) << "nothing was tried";
}
INSTANTIATE_TEST_SUITE_P(All, BezelView, ::testing::ValuesIn(view_cases), case_name<ViewCase>);

TEST_F(BezelLoad, ABrokenFileIsTriedAgainOnlyAfterFiveSeconds)
{
    write_bytes(path, "not a picture");
    // 4096 ms before the 32-bit tick wraps: t + 4999 is 903 and t + 5000 is 904. The wait must be
    // taken as an unsigned difference; comparing the ticks themselves would go wrong here.
    const uint32_t t = 0xFFFFF000u;  // the tick wraps in between
    EXPECT_EQ(bezel_load_path(&s, path.c_str(), 64, 48, t), 0);
    ASSERT_TRUE(bezel_write_png(path, 2, 1, two_pixels()));
    EXPECT_EQ(bezel_load_path(&s, path.c_str(), 64, 48, t + 4999), 0) << "mended, but not yet read again";
    EXPECT_EQ(s.straight, nullptr);
    EXPECT_EQ(bezel_load_path(&s, path.c_str(), 64, 48, t + 5000), 1);

    // Another file is read at once, and a missing one counts as broken.
    const std::string missing = bezel_file("missing.png");
    // This failure takes the place of the earlier one as the remembered path, with 10 as its time.
    EXPECT_EQ(bezel_load_path(&s, missing.c_str(), 64, 48, 10), 0);
    EXPECT_EQ(s.straight, nullptr) << "the previous bezel is dropped";
    EXPECT_EQ(bezel_load_path(&s, path.c_str(), 64, 48, 11), 1);
    EXPECT_EQ(bezel_load_path(&s, missing.c_str(), 64, 48, 12), 0);
    // The successful load at 11 did not erase the failure, and the call at 12 did not renew its
    // time, so the wait still runs from 10.
    EXPECT_EQ(s.failed_at, 10u) << "not tried again";
    EXPECT_NE(s.straight, nullptr) << "a path left alone drops nothing";
}

int refuse_buffers;
uint32_t *refusing_make(int w, int h, void **handle)
{
    *handle = nullptr;
    // Room for w x h pixels of 4 bytes. No handle is needed, since plain_release frees by the
    // pixel pointer alone.
    return refuse_buffers ? nullptr : (uint32_t *)std::malloc((size_t)w * h * 4);
}
void plain_release(uint32_t *pixels, void *) { std::free(pixels); }

TEST_F(BezelLoad, NoMemoryForTheViewWaitsLikeABrokenFile)
{
    bezel_buffer_ops = BezelBufferOps{refusing_make, plain_release};
    refuse_buffers = 1;
    EXPECT_EQ(bezel_load_path(&s, path.c_str(), 64, 48, 100), 0);
    refuse_buffers = 0;
    // Memory is back, but only 100 ms have passed since the failure at 100; 5100 is the first tick
    // at which the file is tried again.
    EXPECT_EQ(bezel_load_path(&s, path.c_str(), 64, 48, 200), 0);
    EXPECT_EQ(bezel_load_path(&s, path.c_str(), 64, 48, 5100), 1);
}

struct DecodeCase {
    const char *name;
    int w, h;  // a picture of this size, or 0 for the bytes below
    const char *bytes;
    bool decoded;
};
// The limit itself is still accepted, and one pixel more is refused in either direction.
const DecodeCase decode_cases[] = {
    {"widest", BEZEL_PICTURE_MAX, 1, nullptr, true},
    {"too_wide", BEZEL_PICTURE_MAX + 1, 1, nullptr, false},
    {"too_high", 1, BEZEL_PICTURE_MAX + 1, nullptr, false},
    {"empty_file", 0, 0, "", false},
    {"text", 0, 0, "bezel=frame.png\n", false},
    {"png_signature_only", 0, 0, "\x89PNG\r\n\x1a\n", false},
};

class BezelDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BezelDecode, TakesPicturesUpToTheLimitAndNothingElse)
{
    const DecodeCase &c = GetParam();
    const std::string path = bezel_file(c.name);
    if (c.bytes) {
        // The string ends at the first zero byte, so the table cannot hold file contents with a
        // zero inside.
        write_bytes(path, std::string(c.bytes));
    } else {
        // Fills the alpha with 0x40 as well, so the check of rgba[3] below shows that the decoder
        // returns four channels and keeps the alpha.
        ASSERT_TRUE(bezel_write_png(path, c.w, c.h, std::vector<uint8_t>((size_t)c.w * c.h * 4, 0x40)));
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0;
    uint8_t *rgba = bezel_decode(f, &w, &h);
    // The file stays the caller's: bezel_decode reads from it but must not close it.
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(rgba != nullptr, c.decoded);
    if (rgba) {
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(rgba[3], 0x40);
    }
    // Also reached with null in the refused cases, so bezel_decode_free has to accept it.
    bezel_decode_free(rgba);
}
INSTANTIATE_TEST_SUITE_P(All, BezelDecode, ::testing::ValuesIn(decode_cases), case_name<DecodeCase>);

// A truncated PNG: its header claims pixels that never come.
TEST(BezelDecodeTruncated, IsRefused)
{
    const std::string path = bezel_file("cut.png");
    ASSERT_TRUE(bezel_write_png(path, 40, 30, std::vector<uint8_t>(40 * 30 * 4, 0x99)));
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A PNG's signature and header chunk take 33 bytes, so the first 60 keep the 40 x 30 size
    // intact and cut the file soon after.
    std::string head(60, 0);
    head.resize(std::fread(&head[0], 1, head.size(), f));
    std::fclose(f);
    write_bytes(path, head);
    f = std::fopen(path.c_str(), "rb");
    int w = 0, h = 0;
    uint8_t *rgba = bezel_decode(f, &w, &h);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(rgba, nullptr);
    bezel_decode_free(rgba);
}

}  // namespace
