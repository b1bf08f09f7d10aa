#include "pad_picture.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TEST(PadPicture, ConstantImageStaysConstantAndColourNeverExceedsAlpha)
{
    struct Case {
        int w, h, dw, dh;
    } cases[] = {{40, 20, 17, 9}, {9, 7, 30, 25}, {64, 3, 5, 3}, {1, 1, 4, 4}};
    for (const Case &c : cases) {
        std::vector<uint8_t> src((size_t)c.w * c.h * 4);
        for (size_t i = 0; i < src.size(); i += 4) src[i] = 90, src[i + 1] = 150, src[i + 2] = 10, src[i + 3] = 200;
        uint8_t *out = pad_picture_resample(src.data(), c.w, c.h, c.dw, c.dh);
        ASSERT_NE(out, nullptr);
        for (int i = 0; i < c.dw * c.dh; i++) {
            ASSERT_EQ(out[i * 4], 90) << i;
            ASSERT_EQ(out[i * 4 + 1], 150) << i;
            ASSERT_EQ(out[i * 4 + 2], 10) << i;
            ASSERT_EQ(out[i * 4 + 3], 200) << i;
        }
        std::free(out);
    }
    // A hard edge rings: the lobes overshoot, yet no channel passes alpha or 255.
    std::vector<uint8_t> edge(32 * 4 * 4, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 16; x < 32; x++)
            for (int c = 0; c < 4; c++) edge[(y * 32 + x) * 4 + c] = 255;
    uint8_t *out = pad_picture_resample(edge.data(), 32, 4, 77, 4);
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 77 * 4; i++)
        for (int c = 0; c < 3; c++) ASSERT_LE(out[i * 4 + c], out[i * 4 + 3]) << i;
    std::free(out);
    EXPECT_EQ(pad_picture_resample(edge.data(), 0, 4, 10, 10), nullptr);
}

TEST(PadPicture, ScaleImageToDibByHand)
{
    // R, G, B, A: red opaque, green half, blue clear, white opaque.
    const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    int w = 0;
    uint8_t *one = scale_image_to_dib(px, 2, 2, 1, &w);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(w, 1);
    // Alpha (255 + 128 + 0 + 255) / 4 = 159.5 -> 160; red (255 + 255) / 4 = 127.5 -> 128;
    // green (128 + 255) / 4 = 95.75 -> 96; blue 255 / 4 = 63.75 -> 64; stored B, G, R, A.
    EXPECT_EQ(one[0], 64);
    EXPECT_EQ(one[1], 96);
    EXPECT_EQ(one[2], 128);
    EXPECT_EQ(one[3], 160);
    std::free(one);

    uint8_t *big = scale_image_to_dib(px, 2, 2, 4, &w);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(w, 4);
    // Top right quarter is the half green pixel, premultiplied: 0, 128, 0, 128.
    const uint8_t *p = big + (0 * 4 + 3) * 4;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 128);
    std::free(big);

    // Width rounds to the nearest whole number, at least 1.
    std::vector<uint8_t> wide(10 * 3 * 4, 255);
    uint8_t *r = scale_image_to_dib(wide.data(), 10, 3, 1, &w);
    EXPECT_EQ(w, 3);
    std::free(r);
    r = scale_image_to_dib(wide.data(), 1, 3, 1, &w);
    EXPECT_EQ(w, 1);
    std::free(r);
    EXPECT_EQ(scale_image_to_dib(nullptr, 2, 2, 1, &w), nullptr);
    EXPECT_EQ(scale_image_to_dib(px, 2, 0, 1, &w), nullptr);
}

TEST(PadPicture, GlowOfOneOpaquePixel)
{
    // r = 6 gives k = 2: a 5-wide box, three passes each way. The opaque pixel's
    // value at the centre is (19 / 125)^2 (the centre of three 5-box passes is
    // 19/125), so 2.4 v = 0.0554 and the alpha floor(0.0554 x 0.55 x 255) = 7.
    uint8_t px[4] = {255, 255, 255, 255};
    uint8_t *g = pad_glow_plane(px, 1, 1, 6);
    ASSERT_NE(g, nullptr);
    int gw = 13;
    EXPECT_EQ(g[6 * gw + 6], 7);
    EXPECT_EQ(g[0], 0);
    // A solid block saturates to 140 in its middle.
    std::vector<uint8_t> block(20 * 20 * 4, 255);
    uint8_t *b = pad_glow_plane(block.data(), 20, 20, 6);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[(6 + 10) * 32 + 6 + 10], 140);
    EXPECT_EQ(b[0], 0);
    std::free(g);
    std::free(b);
}

TEST(PadPicture, SpotsHitAndMiss)
{
    // Model 0 at 1000 x 1000: Left (198, 425) and Right (298, 427).
    EXPECT_EQ(pad_spot_hit(0, 1000, 1000, 200, 430, 16), ROW_LEFT);
    EXPECT_EQ(pad_spot_hit(0, 1000, 1000, 290, 427, 16), ROW_RIGHT);
    // Halfway between them, 50 px from each: nothing.
    EXPECT_EQ(pad_spot_hit(0, 1000, 1000, 248, 426, 16), -1);
    // Model 1 has no spot for Pause.
    int x, y;
    EXPECT_EQ(pad_spot_centre(1, ROW_START, 900, 373, &x, &y), 0);
    EXPECT_EQ(pad_spot_centre(2, ROW_START, 1000, 1000, &x, &y), 1);
    EXPECT_EQ(x, 706);
    EXPECT_EQ(y, 239);
}

TEST(PadPicture, AnimationTiming)
{
    int none[4] = {0, 0, 0, 0};
    learn_anim_set_delays(none, 4);
    struct Case {
        uint32_t tick;
        int frame;
    } cases[] = {
        {0, 1}, {119, 1}, {120, 2}, {359, 3}, {360, 4}, {479, 4}, {480, 1}, {480 * 1000 + 130, 2},
    };
    for (const Case &c : cases) EXPECT_EQ(learn_anim_frame(c.tick), c.frame) << c.tick;
    int delays[2] = {5, 1};  // 50 ms, then 120 ms
    learn_anim_set_delays(delays, 2);
    EXPECT_EQ(learn_anim_frame(49), 1);
    EXPECT_EQ(learn_anim_frame(50), 2);
    EXPECT_EQ(learn_anim_frame(170), 1);
    learn_anim_set_delays(nullptr, 0);
    EXPECT_EQ(learn_anim_frame(999), 1);

    // Black in every frame turns clear; black in one frame only stays.
    uint8_t frames[2][2][4] = {{{0, 0, 0, 255}, {0, 0, 0, 255}}, {{0, 0, 0, 255}, {9, 0, 0, 255}}};
    learn_anim_clear_black(&frames[0][0][0], 2, 2, 1);
    EXPECT_EQ(frames[0][0][3], 0);
    EXPECT_EQ(frames[1][0][3], 0);
    EXPECT_EQ(frames[0][1][3], 255);
}

TEST(PadPicture, ResourceFormRoundTripsAndRefusesBadData)
{
    uint8_t px[3 * 2 * 4];
    for (int i = 0; i < 24; i++) px[i] = (uint8_t)(i * 10);
    size_t size = 0;
    uint8_t *res = pad_picture_deflate(px, 3, 2, &size);
    ASSERT_NE(res, nullptr);
    int w = 0, h = 0;
    uint8_t *back = pad_picture_inflate(res, size, &w, &h);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::memcmp(back, px, sizeof px), 0);
    std::free(back);
    EXPECT_EQ(pad_picture_inflate(res, size - 3, &w, &h), nullptr);  // cut stream
    res[0] = 4;                                                      // size no longer matches
    EXPECT_EQ(pad_picture_inflate(res, size, &w, &h), nullptr);
    res[0] = 0, res[3] = 0x80;  // absurd width
    EXPECT_EQ(pad_picture_inflate(res, size, &w, &h), nullptr);
    EXPECT_EQ(pad_picture_inflate(res, 7, &w, &h), nullptr);
    std::free(res);
}

TEST(ControlsLayoutSizes, NormalLargeDpiFloorAndStretch)
{
    struct Case {
        int large, dpi, work, tr;
        int margin, middle, client, box_h;
    } cases[] = {
        {0, 96, 4000, 100, 14, 360, 14 * 2 + 264 + 20 + 360 + 330, 185},
        {1, 96, 4000, 100, 19, 511, 19 * 2 + 375 + 14 * 2 + 511 + 469, 263},
        {0, 144, 4000, 100, 21, 540, 21 * 2 + 396 + 30 + 540 + 495, 278},
        // A narrow work area: the middle column gives up the excess ...
        {0, 96, 1000, 100, 14, 1000 - 8 - 2 * 4 - 642, 1000 - 16, (1000 - 16 - 642) * 206 / 400},
        // ... but keeps 70 % of itself.
        {0, 96, 800, 100, 14, 252, 642 + 252, 252 * 206 / 400},
        // Translation stretches the window width (at most 180 %).
        {0, 96, 4000, 150, 14, 360, 1002 * 150 / 100, 185},
        {0, 96, 4000, 250, 14, 360, 1002 * 180 / 100, 185},
    };
    for (const Case &c : cases) {
        ControlsLayout l = controls_layout(c.large, c.dpi, c.work, 4, c.tr);
        EXPECT_EQ(l.margin, c.margin) << c.large << " " << c.dpi << " " << c.work;
        EXPECT_EQ(l.middle, c.middle) << c.large << " " << c.dpi << " " << c.work;
        EXPECT_EQ(l.client_width, c.client) << c.large << " " << c.dpi << " " << c.work << " " << c.tr;
        EXPECT_EQ(l.box_height, c.box_h) << c.large << " " << c.dpi << " " << c.work;
    }
    EXPECT_EQ(controls_size(24, 28, 1, 120), 35 * 121 / 100);
}

TEST(ControlsLayoutSizes, TwoButtonModelMovesTheNumpadLayout)
{
    PadBinding b{};
    b.keys[ROW_A] = 0x61, b.keys[ROW_B] = 0x62, b.keys[ROW_C] = 0x63;
    EXPECT_EQ(controls_model_keys(&b, 0, 1), 1);
    EXPECT_EQ(b.keys[ROW_A], 0x63);
    EXPECT_EQ(b.keys[ROW_B], 0x61);
    EXPECT_EQ(controls_model_keys(&b, 1, 1), 0);
    EXPECT_EQ(controls_model_keys(&b, 1, 2), 1);
    EXPECT_EQ(b.keys[ROW_A], 0x61);
    b.keys2[ROW_B] = 'X';
    EXPECT_EQ(controls_model_keys(&b, 0, 1), 0);
}

}  // namespace
