// What the Direct3D back ends compute without a device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "d3d_shared.h"
#include "test_cases.h"

namespace {

// Each channel is widened by repeating its top bits below itself. For 0x8410 the red 16 becomes 16
// << 3 | 16 >> 2 = 0x84 and the green 32 becomes 32 << 2 | 32 >> 4 = 0x82; alpha is 0xFF
// throughout.
struct PixelCase {
    const char *name;
    uint16_t rgb565;
    uint32_t bgra;  // as a 32-bit word: 0xAARRGGBB
};
VANTREL_PRINT_CASE_BY_NAME(PixelCase)
const PixelCase pixel_cases[] = {
    {"white", 0xFFFF, 0xFFFFFFFF},  {"black", 0x0000, 0xFF000000}, {"red", 0xF800, 0xFFFF0000},
    {"green", 0x07E0, 0xFF00FF00},  {"blue", 0x001F, 0xFF0000FF},  {"low_bits", 0x0821, 0xFF080408},
    {"middle", 0x8410, 0xFF848284},
};

class Bgra : public ::testing::TestWithParam<PixelCase> {};

TEST_P(Bgra, ReplicatesTheTopBits)
{
    const PixelCase &c = GetParam();
    EXPECT_EQ(rgb565_to_bgra8(c.rgb565), c.bgra);
    uint16_t row[3] = {c.rgb565, 0xFFFF, c.rgb565};
    // One element longer than the row, so that a write past the third pixel would change the
    // 0x1234.
    uint32_t out[4] = {0, 0, 0, 0x1234};
    rgb565_row_to_bgra8(row, out, 3);
    EXPECT_EQ(out[0], c.bgra);
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
    EXPECT_EQ(out[2], c.bgra);
    EXPECT_EQ(out[3], 0x1234u);  // nothing past the row
}
INSTANTIATE_TEST_SUITE_P(Pixels, Bgra, ::testing::ValuesIn(pixel_cases), case_name<PixelCase>);

TEST(D3dShared, QuadCornersInDeviceCoordinates)
{
    EXPECT_FLOAT_EQ(d3d_ndc_x(0, 640), -1.0f);
    EXPECT_FLOAT_EQ(d3d_ndc_x(640, 640), 1.0f);
    // A quarter of the width is 2 * 160 / 640 - 1 = -0.5; y runs the other way, 1 - 2 * 120 / 480
    // = 0.5.
    EXPECT_FLOAT_EQ(d3d_ndc_x(160, 640), -0.5f);
    EXPECT_FLOAT_EQ(d3d_ndc_y(0, 480), 1.0f);
    EXPECT_FLOAT_EQ(d3d_ndc_y(480, 480), -1.0f);
    EXPECT_FLOAT_EQ(d3d_ndc_y(120, 480), 0.5f);
}

TEST(D3dShared, ScalingConstantsAreTheSizeAndTheTexelsPerOutputPixel)
{
    float c[4];
    d3d_scaling_constants(320, 224, 640, 448, c);
    EXPECT_FLOAT_EQ(c[0], 320.0f);
    EXPECT_FLOAT_EQ(c[1], 224.0f);
    EXPECT_FLOAT_EQ(c[2], 0.5f);
    EXPECT_FLOAT_EQ(c[3], 0.5f);
    // 256 / 100 is 2.56, while 224 / 3000000 is about 0.000075 and gets raised to 0.0001.
    d3d_scaling_constants(256, 224, 100, 3000000, c);  // shrinking, and a floor on the ratio
    EXPECT_FLOAT_EQ(c[2], 2.56f);
    EXPECT_FLOAT_EQ(c[3], 0.0001f);
}

TEST(D3dShared, AdapterNamesKeepAtMost95Bytes)
{
    char name[96];
    // With no terminator left in the buffer, the null case passes only if the function writes one
    // itself.
    memset(name, 'x', sizeof name);
    d3d_copy_adapter_name(name, nullptr);
    EXPECT_STREQ(name, "");
    d3d_copy_adapter_name(name, "Radeon");
    EXPECT_STREQ(name, "Radeon");
    std::string longer(200, 'a');
    d3d_copy_adapter_name(name, longer.c_str());
    EXPECT_EQ(strlen(name), 95u);
}

TEST(D3dShared, BorderColourAndShaderEntries)
{
    float c[4];
    d3d_border_color(0xFF8000, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_NEAR(c[1], 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    EXPECT_STREQ(d3d_scaling_entry(1), "main_sharpnear");
    EXPECT_STREQ(d3d_scaling_entry(3), "main_sharpbil");
    EXPECT_STREQ(d3d_scaling_entry(4), "main_catmull");
    // Point, linear and out-of-range filters have no entry, which is reported as null.
    for (int f : {0, 2, 5, -1}) EXPECT_EQ(d3d_scaling_entry(f), nullptr);
}

}  // namespace
