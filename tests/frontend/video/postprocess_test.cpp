// The processor stages: the fused pass (dither smoothing, flicker blending, the adjustment
// and Brighten tables, scanlines), the rotations, the Sharp Nearest factors and the Sharp
// Bilinear tables and blend. Expected values are worked out from the formulas by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/app_settings.h"
#include "test_cases.h"
#include "video_postprocess.h"
#include "video_present.h"
#include "video_stages.h"

namespace {

// RGB565 words: red in the top 5 bits, green in the middle 6, blue in the low 5. GREY is 16, 32,
// 16.
constexpr uint16_t RED = 0xF800, GREEN = 0x07E0, BLUE = 0x001F, WHITE = 0xFFFF, GREY = 0x8410;

// Neutral is 0 for most settings but 100 for contrast, saturation and gamma, which are
// percentages. The values are matched to the fields by position, so the field order of
// PostprocessSettings matters here.
PostprocessSettings neutral(void) { return PostprocessSettings{0, 0, 0, 100, 100, 100, 0, 0, 0, 0}; }

struct Picture {
    int w, h;
    std::vector<uint16_t> px;
    // Rows are packed without padding, so px holds exactly w * h entries and at() can index with y
    // * w + x.
    Picture(int w_, int h_, uint16_t fill = 0) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}
    uint16_t &at(int x, int y) { return px[(size_t)y * w + x]; }
    // In bytes, not pixels: two for each 16-bit pixel.
    int pitch() const { return w * 2; }
};

// One pass of the given stages over src into a new picture.
struct Pass {
    // The history buffers start black and belong to the Pass, so successive run() calls on one
    // Pass act as successive frames, while a new Pass starts with an empty history.
    std::vector<uint16_t> a = std::vector<uint16_t>(FLICKER_HISTORY_W * FLICKER_HISTORY_H);
    std::vector<uint16_t> b = std::vector<uint16_t>(FLICKER_HISTORY_W * FLICKER_HISTORY_H);
    PostprocessPass p{};
    // p points into this object's own vectors; a copied Pass would still point at the buffers of
    // the one it was copied from. Everything else in p starts at zero, so a test sees just the
    // stages it turns on.
    Pass() { p.history_a = a.data(), p.history_b = b.data(); }
    Picture run(Picture &src)
    {
        Picture out(src.w, src.h);
        postprocess_pass(p, src.px.data(), src.pitch(), src.w, src.h, out.px.data(), out.pitch());
        return out;
    }
};

TEST(PostprocessPass, NeutralSettingsSkipThePass)
{
    EXPECT_FALSE(video_postprocess_wanted(neutral(), 1));
    PostprocessSettings s = neutral();
    s.scanline_pct = 40;
    EXPECT_FALSE(video_postprocess_wanted(s, 0));  // a Direct3D renderer draws them
    EXPECT_TRUE(video_postprocess_wanted(s, 1));
    s = neutral();
    // Unlike scanlines, hue is wanted with the second argument at 0 too, so it is done on the
    // processor whichever renderer draws.
    s.hue_degrees = 30;
    EXPECT_TRUE(video_postprocess_wanted(s, 0));
}

TEST(PostprocessPass, DitherSmoothsInsideTheRowOnly)
{
    // A checkerboard dither of red and blue: every inner pixel between two equal neighbours
    // becomes the mean; the first and last columns stay.
    Picture src(5, 1);
    // A single row leaves no pixel above or below, so the means can come from left and right
    // neighbours alone.
    uint16_t row[5] = {RED, BLUE, RED, BLUE, RED};
    std::memcpy(src.px.data(), row, sizeof row);
    Pass pass;
    pass.p.dither = 1;
    Picture out = pass.run(src);
    // The edge columns lack a neighbour on one side, so there is no equal pair to trigger the
    // smoothing.
    EXPECT_EQ(out.at(0, 0), RED);
    EXPECT_EQ(out.at(4, 0), RED);
    EXPECT_EQ(out.at(1, 0), rgb565_average(BLUE, RED));
    // The pixel left of this one was itself smoothed. The mean still comes out right only if
    // neighbours are compared as they were in the source, since 0x780F on the left would not equal
    // BLUE on the right.
    EXPECT_EQ(out.at(2, 0), rgb565_average(RED, BLUE));
    EXPECT_EQ(rgb565_average(BLUE, RED), 0x780F);  // 15 red, 15 blue
}

TEST(PostprocessPass, SpriteShownEveryOtherFrameIsHalfTransparent)
{
    Picture shown(4, 2, GREEN), hidden(4, 2, GREEN);
    // The one pixel that differs between the two frames; all others are GREEN in both.
    shown.at(1, 1) = WHITE;
    Pass pass;
    pass.p.flicker = 1;
    pass.p.advance_history = 1;
    pass.run(shown);
    pass.run(hidden);
    // The third frame matches the one two back and differs from the last one at (1, 1), which
    // marks a sprite drawn on alternate frames. Two earlier frames are therefore needed before the
    // blend can be checked.
    Picture out = pass.run(shown);
    EXPECT_EQ(out.at(1, 1), rgb565_average(WHITE, GREEN));
    EXPECT_EQ(out.at(0, 1), GREEN);
    // Repaints do not advance the history: a hidden frame repainted twice blends alike.
    pass.p.advance_history = 0;
    // The history still holds hidden, then shown, so a hidden frame again alternates. If the first
    // repaint were stored, the second would find its own picture as the last frame and the blend
    // would be lost.
    EXPECT_EQ(pass.run(hidden).at(1, 1), rgb565_average(GREEN, WHITE));
    EXPECT_EQ(pass.run(hidden).at(1, 1), rgb565_average(GREEN, WHITE));
}

TEST(PostprocessPass, ScanlinesDarkenOddRowsOnly)
{
    Picture src(2, 4, WHITE);
    Pass pass;
    pass.p.scanline_pct = 50;
    Picture out = pass.run(src);
    // Both divisions drop the fraction: 15.5 becomes 15 and 31.5 becomes 31.
    const uint16_t half = 15 << 11 | 31 << 5 | 15;  // 31 * 50 / 100, 63 * 50 / 100
    for (int y = 0; y < 4; y++) EXPECT_EQ(out.at(1, y), y & 1 ? half : WHITE) << y;
}

struct AdjustCase {
    const char *name;
    PostprocessSettings settings;
    // in is an RGB565 colour and also the index of the table entry to check; out is the colour
    // that entry should hold.
    uint16_t in, out;
};
VANTREL_PRINT_CASE_BY_NAME(AdjustCase)

PostprocessSettings with(int lcd, int bri, int con, int sat, int gam, int hue)
{
    // The first field and the last three stay 0, so a case exercises the colour adjustments alone.
    return PostprocessSettings{0, lcd, bri, con, sat, gam, hue, 0, 0, 0};
}

// Each worked through steps 1-7 of the table build.
const AdjustCase adjust_cases[] = {
    {"LcdFullRed", with(2, 0, 100, 100, 100, 0), RED, 21 << 11 | 2 << 5 | 6},
    {"LcdFullGreen", with(2, 0, 100, 100, 100, 0), GREEN, 5 << 11 | 42 << 5 | 5},
    {"LcdFullWhite", with(2, 0, 100, 100, 100, 0), WHITE, 29 << 11 | 59 << 5 | 29},
    {"LcdLightRed", with(1, 0, 100, 100, 100, 0), RED, 26 << 11 | 1 << 5 | 3},
    {"LcdLightWhite", with(1, 0, 100, 100, 100, 0), WHITE, 30 << 11 | 61 << 5 | 30},
    {"Brightness20Grey", with(0, 20, 100, 100, 100, 0), GREY, 19 << 11 | 38 << 5 | 19},
    {"Brightness20Black", with(0, 20, 100, 100, 100, 0), 0, 3 << 11 | 6 << 5 | 3},
    {"Contrast150LightGrey", with(0, 0, 150, 100, 100, 0), 0xC618, 28 << 11 | 56 << 5 | 28},
    {"Saturation0Red", with(0, 0, 100, 0, 100, 0), RED, 9 << 11 | 19 << 5 | 9},
    {"Saturation0Blue", with(0, 0, 100, 0, 100, 0), BLUE, 4 << 11 | 7 << 5 | 4},
    {"Gamma200Grey", with(0, 0, 100, 100, 200, 0), GREY, 22 << 11 | 45 << 5 | 22},
    {"Gamma200DarkGrey", with(0, 0, 100, 100, 200, 0), 0x4208, 16 << 11 | 32 << 5 | 16},
    {"Hue30Red", with(0, 0, 100, 100, 100, 30), RED, 31 << 11 | 0 << 5 | 21},
    {"Hue30GreyStays", with(0, 0, 100, 100, 100, 30), GREY, GREY},
};

class PictureAdjust : public ::testing::TestWithParam<AdjustCase> {};

// Two cases by hand. Saturation0Red leaves the luma share of red, 0.299: 31 x 0.299 = 9.3 gives 9
// and 63 x 0.299 = 18.8 gives 19. Contrast150LightGrey has red 24 of 31, or 0.774; its distance
// from the middle, 0.274, times 1.5 puts it at 0.911, which is 28.2 of 31 and gives 28.
TEST_P(PictureAdjust, EntryFollowsTheFormulas)
{
    const AdjustCase &c = GetParam();
    // One entry for every 16-bit colour, so the pixel value indexes the table directly.
    std::vector<uint16_t> table(PICTURE_ADJUST_ENTRIES);
    picture_adjust_table_build(table.data(), c.settings);
    EXPECT_EQ(table[c.in], c.out);
}

// googletest needs the names made by the last argument to be unique and built from letters, digits
// and underscores, which limits what a case may be called.
INSTANTIATE_TEST_SUITE_P(Entries, PictureAdjust, ::testing::ValuesIn(adjust_cases), case_name<AdjustCase>);

TEST(PictureAdjust, BrightenTablesLiftTheMiddle)
{
    // One entry for each value a 5-bit and a 6-bit channel can take.
    uint8_t five[32], six[64];
    brighten_tables_build(five, six);
    EXPECT_EQ(five[0], 0);
    EXPECT_EQ(five[1], 2);    // 31 x (1/31)^0.88 = 1.5
    EXPECT_EQ(five[16], 17);  // 17.0
    // The curve is flatter than a straight line near the top, so neighbours can share a result: 26
    // gives 26.55 and 27 gives 27.45, both rounded to 27.
    EXPECT_EQ(five[26], 27);
    EXPECT_EQ(five[27], 27);
    EXPECT_EQ(five[31], 31);
    // 63 x (4/63)^0.88 = 5.6.
    EXPECT_EQ(six[4], 6);
    EXPECT_EQ(six[32], 35);
    EXPECT_EQ(six[63], 63);
}

// The program's form: hue 30 alone builds the table and the frame goes through it.
TEST(PictureAdjust, Hue30AloneBuildsAndUsesTheTable)
{
    // video_postprocess_frame takes no settings and works from this global, so the test changes
    // the global itself and puts the old values back at the end.
    AppSettings saved = app_settings;
    app_settings.lcd_color = 0;
    app_settings.brightness_pct = 0;
    app_settings.contrast_pct = app_settings.saturation_pct = app_settings.gamma_pct = 100;
    app_settings.hue_degrees = 30;
    app_settings.brighten = app_settings.flicker_blend = app_settings.dither_smooth = 0;
    Picture frame(8, 2, RED);
    // The source borrows the frame's pixels, so the frame has to outlive its use.
    VideoSource src{frame.px.data(), frame.pitch(), frame.w, frame.h, nullptr};
    // The settings were written straight into the global, so adjustments left from earlier values
    // are invalidated before the frame is processed.
    video_invalidate_adjustments();
    ASSERT_EQ(video_postprocess_frame(&src, 0, 1), 1);
    // The call redirects src to the processed picture, while the size stays as it was. The pixel
    // below equals the table case Hue30Red.
    EXPECT_NE(src.pixels, frame.px.data());
    EXPECT_EQ(src.pixels[0], 31 << 11 | 21);
    EXPECT_EQ(src.w, 8);
    EXPECT_EQ(src.h, 2);
    video_release_processing_buffers();
    app_settings = saved;
}

TEST(Rotation, ThreeTurnsAndTheSkipAbove720)
{
    // 3 x 2: a b c / d e f
    Picture src(3, 2);
    // Letters make each pixel recognisable, so a turned picture can be written as a string.
    for (int i = 0; i < 6; i++) src.px[i] = (uint16_t)('a' + i);
    struct Turn {
        int r, w, h;
        // The turned picture read row by row. One clockwise quarter turn gives da / eb / fc, two
        // turns fed / cba, three cf / be / ad.
        const char *rows;
    } turns[] = {{1, 2, 3, "daebfc"}, {2, 3, 2, "fedcba"}, {3, 2, 3, "cfbead"}};
    for (const Turn &t : turns) {
        std::vector<uint16_t> out(9);
        int w = 0, h = 0;
        // The output pitch follows the turned width, because odd turns swap width and height.
        ASSERT_EQ(rotate_picture(src.px.data(), src.pitch(), 3, 2, t.r, out.data(), t.w * 2, &w, &h), 1);
        EXPECT_EQ(w, t.w);
        EXPECT_EQ(h, t.h);
        for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], t.rows[i]) << "turn " << t.r << " at " << i;
    }
    int w = 0, h = 0;
    // One pixel over the limit. Both a half turn and a quarter turn are refused with 0, and w
    // keeps its starting value.
    Picture wide(721, 1);
    std::vector<uint16_t> out(721);
    EXPECT_EQ(rotate_picture(wide.px.data(), wide.pitch(), 721, 1, 2, out.data(), 721 * 2, &w, &h), 0);
    EXPECT_EQ(rotate_picture(wide.px.data(), wide.pitch(), 721, 1, 1, out.data(), 2, &w, &h), 0);
    EXPECT_EQ(w, 0);
}

TEST(SharpNearest, LargestFactorThatFits)
{
    int kx, ky;
    // 1000 / 320 = 3.1 and 700 / 224 = 3.1, both cut to 3.
    sharp_nearest_factors(320, 224, 1000, 700, &kx, &ky);
    EXPECT_EQ(kx, 3);
    EXPECT_EQ(ky, 3);
    sharp_nearest_factors(600, 224, 9000, 3000, &kx, &ky);
    EXPECT_EQ(kx, 6);  // 3600, the largest multiple not above 4096 (15 by the width alone)
    EXPECT_EQ(ky, 8);  // at most 8
    // 500 / 320 and 300 / 224 both lie between 1 and 2, so the picture is not enlarged beforehand.
    sharp_nearest_factors(320, 224, 500, 300, &kx, &ky);
    EXPECT_EQ(kx, 1);
    EXPECT_EQ(ky, 1);
}

TEST(SharpBilinear, AxisTables)
{
    SharpBilinearAxis a{};
    // The whole part of s picks the source pair, floor(s) - 1 and floor(s), clamped to the
    // picture. Output 0 has s = 0.75, so the pair -1 and 0 becomes 0 and 0; output 7 has s = 4.25,
    // so 3 and 4 become 3 and 3.
    ASSERT_EQ(sharp_bilinear_axis(&a, 8, 4), 1);
    // s = (i + 0.5) / 2 + 0.5: t alternates 0.75 and 0.25, weights 29 and 3.
    const int i0[8] = {0, 0, 0, 1, 1, 2, 2, 3}, i1[8] = {0, 1, 1, 2, 2, 3, 3, 3}, wt[8] = {29, 3, 29, 3, 29, 3, 29, 3};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(a.index0[i], i0[i]) << i;
        EXPECT_EQ(a.index1[i], i1[i]) << i;
        EXPECT_EQ(a.weight[i], wt[i]) << i;
    }
    ASSERT_EQ(sharp_bilinear_axis(&a, 5, 3), 1);
    // Here s = (i + 0.5) x 0.6 + 0.5, so t runs 0.8, 0.4, 0, 0.6, 0.2. The weights follow 6t^5 -
    // 15t^4 + 10t^3 in 32nds: t = 0.4 gives 0.317, which is 10.2 and rounds to 10.
    const int j0[5] = {0, 0, 1, 1, 2}, j1[5] = {0, 1, 2, 2, 2}, wj[5] = {30, 10, 0, 22, 2};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(a.index0[i], j0[i]) << i;
        EXPECT_EQ(a.index1[i], j1[i]) << i;
        EXPECT_EQ(a.weight[i], wj[i]) << i;
    }
    EXPECT_EQ(a.capacity, 8);  // grown, never shrunk
    sharp_bilinear_free(&a);
}

TEST(SharpBilinear, OneBlendedPixel)
{
    // red blue / green white with wx 8, wy 20: red 31 x 24 >> 5 = 23 above, 31 x 8 >> 5 = 7
    // below, (23 x 12 + 7 x 20) >> 5 = 13; green 0 above, 63 below, 63 x 20 >> 5 = 39; blue
    // 31 x 8 >> 5 = 7 above and below, so 7.
    const uint16_t src[4] = {RED, BLUE, GREEN, WHITE};
    int32_t zero = 0, one = 1;
    uint8_t wx = 8, wy = 20;
    // These axes point at locals, unlike those filled by sharp_bilinear_axis, so they must not be
    // given to sharp_bilinear_free.
    SharpBilinearAxis ax{&zero, &one, &wx, 1}, ay{&zero, &one, &wy, 1};
    uint16_t out = 0;
    sharp_bilinear_blend(src, 4, ax, ay, 1, 1, &out, 2);
    EXPECT_EQ(out, 13 << 11 | 39 << 5 | 7);
}

}  // namespace
