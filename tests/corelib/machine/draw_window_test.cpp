// The line renderer's window passes and the sprites of interlace mode 2.
#include "draw_fixture.h"

namespace draw_window_test {

namespace {

// Builds name entries, tiles and sprites in video memory by hand, draws one scanline into
// DefHighCol and compares single bytes of that buffer. Window's setup places the tables and tile
// 1; Interlace adds seven solid tiles whose colour equals their number, so a wrong byte names the
// tile that was drawn. Offset 8 in the buffer is the left edge of the screen. Passes add to what
// the buffer already holds, so the low pass has to run before the high one.
constexpr uint32_t kWindow = 0x5000;  // register 3 = 0x28, rows of 64 in H40

struct Window : DrawTest {
    void SetUp() override
    {
        DrawTest::SetUp();
        reg(3, 0x28);
        reg(5, 0x5C);
        DrawScanline = 0;
        solid(1, 1);
    }
    static uint8_t *buf() { return DefHighCol; }
};

TEST_F(Window, HighPassDrawsNothingWithoutHighEntries)
{
    for (int c = 0; c < 40; c++) LumoMem.vram[kWindow + c] = 0x0001;
    std::memset(buf(), 0x80, LINE_BUF_SIZE);
    // Twenty pairs of cells are the 40 columns of H40. Colour 1 drawn over 0x80 keeps the shadow
    // bit and gives 0x81.
    DrawWindow(0, 20, 0, 1);
    EXPECT_EQ(buf()[8], 0x81);
    EXPECT_EQ(Lumo.est.rendstatus & RENDER_WIN_HIGH, 0u);
    // Put the pixel back, or the low pass's 0x81 would hide what the high pass does.
    buf()[8] = 0x80;
    DrawWindow(0, 20, 1, 1);
    EXPECT_EQ(buf()[8], 0x80);
}

TEST_F(Window, BlankHighRowStillClearsTheShadow)
{
    LumoMem.vram[kWindow + 0] = 0x8000;  // high, blank tile 0
    LumoMem.vram[kWindow + 1] = 0x0001;
    std::memset(buf(), 0x80, LINE_BUF_SIZE);
    DrawWindow(0, 1, 0, 1);
    ASSERT_NE(Lumo.est.rendstatus & RENDER_WIN_HIGH, 0u);
    DrawWindow(0, 1, 1, 1);
    for (int i = 8; i < 16; i++) EXPECT_EQ(buf()[i], 0x00) << i;
    EXPECT_EQ(buf()[16], 0x81);
    EXPECT_EQ(buf()[7], 0x80);
}

TEST_F(Window, EmptyPairRangeDrawsNothing)
{
    for (int c = 0; c < 40; c++) LumoMem.vram[kWindow + c] = 0x0001;
    DrawWindow(0, 0, 0, 0);
    for (int i = 0; i < LINE_BUF_SIZE; i++) ASSERT_EQ(buf()[i], 0) << i;
}

TEST_F(Window, InterlaceLine8UsesNameRow1)
{
    reg(12, VDP_R12_H40 | VDP_R12_LSM);
    // 16-line tiles of 32 words: tile 1's row 0 colour 4, its other rows 5; tile 2 colour 6.
    for (int r = 0; r < 16; r++) {
        LumoMem.vram[32 + 2 * r] = r ? 0x5555 : 0x4444;
        LumoMem.vram[33 + 2 * r] = r ? 0x5555 : 0x4444;
        LumoMem.vram[64 + 2 * r] = LumoMem.vram[65 + 2 * r] = 0x6666;
    }
    LumoMem.vram[kWindow + 0] = 0x0002;
    LumoMem.vram[kWindow + 64] = 0x0001;
    DrawScanline = 8;
    DrawWindow(0, 1, 0, 0);
    EXPECT_EQ(buf()[8], 0x04);
}

struct Interlace : Window {
    void SetUp() override
    {
        Window::SetUp();
        reg(12, VDP_R12_H40 | VDP_R12_LSM);
        for (int t = 1; t < 8; t++)
            for (int w = 0; w < 32; w++) LumoMem.vram[t * 32 + w] = (uint16_t)(0x1111 * t);
    }
};

TEST_F(Interlace, FlippedOneCellSpriteShowsRow15)
{
    for (int w = 0; w < 32; w++) LumoMem.vram[3 * 32 + w] = 0x7777;
    LumoMem.vram[3 * 32 + 30] = LumoMem.vram[3 * 32 + 31] = 0x6666;
    DrawScanline = 4;  // line2 = 8
    // Y 256 is the top of the screen in doubled lines, so line2 8 is the sprite's row 0. The flip
    // bit 0x1000 turns that into row 15, words 30 and 31.
    sprite(0, 256 + 8, 1, 1, 0, 0x1003, 128);
    DrawAllSpritesInterlace(0);
    EXPECT_EQ(buf()[8], 0x06);
}

TEST_F(Interlace, SpritesAtTheLeftAndRightLimits)
{
    sprite(0, 256, 4, 1, 1, 0x0001, 97);  // tiles 1-4: only the last pixel at offset 8
    // X 128 is the left edge, so 448 is the first column past H40's 320 pixels.
    sprite(1, 256, 1, 1, 0, 0x0005, 448);
    DrawAllSpritesInterlace(0);
    EXPECT_EQ(buf()[8], 0x04);
    EXPECT_EQ(buf()[9], 0x00);
    for (int i = 9; i < LINE_BUF_SIZE; i++) ASSERT_EQ(buf()[i], 0) << i;
}

TEST_F(Interlace, LinkLoopEnds)
{
    for (uint8_t r12 : {uint8_t(VDP_R12_H40 | VDP_R12_LSM), uint8_t(VDP_R12_LSM)}) {
        reg(12, r12);
        // Without this the second width could pass on the first one's pixels.
        std::memset(buf(), 0, LINE_BUF_SIZE);
        std::memset(&LumoMem.vram[0x5C00], 0, 0x200);
        sprite(0, 256, 1, 1, 1, 0x0001, 128);
        sprite(1, 256, 1, 1, 2, 0x0002, 136);
        sprite(2, 256, 1, 1, 1, 0x0003, 144);  // back to 1
        DrawAllSpritesInterlace(0);
        EXPECT_EQ(buf()[8], 0x01);
        EXPECT_EQ(buf()[16], 0x02);
        EXPECT_EQ(buf()[24], 0x03);
    }
}

}  // namespace

}  // namespace draw_window_test
