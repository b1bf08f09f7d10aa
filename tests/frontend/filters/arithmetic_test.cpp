// Packed RGB565 arithmetic against the per-channel formulas.
#include "filter_test_support.h"

// Rounds towards minus infinity, where plain division truncates towards zero: floor_div(-1, 32)
// gives -((1 + 31) / 32) = -1, not 0. b must be positive.
static int32_t floor_div(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Nothing is masked, so a channel above 31, 63 or 31 would spill into its neighbour.
static uint16_t pack(int32_t r, int32_t g, int32_t b) { return (uint16_t)(r << 11 | g << 5 | b); }

static uint16_t blend_by_channel(uint16_t a, uint16_t b, int32_t w)
{
    // The floor matters when a channel falls: 31 to 0 at weight 16 is 31 + floor(-15.5) = 15, the
    // same as rising from 0 to 31.
    auto ch = [w](int32_t x, int32_t y) { return x + floor_div((y - x) * w, 32); };
    return pack(ch(a >> 11, b >> 11), ch((a >> 5) & 63, (b >> 5) & 63), ch(a & 31, b & 31));
}

static uint16_t scale_by_channel(uint16_t c, int32_t f)
{
    return pack((c >> 11) * f / 32, ((c >> 5) & 63) * f / 32, (c & 31) * f / 32);
}

static std::vector<uint16_t> test_colours(void)
{
    std::vector<uint16_t> c = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821, 0xF7DE, 0x8410,
                               0x7BEF, 0xFFE0, 0x07FF, 0xF81F, 0x0020, 0x0800, 0x0001};
    uint32_t seed = 77;
    for (int i = 0; i < 60; i++) {
        // A fixed seed gives every run the same 60 colours. The high half is used because the low
        // bits of such a generator repeat quickly.
        seed = seed * 1664525u + 1013904223u;
        c.push_back((uint16_t)(seed >> 16));
    }
    return c;
}

TEST(filters_rgb565, BlendMatchesTheChannelFormulaForEveryWeight)
{
    const std::vector<uint16_t> colours = test_colours();
    // Counts every mismatch, but prints just the first four.
    int32_t wrong = 0;
    for (uint16_t a : colours)
        for (uint16_t b : colours)
            for (int32_t w = 0; w <= 32; w++)
                if (rgb565_blend(a, b, w) != blend_by_channel(a, b, w) && ++wrong < 5)
                    ADD_FAILURE() << std::hex << a << " " << b << " w " << std::dec << w;
    EXPECT_EQ(wrong, 0);
}

TEST(filters_rgb565, ScaleMatchesTheChannelFormulaForEveryFactor)
{
    for (uint16_t c : test_colours())
        for (int32_t f = 0; f <= 32; f++)
            EXPECT_EQ(rgb565_scale(c, f), scale_by_channel(c, f)) << std::hex << c << " f " << std::dec << f;
}

TEST(filters_rgb565, WorkedValues)
{
    EXPECT_EQ(rgb565_blend(0x0000, 0xFFFF, 16), 0x7BEF);
    EXPECT_EQ(rgb565_blend(0xFFFF, 0x0000, 16), 0x7BEF);
    // Red and blue: 31 * 13 / 32 = 12; green: 63 * 13 / 32 = 25.
    EXPECT_EQ(rgb565_scale(0xFFFF, 13), 0x632C);
    // The ends of the weight range.
    EXPECT_EQ(rgb565_blend(0x1234, 0xFEDC, 0), 0x1234);
    EXPECT_EQ(rgb565_blend(0x1234, 0xFEDC, 32), 0xFEDC);
}
