// Mode 5 sprites: per-line limits, X = 0 masking, pixel budget, collision and
// shadow/highlight, on generated scenes.
#include <gtest/gtest.h>

#include <vector>

#include "config.h"
#include "render_fakes.h"
#include "vdp.h"

namespace render_sprites_test {

namespace {

const uint32_t PLANE_B = 0xE000;

void solid_patterns()
{
    for (uint32_t p = 1; p < 16; p++) render_test_solid_pattern(p, p);
}

struct Sprite {
    int x, y;  // screen position
    uint32_t size;
    uint32_t attr;
};

// Chains the sprites in order from entry 0 (or from the given entries).
void place(const std::vector<Sprite> &list)
{
    for (size_t k = 0; k < list.size(); k++) {
        const Sprite &s = list[k];
        uint32_t link = k + 1 < list.size() ? (uint32_t)(k + 1) : 0;
        render_test_sprite((uint32_t)k, (uint32_t)(s.x + 128) & 0x1FF, (uint32_t)(s.y + 128) & 0x1FF, s.size, link,
                           s.attr);
    }
}

// Screen x of 0 means the masking position X = 0.
const int X_ZERO = -128;

// Draws line `line` the way the frame does: the line before it builds its list.
void draw(int line)
{
    render_test_line(line - 1);
    render_test_line(line);
}

TEST(RenderSprites, PerLineLimitSetsOverflowAndDropsTheNextSprite)
{
    struct Case {
        bool h40;
        bool no_limit;
        int sprites;
        int drawn;
        bool overflow;
    };
    const Case cases[] = {
        {false, false, 16, 16, false}, {false, false, 17, 16, true}, {false, true, 17, 17, false},
        {true, false, 20, 20, false},  {true, false, 21, 20, true},  {true, true, 21, 21, false},
    };
    for (const Case &k : cases) {
        render_test_machine(k.h40);
        solid_patterns();
        core_config.no_sprite_limit = k.no_limit;
        std::vector<Sprite> list;
        for (int i = 0; i < k.sprites; i++) list.push_back({10 + 12 * i, 5, 0, (uint32_t)(i % 15 + 1)});
        place(list);
        draw(5);
        for (int i = 0; i < k.sprites; i++) {
            uint8_t want = i < k.drawn ? (uint8_t)(0x80 | (i % 15 + 1)) : 0;
            EXPECT_EQ(render_test_pixel(13 + 12 * i), want) << "h40 " << k.h40 << " sprite " << i;
        }
        EXPECT_EQ((vdp.status & 0x40) != 0, k.overflow) << "h40 " << k.h40 << " sprites " << k.sprites;
    }
}

TEST(RenderSprites, PixelBudgetDrawsWholeCellsOnly)
{
    render_test_machine(false);
    solid_patterns();
    std::vector<Sprite> list;
    for (int i = 0; i < 7; i++) list.push_back({-127, 5, 12, 1});  // 32 wide, off screen: 224 pixels
    list.push_back({-127, 5, 8, 1});                               // 24 wide: 248
    list.push_back({100, 5, 12, 7});                               // 8 pixels of budget left
    place(list);
    draw(5);
    for (int x = 96; x < 136; x++) EXPECT_EQ(render_test_pixel(x), (x >= 100 && x < 108) ? 0x87 : 0) << x;
    EXPECT_EQ(sprite_dot_overflow, 1);
}

TEST(RenderSprites, BudgetUsedUpDrawsNothingMore)
{
    render_test_machine(false);
    solid_patterns();
    std::vector<Sprite> list;
    for (int i = 0; i < 8; i++) list.push_back({-127, 5, 12, 1});
    list.push_back({100, 5, 0, 7});
    place(list);
    draw(5);
    EXPECT_EQ(render_test_pixel(103), 0);
    EXPECT_EQ(sprite_dot_overflow, 1);
    EXPECT_EQ(vdp.status & 0x40, 0);
}

TEST(RenderSprites, XZeroMasking)
{
    struct Case {
        const char *name;
        std::vector<Sprite> list;
        int probe;
        bool drawn;
    };
    const Case cases[] = {
        {"zero first hides nothing", {{X_ZERO, 5, 0, 3}, {100, 5, 0, 7}}, 103, true},
        {"zero after a sprite hides the rest", {{50, 5, 0, 3}, {X_ZERO, 5, 0, 3}, {100, 5, 0, 7}}, 103, false},
        {"sprite before the zero stays", {{50, 5, 0, 3}, {X_ZERO, 5, 0, 3}, {100, 5, 0, 7}}, 53, true},
        {"two zeros first hide nothing", {{X_ZERO, 5, 0, 3}, {X_ZERO, 5, 0, 3}, {100, 5, 0, 7}}, 103, true},
    };
    for (const Case &k : cases) {
        render_test_machine(false);
        solid_patterns();
        place(k.list);
        draw(5);
        EXPECT_EQ(render_test_pixel(k.probe) != 0, k.drawn) << k.name;
    }
}

// A line that used up its sprite pixels makes an X = 0 sprite first on the next line mask.
TEST(RenderSprites, XZeroMasksAfterADotOverflowLine)
{
    for (bool full : {true, false}) {
        render_test_machine(false);
        solid_patterns();
        std::vector<Sprite> list;
        int count = full ? 8 : 7;
        for (int i = 0; i < count; i++) list.push_back({-127, -3, 12, 1});  // lines -3..4
        list.push_back({X_ZERO, 5, 0, 3});
        list.push_back({100, 5, 0, 7});
        place(list);
        render_test_line(3);
        draw(5);
        EXPECT_EQ(render_test_pixel(103), full ? 0 : 0x87) << "full " << full;
    }
}

TEST(RenderSprites, EarlierSpriteIsInFrontAndCollides)
{
    struct Case {
        int second_x;
        uint32_t first_attr, second_attr;
        uint8_t want_at_4;
        bool collision;
    };
    const Case cases[] = {
        {0, 0x0003, 0x8005, 0x83, true},
        {4, 0x8003, 0x0005, 0x83, true},
        {8, 0x0003, 0x8005, 0x83, false},
    };
    for (const Case &k : cases) {
        render_test_machine(true);
        solid_patterns();
        place({{0, 5, 0, k.first_attr}, {k.second_x, 5, 0, k.second_attr}});
        draw(5);
        EXPECT_EQ(render_test_pixel(4), k.want_at_4) << k.second_x;
        EXPECT_EQ(render_test_pixel(k.second_x + 7), k.second_x + 7 < 8 ? 0x83 : 0x85) << k.second_x;
        EXPECT_EQ((vdp.status & 0x20) != 0, k.collision) << k.second_x;
    }
}

// A sprite partly left of the screen writes into the margin before pixel 0; a finely
// scrolled plane B covers that margin again on the next line, so the next line's sprite
// there meets no earlier sprite.
TEST(RenderSprites, SpriteLeftOfTheScreenDoesNotCollideWithTheLineBefore)
{
    struct Case {
        uint32_t hscroll_b;
        uint32_t entry;  // plane B's cells
    };
    const Case cases[] = {{4, 0}, {12, 0}, {4, 0x0002}};
    for (const Case &k : cases) {
        render_test_machine(true);
        solid_patterns();
        for (uint32_t c = 0; c < 64; c++) render_test_cell(PLANE_B, c, 0, k.entry);
        render_test_vram_word(0xB802, k.hscroll_b);
        place({{-4, 4, 0, 0x0003}});
        draw(4);
        vdp.status = 0;
        render_test_line(5);
        EXPECT_EQ(render_test_pixel(0), 0x83) << k.hscroll_b;
        EXPECT_EQ(vdp.status & 0x20, 0) << k.hscroll_b << " " << k.entry;
    }
}

// Switched from H40 to H32 during the frame the line stays 320 pixels wide while plane A
// and the window cover 256: the columns beyond hold what a shadow/highlight line left in
// buffer 1, which must not pass for an earlier sprite.
TEST(RenderSprites, WidthSwitchedDuringTheFrameLeavesNoSpriteBehind)
{
    render_test_machine(true);
    solid_patterns();
    render_test_reg(12, 0x89);
    place({{300, 4, 0, 0x0003}});
    vdp.current_line = 4;
    draw(4);
    vdp.current_line = 5;
    render_test_reg(12, 0x00);
    ASSERT_EQ(frame_bitmap.viewport.w, 320);
    vdp.status = 0;
    render_test_line(5);
    EXPECT_EQ(render_test_pixel(300), 0x83);
    EXPECT_EQ(vdp.status & 0x20, 0);
}

TEST(RenderSprites, SpriteOverHighPriorityBackground)
{
    render_test_machine(false);
    solid_patterns();
    render_test_vram_word(PLANE_B, 0x8002);  // high-priority colour 2 at cells 0
    place({{0, 5, 0, 0x0003}, {8, 5, 0, 0x2003}});
    render_test_vram_word(PLANE_B + 2, 0x0002);
    draw(5);
    EXPECT_EQ(render_test_pixel(2), 0x82);  // low-priority sprite behind the plane
    EXPECT_EQ(render_test_pixel(10), 0x93);
}

TEST(RenderSprites, LinkOutsideTheTableEndsTheWalk)
{
    for (bool h40 : {false, true}) {
        render_test_machine(h40);
        solid_patterns();
        render_test_sprite(0, 128 + 20, 128 + 5, 0, 64, 3);
        render_test_sprite(64, 128 + 60, 128 + 5, 0, 0, 7);
        draw(5);
        EXPECT_EQ(render_test_pixel(23), 0x83);
        EXPECT_EQ(render_test_pixel(63), h40 ? 0x87 : 0) << "h40 " << h40;
    }
}

TEST(RenderSprites, InterlaceMode2SixteenLineCells)
{
    for (uint8_t odd : {0, 1}) {
        render_test_machine(true);
        // Pattern 2 row r colour r, pattern 3 row r colour 8 + r: a 16-line cell numbered by row.
        for (uint32_t r = 0; r < 8; r++) {
            for (uint32_t half = 0; half < 2; half++) {
                render_test_vram_word((2 + half) * 32 + 4 * r, (8 * half + r) * 0x1111);
                render_test_vram_word((2 + half) * 32 + 4 * r + 2, (8 * half + r) * 0x1111);
            }
        }
        render_test_reg(12, 0x87);
        vdp.interlace_mode2 = 1;
        vdp.odd_field = odd;
        vdp_select_m5_renderers();
        render_test_sprite(0, 128 + 40, 256, 0, 0, 1);  // top at doubled line 0
        for (int line = 1; line < 8; line++) {
            draw(line);
            uint32_t row = (uint32_t)(2 * line + odd);
            EXPECT_EQ(render_test_pixel(42), row ? 0x80 | row : 0) << "odd " << int(odd) << " line " << line;
        }
    }
}

// Shadow/highlight: colour bits 5-0, intensity bits 7-6 (00 shadow, 01 normal, 10 highlight).
TEST(RenderSprites, ShadowHighlight)
{
    struct Case {
        const char *name;
        uint32_t bg;      // plane B entry under the sprite (pattern 5)
        uint32_t sprite;  // attribute word, 0 = no sprite
        uint8_t want;
    };
    const Case cases[] = {
        {"low background alone is shadowed", 0x0005, 0, 0x05},
        {"high background alone is normal", 0x8005, 0, 0x45},
        {"shadow operator low over low", 0x0005, 0x600F, 0x05},
        {"shadow operator low over high", 0x8005, 0x600F, 0x45},
        {"shadow operator high over high", 0x8005, 0xE00F, 0x05},
        {"highlight operator low over high", 0x8005, 0x600E, 0x45},
        {"highlight operator low over low", 0x0005, 0x600E, 0x45},
        {"highlight operator high over high", 0x8005, 0xE00E, 0x85},
        {"highlight operator high over low", 0x0005, 0xE00E, 0x45},
        {"colour 14 never shadowed", 0x0005, 0x200E, 0x5E},
        {"colour 14 behind high background", 0x8005, 0x200E, 0x45},
        {"plain sprite low over low is shadowed", 0x0005, 0x2003, 0x13},
        {"plain sprite low over high shows background", 0x8005, 0x2003, 0x45},
        {"plain sprite high is normal", 0x0005, 0xA003, 0x53},
    };
    for (const Case &k : cases) {
        render_test_machine(false);
        solid_patterns();
        render_test_reg(12, 0x08);
        render_test_vram_word(PLANE_B, k.bg);
        if (k.sprite) place({{0, 5, 0, k.sprite}});
        draw(5);
        EXPECT_EQ(render_test_pixel(3), k.want) << k.name;
    }
}

}  // namespace

}  // namespace render_sprites_test
