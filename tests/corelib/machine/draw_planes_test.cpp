// The line renderer's scroll planes: fine and edge tiles, plane sizes, horizontal scroll
// modes, 2-cell column scroll, the high-priority caches and the forced layer.
#include <random>

#include "draw_fixture.h"
#include "test_cases.h"

namespace draw_planes_test {

namespace {

// Plane A at 0x6000, plane B at 0x7000 (64 x 32), horizontal scroll table at 0x5E00.
constexpr uint32_t kPlaneA = 0x6000, kPlaneB = 0x7000, kHScroll = 0x5E00;

struct Planes : DrawTest {
    void SetUp() override
    {
        DrawTest::SetUp();
        reg(2, 0x30);
        reg(4, 0x07);
        reg(13, 0x2F);
        DrawScanline = 0;
    }
    static uint8_t *buf() { return DefHighCol; }
    static void fill_row(uint32_t nt, int width, int row, uint16_t entry)
    {
        for (int c = 0; c < width; c++) LumoMem.vram[nt + row * width + c] = entry;
    }
    static void fill_plane(uint32_t nt, uint16_t entry)
    {
        for (int r = 0; r < 32; r++) fill_row(nt, 64, r, entry);
    }
    static void solid_row(int n, int r, int colour)
    {
        LumoMem.vram[n * 16 + 2 * r] = LumoMem.vram[n * 16 + 2 * r + 1] = (uint16_t)(colour * 0x1111);
    }
    static int cached(const HighCacheEntry *c)
    {
        int n = 0;
        while (c[n].tile) n++;
        return n;
    }
};

TEST_F(Planes, CacheHoldsFortyTilesOrFortyOneWithFineScroll)
{
    const struct {
        int h, entries;
        bool edges;
    } rows[] = {{16, 40, false}, {3, 41, true}};
    solid(1, 1);
    fill_plane(kPlaneA, 0x8001);
    for (auto r : rows) {
        LumoMem.vram[kHScroll] = (uint16_t)r.h;
        DrawLayer(LAYER_WHOLE_LINE, HighCacheA, 0, 40);
        ASSERT_EQ(cached(HighCacheA), r.entries) << r.h;
        EXPECT_EQ((HighCacheA[0].tile >> 25) & 1, r.edges ? 1u : 0u);
        EXPECT_EQ((HighCacheA[r.entries - 1].tile >> 25) & 1, r.edges ? 1u : 0u);
        EXPECT_EQ((HighCacheA[1].tile >> 25) & 1, 0u);
    }
    EXPECT_NE(Lumo.est.rendstatus & RENDER_PLANE_ALL_HIGH, 0u);
}

TEST_F(Planes, OnePixelScrollDrawsNothingOutsideTheCells)
{
    const struct {
        uint16_t entry;
        int end_cell;
        uint8_t at8, at9, last;
    } rows[] = {
        {0x0001, 40, 8, 1, 7},  // last pixel of the left tile, first 7 of the right one
        {0x0801, 40, 1, 8, 2},  // flipped
        {0x0001, 20, 8, 1, 7},  // beside a window from cell 20
    };
    for (int r = 0; r < 8; r++) row(1, r, "12345678");
    LumoMem.vram[kHScroll] = 1;
    for (auto r : rows) {
        fill_plane(kPlaneA, r.entry);
        std::memset(buf(), 0xEE, LINE_BUF_SIZE);
        DrawLayer(0, HighCacheA, 0, r.end_cell);
        const int end = 8 + 8 * r.end_cell;
        for (int i = 0; i < 8; i++) EXPECT_EQ(buf()[i], 0xEE) << i;
        for (int i = end; i < LINE_BUF_SIZE; i++) ASSERT_EQ(buf()[i], 0xEE) << i;
        EXPECT_EQ(buf()[8], r.at8);
        EXPECT_EQ(buf()[9], r.at9);
        EXPECT_EQ(buf()[end - 1], r.last);
    }
}

TEST_F(Planes, WidthCodeTwoShowsOnlyTheFirstTileRow)
{
    reg(16, 0x32);  // width code 2, height code 3
    solid(1, 1);
    solid(2, 2);
    fill_row(kPlaneA, 32, 0, 1);
    fill_row(kPlaneA, 32, 1, 2);
    for (int line : {0, 8, 100, 223}) {
        DrawScanline = line;
        DrawLayer(0, HighCacheA, 0, 40);
        EXPECT_EQ(buf()[16], 1) << line;
    }
}

TEST_F(Planes, VerticalWrapOfA64CellPlane)
{
    const struct {
        uint8_t r16;
        uint8_t tile;
    } rows[] = {
        {0x11, 2},  // bit 4: 512 lines, row 32 exists
        {0x21, 1},  // bit 5 alone: 256 lines, row 32 wraps to row 0
    };
    solid(1, 1);
    solid(2, 2);
    fill_row(kPlaneA, 64, 0, 1);
    fill_row(kPlaneA, 64, 32, 2);
    LumoMem.vsram[0] = 256;
    for (auto r : rows) {
        reg(16, r.r16);
        DrawLayer(0, HighCacheA, 0, 40);
        EXPECT_EQ(buf()[8], r.tile) << (int)r.r16;
    }
}

TEST_F(Planes, ScrollModeOneRepeatsTheFirstEightLines)
{
    reg(11, 1);
    for (int r = 0; r < 8; r++) row(1, r, "10000000");
    fill_plane(kPlaneA, 1);
    LumoMem.vram[kHScroll + 2 * 1] = 3;
    LumoMem.vram[kHScroll + 2 * 9] = 100;  // not read
    for (int line : {1, 9, 17}) {
        DrawScanline = line;
        std::memset(buf(), 0, LINE_BUF_SIZE);
        DrawLayer(0, HighCacheA, 0, 40);
        EXPECT_EQ(buf()[11], 1) << line;  // tiles start at 3
        EXPECT_EQ(buf()[8], 0) << line;
    }
}

TEST_F(Planes, TwoCellColumnScroll)
{
    reg(11, 4);
    for (int t = 1; t < 16; t++) solid(t, t);
    for (int r = 0; r < 15; r++) fill_row(kPlaneA, 64, r, (uint16_t)(r + 1));
    for (int i = 0; i < 20; i++) LumoMem.vsram[2 * i] = (uint16_t)(8 * (i % 15));  // pair i shows row i: tile i + 1
    LumoMem.vsram[32] = 8 * 5;
    LumoMem.vsram[62] = LumoMem.vsram[63] = 0x155;

    // h = 16 in H40: whole pairs; the scratch entries stay.
    LumoMem.vram[kHScroll] = 16;
    DrawLayer(0, HighCacheA, 0, 40);
    EXPECT_EQ(buf()[8], 1);
    EXPECT_EQ(buf()[16], 1);
    EXPECT_EQ(buf()[24], 2);
    EXPECT_EQ(buf()[32], 2);
    EXPECT_EQ(LumoMem.vsram[62], 0x155);
    EXPECT_EQ(LumoMem.vsram[63], 0x155);

    // h = 4 in H32: the cut leftmost column reads entry 32 through 62.
    reg(12, 0);
    LumoMem.vram[kHScroll] = 4;
    DrawLayer(0, HighCacheA, 0, 32);
    EXPECT_EQ(LumoMem.vsram[62], 8 * 5);
    EXPECT_EQ(buf()[8], 6);   // tile 0
    EXPECT_EQ(buf()[12], 1);  // tiles 1 and 2: entry 0
    EXPECT_EQ(buf()[27], 1);
    EXPECT_EQ(buf()[28], 2);  // tile 3: entry 2
}

// One entry over the whole plane whose pixel rows differ: under column scroll each pair
// shows its own row of it, and interlace mode 2 draws the even rows of 16-row tiles.
TEST_F(Planes, EachColumnPairShowsItsOwnRowOfOneEntry)
{
    struct Case {
        const char *name;
        bool interlace, colscroll;
        uint16_t entry;
        int want[3];
    };  // cells 0, 2, 8
    const Case cases[] = {
        {"plain", false, false, 0x0002, {5, 5, 5}},
        {"flipped", false, false, 0x1002, {4, 4, 4}},
        {"column scroll", false, true, 0x0002, {5, 7, 5}},
        {"column scroll, flipped", false, true, 0x1002, {4, 2, 4}},
        {"interlace", true, false, 0x0001, {9, 9, 9}},
        {"interlace, flipped", true, false, 0x1001, {8, 8, 8}},
        {"interlace, column scroll", true, true, 0x0001, {9, 11, 1}},
        {"interlace, column scroll, flipped", true, true, 0x1001, {8, 6, 1}},
    };
    // Tiles 2 and 3 (double tile 1): pixel row k in colour k % 15 + 1.
    for (int k = 0; k < 16; k++) solid_row(2 + k / 8, k % 8, k % 15 + 1);
    for (int i = 0; i < 20; i++) LumoMem.vsram[2 * i] = (uint16_t)(2 * i);
    DrawScanline = 4;
    for (const Case &k : cases) {
        fill_plane(kPlaneA, k.entry);
        reg(11, k.colscroll ? 4 : 0);
        reg(12, VDP_R12_H40 | (k.interlace ? 6 : 0));
        std::memset(buf(), 0, LINE_BUF_SIZE);
        DrawLayer(LAYER_WHOLE_LINE, HighCacheA, 0, 40);
        const int cells[3] = {0, 2, 8};
        for (int c = 0; c < 3; c++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(buf()[8 + 8 * cells[c] + x], k.want[c]) << k.name << " cell " << cells[c];
    }
}

// Runs of pairs with one value and single pairs between them: every cell shows the row
// of its own pair, on plane A (even VSRAM entries) and plane B (odd ones). The columns
// move with the fine scroll: pair i covers screen x from shift + 16i, and the cut column
// left of shift reads entry 62, which takes pair 0's value in H40.
TEST_F(Planes, RunsOfEqualPairsKeepEachPairsRow)
{
    const int pairs[20] = {0, 0, 0, 3, 3, 1, 1, 1, 1, 5, 0, 0, 6, 6, 6, 2, 2, 2, 7, 7};
    const struct {
        int h, shift;
    } scrolls[] = {{0, 0}, {4, 4}, {12, 12}};
    for (int k = 0; k < 8; k++) solid_row(2, k, k + 1);
    fill_plane(kPlaneA, 0x0002);
    fill_plane(kPlaneB, 0x0002);
    reg(11, 4);
    for (auto sc : scrolls) {
        LumoMem.vram[kHScroll] = LumoMem.vram[kHScroll + 1] = (uint16_t)sc.h;
        for (int plane_b = 0; plane_b < 2; plane_b++) {
            for (int i = 0; i < 20; i++) {
                LumoMem.vsram[2 * i + plane_b] = (uint16_t)pairs[i];
                LumoMem.vsram[2 * i + 1 - plane_b] = 4;  // the other plane's
            }
            std::memset(buf(), 0, LINE_BUF_SIZE);
            DrawLayer(LAYER_WHOLE_LINE | (plane_b ? LAYER_PLANE_B : 0), plane_b ? HighCacheB : HighCacheA, 0, 40);
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(buf()[8 + x], pairs[x < sc.shift ? 0 : (x - sc.shift) / 16] + 1)
                    << "h " << sc.h << " plane " << (plane_b ? "B" : "A") << " x " << x;
        }
    }
}

// Every pair holds one value but the cut leftmost column reads entry 32 (H32) through the
// scratch entry: that column shows its own row, a whole tile at h = 8 as an edge tile.
TEST_F(Planes, ColumnScrollOfOneValueKeepsTheCutColumnsOwnRow)
{
    struct Case {
        int h, cut_end;
    };  // the cut column's pixels end at cut_end
    const Case cases[] = {{8, 16}, {4, 12}};
    for (int k = 0; k < 8; k++) solid_row(2, k, k + 1);
    fill_plane(kPlaneA, 0x0002);
    reg(11, 4);
    reg(12, 0);
    LumoMem.vsram[32] = 2;
    for (const Case &c : cases) {
        LumoMem.vram[kHScroll] = (uint16_t)c.h;
        std::memset(buf(), 0, LINE_BUF_SIZE);
        DrawLayer(LAYER_WHOLE_LINE, HighCacheA, 0, 32);
        for (int x = 8; x < 8 + 256; x++) ASSERT_EQ(buf()[x], x < c.cut_end ? 3 : 1) << "h " << c.h << " x " << x;
    }
}

TEST_F(Planes, BlankHighRowsAreCachedOnlyWithShadowHighlight)
{
    fill_plane(kPlaneA, 0x8000);
    DrawLayer(LAYER_WHOLE_LINE, HighCacheA, 0, 40);
    EXPECT_EQ(cached(HighCacheA), 0);
    DrawLayer(LAYER_WHOLE_LINE | LAYER_SH, HighCacheA, 0, 40);
    EXPECT_EQ(cached(HighCacheA), 40);
}

TEST_F(Planes, AllHighPlaneBClearsTheShadowOnce)
{
    fill_plane(kPlaneB, 0x8000);
    std::memset(buf() + 8, 0x83, 320);
    DrawLayer(LAYER_PLANE_B | LAYER_WHOLE_LINE | LAYER_SH, HighCacheB, 0, 40);
    ASSERT_NE(Lumo.est.rendstatus & RENDER_PLANE_ALL_HIGH, 0u);
    DrawTilesFromCache(HighCacheB, 1);
    for (int i = 8; i < 328; i++) ASSERT_EQ(buf()[i], 0x03) << i;
    EXPECT_NE(Lumo.est.rendstatus & RENDER_SHADOW_GONE, 0u);
    // A later cache on the line draws without clearing.
    buf()[100] = 0x85;
    HighCacheA[0] = {8u << 16, 0x1000};
    HighCacheA[1].tile = 0;
    DrawTilesFromCache(HighCacheA, 1);
    EXPECT_EQ(buf()[8], 0x01);
    EXPECT_EQ(buf()[100], 0x85);
}

TEST_F(Planes, CachedEdgeTilesClearOnlyTheirVisiblePart)
{
    std::memset(buf(), 0x80, LINE_BUF_SIZE);
    HighCacheA[0] = {0x8000u | 3u << 16 | 1u << 25, 0};  // left edge at 3: pixels 8-10
    HighCacheA[1] = {0x8000u | 11u << 16, 0};
    HighCacheA[2] = {0x8000u | 323u << 16 | 1u << 25, 0};  // right edge: pixels 323-327
    HighCacheA[3].tile = 0;
    DrawTilesFromCache(HighCacheA, 1);
    for (int i = 0; i < LINE_BUF_SIZE; i++) {
        const bool cleared = (i >= 8 && i < 19) || (i >= 323 && i < 328);
        ASSERT_EQ(buf()[i], cleared ? 0x00 : 0x80) << i;
    }
}

TEST_F(Planes, ForcedLayerNeverRaisesAColourBit)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 0x8000; i++) LumoMem.vram[i] = (uint16_t)rng();
    reg(11, 4);  // with column scroll
    for (int i = 0; i < 40; i++) LumoMem.vsram[i] = (uint16_t)rng();
    LumoMem.vram[kHScroll] = 5;
    uint8_t before[LINE_BUF_SIZE];
    for (uint8_t &b : before) b = (uint8_t)rng();
    std::memcpy(buf(), before, LINE_BUF_SIZE);
    DrawLayerForced(0, 40);
    int changed = 0;
    for (int i = 0; i < LINE_BUF_SIZE; i++) {
        ASSERT_EQ(buf()[i] & ~before[i], 0) << i;
        ASSERT_EQ(buf()[i] & 0xC0, before[i] & 0xC0) << i;
        changed += buf()[i] != before[i];
    }
    EXPECT_GT(changed, 100);
}

// A line of plane A drawn pixel by pixel (no column scroll, no interlace): the low
// pass, then the high pass over it; pixels no tile covers keep bg.
void reference_line(int line, int h, int v, uint8_t bg, uint8_t out[320])
{
    const int width = 64, vmask = 0xFF;
    for (int pass = 0; pass < 2; pass++) {
        for (int x = 0; x < 320; x++) {
            if (pass == 0) out[x] = bg;
            const int px = (x - h) & (width * 8 - 1);
            const int row = (v + line) & vmask;
            const uint16_t e = LumoMem.vram[kPlaneA + (row >> 3) * width + (px >> 3)];
            if ((e >> 15) != pass) continue;
            const int r = (e & 0x1000) ? 7 - (row & 7) : row & 7;
            const int p = (e & 0x0800) ? 7 - (px & 7) : px & 7;
            const uint16_t w = LumoMem.vram[(e & 0x7FF) * 16 + 2 * r + (p >> 2)];
            const int c = (w >> (12 - 4 * (p & 3))) & 15;
            if (c) out[x] = (uint8_t)(((e >> 9) & 0x30) | c);
        }
    }
}

// The plane loop reuses the row it read last for the same tile row and skips the tile
// row it last found blank: the rows it reads are counted.
TEST_F(Planes, RepeatedAndBlankRowsAreReadOnce)
{
    struct Case {
        const char *name;
        uint16_t even, odd;
        bool colscroll, pair_rows;
        uint32_t reads;
    };
    const Case cases[] = {
        {"one entry", 0x0001, 0x0001, false, false, 1},
        {"one pattern, four palettes and both priorities", 0x0001, 0xE001, false, false, 1},
        {"blank between tiles", 0x0001, 0x0000, false, false, 2},
        {"blank, high priority", 0x8000, 0x8000, false, false, 1},
        {"two tiles in turn", 0x0001, 0x0002, false, false, 40},
        {"flipped in turn", 0x0001, 0x1001, false, false, 40},  // another pixel row
        {"column scroll, one value", 0x0001, 0x0001, true, false, 1},
        {"column scroll, a row per pair", 0x0001, 0x0001, true, true, 20},
    };
    solid(1, 1);
    solid(2, 2);
    for (const Case &k : cases) {
        for (int r = 0; r < 32; r++)
            for (int c = 0; c < 64; c++) LumoMem.vram[kPlaneA + 64 * r + c] = (c & 1) ? k.odd : k.even;
        reg(11, k.colscroll ? 4 : 0);
        for (int i = 0; i < 40; i++) LumoMem.vsram[i] = (uint16_t)(k.pair_rows ? (i / 2) % 8 : 0);
        const uint32_t before = DrawPlaneRowReads;
        DrawLayer(LAYER_WHOLE_LINE, HighCacheA, 0, 40);
        EXPECT_EQ(DrawPlaneRowReads - before, k.reads) << k.name;
    }
}

// The reuse keeps the picture: seeded planes of a few tiles (blank ones among them) in
// every flip, palette and priority, at random scroll positions, against the reference.
TEST_F(Planes, ReusedRowsKeepThePicture)
{
    std::mt19937 rng(11);
    for (int t = 1; t < 4; t++)
        for (int r = 0; r < 8; r++)
            for (int w = 0; w < 2; w++)
                LumoMem.vram[t * 16 + 2 * r + w] = (uint16_t)(rng() & rng());  // zero nibbles too
    for (int round = 0; round < 40; round++) {
        for (int i = 0; i < 64 * 32; i++) {
            // Runs of one entry, as games lay out their planes.
            const uint16_t e = (uint16_t)((rng() & 0xF800) | (rng() % 4));
            const int run = 1 + (int)(rng() % 6);
            for (int k = 0; k < run && i < 64 * 32; k++, i++) LumoMem.vram[kPlaneA + i] = e;
            i--;
        }
        const int h = (int)(rng() & 0x3FF), v = (int)(rng() & 0x3FF), line = (int)(rng() % 224);
        LumoMem.vram[kHScroll] = (uint16_t)h;
        LumoMem.vsram[0] = (uint16_t)v;
        DrawScanline = line;
        std::memset(buf(), 0x3F, LINE_BUF_SIZE);
        DrawLayer(LAYER_WHOLE_LINE, HighCacheA, 0, 40);
        DrawTilesFromCache(HighCacheA, 0);
        uint8_t want[320];
        reference_line(line, h, v, 0x3F, want);
        for (int x = 0; x < 320; x++) ASSERT_EQ(buf()[8 + x], want[x]) << "round " << round << " x " << x;
    }
}

}  // namespace

}  // namespace draw_planes_test
