// The line renderer, pixel-exact on small scenes of hand-written VRAM and CRAM: Mode 4
// background and sprites, the TMS9918 modes and sprites, the sprite limits and collisions,
// the picture window and the palette.
#include "sms_fixture.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "draw.h"
#include "libretro_core.h"

namespace {

class SmsDraw : public SmsTest {
protected:
    uint8_t *vram = nullptr;
    uint8_t *r = nullptr;

    void SetUp() override
    {
        SmsTest::SetUp();
        make_banked(0x8000);
        insert();
        LumoDrawSetOutFormat(OUT_FORMAT_8BIT, 0);
        vram = reinterpret_cast<uint8_t *>(LumoMem.vram);
        r = Lumo.video.reg;
        // Mode 4, display on, name table 0x3800, sprite table 0x3F00, sprite patterns 0x2000.
        r[0] = 0x06 & 0x04;
        r[1] = 0xC0;
        r[2] = 0xFF;
        r[5] = 0xFF;
        r[6] = 0xFF;
        r[7] = 0x05;
        vram[0x3F00] = 0xD0;  // no sprites
    }
    // The name-table entry of a column and row (Mode 4, table at 0x3800).
    void entry(int col, int row, uint16_t e)
    {
        vram[0x3800 + row * 64 + col * 2] = (uint8_t)e;
        vram[0x3800 + row * 64 + col * 2 + 1] = (uint8_t)(e >> 8);
    }
    // Tile t's row rows filled with one colour.
    void solid_tile(int t, int colour, uint32_t base = 0)
    {
        for (int row = 0; row < 8; row++)
            for (int b = 0; b < 4; b++) vram[base + t * 32 + row * 4 + b] = (colour >> b & 1) ? 0xFF : 0x00;
    }
    static void expect_pixels(const uint8_t *px, std::initializer_list<std::pair<int, int>> want)
    {
        for (const auto &w : want) EXPECT_EQ(px[w.first], w.second) << "x " << w.first;
    }
    void sprite(int i, int y, int x, int name)
    {
        vram[0x3F00 + i] = (uint8_t)y;
        vram[0x3F80 + 2 * i] = (uint8_t)x;
        vram[0x3F81 + 2 * i] = (uint8_t)name;
    }
    // Draws picture line n after the frame start and the parse for n - 1; the line's pixels
    // from screen column 0.
    const uint8_t *draw(int line, bool start = true)
    {
        Lumo.ms.vdp_hscroll = r[8];
        Lumo.ms.vdp_sprmode = (uint8_t)((r[1] & 3) | (r[0] & 8));
        if (start) LumoFrameStartSMS();
        LumoParseSATSMS(line - 1);
        LumoLineSMS(line);
        return DefHighCol + 8;
    }
};

TEST_F(SmsDraw, BackgroundColourZeroKeepsItsPaletteBit)
{
    entry(0, 0, 0x0800);
    const uint8_t *px = draw(0);
    for (int x = 0; x < 8; x++) EXPECT_EQ(px[x], 0x10) << x;
    EXPECT_EQ(px[8], 0x00);
    EXPECT_EQ(px[255], 0x00);
}

TEST_F(SmsDraw, FineScrollShowsTheBackdropAtTheLeft)
{
    solid_tile(1, 7);
    entry(0, 0, 1);
    r[8] = 3;
    const uint8_t *px = draw(0);
    expect_pixels(px, {{0, 0x15}, {2, 0x15}, {3, 0x07}, {10, 0x07}, {11, 0x00}});
}

TEST_F(SmsDraw, LeftColumnBlankCoversBackgroundAndSprites)
{
    solid_tile(1, 7);
    entry(0, 1, 1);
    solid_tile(2, 9, 0x2000);
    sprite(0, 7, 0, 2);
    sprite(1, 0xD0, 0, 0);
    r[0] |= SMS_R0_BLANK_LEFT;
    const uint8_t *px = draw(8);
    for (int x = 0; x < 8; x++) EXPECT_EQ(px[x], 0x15) << x;
    EXPECT_EQ(px[8], 0x00);
    EXPECT_EQ(Lumo.est.rendstatus & 0x2000, 0x2000u);
}

TEST_F(SmsDraw, TopLinesIgnoreHorizontalScroll)
{
    solid_tile(1, 1);
    solid_tile(2, 2);
    for (int row : {1, 2}) {
        entry(0, row, 2);
        entry(31, row, 1);
    }
    r[0] |= SMS_R0_LOCK_TOP;
    r[8] = 8;  // one tile to the right
    EXPECT_EQ(draw(15)[0], 2);
    EXPECT_EQ(draw(16)[0], 1);
    r[0] &= (uint8_t)~SMS_R0_LOCK_TOP;
    EXPECT_EQ(draw(15)[0], 1);
}

TEST_F(SmsDraw, RightColumnsIgnoreVerticalScroll)
{
    solid_tile(1, 1);
    solid_tile(2, 2);
    for (int c = 0; c < 32; c++) {
        entry(c, 0, 1);
        entry(c, 1, 2);
    }
    r[9] = 8;
    r[0] |= SMS_R0_LOCK_RIGHT;
    const uint8_t *px = draw(0);
    expect_pixels(px, {{0, 2}, {191, 2}, {192, 1}, {255, 1}});
}

TEST_F(SmsDraw, TileFlipsAndPalette)
{
    // Row 0 of tile 3: colour bit 0 only at the leftmost pixel, bit 1 at the rightmost.
    vram[3 * 32 + 0] = 0x80;
    vram[3 * 32 + 1] = 0x01;
    vram[3 * 32 + 7 * 4 + 2] = 0x80;  // row 7: colour 4 at the leftmost pixel
    entry(0, 0, 3);
    entry(1, 0, 3 | 0x200 | 0x800);  // flipped horizontally, sprite palette
    entry(2, 0, 3 | 0x400);          // flipped vertically: row 7
    const uint8_t *px = draw(0);
    expect_pixels(px, {{0, 1}, {7, 2}, {8, 0x12}, {15, 0x11}, {16, 4}});
}

TEST_F(SmsDraw, SpritePriorityOverPriorityTiles)
{
    solid_tile(1, 3);
    entry(2, 1, 0x1000);      // priority, colour 0
    entry(3, 1, 0x1000 | 1);  // priority, colour 3
    entry(4, 1, 1);           // colour 3 without priority
    solid_tile(1, 9, 0x2000);
    sprite(0, 7, 16, 1);
    sprite(1, 7, 24, 1);
    sprite(2, 7, 32, 1);
    sprite(3, 0xD0, 0, 0);
    const uint8_t *px = draw(8);
    expect_pixels(px, {{16, 0x19}, {24, 0x23}, {32, 0x19}});
    EXPECT_EQ(sprites, 3);
}

TEST_F(SmsDraw, LowerSpriteNumbersOnTopAndShiftedSprites)
{
    solid_tile(1, 9, 0x2000);
    solid_tile(2, 10, 0x2000);
    sprite(0, 7, 20, 1);
    sprite(1, 7, 16, 2);
    sprite(2, 0xD0, 0, 0);
    const uint8_t *px = draw(8);
    EXPECT_EQ(px[19], 0x1A);
    EXPECT_EQ(px[20], 0x19);
    r[0] |= SMS_R0_SPRITE_SHIFT;
    px = draw(8);
    EXPECT_EQ(px[12], 0x19);
}

TEST_F(SmsDraw, MagnifiedSpritesDoubleEachPixel)
{
    vram[0x2000 + 32] = 0x80;      // tile 1 rows 0: one pixel of colour 1
    vram[0x2000 + 32 + 4] = 0x40;  // row 1: the next pixel
    sprite(0, 9, 16, 1);
    sprite(1, 0xD0, 0, 0);
    r[1] |= SMS_R1_MAG;
    // y 9 counts as 8: drawn one line below, lines 9 and 10 show row 0, 11 and 12 row 1.
    for (int line : {9, 10}) {
        const uint8_t *px = draw(line);
        EXPECT_EQ(px[16], 0x11) << line;
        EXPECT_EQ(px[17], 0x11);
        EXPECT_EQ(px[18], 0x00);
    }
    const uint8_t *px = draw(11);
    expect_pixels(px, {{17, 0x00}, {18, 0x11}, {19, 0x11}});
}

TEST_F(SmsDraw, NinthSpriteDroppedWithTheOverflowBit)
{
    solid_tile(1, 9, 0x2000);
    for (int i = 0; i < 9; i++) sprite(i, 7, 16 * i, 1);
    sprite(9, 0xD0, 0, 0);
    const uint8_t *px = draw(8);
    EXPECT_EQ(px[16 * 7], 0x19);
    EXPECT_EQ(px[16 * 8], 0x00);
    EXPECT_EQ(Lumo.ms.sprite_status & 0x40, 0x40);
    // Without the limit the ninth is drawn.
    Lumo.ms.sprite_status = 0;
    LumoIn.option_word |= OPT_NO_SPRITE_LIMIT;
    px = draw(8);
    EXPECT_EQ(px[16 * 8], 0x19);
    LumoIn.option_word &= ~OPT_NO_SPRITE_LIMIT;
    // The next frame's top (negative lines) never sets the bit.
    for (int i = 0; i < 9; i++) sprite(i, 0xFA, 16 * i, 1);
    Lumo.ms.sprite_status = 0;
    LumoParseSATSMS(-3);
    EXPECT_EQ(sprites, 8);
    EXPECT_EQ(Lumo.ms.sprite_status & 0x40, 0);
}

TEST_F(SmsDraw, EndMarkerOnlyIn192LineMode)
{
    solid_tile(1, 9, 0x2000);
    sprite(0, 0xD0, 40, 1);
    sprite(1, 0xD0, 60, 1);
    sprite(2, 0xD0, 0, 0);
    LumoFrameStartSMS();
    LumoParseSATSMS(0xD0);
    EXPECT_EQ(sprites, 0);
    r[0] |= 0x06;
    r[1] |= SMS_R1_M1;  // 224 lines
    const uint8_t *px = draw(0xD1);
    EXPECT_EQ(px[40], 0x19);
    EXPECT_EQ(px[60], 0x19);
}

TEST_F(SmsDraw, CollisionOnlyWhereOpaquePixelsMeet)
{
    vram[0x2000 + 32] = 0xF0;      // tile 1 row 0: left half
    vram[0x2000 + 64 + 1] = 0x0F;  // tile 2 row 0: right half (another bit plane)
    struct Case {
        int x1;
        bool hit;
    };
    for (const Case c : {Case{16, false}, Case{12, true}, Case{4, false}}) {
        sprite(0, 7, 16, 1);
        sprite(1, 7, c.x1, 2);
        sprite(2, 0xD0, 0, 0);
        Lumo.ms.sprite_status = 0;
        Lumo.video.status = 0;
        draw(8);
        EXPECT_EQ((Lumo.ms.sprite_status & 0x20) != 0, c.hit) << c.x1;
    }
}

// TMS9918 modes ------------------------------------------------------------------------------
class SmsTms : public SmsDraw {
protected:
    void SetUp() override
    {
        SmsDraw::SetUp();
        r[0] = 0x00;
        r[1] = 0x40;
        r[2] = 0x06;  // names at 0x1800
        r[3] = 0x80;  // graphics I colours at 0x2000
        r[4] = 0x00;  // patterns at 0
        r[5] = 0x7E;  // sprites at 0x3F00
        r[6] = 0x01;  // sprite patterns at 0x800
        r[7] = 0x01;
        vram[0x3F00] = 0xD0;
    }
    void tms_sprite(int i, int y, int x, int name, uint8_t colour)
    {
        vram[0x3F00 + 4 * i] = (uint8_t)y;
        vram[0x3F01 + 4 * i] = (uint8_t)x;
        vram[0x3F02 + 4 * i] = (uint8_t)name;
        vram[0x3F03 + 4 * i] = colour;
    }
};

TEST_F(SmsTms, GraphicsOne)
{
    vram[0x1800] = 1;
    vram[0x1802] = 8;
    vram[8] = 0xF0;
    vram[0x2000] = 0x4A;  // names 0-7
    vram[0x2001] = 0x40;  // names 8-15: background colour 0 is transparent
    const uint8_t *px = draw(0);
    expect_pixels(px, {{0, 4}, {3, 4}, {4, 10}, {8, 10}, {16, 1}});
}

TEST_F(SmsTms, GraphicsTwoByThird)
{
    r[0] = 0x02;
    r[3] = 0xFF;
    r[4] = 0x03;
    vram[0x1800 + 8 * 32] = 2;  // line 64: row 8, in the second third
    vram[0x0800 + 2 * 8] = 0xC0;
    vram[0x2800 + 2 * 8] = 0x5B;
    const uint8_t *px = draw(64);
    expect_pixels(px, {{0, 5}, {1, 5}, {2, 11}});
}

TEST_F(SmsTms, Multicolour)
{
    r[1] = 0x48;
    vram[0x1800] = 3;
    vram[3 * 8 + 1] = 0x6C;  // lines 4-7 of the row
    vram[3 * 8 + 0] = 0x60;  // lines 0-3: the right block transparent
    const uint8_t *px = draw(4);
    EXPECT_EQ(px[0], 6);
    EXPECT_EQ(px[4], 12);
    px = draw(0);
    EXPECT_EQ(px[4], 1);
}

TEST_F(SmsTms, TextHasSixPixelColumnsAndNoSprites)
{
    r[1] = 0x50;
    r[7] = 0xF4;
    vram[0x1800] = 1;
    vram[8] = 0xA8;
    tms_sprite(0, 0xFF, 0, 0, 0x0F);
    vram[0x800] = 0xFF;
    const uint8_t *px = draw(0);
    EXPECT_EQ(px[0], 4);  // the border before column 0
    const uint8_t want[6] = {15, 4, 15, 4, 15, 4};
    for (int i = 0; i < 6; i++) EXPECT_EQ(px[8 + i], want[i]) << i;
}

TEST_F(SmsTms, EarlyClockLargeSpriteShowsOnlyItsRightHalf)
{
    r[1] |= SMS_R1_LARGE;
    vram[0x800 + 16] = 0xFF;  // right half, row 0
    vram[0x800] = 0xFF;
    tms_sprite(0, 0xFF, 20, 0, 0x8F);  // x 20 - 32: left half off screen
    tms_sprite(1, 0xD0, 0, 0, 0);
    const uint8_t *px = draw(0);
    expect_pixels(px, {{0, 15}, {3, 15}, {4, 1}});
}

TEST_F(SmsTms, FifthSpriteDroppedWithItsNumber)
{
    vram[0x800] = 0x80;
    for (int i = 0; i < 5; i++) tms_sprite(i, 0x00, 10 * i, 0, 0x02);
    tms_sprite(5, 0xD0, 0, 0, 0);
    const uint8_t *px = draw(1);
    EXPECT_EQ(px[30], 2);
    EXPECT_EQ(px[40], 1);
    EXPECT_EQ(Lumo.ms.sprite_status & 0x5F, 0x44);
    // Not on the next frame's top lines.
    for (int i = 0; i < 5; i++) tms_sprite(i, 0xF0, 10 * i, 0, 0x02);
    Lumo.ms.sprite_status = 0;
    LumoParseSATSMS(-10);
    EXPECT_EQ(sprites, 4);
    EXPECT_EQ(Lumo.ms.sprite_status, 0);
}

TEST_F(SmsTms, PaletteSetsByMachine)
{
    LumoDoHighPal555SMS();
    EXPECT_EQ(HighPal[2], 0x0540);  // 0x0A0
    EXPECT_EQ(HighPal[15], 0xFFFF);
    EXPECT_EQ(HighPal[18], 0x0540);
    make_banked(0x8000);
    insert(HW_SMS | HW_SG);
    LumoDrawSetOutFormat(OUT_FORMAT_8BIT, 0);
    r[0] = 0;
    LumoFrameStartSMS();
    EXPECT_NE(Lumo.m.version & MS_FLAG_TMS_PALETTE, 0);
    LumoDoHighPal555SMS();
    EXPECT_EQ(HighPal[2], 0x2668);  // 0x4C2
}

// Window, modes and output ---------------------------------------------------------------
TEST_F(SmsDraw, WindowByMachineAndMode)
{
    struct Case {
        uint16_t hw;
        uint8_t r0_extra, r1_extra;
        int offset, start, lines, cols;
    };
    const Case cases[] = {
        {HW_SMS, 0, 0, 24, 24, 192, 256},          {HW_SMS, 0x06, SMS_R1_M1, 8, 8, 224, 256},
        {HW_SMS, 0x06, SMS_R1_M3, 0, 0, 240, 256}, {HW_SMS, SMS_R0_BLANK_LEFT, 0, 24, 24, 192, 248},
        {HW_SMS | HW_GG, 0, 0, 24, 48, 144, 160},
    };
    LumoIn.option_word |= 1u << 13;
    for (const Case &c : cases) {
        LumoIn.hardware = c.hw;
        r[0] = (uint8_t)(0x04 | c.r0_extra);
        r[1] = (uint8_t)(0xC0 | c.r1_extra);
        libretro_update_geometry = false;
        LumoFrameStartSMS();
        EXPECT_TRUE(libretro_update_geometry) << c.lines << " " << c.cols;
        EXPECT_EQ(screen_offset, c.offset);
        EXPECT_EQ(vm_current_start_line, c.start);
        EXPECT_EQ(vm_current_line_count, c.lines);
        EXPECT_EQ(vm_current_col_count, c.cols);
        libretro_update_geometry = false;
        LumoFrameStartSMS();  // the same picture is not announced again
        EXPECT_FALSE(libretro_update_geometry);
    }
    LumoIn.option_word &= ~(1u << 13);
}

TEST_F(SmsDraw, GameGearLinesOutsideTheWindowAreNotDrawn)
{
    LumoIn.hardware = HW_SMS | HW_GG;
    LumoIn.option_word |= 1u << 13;
    std::memset(DefHighCol, 0xEE, sizeof DefHighCol);
    draw(23);
    EXPECT_EQ(DefHighCol[8], 0xEE);
    draw(24);
    EXPECT_EQ(DefHighCol[8], 0x00);
    LumoIn.option_word &= ~(1u << 13);
}

TEST_F(SmsDraw, Rgb565RepeatsTheTopBits)
{
    LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
    LumoMem.cram[1] = 0x0F0;
    LumoMem.cram[2] = 0x00A;
    LumoMem.cram[17] = 0x888;
    LumoDoHighPal555SMS();
    EXPECT_EQ(HighPal[1], 0x07E0);
    EXPECT_EQ(HighPal[2], 0xA800);
    EXPECT_EQ(HighPal[17], 0x8C51);  // 10001 100010 10001
    EXPECT_EQ(HighPal[33], 0x07E0);  // priority copies
}

TEST_F(SmsDraw, DisplayDisabledLineShowsTheBackdropAndIsFinalised)
{
    uint16_t out[240][320] = {};
    LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
    LumoDrawSetOutBuf(out, 640);
    LumoMem.cram[0x15] = 0x00F;
    solid_tile(0, 3);
    r[1] = 0x80;  // display off
    LumoFrameStartSMS();
    LumoParseSATSMS(-1);
    LumoLineSMS(0);
    EXPECT_EQ(DrawLineBuf - DefHighCol, 0);
    EXPECT_EQ(out[24][0], 0xF800);
    EXPECT_EQ(out[24][255], 0xF800);
}

TEST_F(SmsTest, OutputFormatChosenBeforeTheCartridgeIsKept)
{
    uint16_t out[240][320] = {};
    LumoIn.hardware = 0;
    LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
    LumoDrawSetOutBuf(out, 640);
    make_banked(0x8000);
    insert();
    LumoMem.cram[0x10] = 0x0F0;
    Lumo.video.reg[1] = 0x80;  // display off: the backdrop
    Lumo.video.reg[7] = 0;
    LumoFrameStartSMS();
    LumoLineSMS(0);
    EXPECT_EQ(out[24][0], 0x07E0);
}

}  // namespace
