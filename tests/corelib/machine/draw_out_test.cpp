// Line finalisation: CRAM to RGB565, the shadow and highlight quarters, the fixed black and
// white entries, the 8-bit output's palette snapshots, H32 placement and scaling, the 8-bit
// machines' widths and the backdrop-colour DMA.
#include <vector>

#include "draw_fixture.h"
#include "test_cases.h"

namespace {

struct Rgb {
    int r, g, b;
};
Rgb split(uint16_t v) { return {v >> 11, (v >> 5) & 63, v & 31}; }

struct Out : DrawTest {
    uint16_t out[320];
    void SetUp() override
    {
        DrawTest::SetUp();
        for (uint16_t &p : out) p = 0x1234;
        LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
        LumoDrawSetOutBufMD(out, 640);
        DrawLineDest = out;
        Lumo.m.palette_dirty = 0;  // the tests set the colour table
    }
    // The line buffer's pixels from pixel 0.
    static uint8_t *px() { return DefHighCol + 8; }
};

TEST_F(Out, EveryLevelOfEachColour)
{
    const int rb[8] = {0, 6, 10, 14, 17, 21, 25, 29};
    const int g[8] = {0, 12, 20, 28, 34, 42, 50, 58};
    for (int l = 0; l < 8; l++) {
        const uint16_t c = (uint16_t)(l << 1 | l << 5 | l << 9);
        const Rgb v = split(cram_to_rgb565(c));
        EXPECT_EQ(v.r, rb[l]) << l;
        EXPECT_EQ(v.g, g[l]) << l;
        EXPECT_EQ(v.b, rb[l]) << l;
    }
}

TEST_F(Out, FullLevelInNormalHighlightAndShadow)
{
    LumoMem.cram[5] = 0x0EEE;
    LumoDoHighPal555(1);
    const struct {
        int entry;
        Rgb want;
    } rows[] = {
        {0x05, {29, 58, 29}},
        {0x45, {29, 58, 29}},
        {0x85, {16, 32, 16}},
        {0xC5, {29, 58, 29}},
    };
    for (auto r : rows) {
        const Rgb v = split(HighPal[r.entry]);
        EXPECT_EQ(v.r, r.want.r) << r.entry;
        EXPECT_EQ(v.g, r.want.g) << r.entry;
        EXPECT_EQ(v.b, r.want.b) << r.entry;
    }
    EXPECT_EQ(Lumo.m.palette_dirty, 0);
}

TEST_F(Out, EntriesE0AndF0AreBlackAndWhiteWhateverCramHolds)
{
    for (int sh = 0; sh < 2; sh++) {
        for (uint16_t &c : LumoMem.cram) c = 0x0EEE;
        reg(12, VDP_R12_H40 | (sh ? VDP_R12_SHADOW : 0));
        Lumo.m.palette_dirty = 1;
        LumoDrawUpdateHighPal();
        EXPECT_EQ(HighPal[0xE0], 0x0000) << sh;
        EXPECT_EQ(HighPal[0xF0], 0xFFFF) << sh;
        EXPECT_EQ(HighPal[0x61], sh ? 0xEF5D : HighPal[0x21]) << sh;
    }
}

TEST_F(Out, PaletteChangesOfAnEightBitFrame)
{
    FinalizeLine = FinalizeLine8bit;
    DrawLineDestIncrement = 0;
    LumoMem.cram[0] = 0x100;
    Lumo.m.palette_dirty = 1;
    draw_out_frame_start();
    EXPECT_EQ(HighPalSnap[0][0], 0x100);
    // Changes on lines 10, 12 (merged: closer than 4), 20, 30 and 40 (a fifth palette).
    const int lines[] = {10, 12, 20, 30, 40};
    for (int i = 0; i < 5; i++) {
        LumoMem.cram[0] = (uint16_t)(0x200 + i);
        Lumo.m.palette_dirty = 1;
        FinalizeLine8bit(0, lines[i]);
    }
    EXPECT_EQ(HighPalCopies, 3);
    EXPECT_EQ(HighPalSnap[1][0], 0x201);  // line 12 updated line 10's copy
    EXPECT_EQ(HighPalSnap[2][0], 0x202);
    EXPECT_EQ(HighPalSnap[3][0], 0x204);  // the fifth reuses the fourth snapshot
    EXPECT_NE(Lumo.est.rendstatus & RENDER_PAL_COPIES, 0u);
}

TEST_F(Out, EightBitLinesCarryTheirSnapshot)
{
    FinalizeLine = FinalizeLine8bit;
    uint8_t line[320] = {};
    DrawLineDestBase = DrawLineDest = line;
    DrawLineDestIncrement = 320;
    px()[0] = 0x05;
    Lumo.m.palette_dirty = 1;
    FinalizeLine8bit(0, 0);
    EXPECT_EQ(line[0], 0x45);  // copy 1
    FinalizeLine8bit(1, 1);
    EXPECT_EQ(line[0], 0x05);  // with shadow/highlight the top bits are its own
    // A line kept where it was drawn (the 8-bit frame itself) takes them there.
    DrawLineDestIncrement = 0;
    px()[0] = 0x05, px()[319] = 0x06;
    Lumo.m.palette_dirty = 1;
    FinalizeLine8bit(0, 10);
    EXPECT_EQ(px()[0], 0x85);  // copy 2
    EXPECT_EQ(px()[319], 0x86);
}

// Every pixel of a whole line takes its own entry's colour: groups of eight equal pixels,
// groups with one pixel apart at either end, and groups of all different pixels, in H40
// (straight into the output) and H32 (through the placement).
TEST_F(Out, EveryPixelTakesItsOwnColour)
{
    for (int i = 0; i < 0x100; i++) HighPal[i] = (uint16_t)(i * 0x0101 ^ 0x5A3C);
    const struct {
        int width, col;
        uint32_t status;
    } shapes[] = {{320, 0, 0}, {256, 32, RENDER_H32 | RENDER_H32_CENTRE}};
    for (auto sh : shapes) {
        for (int x = 0; x < 320; x++) {
            const int group = x / 8, k = x % 8;
            uint8_t v = (uint8_t)(0x10 + group % 5);  // runs of equal groups, then a change
            if (group % 4 == 1 && k == 0) v = 0x81;
            if (group % 4 == 2 && k == 7) v = 0x45;
            if (group % 4 == 3) v = (uint8_t)(0xC0 + x);
            px()[x] = v;
        }
        Lumo.est.rendstatus = sh.status;
        FinalizeLine555(0, 0);
        for (int x = 0; x < sh.width; x++) ASSERT_EQ(out[sh.col + x], HighPal[px()[x]]) << sh.width << " x " << x;
    }
}

TEST_F(Out, H32CentredLeavesBothBandsUntouched)
{
    Lumo.est.rendstatus = RENDER_H32 | RENDER_H32_CENTRE;
    HighPal[7] = 0x0777;
    for (int i = 0; i < 256; i++) px()[i] = 7;
    FinalizeLine555(0, 0);
    for (int i = 0; i < 320; i++) ASSERT_EQ(out[i], (i < 32 || i >= 288) ? 0x1234 : 0x0777) << i;
}

struct ScaleCase {
    const char *name;
    int mode;
    uint16_t want[5];
    uint16_t later_first;  // a later group's first pixel (its previous pixel is d)
};
VANTREL_PRINT_CASE_BY_NAME(ScaleCase)
struct Scale : Out, ::testing::WithParamInterface<ScaleCase> {};

// a b c d = 0x1000 0x2000 0x4000 0x8000: avg(a,b) 0x1800, avg(b,c) 0x3000,
// avg(c,avg(c,d)) 0x5000; the first group's previous pixel is a.
const ScaleCase scale_cases[] = {
    {"a b b c d", 0, {0x1000, 0x2000, 0x2000, 0x4000, 0x8000}, 0x1000},
    {"middle averaged", 1, {0x1000, 0x2000, 0x3000, 0x4000, 0x8000}, 0x1000},
    {"three averaged", 2, {0x1000, 0x1800, 0x3000, 0x4000, 0x8000}, 0x1000},
    {"smooth", 3, {0x1000, 0x1800, 0x3000, 0x5000, 0x8000}, 0x2800},
};

TEST_P(Scale, FourPixelsBecomeFive)
{
    const ScaleCase &c = GetParam();
    Lumo.est.rendstatus = RENDER_H32 | RENDER_H32_SCALE;
    LumoIn.h32_scale_mode = (uint16_t)c.mode;
    const uint16_t colours[4] = {0x1000, 0x2000, 0x4000, 0x8000};
    for (int i = 0; i < 4; i++) HighPal[i + 1] = colours[i];
    for (int i = 0; i < 256; i++) px()[i] = (uint8_t)(i % 4 + 1);
    FinalizeLine555(0, 0);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(out[i], c.want[i]) << i;
        EXPECT_EQ(out[315 + i], i ? c.want[i] : c.later_first) << i;
    }
}
INSTANTIATE_TEST_SUITE_P(Modes, Scale, ::testing::ValuesIn(scale_cases), case_name<ScaleCase>);

TEST_F(Out, EightBitMachinesWidths)
{
    for (int i = 0; i < 256; i++) px()[i] = (uint8_t)(i & 0x3F);
    for (int i = 0; i < 64; i++) HighPal[i] = (uint16_t)(0x100 + i);
    Lumo.est.rendstatus = RENDER_H32_CENTRE;

    LumoIn.hardware = HW_GG;
    Lumo.m.version = 0x02;  // the LCD window
    FinalizeLine555(0, 0);
    EXPECT_EQ(out[79], 0x1234);
    EXPECT_EQ(out[80], 0x100);
    EXPECT_EQ(out[239], 0x100 + (159 & 0x3F));
    EXPECT_EQ(out[240], 0x1234);

    for (uint16_t &p : out) p = 0x1234;
    LumoIn.hardware = HW_SMS;
    reg(0, 0x20);  // the left column hidden
    FinalizeLine555(0, 0);
    EXPECT_EQ(out[35], 0x1234);
    EXPECT_EQ(out[36], 0x100 + 8);
    EXPECT_EQ(out[36 + 247], 0x100 + (255 & 0x3F));
    EXPECT_EQ(out[36 + 248], 0x1234);

    // The Game Gear's 160 pixels doubled in the 8-bit output.
    LumoIn.hardware = HW_GG;
    FinalizeLine = FinalizeLine8bit;
    uint8_t line[320] = {};
    DrawLineDest = line;
    DrawLineDestIncrement = 320;
    Lumo.est.rendstatus = RENDER_H32_SCALE;
    FinalizeLine8bit(1, 0);
    EXPECT_EQ(line[0], 0);
    EXPECT_EQ(line[2], 1);
    EXPECT_EQ(line[3], 1);
    EXPECT_EQ(line[319], 159 & 0x3F);
}

TEST_F(Out, BackdropDmaRunsAcrossLines)
{
    std::vector<uint16_t> src(0x10000);
    for (size_t i = 0; i < src.size(); i++) src[i] = (uint16_t)((i * 2) & 0x0EEE);
    LumoMem.cram[3] = 0x0002;
    reg(7, 3);
    Lumo.m.scanline = 50;
    draw_next_line = 50;
    // 142 words fill line 50 from pixel 36, 38 go to its blanking, 10 show on line 51.
    LumoDrawBgcDMA(src.data(), 0, 0x1FFFF, 142 + 38 + 10, 30);
    ASSERT_NE(Lumo.est.rendstatus & RENDER_BGC_DMA, 0u);
    const auto colour = [](uint16_t c) {
        return (uint16_t)(((c << 12) & 0xE000) | ((c << 3) & 0x0700) | ((c >> 7) & 0x1C));
    };
    FinalizeLine555(0, 50);
    EXPECT_EQ(out[35], colour(2));  // the backdrop before the run
    EXPECT_EQ(out[36], colour(0));
    EXPECT_EQ(out[38], colour(2));
    EXPECT_EQ(out[39], colour(2));
    EXPECT_EQ(out[319], colour((141 * 2) & 0x0EEE));
    EXPECT_NE(Lumo.est.rendstatus & RENDER_BGC_DMA, 0u);
    FinalizeLine555(0, 51);
    EXPECT_EQ(out[0], colour((180 * 2) & 0x0EEE));
    EXPECT_EQ(out[19], colour((189 * 2) & 0x0EEE));
    EXPECT_EQ(out[20], colour(2));  // then the backdrop
    EXPECT_EQ(Lumo.est.rendstatus & RENDER_BGC_DMA, 0u);
}

TEST_F(Out, BackdropDmaReadsOnlyItsWindow)
{
    uint16_t ram[0x8000];
    for (uint16_t &w : ram) w = 0x0E;
    // A source index far past the 64 KB window wraps inside it.
    LumoDrawBgcDMA(ram, 0x1A345, 0xFFFF, 400, 30);
    FinalizeLine555(0, 0);
    EXPECT_EQ(out[40], 0xE000);
}

TEST_F(Out, BuffersFallBackToTheirOwn)
{
    LumoDrawSetOutFormat(OUT_FORMAT_8BIT, 0);
    uint8_t frame[328 * 10];
    LumoDrawSetOutBufMD(frame, 328);
    EXPECT_EQ(HighColBase, frame);  // drawn in place
    LumoDrawSetOutBufMD(nullptr, 328);
    EXPECT_EQ(HighColBase, DefHighCol);
    LumoDrawSetOutFormat(OUT_FORMAT_NONE, 0);
    EXPECT_EQ(HighColBase, LumoDraw2FB_);
    EXPECT_EQ(HighColIncrement, FRAME_STRIDE);
    EXPECT_EQ(FinalizeLine, nullptr);
}

}  // namespace
