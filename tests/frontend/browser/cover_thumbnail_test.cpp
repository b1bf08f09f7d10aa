// The resampler, the decoded-picture slots and the thumbnails of each shape.
#include <cstring>
#include <string>
#include <vector>

#include "cover_files.h"
#include "cover_system.h"
#include "browser_test_support.h"
#include "cover_test_support.h"
#include "cover_thumbnail.h"
#include "test_cases.h"

namespace {

// One output pixel of a resampled line: pixel i of out pixels, spread over length source pixels
// from start, on a line of size pixels. The last three fields are the expected taps: first source
// pixel, distance between taps, and their weights.
struct WeightCase {
    const char *name;
    int i;
    double start, length;
    int out, size;
    int first, step;
    std::vector<float> weights;
};
// Shrinking weighs by overlap: 3 into 2 gives 1.5 source pixels per output pixel, so pixel 0 takes
// 1 / 1.5 and 0.5 / 1.5. Enlarging blends the two nearest centres: for double_second, 1.5 * 0.5 -
// 0.5 = 0.25, hence 0.75 and 0.25. Taps off the line are dropped and the remaining weights still
// add up to 1.
const WeightCase weight_cases[] = {
    {"halve_second", 1, 0, 4, 2, 4, 2, 1, {0.5f, 0.5f}},
    {"three_to_two_first", 0, 0, 3, 2, 3, 0, 1, {2 / 3.0f, 1 / 3.0f}},
    {"three_to_two_second", 1, 0, 3, 2, 3, 1, 1, {1 / 3.0f, 2 / 3.0f}},
    {"same_size", 2, 0, 5, 5, 5, 2, 1, {1}},
    {"span_past_the_line", 1, 2, 4, 2, 5, 4, 1, {1}},
    {"double_before_start", 0, 0, 2, 4, 2, 0, 1, {1}},
    {"double_second", 1, 0, 2, 4, 2, 0, 1, {0.75f, 0.25f}},
    {"double_third", 2, 0, 2, 4, 2, 0, 1, {0.25f, 0.75f}},
    {"double_past_the_end", 3, 0, 2, 4, 2, 1, 1, {1}},
    {"enlarge_on_a_pixel", 2, 0.25, 2, 4, 3, 1, 1, {1}},
};
VANTREL_PRINT_CASE_BY_NAME(WeightCase)
class ResampleWeights : public ::testing::TestWithParam<WeightCase> {};
TEST_P(ResampleWeights, MatchHandWorkedTaps)
{
    const WeightCase &c = GetParam();
    ResampleTaps t;
    resample_weights(c.i, c.start, c.length, c.out, c.size, &t);
    EXPECT_EQ(t.first, c.first);
    EXPECT_EQ(t.step, c.step);
    // Fatal on a mismatch, because the loop below indexes the expected weights by t.count.
    ASSERT_EQ(t.count, (int)c.weights.size());
    for (int k = 0; k < t.count; k++) EXPECT_NEAR(t.weight[k], c.weights[k], 1e-6) << k;
}
INSTANTIATE_TEST_SUITE_P(Sizes, ResampleWeights, ::testing::ValuesIn(weight_cases), case_name<WeightCase>);

TEST(ResampleWeightsWide, SamplesEveryStepPastTheTapLimit)
{
    ResampleTaps t;
    // A span of 600 source pixels is sampled at every third one, which leaves 600 / 3 = 200 taps
    // of equal weight.
    resample_weights(0, 0, 600, 1, 600, &t);
    EXPECT_EQ(t.first, 0);
    EXPECT_EQ(t.step, 3);  // 599 / 255 + 1
    ASSERT_EQ(t.count, 200);
    EXPECT_NEAR(t.weight[199], 1 / 200.0f, 1e-6);
}

// Colour is averaged weighted by alpha, so the red under zero alpha adds nothing. Green and alpha
// both come to 255 / 2, rounded to 128; the straight form divides the green by the alpha again and
// gets back 255.
TEST(ResampleArea, TransparentSourceGivesNoColour)
{
    // Transparent red beside opaque green, two pixels into one.
    const uint8_t src[] = {255, 0, 0, 0, 0, 255, 0, 255};
    uint8_t out[4];
    ASSERT_EQ(resample_area(src, 2, 1, 0, 0, 2, 1, out, 1, 0, 0, 1, 1, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 128, 0, 128}));  // BGRA, premultiplied
    ASSERT_EQ(resample_area(src, 2, 1, 0, 0, 2, 1, out, 1, 0, 0, 1, 1, 1), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 255, 0, 128}));  // RGBA, straight
    const uint8_t clear[] = {255, 255, 255, 0, 90, 80, 70, 0};
    ASSERT_EQ(resample_area(clear, 2, 1, 0, 0, 2, 1, out, 1, 0, 0, 1, 1, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    // An output width of 0 draws nothing and reports 0.
    EXPECT_EQ(resample_area(clear, 2, 1, 0, 0, 2, 1, out, 1, 0, 0, 0, 1, 0), 0);
    EXPECT_EQ(resample_area(clear, 2, 1, 0, 5, 2, 1, out, 1, 0, 0, 1, 1, 0), 0);  // no row inside
}

// Copies the pixels out, so the caller can delete the bitmap before checking them. A bitmap
// without bits gives an empty vector.
std::vector<uint8_t> bits_of(void *bitmap, int side)
{
    int w = 0, h = 0;
    uint8_t *b = cover_system.bitmap_bits(bitmap, &w, &h);
    EXPECT_EQ(w, side);
    EXPECT_EQ(h, side);
    return b ? std::vector<uint8_t>(b, b + (size_t)side * side * 4) : std::vector<uint8_t>();
}
std::vector<uint8_t> pixel(const std::vector<uint8_t> &bits, int side, int x, int y)
{
    size_t at = ((size_t)y * side + x) * 4;
    return std::vector<uint8_t>(bits.begin() + at, bits.begin() + at + 4);
}
const std::vector<uint8_t> NONE = {0, 0, 0, 0};

TEST_F(CoverTest, LargePictureIsPrescaledOnce)
{
    std::string path = picture("Wide.bmp", 3000, 1000, solid(3000, 1000, 10, 20, 30));
    void *b = cover_make_thumbnail(path.c_str(), 8);
    ASSERT_NE(b, nullptr);
    cover_system.bitmap_delete(b);
    EXPECT_EQ(decoded_slots[0].width, 512);
    EXPECT_EQ(decoded_slots[0].height, 170);
    EXPECT_EQ(std::vector<uint8_t>(decoded_slots[0].pixels, decoded_slots[0].pixels + 4),
              (std::vector<uint8_t>{10, 20, 30, 255}));
}

// 200 x 100 fits a side of 100 as 100 x 50, centred at (100 - 50) / 2 = 25, so rows 25 to 74 are
// filled and the rest stays transparent.
TEST_F(CoverTest, SquareFitsThePictureAndRoundsItsCorners)
{
    std::string path = picture("Flat.png", 200, 100, solid(200, 100, 200, 100, 50));
    cover_set_shape(COVER_SQUARE, 1);
    void *b = cover_make_thumbnail(path.c_str(), 100);
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> bits = bits_of(b, 100);
    cover_system.bitmap_delete(b);
    const std::vector<uint8_t> full = {50, 100, 200, 255};
    EXPECT_EQ(pixel(bits, 100, 50, 24), NONE);
    EXPECT_EQ(pixel(bits, 100, 50, 25), full);
    EXPECT_EQ(pixel(bits, 100, 50, 74), full);
    EXPECT_EQ(pixel(bits, 100, 50, 75), NONE);
    // Radius 6: the corner pixel is gone; (5, 0) keeps 6.5 - sqrt(0.5^2 + 5.5^2) = 0.9773 of itself.
    EXPECT_EQ(pixel(bits, 100, 0, 25), NONE);
    EXPECT_EQ(pixel(bits, 100, 99, 74), NONE);
    // Colour and alpha are both scaled by 0.9773 and truncated, since the bitmap is premultiplied:
    // 200 gives 195, 100 gives 97, 50 gives 48 and 255 gives 249.
    EXPECT_EQ(pixel(bits, 100, 5, 25), (std::vector<uint8_t>{48, 97, 195, 249}));
    EXPECT_EQ(pixel(bits, 100, 6, 25), full);
    EXPECT_EQ(pixel(bits, 100, 0, 31), full);
}

TEST_F(CoverTest, BoxCropsThePictureToItsCentre)
{
    // Columns 0-11 red, 12-86 green, 87-99 blue: the 75-wide centre is all green.
    std::vector<uint8_t> rgba = solid(100, 100, 0, 255, 0);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
            if (x < 12 || x > 86) {
                uint8_t *p = &rgba[((size_t)y * 100 + x) * 4];
                p[0] = x < 12 ? 255 : 0;
                p[1] = 0;
                p[2] = x < 12 ? 0 : 255;
            }
    std::string path = picture("Square.png", 100, 100, rgba);
    // The box is three quarters as wide as it is high: 75 columns starting at (100 - 75) / 2 = 12.
    // The crop is the same size as its target, so nothing is blended and a crop off by one column
    // would show red or blue at an edge.
    cover_set_shape(COVER_BOX, 0);
    void *b = cover_make_thumbnail(path.c_str(), 100);
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> bits = bits_of(b, 100);
    cover_system.bitmap_delete(b);
    const std::vector<uint8_t> green = {0, 255, 0, 255};
    for (int y : {0, 50, 99}) {
        EXPECT_EQ(pixel(bits, 100, 11, y), NONE);
        EXPECT_EQ(pixel(bits, 100, 12, y), green);
        EXPECT_EQ(pixel(bits, 100, 86, y), green);
        EXPECT_EQ(pixel(bits, 100, 87, y), NONE);
    }
}

// Rounding needs a short side of at least 16, in either direction, and the rounded flag set. The
// buffer starts at 255 throughout, so a corner that was cut shows up as a lower alpha.
TEST(CoverRoundCorners, ShortSideOf15StaysSquare)
{
    struct Row {
        int width, height, rounded;
        bool corner_kept;
    } rows[] = {{15, 40, 1, true}, {40, 15, 1, true}, {16, 40, 1, false}, {16, 40, 0, true}};
    for (const Row &r : rows) {
        std::vector<uint8_t> px((size_t)48 * 48 * 4, 255);
        cover_set_shape(COVER_SQUARE, r.rounded);
        cover_round_corners(px.data(), 48, 2, 3, r.width, r.height);
        size_t corner = ((size_t)3 * 48 + 2) * 4;
        EXPECT_EQ(px[corner + 3] == 255, r.corner_kept) << r.width << "x" << r.height;
    }
    // This test has no CoverTest fixture to reset the shared shape, so it puts the square,
    // unrounded shape back itself.
    cover_set_shape(COVER_SQUARE, 0);
}

// There are 48 slots, so 49 pictures force one eviction. The number of file opens tells a hit from
// a miss, as a decode opens its file once.
TEST_F(CoverTest, SlotsKeepTheRecentPicturesAndMissOnANewWriteTime)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 49; i++)
        paths.push_back(picture("p" + std::to_string(i) + ".png", 2, 2, solid(2, 2, (uint8_t)i, 0, 0)));
    auto make = [&](int i) {
        void *b = cover_make_thumbnail(paths[i].c_str(), 4);
        EXPECT_NE(b, nullptr) << i;
        cover_system.bitmap_delete(b);
    };
    for (int i = 0; i < 48; i++) make(i);
    EXPECT_EQ(cover_calls.opens, 48);
    make(0);  // a hit: picture 1 is now the least recently used
    EXPECT_EQ(cover_calls.opens, 48);
    // The new picture takes the slot of picture 1, which is why 0 and 2 are still hits afterwards
    // and 1 has to be opened again.
    make(48);
    EXPECT_EQ(cover_calls.opens, 49);
    make(0);
    make(2);
    EXPECT_EQ(cover_calls.opens, 49);
    make(1);
    EXPECT_EQ(cover_calls.opens, 50);
    // Picture 2 is still held here, since reloading picture 1 pushed out picture 3. The extra open
    // therefore comes from the changed write time alone.
    touch_later("p2.png");
    make(2);
    EXPECT_EQ(cover_calls.opens, 51);
}

struct DamagedCase {
    const char *name, *file;
    std::string bytes;
};
// Returns a recipe such as ".png:60" and not the picture itself: the table below is built before
// any fixture exists that could write a file.
std::string cut_picture(const char *ending, int keep)
{
    // A picture written by the encoder, cut short.
    return std::string(ending) + ":" + std::to_string(keep);
}
// Strings with zero bytes inside are given an explicit length, because a plain literal would end
// at the first zero.
const DamagedCase damaged_cases[] = {
    {"empty", "empty.png", ""},
    {"png_cut", "cut.png", cut_picture(".png", 60)},
    {"jpeg_cut", "cut.jpg", cut_picture(".jpg", 300)},
    {"gif_cut", "cut.gif", std::string("GIF89a\x10\x00\x10\x00\xF7\x00\x00\x01\x02", 16)},
    {"bmp_impossible", "bad.bmp",
     std::string("BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00"
                 "\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F\x01\x00\x20\x00\x00\x00\x00\x00",
                 34) +
         std::string(36, '\0')},
    {"not_a_picture", "text.png", "hello, world"},
};
VANTREL_PRINT_CASE_BY_NAME(DamagedCase)
class CoverDamaged : public CoverTest, public ::testing::WithParamInterface<DamagedCase> {};
TEST_P(CoverDamaged, GivesNoThumbnail)
{
    const DamagedCase &c = GetParam();
    std::string content = c.bytes;
    size_t colon = content.find(':');
    // A leading dot and a colon mark a recipe; other content is written as it stands. ".png:60"
    // writes whole.png at 32 x 32, reads it back and keeps its first 60 bytes.
    if (content.size() && content[0] == '.' && colon != std::string::npos) {
        std::string whole = content.substr(0, colon);
        picture("whole" + whole, 32, 32, solid(32, 32, 9, 8, 7));
        content = read("whole" + whole).substr(0, std::stoul(content.substr(colon + 1)));
    }
    std::string path = bytes(c.file, content);
    EXPECT_EQ(cover_make_thumbnail(path.c_str(), 16), nullptr);
    // A file that does not exist gives the same null result as a damaged one.
    EXPECT_EQ(cover_make_thumbnail(at("missing.png").c_str(), 16), nullptr);
}
INSTANTIATE_TEST_SUITE_P(Pictures, CoverDamaged, ::testing::ValuesIn(damaged_cases), case_name<DamagedCase>);

}  // namespace
