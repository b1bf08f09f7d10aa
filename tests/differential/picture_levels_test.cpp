// The colour levels the differential check compares: the machine core's ramps taken back
// to the chip's levels, and the rule by which two pictures agree.
#include <gtest/gtest.h>

#include "picture_levels.h"
#include "vdp.h"

namespace {

LevelPixel levels_of(int r, int g, int b)
{
    return (LevelPixel)1 << r | (LevelPixel)1 << (16 + g) | (LevelPixel)1 << (32 + b);
}

// Every colour the machine core's tables give, in normal, shadow and highlight, comes back
// as its one level; no ramp lets one value stand for two levels.
TEST(PictureLevels, MachineColoursComeBackAsTheirLevels)
{
    render_init_tables();
    const RampLevels &md = ramp_levels(RAMP_MACHINE_MD);
    for (uint32_t c = 0; c < 512; c++) {
        const int r = c & 7, g = (c >> 3) & 7, b = (c >> 6) & 7;
        EXPECT_EQ(pixel_levels(render_tables.color_m5[1][c], md), levels_of(2 * r, 2 * g, 2 * b)) << "normal " << c;
        EXPECT_EQ(pixel_levels(render_tables.color_m5[0][c], md), levels_of(r, g, b)) << "shadow " << c;
        EXPECT_EQ(pixel_levels(render_tables.color_m5[2][c], md), levels_of(r + 7, g + 7, b + 7)) << "highlight " << c;
    }
    const RampLevels &sms = ramp_levels(RAMP_MACHINE_8BIT);
    for (uint32_t c = 0; c < 64; c++)
        EXPECT_EQ(pixel_levels(render_tables.color_sms[c], sms), levels_of(5 * (c & 3), 5 * (c >> 2 & 3), 5 * (c >> 4)))
            << "Master System colour " << c;
    for (int ramp = 0; ramp < RAMP_COUNT; ramp++)
        EXPECT_EQ(ramp_levels((LevelRamp)ramp).shared_values, 0) << "ramp " << ramp;
}

LevelPicture picture_of(int32_t width, int32_t height, LevelPixel colour)
{
    return LevelPicture{width, height, std::vector<LevelPixel>((size_t)width * (size_t)height, colour)};
}

TEST(PictureLevels, PicturesAgreeByTheirLevels)
{
    const LevelPixel black = levels_of(0, 0, 0), red = levels_of(14, 0, 0);
    // A value between two ramp steps stands for both levels: it agrees with either.
    const LevelPixel red_or_dimmer = red | (LevelPixel)1 << 13;
    LevelPicture dot = picture_of(8, 4, black);
    dot.pixels[2 * 8 + 5] = red;
    LevelPicture two_dots = dot;
    two_dots.pixels[3 * 8 + 1] = red;
    LevelPicture unsure = dot;
    unsure.pixels[2 * 8 + 5] = red_or_dimmer;
    struct Case {
        const char *name;
        const LevelPicture &a;
        const LevelPicture &b;
        long differ;
        PictureBox box;
    } cases[] = {
        {"the same", dot, dot, 0, {0, 0, -1, -1}},
        {"one pixel", dot, picture_of(8, 4, black), 1, {5, 2, 5, 2}},
        {"two pixels", two_dots, picture_of(8, 4, black), 2, {1, 2, 5, 3}},
        {"a level either way", dot, unsure, 0, {0, 0, -1, -1}},
        {"sizes", dot, picture_of(8, 5, black), -1, {0, 0, -1, -1}},
        {"one colour at two sizes", picture_of(8, 4, black), picture_of(6, 2, black), 0, {0, 0, -1, -1}},
        {"two colours at two sizes", picture_of(8, 4, black), picture_of(6, 2, red), -1, {0, 0, -1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureBox box;
        EXPECT_EQ(picture_difference(c.a, c.b, &box), c.differ);
        EXPECT_EQ(picture_difference(c.b, c.a), c.differ);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
    }
}

}  // namespace
