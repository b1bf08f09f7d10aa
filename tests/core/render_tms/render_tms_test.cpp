// 8-bit video modes: generated scenes whose pixels are worked out from the scene.
#include <gtest/gtest.h>

#include <cstring>

#include "config.h"
#include "machine.h"
#include "render_tms_fakes.h"
#include "vdp.h"

namespace {

// TMS machine: names at 0x3800, colours at 0x2000, patterns at 0, sprites at 0x3F00
// (table ended at once), sprite patterns at 0x0800.
void tms_setup(uint8_t model, uint8_t reg0, uint8_t reg1)
{
    rt_machine(model);
    memset(vdp.vram, 0, sizeof vdp.vram);
    rt_reg(0, reg0);
    rt_reg(1, 0x40 | reg1);
    rt_reg(2, 0x0E);
    rt_reg(3, 0x80);
    rt_reg(4, 0x00);
    rt_reg(5, 0x7E);
    rt_reg(6, 0x01);
    rt_reg(7, 0xF4);
    vdp.vram[0x3F00] = 0xD0;
}

// Mode 4 pattern p drawn in one solid colour.
void m4_solid(uint32_t p, uint32_t colour)
{
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t plane = 0; plane < 4; plane++)
            vdp.vram[32 * p + 4 * r + plane] = ((colour >> plane) & 1) ? 0xFF : 0x00;
}

void m4_name(uint32_t addr, uint32_t entry)
{
    vdp.vram[addr] = (uint8_t)entry;
    vdp.vram[addr + 1] = (uint8_t)(entry >> 8);
}

// Mode 4 machine, 192 lines: names at 0x3800, sprites at 0x3F00 (all parked below the
// screen), patterns 0-15 solid in their own colour, sprite patterns 0x101-0x10F likewise.
void m4_setup(uint8_t model, uint8_t overscan = 0)
{
    rt_machine(model, overscan);
    memset(vdp.vram, 0, sizeof vdp.vram);
    rt_reg(0, 0x06);
    rt_reg(1, 0x40);
    for (uint32_t r = 2; r <= 6; r++) rt_reg(r, 0xFF);
    rt_reg(8, 0);
    vdp.sms_vscroll = 0;
    for (uint32_t p = 0; p < 16; p++) m4_solid(p, p);
    for (uint32_t p = 1; p < 16; p++) m4_solid(0x100 + p, p);
    memset(vdp.vram + 0x3F00, 0xE0, 64);
    vdp_mark_all_dirty(512);
}

// Every name row: column c shows pattern c & 15, palette c >> 4, priority set, so the
// line buffer byte of column c is 0x20 | c.
void m4_columns(uint32_t base, int rows)
{
    for (int r = 0; r < rows; r++)
        for (uint32_t c = 0; c < 32; c++) m4_name(base + 64 * r + 2 * c, (c & 15) | ((c >> 4) << 11) | 0x1000);
}

// Every column of name row r shows 0x20 | r.
void m4_rows(uint32_t base, int rows)
{
    for (int r = 0; r < rows; r++)
        for (uint32_t c = 0; c < 32; c++) m4_name(base + 64 * r + 2 * c, (r & 15) | ((r >> 4) << 11) | 0x1000);
}

void m4_sprite(int k, int y, int x, int pattern)
{
    vdp.vram[0x3F00 + k] = (uint8_t)y;
    vdp.vram[0x3F80 + 2 * k] = (uint8_t)x;
    vdp.vram[0x3F81 + 2 * k] = (uint8_t)pattern;
}

struct Px {
    int x;
    uint8_t value;
};

void expect_pixels(const Px *px, size_t n, const char *what)
{
    for (size_t i = 0; i < n; i++) EXPECT_EQ(rt_px(px[i].x), px[i].value) << what << " pixel " << px[i].x;
}

}  // namespace

// TMS backgrounds -------------------------------------------------------------------

TEST(TmsBackground, GraphicsOneTakesColourPerGroupOfEightNames)
{
    tms_setup(MODEL_SG1000_II, 0x00, 0x00);
    // Line 10: name row 1, pattern row 2.
    vdp.vram[0x3800 + 32 + 0] = 0x09;
    vdp.vram[0x3800 + 32 + 1] = 0x10;
    vdp.vram[9 * 8 + 2] = 0xA5;   // 1010 0101
    vdp.vram[0x2000 + 1] = 0x3C;  // names 8-15: fg 3, bg 12
    vdp.vram[0x10 * 8 + 2] = 0xFF;
    vdp.vram[0x2000 + 2] = 0x5A;  // names 16-23: fg 5
    rt_draw(10);
    const Px want[] = {{0, 0x13}, {1, 0x1C}, {2, 0x13}, {3, 0x1C},  {4, 0x1C},  {5, 0x13},
                       {6, 0x1C}, {7, 0x13}, {8, 0x15}, {15, 0x15}, {16, 0x10}, {255, 0x10}};
    expect_pixels(want, sizeof want / sizeof want[0], "graphics I");
}

TEST(TmsBackground, GraphicsTwoTableMasksDependOnModel)
{
    // Line 70: second third, name row 8, pattern row 6. Register 4 = 0 and register 3 =
    // 0x80: the early chip masks the third away (patterns at 0, colours at 0x2000, name
    // bits 7-3 masked); the later chip uses the second third (0x0800, 0x2800).
    struct Case {
        uint8_t model;
        uint8_t left, right;
    } cases[] = {{MODEL_SG1000_II, 0x12, 0x11}, {MODEL_SMS2, 0x13, 0x14}};
    for (const Case &c : cases) {
        tms_setup(c.model, 0x02, 0x00);
        vdp.vram[0x3800 + 8 * 32] = 0x0B;
        vdp.vram[0x0B * 8 + 6] = 0xF0;
        vdp.vram[0x2000 + 3 * 8 + 6] = 0x21;
        vdp.vram[0x0800 + 0x0B * 8 + 6] = 0x0F;
        vdp.vram[0x2800 + 0x0B * 8 + 6] = 0x43;
        rt_draw(70);
        for (int x = 0; x < 4; x++) EXPECT_EQ(rt_px(x), c.left) << "model " << int(c.model) << " x " << x;
        for (int x = 4; x < 8; x++) EXPECT_EQ(rt_px(x), c.right) << "model " << int(c.model) << " x " << x;
    }
}

TEST(TmsBackground, MulticolorShowsTwoBlocksPerName)
{
    tms_setup(MODEL_SG1000_II, 0x00, 0x08);
    // Line 13: name row 1, block row (13 >> 2) & 7 = 3.
    vdp.vram[0x3800 + 32 + 2] = 0x07;
    vdp.vram[7 * 8 + 3] = 0x5E;
    vdp.vram[7 * 8 + 2] = 0x99;  // the row above, not shown
    rt_draw(13);
    const Px want[] = {{15, 0x10}, {16, 0x15}, {19, 0x15}, {20, 0x1E}, {23, 0x1E}, {24, 0x10}};
    expect_pixels(want, sizeof want / sizeof want[0], "multicolor");
}

TEST(TmsBackground, TextModesDrawFortySixPixelColumnsBetweenBorders)
{
    struct Case {
        uint8_t reg1;
        const char *name;
        Px want[10];
    } cases[] = {
        // Names 1 and 2 in row 1; pattern rows 0xA8 and 0xFC; register 7: fg 15, bg 4.
        {0x10,
         "text",
         {{0, 0x40},
          {7, 0x40},
          {8, 0x1F},
          {9, 0x14},
          {12, 0x1F},
          {13, 0x14},
          {14, 0x1F},
          {19, 0x1F},
          {247, 0x14},
          {248, 0x40}}},
        // Text and multicolor together: four fg and two bg pixels in every column.
        {0x18,
         "invalid",
         {{0, 0x40},
          {7, 0x40},
          {8, 0x1F},
          {11, 0x1F},
          {12, 0x14},
          {13, 0x14},
          {14, 0x1F},
          {246, 0x14},
          {255, 0x40},
          {248, 0x40}}},
    };
    for (const Case &c : cases) {
        tms_setup(MODEL_SG1000_II, 0x00, c.reg1);
        vdp.vram[0x3800 + 40 + 0] = 1;
        vdp.vram[0x3800 + 40 + 1] = 2;
        vdp.vram[1 * 8 + 1] = 0xAB;  // bits 1-0 are never shown
        vdp.vram[2 * 8 + 1] = 0xFC;
        rt_draw(9);
        expect_pixels(c.want, 10, c.name);
    }
}

// TMS sprites -----------------------------------------------------------------------

namespace {
void tms_sprite(int k, int y, int x, int pattern, int colour)
{
    uint8_t *e = vdp.vram + 0x3F00 + 4 * k;
    e[0] = (uint8_t)y;
    e[1] = (uint8_t)x;
    e[2] = (uint8_t)pattern;
    e[3] = (uint8_t)colour;
}
}  // namespace

TEST(TmsSprites, FifthSpriteStopsTheScanAndIsReported)
{
    struct Case {
        int sprites;
        uint8_t number;  // status bits 4-0 after the scan
        bool overflow;
    } cases[] = {{3, 3, false}, {5, 4, true}, {6, 4, true}};
    for (const Case &c : cases) {
        tms_setup(MODEL_SG1000_II, 0x00, 0x00);
        memset(vdp.vram + 0x0808, 0xFF, 8);  // sprite pattern 1
        for (int k = 0; k < c.sprites; k++) tms_sprite(k, 49, 16 * k, 1, 2 + k);
        tms_sprite(c.sprites, 0xD0, 0, 0, 0);
        vdp.status = 0;
        parse_sprites_tms(49);
        EXPECT_EQ(vdp.status & 0x1F, c.number) << c.sprites << " sprites";
        EXPECT_EQ(vdp.status & 0x40, 0) << "overflow shows only when the next line is drawn";
        rt_draw(50);
        EXPECT_EQ((vdp.status & 0x40) != 0, c.overflow) << c.sprites << " sprites";
        for (int k = 0; k < c.sprites && k < 4; k++) EXPECT_EQ(rt_px(16 * k + 7), 0x90 | (2 + k)) << "sprite " << k;
        EXPECT_EQ(rt_px(64), 0x10) << "the fifth sprite is not drawn";
    }
}

TEST(TmsSprites, ScanWithoutStopReportsZero)
{
    tms_setup(MODEL_SG1000_II, 0x00, 0x00);
    for (int k = 0; k < 32; k++) tms_sprite(k, 0xC0, 0, 0, 1);
    vdp.status = 0x1F;
    parse_sprites_tms(10);
    EXPECT_EQ(vdp.status & 0x1F, 0);
}

TEST(TmsSprites, SizeMagnificationAndEarlyClock)
{
    struct Case {
        uint8_t reg1;
        int x, colour, line;
        int first, last;  // first and last covered pixel
    } cases[] = {
        {0x00, 100, 0x05, 50, 100, 107}, {0x01, 100, 0x05, 65, 100, 115},  // magnified: 16 wide, 16 lines tall
        {0x02, 40, 0x85, 65, 8, 23},                                       // 16 x 16, early clock: 32 pixels left
        {0x02, 16, 0x85, 50, 0, -1},      // starts 16 pixels off the left edge: nothing left
        {0x00, 252, 0x05, 50, 252, 255},  // clipped at the right edge
    };
    for (const Case &c : cases) {
        tms_setup(MODEL_SG1000_II, 0x00, c.reg1);
        memset(vdp.vram + 0x0800 + 4 * 8, 0xFF, 32);  // patterns 4-7 (one 16 x 16 sprite)
        tms_sprite(0, 49, c.x, 4, c.colour);
        parse_sprites_tms(c.line - 1);
        rt_draw(c.line);
        for (int x = 0; x < 256; x++) {
            uint8_t want = (x >= c.first && x <= c.last) ? 0x95 : 0x10;
            ASSERT_EQ(rt_px(x), want) << "reg1 " << int(c.reg1) << " X " << c.x << " pixel " << x;
        }
    }
}

TEST(TmsSprites, OverlapSetsCollisionAndFrontSpriteWins)
{
    tms_setup(MODEL_SG1000_II, 0x00, 0x00);
    memset(vdp.vram + 0x0808, 0xFF, 8);
    tms_sprite(0, 49, 100, 1, 0x06);
    tms_sprite(1, 49, 104, 1, 0x07);
    tms_sprite(2, 0xD0, 0, 0, 0);
    vdp.status = 0;
    parse_sprites_tms(49);
    rt_draw(50);
    EXPECT_EQ(vdp.status & 0x20, 0x20);
    EXPECT_EQ(rt_px(104), 0x96);
    EXPECT_EQ(rt_px(108), 0x97);

    // Apart, no collision.
    tms_sprite(1, 49, 108, 1, 0x07);
    vdp.status = 0;
    parse_sprites_tms(49);
    rt_draw(50);
    EXPECT_EQ(vdp.status & 0x20, 0);
}

// Mode 4 background ----------------------------------------------------------------

TEST(Mode4Background, HorizontalScrollAndTopRowLock)
{
    struct Case {
        uint8_t reg0_extra;
        uint8_t scroll;
        int line;
        Px want[4];
    } cases[] = {
        // Fine scroll 3: three pixels of colour 0, then column 0.
        {0x00, 3, 20, {{0, 0x00}, {2, 0x00}, {3, 0x20}, {11, 0x21}}},
        {0x00, 3, 20, {{10, 0x20}, {251, 0x3F}, {255, 0x3F}, {250, 0x3E}}},
        // Scroll 8: the last column comes in from the left.
        {0x00, 8, 20, {{0, 0x3F}, {7, 0x3F}, {8, 0x20}, {255, 0x3E}}},
        // Top two rows not scrolled.
        {0x40, 16, 15, {{0, 0x20}, {8, 0x21}, {255, 0x3F}, {100, 0x2C}}},
        {0x40, 16, 16, {{0, 0x3E}, {8, 0x3F}, {16, 0x20}, {255, 0x3D}}},
    };
    for (const Case &c : cases) {
        m4_setup(MODEL_SMS2);
        m4_columns(0x3800, 28);
        rt_reg(0, 0x06 | c.reg0_extra);
        rt_reg(8, c.scroll);
        rt_draw(c.line);
        expect_pixels(c.want, 4, "hscroll");
    }
}

TEST(Mode4Background, VerticalScrollWrapAndRightColumnLock)
{
    struct Case {
        uint8_t reg0_extra;
        uint16_t vscroll;
        int line;
        uint8_t left, right;  // columns 0 and 31
    } cases[] = {
        {0x00, 16, 0, 0x22, 0x22},   {0x00, 220, 10, 0x20, 0x20},  // 230 wraps at 224 to row 0
        {0x00, 0, 100, 0x2C, 0x2C},  {0x80, 16, 0, 0x22, 0x20},    // columns 24-31 not scrolled
        {0x80, 16, 100, 0x2E, 0x2C},
    };
    for (const Case &c : cases) {
        m4_setup(MODEL_SMS2);
        m4_rows(0x3800, 28);
        rt_reg(0, 0x06 | c.reg0_extra);
        vdp.sms_vscroll = c.vscroll;
        rt_draw(c.line);
        EXPECT_EQ(rt_px(0), c.left) << "vscroll " << c.vscroll << " line " << c.line;
        EXPECT_EQ(rt_px(191), c.left) << "column 23";
        EXPECT_EQ(rt_px(192), c.right) << "column 24";
        EXPECT_EQ(rt_px(255), c.right);
    }
}

TEST(Mode4Background, FlipsAndPatternRows)
{
    m4_setup(MODEL_SMS2);
    // Pattern 16: one pixel (0, 0) of colour 5, and row 3 all colour 9.
    memset(vdp.vram + 32 * 16, 0, 32);
    vdp.vram[32 * 16 + 0] = 0x80;
    vdp.vram[32 * 16 + 2] = 0x80;
    for (uint32_t plane = 0; plane < 4; plane++) vdp.vram[32 * 16 + 12 + plane] = (9 >> plane) & 1 ? 0xFF : 0;
    m4_name(0x3800 + 0, 16);          // column 0: plain
    m4_name(0x3800 + 2, 16 | 0x200);  // column 1: horizontal flip
    m4_name(0x3800 + 4, 16 | 0x400);  // column 2: vertical flip
    m4_name(0x3800 + 6, 16 | 0x600);  // column 3: both
    vdp_mark_all_dirty(512);
    struct Case {
        int line;
        Px want[8];
    } cases[] = {
        {0, {{0, 5}, {1, 0}, {8, 0}, {15, 5}, {16, 0}, {23, 0}, {24, 0}, {31, 0}}},
        {7, {{0, 0}, {1, 0}, {8, 0}, {15, 0}, {16, 5}, {23, 0}, {24, 0}, {31, 5}}},
        {3, {{0, 9}, {7, 9}, {8, 9}, {15, 9}, {16, 0}, {23, 0}, {24, 0}, {31, 0}}},
        {4, {{0, 0}, {7, 0}, {8, 0}, {15, 0}, {16, 9}, {23, 9}, {24, 9}, {31, 9}}},
    };
    for (const Case &c : cases) {
        rt_draw(c.line);
        expect_pixels(c.want, 8, "flips");
    }
}

TEST(Mode4Background, TallScreenUsesItsOwnNameTableAndWrap)
{
    struct Case {
        uint16_t lines;
        uint16_t vscroll;
        int line;
        uint8_t want;
    } cases[] = {
        {224, 0, 200, 0x20 | 25},
        {224, 60, 200, 0x20 | 0},  // 260 wraps at 256
        {224, 0, 223, 0x20 | 27},
        {192, 60, 100, 0x20 | 20},  // 192-line name table at 0x3800
    };
    for (const Case &c : cases) {
        m4_setup(MODEL_SMS2);
        if (c.lines == 224) {
            m4_rows(0x3700, 32);
            rt_reg(1, 0x50);
            frame_bitmap.viewport.h = 224;
        } else {
            m4_rows(0x3800, 28);
        }
        vdp.sms_vscroll = c.vscroll;
        rt_draw(c.line);
        EXPECT_EQ(rt_px(0), c.want) << c.lines << " lines, line " << c.line;
        EXPECT_EQ(rt_px(255), c.want) << c.lines << " lines, line " << c.line;
    }
}

TEST(Mode4Background, EarlyChipMasks)
{
    struct Case {
        uint8_t model;
        uint8_t reg2, reg3, reg4;
        int line;
        uint8_t want;
    } cases[] = {
        // Register 2 bit 0 clear: rows 16-23 repeat rows 0-7 on the first Master System.
        {MODEL_SMS, 0xFE, 0xFF, 0xFF, 128, 0x20 | 0},
        {MODEL_SMS, 0xFE, 0xFF, 0xFF, 191, 0x20 | 7},
        {MODEL_SMS2, 0xFE, 0xFF, 0xFF, 128, 0x20 | 16},
        {MODEL_SMS, 0xFF, 0xFF, 0xFF, 128, 0x20 | 16},
        // Register 4 = 0xFB: colour bits 1-0 from pattern 0x005 (colour 3), bits 3-2 from
        // 0x105 (colour 12) on the early chip: 15; the later chip shows colour 12.
        {MODEL_SMS, 0xFF, 0xFF, 0xFB, 8, 0x20 | 0x0F},
        {MODEL_SMS2, 0xFF, 0xFF, 0xFB, 8, 0x20 | 0x0C},
        // Register 3 = 0xFD: colour bits 3-2 from pattern 0x101 (colour 7), bits 1-0
        // from 0x105 (colour 12).
        {MODEL_SMS, 0xFF, 0xFD, 0xFF, 8, 0x20 | 0x04},
        {MODEL_SMS2, 0xFF, 0xFD, 0xFF, 8, 0x20 | 0x0C},
    };
    for (const Case &c : cases) {
        m4_setup(c.model);
        m4_rows(0x3800, 28);
        for (uint32_t col = 0; col < 32; col++) m4_name(0x3800 + 64 + 2 * col, 0x105 | 0x1000);
        m4_solid(0x005, 3);
        m4_solid(0x105, 12);
        m4_solid(0x101, 7);
        vdp_mark_all_dirty(512);
        rt_reg(2, c.reg2);
        rt_reg(3, c.reg3);
        rt_reg(4, c.reg4);
        rt_draw(c.line);
        EXPECT_EQ(rt_px(0), c.want) << "model " << int(c.model) << " line " << c.line;
        EXPECT_EQ(rt_px(200), c.want) << "model " << int(c.model) << " line " << c.line;
    }
}

// Mode 4 sprites -------------------------------------------------------------------

TEST(Mode4Sprites, NinthSpriteIsDroppedAndFlagged)
{
    struct Case {
        int sprites;
        uint8_t no_limit;
        bool overflow;
        bool last_drawn;
    } cases[] = {{8, 0, false, true}, {9, 0, true, false}, {9, 1, false, true}};
    for (const Case &c : cases) {
        m4_setup(MODEL_SMS2);
        core_config.no_sprite_limit = c.no_limit;
        for (int k = 0; k < c.sprites; k++) m4_sprite(k, 49, 16 * k, 9);
        vdp.status = 0;
        parse_sprites_m4(49);
        EXPECT_EQ(vdp.status & 0x40, 0);
        rt_draw(50);
        EXPECT_EQ((vdp.status & 0x40) != 0, c.overflow) << c.sprites << " sprites";
        EXPECT_EQ(rt_px(16 * 7), 0x99);
        EXPECT_EQ(rt_px(16 * (c.sprites - 1)) == 0x99, c.last_drawn) << c.sprites << " sprites";
        parse_sprites_m4(57);
        rt_draw(58);  // below the sprites: nothing
        EXPECT_EQ(rt_px(0), 0x00);
    }
}

TEST(Mode4Sprites, EndMarkerOnlyInShortScreen)
{
    struct Case {
        uint16_t lines;
        bool drawn;
    } cases[] = {{192, false}, {224, true}};
    for (const Case &c : cases) {
        m4_setup(MODEL_SMS2);
        if (c.lines == 224) {
            rt_reg(1, 0x50);
            frame_bitmap.viewport.h = 224;
        }
        m4_sprite(0, 0xD0, 0, 3);
        m4_sprite(1, 100, 40, 3);
        parse_sprites_m4(100);
        rt_draw(101);
        EXPECT_EQ(rt_px(40) == 0x93, c.drawn) << c.lines << " lines";
    }
}

TEST(Mode4Sprites, EarlyChipZoomsOnlyWithMoreThanFourOnTheLine)
{
    struct Case {
        uint8_t model;
        int sprites;
        bool first_zoomed, last_zoomed;
    } cases[] = {
        {MODEL_SMS, 3, false, false}, {MODEL_SMS2, 3, true, true},         {MODEL_SMS, 4, false, false},
        {MODEL_SMS, 5, true, false},  {MODEL_MEGA_DRIVE, 3, false, false},  // no zoom in the compatibility mode
    };
    for (const Case &c : cases) {
        m4_setup(c.model);
        rt_reg(1, 0x41);
        for (int k = 0; k < c.sprites; k++) m4_sprite(k, 49, 32 * k, 10);
        parse_sprites_m4(49);
        rt_draw(50);
        int last = 32 * (c.sprites - 1);
        EXPECT_EQ(rt_px(0), 0x9A);
        EXPECT_EQ(rt_px(8) == 0x9A, c.first_zoomed) << "model " << int(c.model) << ", " << c.sprites;
        EXPECT_EQ(rt_px(last + 8) == 0x9A, c.last_zoomed) << "model " << int(c.model) << ", " << c.sprites;
    }
}

// A sprite at y is on the lines y to y + 7, 15 when 16 tall, twice as many when zoomed;
// not on the line above it.
TEST(Mode4Sprites, LinesASpriteIsOn)
{
    struct Case {
        uint8_t reg1;
        int first_off;
    } cases[] = {{0x40, 8}, {0x41, 16}, {0x42, 16}, {0x43, 32}};
    for (const Case &c : cases) {
        for (int offset : {-1, 0, c.first_off - 1, c.first_off}) {
            m4_setup(MODEL_SMS2);
            rt_reg(1, c.reg1);
            m4_sprite(0, 100, 40, 3);
            const int line = 100 + offset;
            parse_sprites_m4(line);
            const bool on = offset >= 0 && offset < c.first_off;
            EXPECT_EQ(sprite_list_count[(line + 1) & 1], on ? 1 : 0)
                << "register 1 " << std::hex << int(c.reg1) << std::dec << ", line y + " << offset;
        }
    }
}

TEST(Mode4Sprites, TallSpritesShiftAndPatternBank)
{
    m4_setup(MODEL_SMS2);
    rt_reg(1, 0x42);             // 8 x 16
    rt_reg(0, 0x0E);             // sprites 8 pixels left
    m4_sprite(0, 49, 58, 0x03);  // bit 0 ignored: 0x102 on top, 0x103 below
    parse_sprites_m4(49);
    rt_draw(50);
    EXPECT_EQ(rt_px(49), 0x00);
    EXPECT_EQ(rt_px(50), 0x92);
    EXPECT_EQ(rt_px(57), 0x92);
    EXPECT_EQ(rt_px(58), 0x00);
    parse_sprites_m4(57);
    rt_draw(58);
    EXPECT_EQ(rt_px(50), 0x93);

    // Register 6 bit 2 clear: sprite patterns from the lower bank (background pattern 2).
    m4_solid(0x002, 6);
    vdp_mark_all_dirty(512);
    rt_reg(6, 0xFB);
    parse_sprites_m4(49);
    rt_draw(50);
    EXPECT_EQ(rt_px(50), 0x96);
}

TEST(Mode4Sprites, PriorityBackgroundStaysInFront)
{
    m4_setup(MODEL_SMS2);
    for (uint32_t c = 0; c < 32; c++) m4_name(0x3800 + 6 * 64 + 2 * c, c < 16 ? (0x1000 | 4) : 4);
    m4_sprite(0, 49, 124, 9);
    parse_sprites_m4(49);
    rt_draw(50);
    EXPECT_EQ(rt_px(127), 0xA4);  // priority background pixel, marked as covered
    EXPECT_EQ(rt_px(128), 0x99);
}

TEST(Mode4Sprites, CollisionShowsOnlyAfterTheBeamPassed)
{
    m4_setup(MODEL_SMS2);
    m4_sprite(0, 49, 100, 9);
    m4_sprite(1, 49, 104, 10);
    vdp.status = 0;
    parse_sprites_m4(49);
    rt_draw(50);
    EXPECT_EQ(rt_px(100), 0x99);
    EXPECT_EQ(rt_px(107), 0x99) << "the lower-numbered sprite is in front";
    EXPECT_EQ(rt_px(108), 0x9A);
    EXPECT_EQ(vdp.status & 0x20, 0x20);
    // First overlapping pixel at x = 104.
    EXPECT_EQ(vdp.collision_position, (50 << 8) | ((104 + 13) >> 1));

    // Find a time in the line before and after the beam reaches that position.
    int before = -1, after = -1;
    uint32_t pos = vdp.collision_position & 0xFF;
    for (int c = 0; c < 3420; c += 15) {
        uint32_t hc = vdp.hcount_table[(c + 545) % 3420];
        if (before < 0 && hc < pos) before = c;
        if (after < 0 && hc > pos + 4 && hc < 0xF0) after = c;
    }
    ASSERT_GE(before, 0);
    ASSERT_GE(after, 0);
    line_start_cycle = 0;
    EXPECT_EQ(vdp_read_status_z80((uint32_t)before) & 0x20, 0u) << "beam not there yet";
    EXPECT_EQ(vdp_read_status_z80((uint32_t)after) & 0x20, 0x20u) << "beam passed";
}

// Game Gear window ------------------------------------------------------------------

TEST(GameGearWindow, OnlyTheCentreShowsThePicture)
{
    struct Case {
        uint8_t overscan;
        int line;
        Px want[4];
    } cases[] = {
        {0, 23, {{0, 0x40}, {100, 0x40}, {255, 0x40}, {48, 0x40}}},
        {0, 24, {{0, 0x20}, {47, 0x25}, {48, 0x26}, {255, 0x3F}}},
        {0, 167, {{0, 0x20}, {100, 0x2C}, {208, 0x3A}, {255, 0x3F}}},
        {0, 168, {{0, 0x40}, {100, 0x40}, {255, 0x40}, {208, 0x40}}},
        {2, 30, {{47, 0x40}, {48, 0x26}, {207, 0x39}, {208, 0x40}}},
    };
    for (const Case &c : cases) {
        m4_setup(MODEL_GAME_GEAR, c.overscan);
        m4_columns(0x3800, 28);
        rt_draw(c.line);
        expect_pixels(c.want, 4, "game gear");
    }
}
