// The line routine: sprite parsing with its per-line limits and masking, shadow and
// highlight operators, accurate sprite priority, sprites moved mid-frame, mid-line display
// switches and the frame start's mode report.
#include "draw_fixture.h"
#include "test_cases.h"
#include "libretro_core.h"

namespace {

// Tests the renderer that builds the picture line by line, through its per-line sprite lists and
// the pixels in its buffer. Sprites are written to the table and its cache, ParseSprites turns
// them into lists, and the line routine draws from those, so draw_line0 parses again before each
// drawing. draw_next_line is the shared position in the frame, which tests set before they parse
// or sync. Solid tiles 1 to 15 put the tile's number in a pixel's low four bits, with the palette
// above it.
struct Line : DrawTest {
    void SetUp() override
    {
        DrawTest::SetUp();
        reg(2, 0x30);
        reg(4, 0x07);
        reg(5, 0x5C);  // sprite table at 0x5C00
        reg(13, 0x2F);
        // Forces lines to be drawn even when nothing has changed;
        // UnchangedFrameOnlyMovesThePointers clears it to see them skipped.
        Lumo.est.rendstatus = RENDER_FRAME_AGAIN;
        for (int t = 1; t < 16; t++) solid(t, t);
    }
    static uint8_t *buf() { return DefHighCol; }
    // The low seven bits are the count. Bit 7 selects the half of HighPreSpr that holds the line's
    // records, so it must be masked off.
    static int listed(int line) { return HighLnSpr[line][0] & 0x7F; }
    // n sprites of w x 1 cells on line 0 linked in order, at x(i), tile 1, palette 1.
    template <typename X> static void row_of_sprites(int n, int w, X x)
    {
        for (int i = 0; i < n; i++) sprite(i, 128, w, 1, i + 1 < n ? i + 1 : 0, 0x2001, x(i));
    }
    static void draw_line0(int sh = 0)
    {
        draw_next_line = 0;
        ParseSprites(1, 0);
        DrawLineBuf = DefHighCol;
        LumoLine(0, sh, Lumo.video.reg[7] & 0x3F, 0, 0);
    }
};

TEST_F(Line, PerLineSpriteLimit)
{
    const struct {
        uint32_t opt;
        int shown;
    } rows[] = {{0, 20}, {OPT_NO_SPRITE_LIMIT, 27}};
    // Sprites stand side by side, so the last one shown starts at 8 + 8 * (shown - 1) and the next
    // cell must stay empty: pixels 160 and 168 for 20 sprites.
    row_of_sprites(30, 1, [](int i) { return 128 + 8 * i; });
    for (auto r : rows) {
        LumoIn.option_word = r.opt;
        draw_line0();
        EXPECT_EQ(listed(0), r.shown);
        EXPECT_EQ(buf()[8 + 8 * (r.shown - 1)], 0x11);
        EXPECT_EQ(buf()[8 + 8 * r.shown], 0x00);
    }
}

TEST_F(Line, CellLimitCutsTheLastSpriteAndMarksTheNextLine)
{
    row_of_sprites(14, 3, [](int) { return 200; });  // 39 cells, then 3 more
    draw_next_line = 0;
    ParseSprites(1, 0);
    ASSERT_EQ(listed(0), 14);
    // The sprite entries start at byte 4, and the byte after the last of the 14 holds the cut
    // width: 13 * 3 = 39 cells are used, which leaves 40 - 39 = 1.
    EXPECT_EQ(HighLnSpr[0][4 + 14], 1);  // one cell left for the last
    EXPECT_EQ(HighLnSpr[0][2], 40);
    EXPECT_NE(HighLnSpr[1][1] & 0x04, 0);
}

TEST_F(Line, SpriteAtXZeroMasks)
{
    // A sprite at x = 0 cuts the list only when another sprite came before it on the line. When it
    // is first, both later sprites stay listed.
    const struct {
        const char *name;
        int x0, x1, x2, listed;
        uint8_t flag;
    } rows[] = {
        {"after a drawn sprite", 200, 0, 300, 1, 0x01},
        {"first on the line", 0, 200, 300, 2, 0x02},
    };
    for (auto r : rows) {
        sprite(0, 128, 1, 1, 1, 0x2001, r.x0);
        sprite(1, 128, 1, 1, 2, 0x2001, r.x1);
        sprite(2, 128, 1, 1, 0, 0x2001, r.x2);
        draw_next_line = 0;
        ParseSprites(0, 0);
        EXPECT_EQ(listed(0), r.listed) << r.name;
        EXPECT_EQ(HighLnSpr[0][1] & 0x03, r.flag) << r.name;
    }
}

TEST_F(Line, ShadowAndHighlightOperators)
{
    reg(12, VDP_R12_H40 | VDP_R12_SHADOW);
    for (int c = 0; c < 20; c++) LumoMem.vram[0x7000 + c] = 0x8005;  // plane B, high priority, on the left half
    // In want, bit 7 is shadow and bit 6 highlight, over the palette and colour in the low six
    // bits. The plane covers 20 * 8 = 160 pixels, so the sprites from 192 on lie over the
    // backdrop, which is shadowed to 0x80.
    const struct {
        uint16_t attr;
        int px;
        uint8_t want;
    } rows[] = {
        {0xE00F, 0, 0x85},    // high, palette 3, colour 15: shadows the plane
        {0xE00E, 8, 0x45},    // colour 14: highlights it
        {0x000E, 192, 0x0E},  // low, palette 0, colour 14: not shadowed
        {0x000D, 200, 0x8D},  // colour 13 takes the shadow
        {0x600E, 216, 0xC0},  // low operators on the shadowed backdrop: 14 lifts it
        {0x600F, 232, 0x80},  // 15 keeps it shadowed
    };
    const int n = (int)(sizeof rows / sizeof rows[0]);
    for (int i = 0; i < n; i++) sprite(i, 128, 1, 1, i + 1 < n ? i + 1 : 0, rows[i].attr, 128 + rows[i].px);
    draw_line0(1);
    for (auto r : rows) EXPECT_EQ(buf()[8 + r.px], r.want) << std::hex << r.attr;
    EXPECT_EQ(buf()[8 + 100], 0x05);
    EXPECT_EQ(buf()[8 + 300], 0x80);
}

TEST_F(Line, AccuratePriorityLetsAnEarlierLowSpriteHideALaterHighOne)
{
    const struct {
        uint32_t opt;
        uint8_t overlap;
    } rows[] = {{OPT_ACC_SPRITES, 0x11}, {0, 0x22}};
    sprite(0, 128, 1, 1, 1, 0x2001, 128 + 16);  // low priority
    sprite(1, 128, 1, 1, 0, 0xC002, 128 + 20);  // high priority
    for (auto r : rows) {
        LumoIn.option_word = r.opt;
        draw_line0();
        // The parser raises this bit with either option; the option decides which sprite owns the
        // overlap, pixels 20 to 23.
        EXPECT_NE(HighLnSpr[0][1] & 0x10, 0);
        EXPECT_EQ(buf()[8 + 20], r.overlap) << r.opt;
        EXPECT_EQ(buf()[8 + 24], 0x22);
        EXPECT_EQ(buf()[8 + 16], 0x11);
    }
}

TEST_F(Line, SpriteMovedMidFrameKeepsItsRowsModulo32)
{
    const struct {
        int y;
        int top;
    } rows[] = {{128 + 4, 4}, {128 - 20, -20}, {128 + 30, -2}};
    for (auto r : rows) {
        sprite(0, 128, 1, 4, 0, 0x2001, 200);
        draw_next_line = 0;
        ParseSprites(31, 0);
        draw_next_line = 10;
        VdpSATCache[0] = (uint16_t)r.y;
        LumoDrawRefreshSprites();
        const uint8_t *L = HighLnSpr[10];
        // Each record takes two words, and the low half of the first is the signed top line.
        const uint32_t *rec = &HighPreSpr[(L[0] & 0x80) ? 256 : 0];
        EXPECT_EQ((int16_t)(rec[(L[4] & 0x7F) * 2] & 0xFFFF), r.top) << r.y;
    }
}

struct SwitchCase {
    const char *name;
    // Despite the names, on is the position where the display goes off, having been on until then,
    // and off is where it comes back on. Zero means no such switch.
    int on, off;
    int blank_from, blank_to;  // pixels of the backdrop (from >= to: none)
};
VANTREL_PRINT_CASE_BY_NAME(SwitchCase)
struct DisplaySwitch : Line, ::testing::WithParamInterface<SwitchCase> {};

// One position is two pixels: 100 gives pixel 200. Switches near the ends are rounded to a whole
// line: 10 blanks everything, not just from pixel 20, and 170, past the line's 160 positions,
// blanks nothing.
const SwitchCase switch_cases[] = {
    {"off at 10 blanks the line", 10, 0, 0, 320}, {"off at 100 blanks from 200", 100, 0, 200, 320},
    {"on at 50 blanks up to 100", 0, 50, 0, 100}, {"on at 140 blanks the line", 0, 140, 0, 320},
    {"on at 170 blanks nothing", 0, 170, 0, 0},   {"no switch", 0, 0, 0, 0},
};

TEST_P(DisplaySwitch, BlanksPartOfTheLine)
{
    const SwitchCase &c = GetParam();
    reg(7, 2);
    for (int i = 0; i < 64; i++) LumoMem.vram[0x7000 + i] = 0x0003;
    draw_next_line = 5;
    LumoDrawSync(5, c.on, c.off);
    EXPECT_EQ(draw_next_line, 6);
    for (int i = 0; i < 320; i++) ASSERT_EQ(buf()[8 + i], (i >= c.blank_from && i < c.blank_to) ? 0x02 : 0x03) << i;
}
INSTANTIATE_TEST_SUITE_P(Lines, DisplaySwitch, ::testing::ValuesIn(switch_cases), case_name<SwitchCase>);

TEST_F(Line, FrameStartReportsTheMode)
{
    const struct {
        const char *name;
        uint8_t r12, r1;
        uint32_t opt;
        int start, lines, col, width;
    } rows[] = {
        {"H40", VDP_R12_H40, VDP_R1_DISPLAY, 0, 8, 224, 0, 320},
        {"H32 centred", 0, VDP_R1_DISPLAY, 0, 8, 224, 32, 256},
        {"H32 left", 0, VDP_R1_DISPLAY, OPT_H32_NO_CENTRE, 8, 224, 0, 256},
        {"H32 scaled", 0, VDP_R1_DISPLAY, OPT_H32_SCALE, 8, 224, 0, 320},
        {"30 rows", VDP_R12_H40, VDP_R1_DISPLAY | VDP_R1_V30, 0, 0, 240, 0, 320},
    };
    for (auto r : rows) {
        reg(12, r.r12);
        reg(1, r.r1);
        LumoIn.option_word = r.opt;
        // No mode has these values, so the first frame start must see a change and report it.
        vm_current_start_line = vm_current_line_count = vm_current_start_col = vm_current_col_count = -1;
        libretro_update_geometry = false;
        LumoFrameStart();
        EXPECT_TRUE(libretro_update_geometry) << r.name;
        libretro_update_geometry = false;
        LumoFrameStart();  // unchanged: no second report
        EXPECT_FALSE(libretro_update_geometry) << r.name;
        EXPECT_EQ(vm_current_start_line, r.start) << r.name;
        EXPECT_EQ(vm_current_line_count, r.lines) << r.name;
        EXPECT_EQ(vm_current_start_col, r.col) << r.name;
        EXPECT_EQ(vm_current_col_count, r.width) << r.name;
        EXPECT_EQ(rendlines, r.lines) << r.name;
    }
}

TEST_F(Line, UnchangedFrameOnlyMovesThePointers)
{
    uint8_t frame[328 * 240];
    LumoDrawSetInternalBuf(frame, 328);
    LumoFrameStart();
    Lumo.est.rendstatus &= ~RENDER_FRAME_AGAIN;
    frame[20 * 328 + 8] = 0xAA;
    LumoDrawSync(20, 0, 0);
    EXPECT_EQ(draw_next_line, 21);
    EXPECT_EQ(frame[20 * 328 + 8], 0xAA);
    EXPECT_EQ(DrawLineBuf, frame + 29 * 328);
    draw_frame_changed = 1;  // a VDP access changed the picture
    LumoDrawSync(30, 0, 0);
    EXPECT_EQ(frame[38 * 328 + 8], 0x00);
    // frame is a local array, so the renderer must drop its pointer before the test returns. An
    // ASSERT that left early would skip this.
    LumoDrawSetInternalBuf(nullptr, 0);
}

}  // namespace
