// Mode 5 planes and window: generated scenes whose pixels are worked out from the layout.
#include <gtest/gtest.h>

#include "config.h"
#include "render_fakes.h"
#include "vdp.h"

namespace {

const uint32_t PLANE_A = 0xC000, PLANE_B = 0xE000, WINDOW = 0xD000, HSCROLL = 0xB800;

// Patterns 1-15 are solid in their own colour.
void solid_patterns()
{
    for (uint32_t p = 1; p < 16; p++) render_test_solid_pattern(p, p);
}

// Colour of plane cell (column, row) in the numbered scenes.
uint32_t numbered(uint32_t column, uint32_t row) { return (column + 3 * row) % 15 + 1; }

void numbered_plane(uint32_t base, uint32_t attr)
{
    for (uint32_t r = 0; r < 32; r++)
        for (uint32_t c = 0; c < 64; c++) render_test_cell(base, c, r, attr | numbered(c, r));
}

void set_hscroll(uint32_t a, uint32_t b)
{
    render_test_vram_word(HSCROLL, a);
    render_test_vram_word(HSCROLL + 2, b);
}

// Colour that plane pixel (px, y) shows in a 64 x 32 cell plane.
uint32_t plane_colour(int32_t px, int32_t y)
{
    uint32_t x = (uint32_t)px & 511, line = (uint32_t)y & 255;
    return numbered(x / 8, line / 8);
}

struct FineScrollCase {
    bool h40;
    uint32_t hscroll;
    uint32_t vscroll;
};

TEST(RenderPlanes, FullScrollMatchesThePlaneShiftedByTheScroll)
{
    const FineScrollCase cases[] = {
        {false, 0, 0}, {false, 5, 0}, {false, 16, 3},  {false, 0x3FD, 9},
        {true, 0, 0},  {true, 7, 0},  {true, 33, 250}, {true, 0x3F1, 17},
    };
    for (const FineScrollCase &k : cases) {
        render_test_machine(k.h40);
        solid_patterns();
        numbered_plane(PLANE_B, 0);
        set_hscroll(0, k.hscroll);
        vdp.vsram[1] = (uint16_t)k.vscroll;
        const int line = 11;
        render_test_line(line);
        int width = k.h40 ? 320 : 256;
        for (int x = 0; x < width; x++) {
            uint32_t want = plane_colour(x - (int32_t)k.hscroll, line + (int32_t)k.vscroll);
            ASSERT_EQ(render_test_pixel(x), want) << "h40 " << k.h40 << " scroll " << k.hscroll << " x " << x;
        }
    }
}

TEST(RenderPlanes, LineScrollTakesEachLinesOwnWord)
{
    render_test_machine(true);
    solid_patterns();
    numbered_plane(PLANE_B, 0);
    render_test_reg(11, 0x03);
    for (int line = 0; line < 4; line++) render_test_vram_word(HSCROLL + 4 * line + 2, 8 * line + 1);
    for (int line = 0; line < 4; line++) {
        render_test_line(line);
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(render_test_pixel(x), plane_colour(x - (8 * line + 1), line)) << line << " " << x;
    }
}

// Column scroll: the partial column left of the first full pair scrolls by VSRAM 38 & 39
// in H40 and by 0 in H32; full pair i takes VSRAM 2i + 1 for plane B.
TEST(RenderPlanes, ColumnScrollWithThePartialLeftColumn)
{
    for (bool h40 : {false, true}) {
        render_test_machine(h40);
        solid_patterns();
        numbered_plane(PLANE_B, 0);
        render_test_reg(11, 0x04);
        const uint32_t h = 5;
        set_hscroll(0, h);
        for (int i = 0; i < 20; i++) vdp.vsram[2 * i + 1] = (uint16_t)(8 * i + 8);
        vdp.vsram[38] = 0x18;
        vdp.vsram[39] = 0x38;  // 0x18 & 0x38 = 0x18
        const int line = 3;
        render_test_line(line);
        int width = h40 ? 320 : 256;
        for (int x = 0; x < width; x++) {
            int32_t v = x < (int)h ? (h40 ? 0x18 : 0) : vdp.vsram[2 * ((x - (int)h) / 16) + 1];
            ASSERT_EQ(render_test_pixel(x), plane_colour(x - (int32_t)h, line + v)) << "h40 " << h40 << " x " << x;
        }
    }
}

// Column scroll with one value in every column reads one name-table row for the line; in
// H32 the partial column's own 0 still differs, in H40 VSRAM 38 & 39 match the rest. One
// column with a value of its own, at either end, keeps it.
TEST(RenderPlanes, ColumnScrollWithOneValueEverywhere)
{
    struct Case {
        bool h40;
        uint32_t hscroll;
        int own_pair;  // the pair with another value, -1 for none
    };
    const Case cases[] = {{false, 5, -1}, {true, 5, -1}, {true, 5, 0}, {false, 0, 15}, {true, 0, 19}};
    for (const Case &k : cases) {
        render_test_machine(k.h40);
        solid_patterns();
        numbered_plane(PLANE_B, 0);
        render_test_reg(11, 0x04);
        set_hscroll(0, k.hscroll);
        for (int i = 0; i < 20; i++) vdp.vsram[2 * i + 1] = i == k.own_pair ? 0x33 : 0x1B;
        vdp.vsram[38] = 0x1B;  // with VSRAM 39: the partial column's 0x1B in H40
        const int line = 6;
        render_test_line(line);
        int width = k.h40 ? 320 : 256;
        int h = (int)k.hscroll;
        for (int x = 0; x < width; x++) {
            int32_t v = x < h ? (k.h40 ? 0x1B : 0) : (x - h) / 16 == k.own_pair ? 0x33 : 0x1B;
            ASSERT_EQ(render_test_pixel(x), plane_colour(x - h, line + v)) << "h40 " << k.h40 << " x " << x;
        }
    }
}

// Smoothing draws a pair's right cell halfway towards the next pair's scroll, unless the
// two differ by too much; then it is drawn as plain column scroll.
TEST(RenderPlanes, EnhancedColumnScroll)
{
    struct Case {
        bool enhanced;
        int x;
        uint8_t want;  // palette = cell row & 3, colour = line in cell + 1
    };
    const Case cases[] = {
        {false, 0, 0x01}, {false, 8, 0x01}, {false, 16, 0x05}, {false, 24, 0x05}, {false, 40, 0x31}, {true, 0, 0x01},
        {true, 8, 0x03},  {true, 16, 0x05}, {true, 24, 0x05},  {true, 40, 0x31},  {true, 312, 0x31},
    };
    for (const Case &k : cases) {
        render_test_machine(true);
        for (uint32_t r = 0; r < 8; r++)
            render_test_vram_word(32 + 4 * r, (r + 1) * 0x1111), render_test_vram_word(34 + 4 * r, (r + 1) * 0x1111);
        for (uint32_t r = 0; r < 32; r++)
            for (uint32_t c = 0; c < 64; c++) render_test_cell(PLANE_B, c, r, 1 | ((r & 3) << 13));
        render_test_reg(11, 0x04);
        core_config.enhanced_vscroll = k.enhanced;
        core_config.enhanced_vscroll_step = 3 * 2 + 2;
        vdp_select_m5_renderers();
        for (int i = 0; i < 20; i++) vdp.vsram[2 * i + 1] = 24;
        vdp.vsram[1] = 0;  // pair 0 -> pair 1: t = 2, smoothed
        vdp.vsram[3] = 4;  // pair 1 -> pair 2: t = 10, too far apart
        render_test_line(0);
        EXPECT_EQ(render_test_pixel(k.x), k.want) << "enhanced " << k.enhanced << " x " << k.x;
    }
}

enum Layer { PLANE_A_LAYER, WINDOW_LAYER };

// Plane A pixels carry palette 2, window pixels palette 1.
uint8_t window_pixel(bool h40, int x, int line)
{
    (void)h40;
    return (uint8_t)(0x10 | numbered((uint32_t)x / 8, (uint32_t)line / 8));
}

void window_scene(bool h40)
{
    render_test_machine(h40);
    solid_patterns();
    numbered_plane(PLANE_A, 0x4000);
    uint32_t cells = h40 ? 64 : 32;
    for (uint32_t r = 0; r < 32; r++)
        for (uint32_t c = 0; c < cells; c++) render_test_cell(WINDOW, c, r, 0x2000 | numbered(c, r), cells);
}

TEST(RenderWindow, ColumnSplitLeftAndRight)
{
    struct Case {
        bool h40;
        uint8_t reg17;
        uint32_t hscroll;
        int edge;          // first pixel right of the split
        Layer left_layer;  // layer left of the edge
    };
    const Case cases[] = {
        {true, 0x03, 5, 48, WINDOW_LAYER},    {true, 0x83, 5, 48, PLANE_A_LAYER},   {false, 0x05, 0, 80, WINDOW_LAYER},
        {false, 0x8A, 9, 160, PLANE_A_LAYER}, {true, 0x00, 3, 0, WINDOW_LAYER},     {true, 0x80, 3, 0, PLANE_A_LAYER},
        {true, 0x1F, 3, 320, WINDOW_LAYER},   {false, 0x91, 3, 256, PLANE_A_LAYER},
    };
    for (const Case &k : cases) {
        window_scene(k.h40);
        render_test_reg(17, k.reg17);
        set_hscroll(k.hscroll, 0);
        const int line = 20;
        render_test_line(line);
        int width = k.h40 ? 320 : 256;
        for (int x = 0; x < width; x++) {
            bool left = x < k.edge;
            Layer layer = left ? k.left_layer : (k.left_layer == WINDOW_LAYER ? PLANE_A_LAYER : WINDOW_LAYER);
            uint8_t want;
            if (layer == WINDOW_LAYER) {
                want = window_pixel(k.h40, x, line);
            } else {
                int32_t px = x - (int32_t)k.hscroll;
                // Right of a left window the partial column repeats the pair one further right.
                if (k.left_layer == WINDOW_LAYER && k.edge > 0 && x < k.edge + (int)(k.hscroll & 15)) px += 16;
                want = (uint8_t)(0x20 | plane_colour(px, line));
            }
            ASSERT_EQ(render_test_pixel(x), want) << "reg17 " << int(k.reg17) << " x " << x;
        }
    }
}

// Right of a window on the left, plane A's column scroll starts at the first pair it draws.
TEST(RenderWindow, ColumnScrollRightOfALeftWindow)
{
    window_scene(true);
    render_test_reg(17, 0x03);
    render_test_reg(11, 0x04);
    set_hscroll(0, 0);
    vdp.vsram[2 * 3] = 8;
    const int line = 20;
    render_test_line(line);
    for (int x = 0; x < 320; x++) {
        uint8_t want =
            x < 48 ? window_pixel(true, x, line) : (uint8_t)(0x20 | plane_colour(x, line + (x / 16 == 3 ? 8 : 0)));
        ASSERT_EQ(render_test_pixel(x), want) << "x " << x;
    }
}

TEST(RenderWindow, WindowRowsFromRegister18)
{
    struct Case {
        uint8_t reg18;
        int line;
        bool window;
    };
    const Case cases[] = {
        {0x00, 0, false}, {0x00, 200, false}, {0x80, 0, true},   {0x80, 223, true},
        {0x05, 39, true}, {0x05, 40, false},  {0x85, 39, false}, {0x85, 40, true},
    };
    for (const Case &k : cases) {
        window_scene(true);
        render_test_reg(18, k.reg18);
        set_hscroll(0, 0);
        render_test_line(k.line);
        for (int x = 0; x < 320; x += 7) {
            uint8_t want = k.window ? window_pixel(true, x, k.line) : (uint8_t)(0x20 | plane_colour(x, k.line));
            ASSERT_EQ(render_test_pixel(x), want) << "reg18 " << int(k.reg18) << " line " << k.line << " x " << x;
        }
    }
}

TEST(RenderPlanes, PriorityMerge)
{
    struct Case {
        uint32_t a, b;  // entries over patterns 0 (transparent) or 1-15
        uint8_t want;
    };
    const Case cases[] = {
        {0x0003, 0x0005, 0x03}, {0x0003, 0x8005, 0x45}, {0x8003, 0x8005, 0x43}, {0x0000, 0x0005, 0x05},
        {0x8000, 0x0005, 0x05}, {0x0003, 0x8000, 0x03}, {0x0000, 0x0000, 0x00},
    };
    for (const Case &k : cases) {
        render_test_machine(false);
        solid_patterns();
        render_test_cell(PLANE_A, 0, 0, k.a);
        render_test_cell(PLANE_B, 0, 0, k.b);
        render_test_line(0);
        EXPECT_EQ(render_test_pixel(3), k.want) << std::hex << k.a << " " << k.b;
    }
}

// Interlace mode 2: 16-line cells of two patterns; the odd field shows the odd rows.
TEST(RenderPlanes, InterlaceMode2Fields)
{
    struct Case {
        uint8_t odd;
        bool vflip;
        uint32_t vscroll;
    };
    const Case cases[] = {{1, false, 0}, {0, false, 0}, {1, true, 0}, {1, false, 6}, {0, true, 3}};
    for (const Case &k : cases) {
        render_test_machine(true);
        // Pattern 2 row r has colour r, pattern 3 row r colour 8 + r.
        for (uint32_t r = 0; r < 8; r++) {
            render_test_vram_word(2 * 32 + 4 * r, r * 0x1111);
            render_test_vram_word(2 * 32 + 4 * r + 2, r * 0x1111);
            render_test_vram_word(3 * 32 + 4 * r, (8 + r) * 0x1111);
            render_test_vram_word(3 * 32 + 4 * r + 2, (8 + r) * 0x1111);
        }
        for (uint32_t r = 0; r < 32; r++)
            for (uint32_t c = 0; c < 64; c++) render_test_cell(PLANE_B, c, r, 1 | (k.vflip ? 0x1000 : 0));
        render_test_reg(12, 0x87);
        vdp.interlace_mode2 = 1;
        vdp.odd_field = k.odd;
        vdp_select_m5_renderers();
        vdp.vsram[1] = (uint16_t)k.vscroll;
        for (int line = 0; line < 16; line++) {
            render_test_line(line);
            uint32_t row = (2 * line + k.odd + k.vscroll) & 15;
            uint32_t want = k.vflip ? 15 - row : row;
            ASSERT_EQ(render_test_pixel(100), want) << "odd " << int(k.odd) << " line " << line;
        }
    }
}

}  // namespace
