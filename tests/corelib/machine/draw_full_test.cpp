// The full-frame renderer: plane rows and scroll, the window layout and passes, the
// frame-wide sprite masking bands, tile wrap, 30-row mode and the display switched off.
#include "draw_fixture.h"

namespace {

// Checks the renderer that draws a whole frame at once, by reading single pixels back from its
// 8-bit frame buffer. The fixture puts the tables at fixed word addresses in VRAM and gives tiles
// 1 to 7 one solid colour each, so a pixel's value tells which tile was drawn. Tests fill the
// tables, run one drawing pass or LumoFrameFull, and look at chosen pixels. The registers must
// agree with these constants: 0x30 in register 2 means byte 0xC000, word 0x6000.
constexpr uint32_t kPlaneA = 0x6000, kPlaneB = 0x7000, kWindow = 0x5000, kHScroll = 0x5E00;

struct Full : DrawTest {
    void SetUp() override
    {
        DrawTest::SetUp();
        reg(2, 0x30);
        reg(3, 0x28);
        reg(4, 0x07);
        reg(5, 0x5C);
        reg(13, 0x2F);
        Lumo.est.rendstatus = 0;
        // The base fixture doesn't clear this buffer, so pixels of an earlier test could still be
        // there.
        std::memset(LumoDraw2FB_, 0, sizeof LumoDraw2FB_);
        for (int t = 1; t < 8; t++) solid(t, t);
    }
    // Takes buffer coordinates, border included: with 28 rows the screen runs from (8, 8) to (231,
    // 327).
    static uint8_t fb(int line, int x) { return LumoDraw2FB_[line * FRAME_STRIDE + x]; }
    static void fill(uint32_t nt, int rows, int width, uint16_t e)
    {
        for (int i = 0; i < rows * width; i++) LumoMem.vram[nt + i] = e;
    }
    static uint32_t corner(int col, int row) { return (uint32_t)col << 16 | (uint16_t)row; }
};

TEST_F(Full, VerticalScrollDrawsAnExtraRow)
{
    const struct {
        int v, first, last;
    } rows[] = {{0, 8, 231}, {3, 5, 236}};
    fill(kPlaneB, 32, 64, 0x0001);
    for (auto r : rows) {
        std::memset(LumoDraw2FB_, 0, sizeof LumoDraw2FB_);
        LumoMem.vsram[1] = (uint16_t)r.v;
        DrawLayerFull(1, HighCache2B, corner(0, 0), corner(40, 28));
        EXPECT_EQ(fb(r.first - 1, 8), 0) << r.v;
        EXPECT_EQ(fb(r.first, 8), 1) << r.v;
        EXPECT_EQ(fb(r.last, 8), 1) << r.v;
        EXPECT_EQ(fb(r.last + 1, 8), 0) << r.v;
    }
}

TEST_F(Full, ScrollModeTwoTakesTheRowsTopLine)
{
    reg(11, 2);
    LumoMem.vsram[1] = 3;
    fill(kPlaneB, 32, 64, 0x0001);
    LumoMem.vram[kPlaneB + 64 + 63] = 0x0002;  // row 1, column 63
    LumoMem.vram[kHScroll + 2 * 5 + 1] = 8;    // line 5: row 1's top shows column 63 first
    LumoMem.vram[kHScroll + 2 * 8 + 1] = 16;
    DrawLayerFull(1, HighCache2B, corner(0, 0), corner(40, 28));
    EXPECT_EQ(fb(13, 8), 2);
    EXPECT_EQ(fb(13, 16), 1);
}

TEST_F(Full, WindowIsDrawnInThePassOfItsFirstTile)
{
    reg(18, 0x80);  // the whole screen
    const struct {
        uint16_t first;
        int drawn_in_pass;
    } rows[] = {{0x8001, 1}, {0x0001, 0}};
    for (auto r : rows) {
        fill(kWindow, 28, 64, 0x0002);
        LumoMem.vram[kWindow + 64 + 5] = 0x8003;
        LumoMem.vram[kWindow] = r.first;
        for (int pass = 0; pass < 2; pass++) {
            std::memset(LumoDraw2FB_, 0, sizeof LumoDraw2FB_);
            DrawWindowFull(corner(0, 0), corner(40, 28), pass);
            const bool drawn = pass == r.drawn_in_pass;
            EXPECT_EQ(fb(8, 8), drawn ? 1 : 0) << pass;
            EXPECT_EQ(fb(8, 16), drawn ? 2 : 0) << pass;  // low tiles too
            EXPECT_EQ(fb(16, 48), drawn ? 3 : 0) << pass;
        }
    }
    // Through the frame: the whole screen from the window.
    fill(kPlaneA, 32, 64, 0x0004);
    LumoFrameFull();
    EXPECT_EQ(fb(8, 16), 2);
    EXPECT_EQ(fb(231, 327), 2);
}

TEST_F(Full, LeftWindowOfTenColumnPairs)
{
    // The unit is 16 pixels: 10 * 16 = 160, so plane A takes over at x 168.
    reg(17, 10);
    fill(kPlaneA, 32, 64, 0x0001);
    fill(kWindow, 28, 64, 0x0002);
    LumoFrameFull();
    EXPECT_EQ(fb(8, 8), 2);
    EXPECT_EQ(fb(231, 8 + 159), 2);
    EXPECT_EQ(fb(8, 8 + 160), 1);
    EXPECT_EQ(fb(231, 327), 1);
}

TEST_F(Full, MaskingBandsJoinAnEdge)
{
    const struct {
        bool edge;
        bool hidden_drawn;
    } rows[] = {{true, false}, {false, true}};
    for (auto r : rows) {
        std::memset(LumoDraw2FB_, 0, sizeof LumoDraw2FB_);
        std::memset(&LumoMem.vram[0x5C00], 0, 0x200);
        sprite(0, 128 + 40, 1, 1, 1, 0x0001, 128 + 8);         // before the masks: drawn
        sprite(1, 128 + 60, 1, 4, 2, 0x0001, 0);               // mask [60, 92]
        // Linking past sprite 3 leaves the band at [30, 92], away from the screen's edge, and then
        // it hides nothing.
        sprite(2, 128 + 30, 1, 4, r.edge ? 3 : 4, 0x0001, 0);  // joins it: [30, 92]
        sprite(3, 128 + 0, 1, 4, 4, 0x0001, 0);                // joins the top: hides up to 93
        sprite(4, 128 + 80, 1, 1, 5, 0x0002, 128 + 100);       // inside the band
        sprite(5, 128 + 90, 1, 1, 0, 0x0003, 128 + 200);       // reaches past it
        DrawAllSpritesFull(0, 328);
        EXPECT_EQ(fb(48, 16), 1);
        EXPECT_EQ(fb(88, 108), r.hidden_drawn ? 2 : 0) << r.edge;
        EXPECT_EQ(fb(98, 208), 3) << r.edge;
    }
}

TEST_F(Full, SpriteTile2047WrapsToTheStartOfVram)
{
    solid(0, 3);
    solid(2047, 4);
    // Two cells wide: the second cell would be tile 2048, whose pattern starts at word 0x8000,
    // just past the end of VRAM.
    sprite(0, 128, 2, 1, 0, 0x07FF, 128);
    DrawAllSpritesFull(0, 328);
    EXPECT_EQ(fb(8, 8), 4);
    EXPECT_EQ(fb(8, 16), 3);
}

TEST_F(Full, ThirtyRowModeHidesSpritesAboveLine8)
{
    Lumo.est.rendstatus = RENDER_V30;
    sprite(0, 128, 1, 1, 1, 0x0001, 128);      // bottom at line 8
    sprite(1, 128 + 1, 1, 1, 0, 0x0002, 136);  // one line lower: drawn from buffer line 1
    DrawAllSpritesFull(0, 328);
    EXPECT_EQ(fb(1, 8), 0);
    EXPECT_EQ(fb(1, 16), 2);
    EXPECT_EQ(fb(8, 16), 2);
}

TEST_F(Full, DisplayOffGivesTheBackdropWithBlackBands)
{
    const struct {
        uint32_t rs;
        uint8_t band;
    } rows[] = {{0, 0x00}, {RENDER_V30, 0xE0}};
    reg(1, VDP_R1_MODE5);
    reg(7, 5);
    // These tiles would show as colour 1 if the planes were still drawn.
    fill(kPlaneB, 32, 64, 0x0001);
    for (auto r : rows) {
        Lumo.est.rendstatus = r.rs;
        std::memset(LumoDraw2FB_, 0, sizeof LumoDraw2FB_);
        LumoFrameFull();
        for (int l = 8; l < 232; l++)
            for (int x = 8; x < 328; x++) ASSERT_EQ(fb(l, x), 5) << l << " " << x;
        for (int x = 0; x < 328; x++) {
            ASSERT_EQ(fb(0, x), r.band) << x;
            ASSERT_EQ(fb(239, x), r.band) << x;
        }
    }
}

TEST_F(Full, CachedHighTilesDrawAfterTheLowOnes)
{
    fill(kPlaneB, 32, 64, 0x8001);  // plane B high
    fill(kPlaneA, 32, 64, 0x0002);  // plane A low
    LumoFrameFull();
    EXPECT_EQ(fb(8, 8), 1);
    EXPECT_EQ(fb(200, 300), 1);
}

}  // namespace
