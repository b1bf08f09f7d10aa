// The spot images the build draws, decoded as the Controls window decodes them.
#include "pad_spot_images.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pad_picture.h"

namespace {

std::vector<uint8_t> art_file(const char *name)
{
    std::string path = PAD_ART_DIR;
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // the build folder through Wine's drive
#endif
    path += "/";
    path += name;
    std::vector<uint8_t> data;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

// Pixels are four bytes each, in rows without padding, so index 3 of the result is alpha. The cast
// widens the sum before it is multiplied by four.
const uint8_t *pixel(const uint8_t *rgba, int w, int x, int y) { return rgba + ((size_t)y * w + x) * 4; }

TEST(PadSpotImages, TheLitSpotIsA157PixelGlowWithAClearRim)
{
    std::vector<uint8_t> png = art_file("pad_spot.png");
    ASSERT_FALSE(png.empty());
    PadSpotImages images{};
    ASSERT_EQ(pad_spot_decode(&images, png.data(), png.size()), 1);
    EXPECT_EQ(images.spot_w, 157);
    EXPECT_EQ(images.spot_h, 157);
    EXPECT_EQ(pixel(images.spot, 157, 0, 0)[3], 0);
    // The last column at half height: a round glow comes nearest the edge there, so this point
    // shows a cut-off rim that the corner would miss.
    EXPECT_EQ(pixel(images.spot, 157, 156, 78)[3], 0);
    EXPECT_GT(pixel(images.spot, 157, 78, 78)[3], 200);
    // Scaled for a spot of radius 11: 22 x 22, premultiplied, the middle lit.
    int w = 0;
    uint8_t *small = pad_spot_scaled(&images, 0, 22, &w);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(w, 22);
    // In premultiplied pixels no colour can be larger than its alpha, so this holds for each pixel
    // whatever the picture shows. The first pixel that breaks it ends the test and prints its
    // index.
    for (int i = 0; i < 22 * 22; i++)
        for (int c = 0; c < 3; c++) ASSERT_LE(small[i * 4 + c], small[i * 4 + 3]) << i;
    EXPECT_GT(small[(11 * 22 + 11) * 4 + 3], 200);
    std::free(small);
    // Index 0 asks for the lit spot and 1 to 4 for the animation frames, so 1 has nothing to scale
    // here.
    EXPECT_EQ(pad_spot_scaled(&images, 1, 22, &w), nullptr);  // no animation decoded
    pad_spot_images_free(&images);
}

TEST(PadSpotImages, TheBuiltInAnimationHasFourFramesOf120Ms)
{
    std::vector<uint8_t> gif = art_file("pad_learn.gif");
    ASSERT_FALSE(gif.empty());
    PadSpotImages images{};
    ASSERT_EQ(learn_anim_decode(&images, gif.data(), gif.size()), 1);
    EXPECT_EQ(images.frame_count, 4);
    EXPECT_EQ(images.frame_w, 178);
    EXPECT_EQ(images.frame_h, 200);
    // The expected frame is tick / 120 modulo 4, plus 1: 479 / 120 is 3, giving frame 4, and 480 /
    // 120 is 4, which wraps to frame 1.
    struct Case {
        uint32_t tick;
        int frame;
    } cases[] = {{0, 1}, {119, 1}, {120, 2}, {240, 3}, {479, 4}, {480, 1}};
    for (const Case &c : cases) EXPECT_EQ(learn_anim_frame(c.tick), c.frame) << c.tick;
    // The black around the disc is clear in every frame; the disc is opaque, and the
    // frames differ inside it.
    size_t frame = (size_t)178 * 200 * 4;
    for (int f = 0; f < 4; f++) {
        const uint8_t *p = images.frames + f * frame;
        EXPECT_EQ(pixel(p, 178, 0, 0)[3], 0) << f;
        EXPECT_EQ(pixel(p, 178, 177, 199)[3], 0) << f;
        EXPECT_EQ(pixel(p, 178, 89, 100)[3], 255) << f;
    }
    // The frames lie one after another in a single block, so this compares the first with the
    // second.
    EXPECT_NE(std::memcmp(images.frames, images.frames + frame, frame), 0);
    int w = 0;
    uint8_t *small = pad_spot_scaled(&images, 4, 20, &w);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(w, 18);  // 178 x 20 / 200, rounded
    std::free(small);
    EXPECT_EQ(pad_spot_scaled(&images, 5, 20, &w), nullptr);
    pad_spot_images_free(&images);
    // With the animation loaded, tick 130 would give frame 2. The function takes no images
    // argument, so freeing the images must also reset the state it reads.
    EXPECT_EQ(learn_anim_frame(130), 1);  // no animation: frame 1
}

TEST(PadSpotImages, BrokenOrMissingDataLeavesTheImageOut)
{
    std::vector<uint8_t> png = art_file("pad_spot.png"), gif = art_file("pad_learn.gif");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(gif.empty());
    PadSpotImages images{};
    EXPECT_EQ(pad_spot_decode(&images, png.data(), png.size() / 2), 0);
    EXPECT_EQ(images.spot, nullptr);
    EXPECT_EQ(pad_spot_decode(&images, nullptr, 0), 0);
    EXPECT_EQ(learn_anim_decode(&images, png.data(), png.size()), 0);  // not a GIF
    EXPECT_EQ(images.frame_count, 0);
    std::vector<uint8_t> wide = gif;
    // A GIF holds its screen width in bytes 6 and 7, low byte first. The rest of the file is
    // unchanged, so the refusal comes from the width alone.
    wide[6] = 0xFF, wide[7] = 0x7F;  // a logical screen 32767 wide
    EXPECT_EQ(learn_anim_decode(&images, wide.data(), wide.size()), 0);
    // A failed decode must not leave a running animation behind: tick 200 would be frame 2 if one
    // were loaded.
    EXPECT_EQ(learn_anim_frame(200), 1);
    int w = 0;
    EXPECT_EQ(pad_spot_scaled(&images, 0, 20, &w), nullptr);
    pad_spot_images_free(&images);
}

}  // namespace
