// The VDP Viewer's producers, files and edits on video-chip states made by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chip_view_fixture.h"
#include "debugger/memory_spaces.h"
#include "debugger/vdp_view.h"
#include "test_cases.h"

namespace {

// One buffer shared by all pictures and allocated on first use. Each call to picture() overwrites
// it, so pixels needed later must be copied out first.
std::vector<uint32_t> &picture_buffer(void)
{
    static std::vector<uint32_t> p(CHIP_VIEW_PIXELS);
    return p;
}

// The size and message of a drawn picture. The pixels stay in the shared buffer, so at() is valid
// only until the next picture is drawn.
struct Picture {
    int ok, w, h;
    std::string message;
    // Rows are packed w pixels apart, not at a fixed stride. There is no range check: x and y must
    // lie inside w and h.
    uint32_t at(int x, int y) const { return picture_buffer()[(size_t)y * (size_t)w + (size_t)x]; }
};

// What option means depends on the page: a palette line on Tiles, a sprite number on Sprite
// Preview. On failure ok is 0 and message holds the text the user would see.
Picture picture(int page, int option = 0)
{
    Picture p{};
    char message[CHIP_VIEW_MESSAGE] = "";
    p.ok = vdp_view_picture(page, option, picture_buffer().data(), &p.w, &p.h, message, sizeof message);
    p.message = message;
    return p;
}

// A tile whose pixel (column c, row r) is (r * 8 + c) % 15 + 1, never 0.
int tile_pixel(int c, int r) { return (r * 8 + c) % 15 + 1; }
void put_tile(int tile)
{
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c += 2) {
            // A tile takes 32 bytes: 4 for each of 8 rows, with two pixels to a byte.
            uint32_t a = (uint32_t)tile * 32 + (uint32_t)r * 4 + (uint32_t)c / 2;
            // The left pixel goes in the high four bits. The ^ 1 is there because the core stores
            // VRAM with the two bytes of each word swapped: tile 1's first byte, chip address
            // 0x20, is stored at 0x21 and holds 0x12.
            vdp.vram[a ^ 1] = (uint8_t)(tile_pixel(c, r) << 4 | tile_pixel(c + 1, r));
        }
}
// Palette lines 0 and 1: entry e of line l has red e / 2, green l * 7, blue e % 8.
void put_palette(void)
{
    // Red and blue together differ for each of the 16 entries, and green separates the two lines,
    // so a wrong entry or a wrong line gives a different colour.
    for (int l = 0; l < 2; l++)
        for (int e = 0; e < 16; e++) cram_put(l * 16 + e, e / 2, l * 7, e % 8);
}
// Widens 3-bit levels to 8 bits with the fraction cut off: 1 becomes 36, 3 becomes 109 and 7
// becomes 255.
uint32_t rgb(int r, int g, int b)
{
    return (uint32_t)(r * 255 / 7) << 16 | (uint32_t)(g * 255 / 7) << 8 | (uint32_t)(b * 255 / 7);
}
uint32_t palette_rgb(int line, int e) { return rgb(e / 2, line * 7, e % 8); }

// Writes the four words of a sprite table entry. x and y are the chip's own numbers, which are 128
// more than the screen position, so x 138 is screen column 10. The base must match the table
// address in register 5, or the viewer reads a different table.
void put_sprite(int n, int x, int y, int w, int h, int link, uint16_t attr, uint32_t base = 0xF800)
{
    uint32_t a = base + 8u * (uint32_t)n;
    vram_put(a, (uint16_t)y);
    // Width and height are stored less one above the link byte: a 2 x 1 sprite that links to 1
    // gives 0x0401.
    vram_put(a + 2, (uint16_t)(((w - 1) << 2 | (h - 1)) << 8 | link));
    vram_put(a + 4, attr);
    vram_put(a + 6, (uint16_t)x);
}

class VdpView : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip_md_game();
        // Clears the register line remembered from a click. It is a global, so a click in one test
        // would otherwise choose the register in the next.
        vdp_view_register_line = -1;
    }
    void TearDown() override { shell_ops_reset_all(); }
};

// The page is 24 registers, a blank line and three summary lines. The summary is decoded from the
// same registers, so each value set here has to show up twice.
TEST_F(VdpView, RegistersPageHasItsTwentyEightLines)
{
    vdp.regs[0] = 0x14;
    vdp.regs[1] = 0x74;  // display, V interrupt, DMA, Mode 5
    // The table addresses are register bits shifted into place: 0x30 << 10 is C000, 0x2C << 10 is
    // B000, 0x07 << 13 is E000, 0x7C << 9 is F800 and 0x3F << 10 is FC00.
    vdp.regs[2] = 0x30;
    vdp.regs[3] = 0x2C;
    vdp.regs[4] = 0x07;
    vdp.regs[5] = 0x7C;
    vdp.regs[12] = 0x8F;  // H40, interlace double, shadow
    vdp.regs[13] = 0x3F;
    vdp.regs[23] = 0x9A;
    std::vector<std::string> l = chip_lines(vdp_view_text_page, VDP_PAGE_REGISTERS);
    ASSERT_EQ(l.size(), 28u);
    EXPECT_EQ(l[0], "00  Mode 1               14");
    EXPECT_EQ(l[10], "0A  H Interrupt Counter  00");
    EXPECT_EQ(l[23], "17  DMA Source High      9A");
    EXPECT_EQ(l[24], " ");
    EXPECT_EQ(l[25], "Display on, H40 mode, V28, NTSC");
    EXPECT_EQ(l[26], "Interrupts: V on, H on;  DMA on;  Interlace double;  Shadow / Highlight on");
    EXPECT_EQ(l[27], "Plane A C000, Plane B E000, Window B000, Sprites F800, H scroll FC00");
    pal_mode = 1;
    // Sets V30 and keeps the Mode 5 bit, with display, V interrupt and DMA all off. Register 0 is
    // unchanged, so the H interrupt still reads as on.
    vdp.regs[1] = 0x0C;
    vdp.regs[12] = 0x02;
    l = chip_lines(vdp_view_text_page, VDP_PAGE_REGISTERS);
    EXPECT_EQ(l[25], "Display off, H32 mode, V30, PAL");
    EXPECT_EQ(l[26], "Interrupts: V off, H on;  DMA off;  Interlace on;  Shadow / Highlight off");
    EXPECT_EQ(chip_lines(vdp_view_text_page, VDP_PAGE_REGISTERS, 0, 3).size(), 3u);
}

TEST_F(VdpView, PaletteColoursAndTheirPicture)
{
    cram_put(5, 7, 7, 7);
    cram_put(6, 1, 1, 1);
    cram_put(63, 7, 0, 3);
    EXPECT_EQ(vdp_view_cram_rgb(5), 0xFFFFFFu);
    EXPECT_EQ(vdp_view_cram_rgb(6), 0x242424u);  // 36 each
    // Indexes wrap at 64 entries, so 63 + 64 is entry 63 again.
    EXPECT_EQ(vdp_view_cram_rgb(63 + 64), 0xFF006Du);
    Picture p = picture(VDP_PAGE_PALETTE);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.w, 256);
    ASSERT_EQ(p.h, 64);
    // Each entry is a 16 x 16 square. Testing both its first and last pixel proves the square's
    // size and position.
    EXPECT_EQ(p.at(5 * 16, 0), 0xFFFFFFu);
    EXPECT_EQ(p.at(5 * 16 + 15, 15), 0xFFFFFFu);
    EXPECT_EQ(p.at(6 * 16, 0), 0x242424u);
    EXPECT_EQ(p.at(255, 63), 0xFF006Du);
    EXPECT_EQ(p.at(0, 0), 0u);
    EXPECT_EQ(std::string(vdp_view_caption()),
              "The 64 colors of the 4 palette lines. Point at one for its value, double-click to change it.");
    // The library keeps CRAM in the chip's own 0000 BBB0 GGG0 RRR0 form.
    chip_use_fake_32x();
    // The library's bytes are low byte first, unlike the main core's CRAM, which packs a colour
    // into 9 bits. The same accessor must decode both forms.
    chip_fake().cram[2 * 3] = 0x02;  // entry 3 = 0x0E02 in host order: blue 7, red 1
    chip_fake().cram[2 * 3 + 1] = 0x0E;
    EXPECT_EQ(vdp_view_cram_rgb(3), 0x2400FFu);
}

// Draws one tile four times, once for each flip combination, and compares every pixel. The tile's
// pixels differ along rows and columns, so a missed or swapped flip cannot pass.
TEST_F(VdpView, PlaneShowsTilesWithBothFlipsAndItsCellTexts)
{
    put_palette();
    put_tile(1);
    vdp.regs[2] = 0x30;  // plane A at C000, 32 x 32
    vram_put(0xC000, 0x0001);
    vram_put(0xC002, 0x0801);           // H flip
    vram_put(0xC004, 0x1001);           // V flip
    vram_put(0xC006, 0x8000 | 0x3801);  // priority, palette 1, both flips
    Picture p = picture(VDP_PAGE_PLANE_A);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.w, 256);
    ASSERT_EQ(p.h, 256);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            ASSERT_EQ(p.at(c, r), palette_rgb(0, tile_pixel(c, r))) << c << "," << r;
            // Each cell starts 8 pixels further right. A flip is checked by mirroring the tile
            // coordinate: H flip reads column 7 - c, V flip row 7 - r.
            ASSERT_EQ(p.at(8 + c, r), palette_rgb(0, tile_pixel(7 - c, r)));
            ASSERT_EQ(p.at(16 + c, r), palette_rgb(0, tile_pixel(c, 7 - r)));
            ASSERT_EQ(p.at(24 + c, r), palette_rgb(1, tile_pixel(7 - c, 7 - r)));
        }
    EXPECT_EQ(p.at(40, 8), palette_rgb(0, 0));  // tile 0 is blank: colour 0 drawn opaque
    EXPECT_EQ(std::string(vdp_view_caption()),
              "Plane A: 32 x 32 tiles at C000. Point at a tile for its details, click to lock.");
    char text[CHIP_VIEW_STATUS];
    // Column 3 of row 0 is the fourth two-byte entry, C000 + 6. The true argument puts "Locked:"
    // in front.
    vdp_view_cell_text(VDP_PAGE_PLANE_A, 0, 3, 0, true, text);
    EXPECT_STREQ(text,
                 "Locked: Plane A tile (3, 0) at C006: entry B801, tile 001, palette 1, priority, H flip, V flip");
    vdp_view_cell_text(VDP_PAGE_PLANE_A, 0, 1, 0, false, text);
    EXPECT_STREQ(text, "Plane A tile (1, 0) at C002: entry 0801, tile 001, palette 0, H flip");
    // The tile number is row * 32 + column, 1 * 32 + 2 = 0x22, and its address is that times 32,
    // 0x440. Option 5 reads the 68000's RAM instead of VRAM.
    vdp_view_cell_text(VDP_PAGE_TILES, 5, 2, 1, false, text);
    EXPECT_STREQ(text, "Tile 022 at address 0440 (68000 RAM)");
    // In the chip's word form red 7 is 0x00E and green 1 is 0x020, which gives the $002E in the
    // text.
    cram_put(33, 7, 1, 0);
    vdp_view_cell_text(VDP_PAGE_PALETTE, 0, 1, 2, false, text);
    EXPECT_STREQ(text, "Color 33 (line 2, entry 1): $002E, RGB (255, 36, 0). Double-click to change it.");
}

// 2048 tiles at 32 to a row make 64 rows, hence 256 x 512 pixels. Tile 33 starts at pixel (8, 8),
// so (11, 10) is its column 3, row 2.
TEST_F(VdpView, TilesPageDrawsEveryTileWithTheChosenLine)
{
    put_palette();
    put_tile(33);  // column 1, row 1
    Picture p = picture(VDP_PAGE_TILES, 1);
    ASSERT_EQ(p.w, 256);
    ASSERT_EQ(p.h, 512);
    EXPECT_EQ(p.at(8 + 3, 8 + 2), palette_rgb(1, tile_pixel(3, 2)));
    EXPECT_EQ(std::string(vdp_view_caption()),
              "All 2048 tiles of VRAM, 32 to a row. Point at one for its details, click to lock it.");
}

TEST_F(VdpView, TilesFromRamOfA32xGameReadItsOwnRam)
{
    // Fills the main core's palette as a decoy. Its entry 10 has some blue, while the library's
    // palette set below is red only, so reading the wrong CRAM fails the test.
    put_palette();
    work_ram[0x20 ^ 1] = 0x77;  // the idle main core's RAM must not be read
    chip_use_fake_32x();
    ChipFake32x &f = chip_fake();
    f.regs[12] = 0x81;
    for (int i = 0; i < 16; i++) {  // line 0 of the library's CRAM: red = entry / 2
        // Red sits in bits 1 to 3 of a colour word, hence the shift by one.
        uint16_t w = (uint16_t)((i / 2) << 1);
        f.cram[2 * i] = (uint8_t)w;
        f.cram[2 * i + 1] = (uint8_t)(w >> 8);
    }
    f.ram[0x20 ^ 1] = 0xA5;  // tile 1, row 0: pixels A and 5
    Picture p = picture(VDP_PAGE_TILES, 4);
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_EQ(p.at(8, 0), rgb(5, 0, 0));
    EXPECT_EQ(p.at(9, 0), rgb(2, 0, 0));
    EXPECT_EQ(
        std::string(vdp_view_caption()),
        "All 2048 tiles of the 68000's RAM (as if it were VRAM), 32 to a row. Point at one for its details, click to lock it.");
    f.has_video = false;
    p = picture(VDP_PAGE_TILES, 4);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, "The 32X library has no video chip view: use the Plugins folder of the newest zip.");
}

// Checks the normal chain 0, 1, 2, where link 0 ends the list, then a loop that never reaches link
// 0. Without a limit on the walk the second part would not end.
TEST_F(VdpView, SpriteChainWithALinkLoopStopsAtTheLimit)
{
    vdp.regs[5] = 0x7C;  // F800
    // The page prints screen positions: 130 - 128 = 2 and 140 - 128 = 12.
    put_sprite(0, 130, 140, 2, 1, 1, 0x2010);
    put_sprite(1, 128, 128, 1, 1, 2, 0x8810);
    put_sprite(2, 200, 129, 4, 4, 0, 0x1000);
    std::vector<std::string> l = chip_lines(vdp_view_text_page, VDP_PAGE_SPRITES);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "Sprite Table at F800, up to 80 sprites, in the order the chip draws them (the link chain).");
    EXPECT_EQ(l[1], "No.  X     Y     Size  Tile  Pal  Pri  Flip  Link");
    EXPECT_EQ(l[2], " 0   2     12    2x1   010   1    0    --    1");
    EXPECT_EQ(l[3], " 1   0     0     1x1   010   0    1    H-    2");
    EXPECT_EQ(l[4], " 2   72    1     4x4   000   0    0    -V    0");
    put_sprite(2, 200, 129, 4, 4, 0, 0x1000);
    // Rewrites only the size and link word: 0x0F keeps sprite 2 at 4 x 4 and 01 sends the chain
    // back to sprite 1. The list then has to stop after 80 sprites, below its two heading lines.
    vram_put(0xF800 + 16 + 2, 0x0F01);  // sprite 2 links back to 1
    EXPECT_EQ(chip_lines(vdp_view_text_page, VDP_PAGE_SPRITES).size(), 2u + 80u);
    vdp.regs[12] = 0;  // H32: 64
    // In H32 the lowest bit of register 5 counts, so 0x7D << 9 is FA00.
    vdp.regs[5] = 0x7D;
    // Option 1 lists the table by number and ignores the links, so all 64 entries appear whatever
    // the chain does.
    l = chip_lines(vdp_view_text_page, VDP_PAGE_SPRITES, 1);
    EXPECT_EQ(l[0], "Sprite Table at FA00, 64 sprites, in the order of the table.");
    EXPECT_EQ(l.size(), 2u + 64u);
}

// One screen width with the limits and addresses that depend on it. Both cases use the same r5 and
// r3, so the differences come from register 12 alone: H40 ignores the lowest address bit, which
// turns FE00 into FC00 and F800 into F000.
struct ModeCase {
    const char *name;
    uint8_t r12, r5, r3;
    int limit, window_width;
    uint32_t sprites, window;
};
// Makes a failing case print as its name instead of raw bytes.
VANTREL_PRINT_CASE_BY_NAME(ModeCase)
const ModeCase mode_cases[] = {
    {"H32", 0x00, 0x7F, 0x3F, 64, 256, 0xFE00, 0xF800},
    {"H40", 0x81, 0x7F, 0x3F, 80, 512, 0xFC00, 0xF000},
};
class VdpModes : public VdpView, public ::testing::WithParamInterface<ModeCase> {};
TEST_P(VdpModes, LimitWindowAndSpriteTable)
{
    const ModeCase &c = GetParam();
    vdp.regs[12] = c.r12;
    vdp.regs[5] = c.r5;
    vdp.regs[3] = c.r3;
    std::vector<std::string> l = chip_lines(vdp_view_text_page, VDP_PAGE_REGISTERS);
    char expect[120];
    std::snprintf(expect, sizeof expect, "Plane A 0000, Plane B 0000, Window %04X, Sprites %04X, H scroll 0000",
                  c.window, c.sprites);
    EXPECT_EQ(l[27], expect);
    EXPECT_EQ(chip_lines(vdp_view_text_page, VDP_PAGE_SPRITES, 1).size(), 2u + (size_t)c.limit);
    Picture p = picture(VDP_PAGE_WINDOW);
    // The window is 32 tiles wide in H32 and 64 in H40, although H40 shows only 40 of them. That
    // is why 512 stands for a 320 pixel screen in the caption below.
    EXPECT_EQ(p.w, c.window_width);
    EXPECT_EQ(p.h, 256);
    // Each sprite links to the next: the layer walks the limit's number.
    for (int n = 0; n < 80; n++) put_sprite(n, 0, 0, 1, 1, n + 1, 0, c.sprites);
    // Drawn for its caption only: the caption describes the last picture, so this must come before
    // it is read.
    picture(VDP_PAGE_SPRITE_LAYER);
    char caption[80];
    std::snprintf(caption, sizeof caption, "%d sprites in the chain. The gray frame is the screen (%d x 224).", c.limit,
                  c.window_width == 512 ? 320 : 256);
    EXPECT_EQ(std::string(vdp_view_caption()), caption);
}
INSTANTIATE_TEST_SUITE_P(Cases, VdpModes, ::testing::ValuesIn(mode_cases), case_name<ModeCase>);

TEST_F(VdpView, SpriteLayerAndPreview)
{
    put_palette();
    put_tile(1);
    put_tile(2);
    cram_put(0x25, 3, 3, 3);
    vdp.regs[7] = 0x25;
    vdp.regs[12] = 0;    // H32
    vdp.regs[5] = 0x7C;  // F800
    // Sprite 0: 2 x 1 tiles from tile 1 with H flip, at screen 10, 20; sprite 1 under it.
    put_sprite(0, 138, 148, 2, 1, 1, 0x0801);
    put_sprite(1, 138, 148, 1, 1, 0, 0x2002);
    Picture p = picture(VDP_PAGE_SPRITE_LAYER);
    // The layer covers the whole 512 x 512 range of sprite coordinates, so pixels are looked up
    // with the chip's numbers, without taking off 128.
    ASSERT_EQ(p.w, 512);
    ASSERT_EQ(p.h, 512);
    EXPECT_EQ(p.at(0, 0), rgb(3, 3, 3));
    // With H flip the columns of tiles swap: the left tile is tile 2, mirrored.
    EXPECT_EQ(p.at(138, 148), palette_rgb(0, tile_pixel(7, 0)));
    // The second tile column, pixel 2 of row 1: mirrored, that is tile column 5.
    EXPECT_EQ(p.at(146 + 2, 149), palette_rgb(0, tile_pixel(5, 1)));
    // The frame runs from 128 to 127 + 256 across and to 127 + 224 down. Row 127, just outside it,
    // must still show the backdrop.
    EXPECT_EQ(p.at(128, 128), 0x808080u);
    EXPECT_EQ(p.at(127 + 256, 200), 0x808080u);
    EXPECT_EQ(p.at(200, 127 + 224), 0x808080u);
    EXPECT_EQ(p.at(200, 127), rgb(3, 3, 3));
    EXPECT_EQ(std::string(vdp_view_caption()), "2 sprites in the chain. The gray frame is the screen (256 x 224).");
    // Options run to 79 in H32 as well; above that sprite 0.
    put_sprite(79, 100, 90, 1, 1, 0, 0xF801);
    // Sprite 79 is beyond the 64 that H32 draws, but the preview still reads its table entry. It
    // lies left of and above the screen, so its position is negative: 100 - 128 = -28.
    p = picture(VDP_PAGE_SPRITE_PREVIEW, 79);
    ASSERT_EQ(p.w, 128);
    ASSERT_EQ(p.h, 44);
    EXPECT_EQ(std::string(vdp_view_caption()),
              "Sprite 79: 1 x 1 tiles at -28, -38; tile 001, palette 3, priority, H flip, V flip");
    EXPECT_EQ(p.at(0, 0), 0u);  // palette line 3 is black
    EXPECT_EQ(p.at(20, 20), 0x202020u);
    // An option past 79 falls back to sprite 0 instead of reading beyond the table.
    p = picture(VDP_PAGE_SPRITE_PREVIEW, 120);
    EXPECT_EQ(std::string(vdp_view_caption()), "Sprite 0: 2 x 1 tiles at 10, 20; tile 001, palette 0, H flip");
    EXPECT_EQ(p.at(0, 0), palette_rgb(0, tile_pixel(7, 0)));
    // The colour bars are 8 pixels wide, 16 of them across the 128, so entry 5 starts at x = 40.
    EXPECT_EQ(p.at(8 * 5, 36), palette_rgb(0, 5));  // the palette bars
}

TEST_F(VdpView, PlaneSizes)
{
    struct Size {
        uint8_t r16;
        int w, h;
    };
    // The low two bits of register 16 give the width and bits 4 and 5 the height: 0 is 32 tiles, 1
    // is 64 and 3 is 128. The value 2 is drawn as 32, so 0x22 gives 256 x 256.
    const Size sizes[] = {{0x33, 1024, 1024}, {0x22, 256, 256}, {0x00, 256, 256}, {0x01, 512, 256}, {0x30, 256, 1024}};
    for (const Size &s : sizes) {
        vdp.regs[16] = s.r16;
        Picture p = picture(VDP_PAGE_PLANE_B);
        EXPECT_EQ(p.w, s.w) << (int)s.r16;
        EXPECT_EQ(p.h, s.h) << (int)s.r16;
    }
    vdp.regs[16] = 0x33;
    Picture p = picture(VDP_PAGE_PLANE_A);
    // The largest plane, 1024 x 1024, fills the shared buffer exactly. If CHIP_VIEW_PIXELS shrank,
    // drawing this plane would write past the end.
    EXPECT_EQ((size_t)p.w * (size_t)p.h, (size_t)CHIP_VIEW_PIXELS);
}

// Scroll values of 0 to 1023 are squeezed into each graph with 0 on the bottom row: H scroll has 4
// values to a row, V scroll 8.
TEST_F(VdpView, ScrollGraphs)
{
    vdp.regs[13] = 0x3F;                   // FC00
    vdp.regs[11] = 0x03;                   // every line
    // A line's table entry is four bytes, plane A's word and then plane B's. 0x10 >> 2 is 4, so
    // the dot is on row 251.
    vram_put(0xFC00 + 4 * 5, 0x0010);      // line 5, plane A: row 255 - 4
    vram_put(0xFC00 + 4 * 5 + 2, 0x0400);  // plane B: (0x400 >> 2) & 0xFF = 0 -> row 255
    Picture p = picture(VDP_PAGE_H_SCROLL);
    ASSERT_EQ(p.w, 224);
    ASSERT_EQ(p.h, 256);
    EXPECT_EQ(p.at(5, 251), 0xFF6060u);
    EXPECT_EQ(p.at(5, 255), 0x60FF60u);
    // Row 16 and column 8 carry lighter guide lines; (3, 3) is plain background.
    EXPECT_EQ(p.at(3, 16), 0x303030u);
    EXPECT_EQ(p.at(8, 2), 0x282828u);
    EXPECT_EQ(p.at(3, 3), 0x181818u);
    EXPECT_EQ(std::string(vdp_view_caption()),
              "H scroll, every line (the table is at FC00). Plane A red, Plane B green; the height is 0 to 1023.");
    // Mode 1 is drawn and named like mode 2.
    vram_put(0xFC00 + 4 * 8, 0x0020);
    vdp.regs[11] = 0x02;
    p = picture(VDP_PAGE_H_SCROLL);
    // Copied out because the next picture overwrites the shared buffer. Comparing against the
    // buffer itself would always succeed.
    std::vector<uint32_t> mode2(picture_buffer().begin(), picture_buffer().begin() + 224 * 256);
    std::string caption2 = vdp_view_caption();
    vdp.regs[11] = 0x01;
    p = picture(VDP_PAGE_H_SCROLL);
    EXPECT_TRUE(std::equal(mode2.begin(), mode2.end(), picture_buffer().begin()));
    EXPECT_EQ(std::string(vdp_view_caption()), caption2);
    EXPECT_NE(caption2.find("every 8 lines"), std::string::npos);
    EXPECT_EQ(p.at(9, 255 - 8), 0xFF6060u);
    // Sets the bit with |= so the Mode 5 bit stays on; without it the page would show a message
    // and no graph.
    vdp.regs[1] |= 0x08;  // V30: 240 lines
    EXPECT_EQ(picture(VDP_PAGE_H_SCROLL).w, 240);

    // V scroll: one group without 2-column scrolling, 20 with it.
    vdp.vsram[0] = 0x0018;  // plane A: 3 rows
    vdp.vsram[1] = 0x0008;  // plane B: 1 row
    vdp.vsram[2] = 0x0010;  // group 1, plane A: 2 rows
    p = picture(VDP_PAGE_V_SCROLL);
    ASSERT_EQ(p.w, 320);
    ASSERT_EQ(p.h, 260);
    EXPECT_EQ(p.at(1, 127), 0xFF6060u);
    EXPECT_EQ(p.at(318, 125), 0xFF6060u);
    // The first pixel column of a group is left blank, so neighbouring bars stay apart.
    EXPECT_EQ(p.at(0, 127), 0x181818u);
    EXPECT_EQ(p.at(100, 124), 0x181818u);
    EXPECT_EQ(p.at(100, 257), 0x60FF60u);
    EXPECT_EQ(p.at(100, 256), 0x181818u);
    // Turns on 2-column scrolling. Each group is now 16 pixels wide with its own pair of values:
    // group 1 starts at x = 16, leaves that column blank and has rows 126 and 127 filled.
    vdp.regs[11] = 0x04;
    p = picture(VDP_PAGE_V_SCROLL);
    EXPECT_EQ(p.at(17, 126), 0xFF6060u);
    EXPECT_EQ(p.at(17, 125), 0x181818u);
    EXPECT_EQ(p.at(16, 126), 0x181818u);
    EXPECT_EQ(p.at(1, 125), 0xFF6060u);
    EXPECT_EQ(
        std::string(vdp_view_caption()),
        "V scroll, every 2 columns of tiles (20 of them). Plane A red (above), Plane B green (below); the height is 0 to 1023.");
}

TEST_F(VdpView, Mode4GameShowsItsMessageOnEveryPageButRegisters)
{
    // Display is on but bit 2, Mode 5, is clear. Registers must still work, as they show why the
    // other pages refuse.
    vdp.regs[1] = 0x40;  // Mode 5 bit clear
    const char *mode4 = "The game has the video chip in its old Master System mode now.";
    EXPECT_EQ(chip_lines(vdp_view_text_page, VDP_PAGE_REGISTERS).size(), 28u);
    std::vector<std::string> l = chip_lines(vdp_view_text_page, VDP_PAGE_SPRITES);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], mode4);
    for (int page = 1; page < VDP_PAGES; page++) {
        // Sprites is a text page and was checked above; the loop covers the pages that draw
        // pictures.
        if (page == VDP_PAGE_SPRITES) continue;
        Picture p = picture(page);
        EXPECT_FALSE(p.ok) << page;
        EXPECT_EQ(p.message, mode4) << page;
    }
    // An 8-bit console: every page, Registers too.
    chip_md_game(MODEL_SMS);
    l = chip_lines(vdp_view_text_page, VDP_PAGE_REGISTERS);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "This view is for Mega Drive games (the video chip of the other consoles works differently).");
}

// The dialogs and files the buttons use, faked.
struct FakeHost {
    std::string saved_name, saved_title;
    std::vector<uint8_t> saved, to_load;
    bool cancel = false;
    // Starts at a value that is neither a line nor the -1 for no line, so a dialog that was never
    // opened cannot look like one that was.
    int edit_line = -99;
    uint32_t color = 0;
};
FakeHost host;

// Replaces the dialogs with functions that record what they were given and answer from host. They
// capture nothing and reach the test through that global, which is reset here so no answers carry
// over.
void use_fake_host(void)
{
    host = FakeHost{};
    vdp_view_host.save_file = [](void *, const char *title, const char *name, const char *, const void *data,
                                 size_t length) {
        host.saved_title = title;
        host.saved_name = name;
        // Copies the bytes, so the test can look at them after the button has returned, whatever
        // happens to the caller's buffer.
        host.saved.assign((const uint8_t *)data, (const uint8_t *)data + length);
        return true;
    };
    vdp_view_host.load_file = [](void *, const char *, const char *, uint32_t *length) -> uint8_t * {
        // A cancelled dialog gives a null pointer and length 0.
        if (host.cancel) return *length = 0, nullptr;
        // The block comes from malloc and passes to the caller. The extra byte keeps the request
        // above zero, so an empty file does not depend on what malloc(0) returns.
        uint8_t *p = (uint8_t *)std::malloc(host.to_load.size() + 1);
        std::memcpy(p, host.to_load.data(), host.to_load.size());
        *length = (uint32_t)host.to_load.size();
        return p;
    };
    vdp_view_host.reg_edit = [](void *, int line) {
        host.edit_line = line;
        return 1;
    };
    vdp_view_host.pick_color = [](void *, uint32_t, uint32_t *chosen) {
        *chosen = host.color;
        return true;
    };
}

// Adds the fake dialogs to the VDP fixture. The host table is saved whole before it is changed and
// put back before the base class cleans up.
class VdpButtons : public VdpView {
protected:
    void SetUp() override
    {
        VdpView::SetUp();
        saved_host = vdp_view_host;
        use_fake_host();
    }
    void TearDown() override
    {
        vdp_view_host = saved_host;
        VdpView::TearDown();
    }
    VdpViewHost saved_host;
};

// Files hold the chip's byte order, high byte first, however the core stores its memory. Each dump
// is checked for its name, its exact size and a few bytes.
TEST_F(VdpButtons, DumpFiles)
{
    cram_put(0, 7, 0, 0);
    cram_put(1, 1, 2, 3);
    cram_put(63, 7, 7, 7);
    vdp_view_button(nullptr, VDP_PAGE_PALETTE, 0, nullptr, 0);
    EXPECT_EQ(host.saved_name, "pal.bin");
    ASSERT_EQ(host.saved.size(), 128u);
    EXPECT_EQ(host.saved[0], 0x00);  // 0000 BBB0 GGG0 RRR0, big-endian
    EXPECT_EQ(host.saved[1], 0x0E);
    // Red 1, green 2 and blue 3 make the word 0x0642: 3 << 9 | 2 << 5 | 1 << 1.
    EXPECT_EQ(host.saved[2], 0x06);
    EXPECT_EQ(host.saved[3], 0x42);
    EXPECT_EQ(host.saved[126], 0x0E);
    EXPECT_EQ(host.saved[127], 0xEE);
    EXPECT_EQ(chip_notices().back(), "Palette dumped");

    vdp_view_button(nullptr, VDP_PAGE_PALETTE, 2, nullptr, 0);
    EXPECT_EQ(host.saved_name, "pal.pal");
    // This format has 256 colours of three bytes. The chip's 64 fill the first 192 bytes and the
    // rest must be zero, not leftover memory.
    ASSERT_EQ(host.saved.size(), 768u);
    EXPECT_EQ(host.saved[0], 255);
    EXPECT_EQ(host.saved[3], 36);
    EXPECT_EQ(host.saved[4], 72);
    EXPECT_EQ(host.saved[5], 109);
    EXPECT_EQ(host.saved[63 * 3 + 2], 255);
    for (size_t i = 64 * 3; i < 768; i++) ASSERT_EQ(host.saved[i], 0) << i;
    EXPECT_EQ(chip_notices().back(), "YY-CHR palette dumped");

    vram_put(0x1234, 0xABCD);
    vram_put(0xFFFE, 0x1122);
    vdp_view_button(nullptr, VDP_PAGE_TILES, 0, nullptr, 0);
    EXPECT_EQ(host.saved_name, "vram.bin");
    ASSERT_EQ(host.saved.size(), 65536u);
    EXPECT_EQ(host.saved[0x1234], 0xAB);
    EXPECT_EQ(host.saved[0x1235], 0xCD);
    EXPECT_EQ(host.saved[0xFFFF], 0x22);
    EXPECT_EQ(chip_notices().back(), "VRAM dumped");

    ChipViewLine lines[2] = {"one", "two"};
    vdp_view_button(nullptr, VDP_PAGE_SPRITES, 0, lines, 2);
    EXPECT_EQ(host.saved_name, "sprites.txt");
    // Every line ends in CR LF, the last one too.
    EXPECT_EQ(std::string(host.saved.begin(), host.saved.end()), "one\r\ntwo\r\n");
    EXPECT_EQ(chip_notices().back(), "Sprite list dumped");
}

// A short file must change nothing, not even the part it could fill; a longer one is accepted and
// its tail ignored. Both loads are tried one byte short and then too long.
TEST_F(VdpButtons, LoadsRefuseShortFilesAndTakeTheFirstBytes)
{
    cram_put(0, 7, 7, 7);
    host.to_load.assign(127, 0);
    vdp_view_button(nullptr, VDP_PAGE_PALETTE, 1, nullptr, 0);
    EXPECT_EQ(chip_notices().back(), "A palette file is 128 bytes");
    EXPECT_EQ(vdp.cram[0], 0x1FF);
    host.to_load.assign(200, 0xFF);
    host.to_load[0] = 0x00;
    host.to_load[1] = 0x02;  // colour 0: red 1
    vdp_view_button(nullptr, VDP_PAGE_PALETTE, 1, nullptr, 0);
    EXPECT_EQ(chip_notices().back(), "Palette loaded");
    // The file word 0x0002 becomes 0x001 in the core's packed form. The 0xFF bytes also set bits
    // the chip does not have; these are dropped, so entry 63 is 0x1FF.
    EXPECT_EQ(vdp.cram[0], 0x001);
    EXPECT_EQ(vdp.cram[63], 0x1FF);
    EXPECT_EQ(vdp_view_cram_rgb(0), 0x240000u);

    vram_put(0, 0x5555);
    host.to_load.assign(65535, 0x11);
    vdp_view_button(nullptr, VDP_PAGE_TILES, 1, nullptr, 0);
    EXPECT_EQ(chip_notices().back(), "A VRAM file is 65536 bytes");
    EXPECT_EQ(vdp.vram[0], 0x55);
    host.to_load.assign(65540, 0x11);
    host.to_load[0] = 0xAB;
    vdp_view_button(nullptr, VDP_PAGE_TILES, 1, nullptr, 0);
    EXPECT_EQ(chip_notices().back(), "VRAM loaded");
    EXPECT_EQ(vdp.vram[1], 0xAB);  // chip byte 0 is stored at 1
    EXPECT_EQ(vdp.vram[0], 0x11);
    size_t notices = chip_notices().size();
    host.cancel = true;
    vdp_view_button(nullptr, VDP_PAGE_TILES, 1, nullptr, 0);
    // Cancelling is not an error, so no message may appear.
    EXPECT_EQ(chip_notices().size(), notices);
}

TEST_F(VdpButtons, GrayAndRainbowWritesFortyEightColours)
{
    for (int n = 48; n < 64; n++) cram_put(n, 1, 2, 3);
    vdp_view_button(nullptr, VDP_PAGE_PALETTE, 3, nullptr, 0);
    EXPECT_EQ(chip_notices().back(), "Gray and rainbow palette set");
    for (int n = 0; n < 48; n++) {
        // Reads back through the memory viewer's byte access, where the even address is the high
        // byte, so the result compares directly with the table of chip words.
        int hi = memory_space_read(MEM_CRAM, 2 * n), lo = memory_space_read(MEM_CRAM, 2 * n + 1);
        ASSERT_EQ(hi << 8 | lo, vdp_view_gray_rainbow_words[n]) << n;
    }
    EXPECT_EQ(vdp_view_gray_rainbow_words[7], 0xEEE);
    EXPECT_EQ(vdp_view_gray_rainbow_words[16], 0xEEE);
    EXPECT_EQ(vdp_view_gray_rainbow_words[32], 0x22E);
    EXPECT_EQ(vdp_view_gray_rainbow_words[47], 0x62E);
    for (int n = 48; n < 64; n++) ASSERT_EQ(vdp.cram[n], 1 | 2 << 3 | 3 << 6) << n;
}

// Tries each way of changing the chip while netplay is active, then checks that palette, VRAM and
// register still hold the values set first. Dumps only read, so they stay allowed.
TEST_F(VdpButtons, DuringNetplayNothingThatWritesChangesTheChip)
{
    netplay_ops.active = [] { return 1; };
    cram_put(0, 7, 7, 7);
    vram_put(0, 0x5555);
    vdp.regs[7] = 0x12;
    // A file of full VRAM size, so a refusal can only come from netplay and not from the length
    // check.
    host.to_load.assign(65536, 0);
    const char *refusal = "The video chip cannot be changed during netplay";
    for (int button : {1, 3}) {
        // Cleared for each button, so the single message expected belongs to this press.
        chip_notices().clear();
        vdp_view_button(nullptr, VDP_PAGE_PALETTE, button, nullptr, 0);
        ASSERT_EQ(chip_notices().size(), 1u) << button;
        EXPECT_EQ(chip_notices()[0], refusal);
    }
    chip_notices().clear();
    vdp_view_button(nullptr, VDP_PAGE_TILES, 1, nullptr, 0);
    EXPECT_EQ(chip_notices().at(0), refusal);
    int reg = -1, value = -1;
    chip_notices().clear();
    EXPECT_FALSE(vdp_reg_edit_begin(7, &reg, &value));
    EXPECT_EQ(chip_notices().at(0), refusal);
    // The colour edit of a double-click on the Palette page.
    ChipView v{};
    ASSERT_TRUE(chip_view_reset(v, CHIP_VIEW_VDP));
    v.m.band = 38;
    chip_view_switch_state(v, VDP_PAGE_PALETTE);
    ASSERT_TRUE(chip_view_refresh(v));
    host.color = 0x00FF00;
    chip_notices().clear();
    // The picture starts below the 38 pixel band, so y = 40 is in the first row and x = 3 in the
    // first square: colour 0, whose value is checked below.
    vdp_view_double_click(v, 3, 40);
    EXPECT_EQ(chip_notices().at(0), "The palette cannot be changed during netplay");
    EXPECT_EQ(vdp.cram[0], 0x1FF);
    EXPECT_EQ(vdp.vram[0], 0x55);
    EXPECT_EQ(vdp.regs[7], 0x12);
    // The dumps still work.
    vdp_view_button(nullptr, VDP_PAGE_PALETTE, 0, nullptr, 0);
    EXPECT_EQ(chip_notices().back(), "Palette dumped");
    // Without netplay the colour edit writes the chosen colour's top three bits.
    netplay_ops_reset();
    // The dialog gives 8 bits for each part and the chip keeps the top three: 0xFF >> 5 is 7, 0x20
    // >> 5 is 1 and 0x40 >> 5 is 2.
    host.color = 0x00FF2040;                           // red 7, green 1, blue 2
    vdp_view_double_click(v, 16 * 2 * 2 + 1, 38 + 1);  // zoom 2: column 2, row 0
    EXPECT_EQ(chip_notices().back(), "Color 2 changed (the video chip has 3 bits for each of red, green and blue)");
    EXPECT_EQ(vdp.cram[2], 7 | 1 << 3 | 2 << 6);
    chip_view_release(v);
}

TEST_F(VdpButtons, EditRegisterOpensOnTheClickedLine)
{
    // No line has been clicked yet, so the dialog has to open on register 0.
    vdp_view_button(nullptr, VDP_PAGE_REGISTERS, 0, nullptr, 0);
    int reg = -1, value = -1;
    vdp.regs[0] = 0x14;
    ASSERT_TRUE(vdp_reg_edit_begin(host.edit_line, &reg, &value));
    EXPECT_EQ(reg, 0x00);
    EXPECT_EQ(value, 0x14);
    // A click on line 5 of the Sprites page (band 38, 4 units 4, lines 16 high).
    ChipView v{};
    ASSERT_TRUE(chip_view_reset(v, CHIP_VIEW_VDP));
    v.m.band = 38, v.m.unit4 = 4, v.m.line_height = 16;
    chip_view_switch_state(v, VDP_PAGE_SPRITES);
    v.option = 1;  // Table Order: 80 lines of sprites
    chip_view_refresh(v);
    chip_view_click(v, 20, 38 + 4 + 5 * 16 + 3);
    EXPECT_EQ(v.selected_line, 5);
    chip_view_switch_state(v, VDP_PAGE_REGISTERS);  // a page switch keeps the register line
    vdp_view_button(nullptr, VDP_PAGE_REGISTERS, 0, nullptr, 0);
    EXPECT_EQ(host.edit_line, 5);
    vdp.regs[5] = 0x7C;
    ASSERT_TRUE(vdp_reg_edit_begin(host.edit_line, &reg, &value));
    EXPECT_EQ(reg, 0x05);
    EXPECT_EQ(value, 0x7C);
    ASSERT_TRUE(vdp_reg_edit_begin(40, &reg, &value));
    EXPECT_EQ(reg, 0);
    chip_view_release(v);
}

TEST_F(VdpView, DialogReadsHexUpToTheFirstOtherCharacter)
{
    struct Typed {
        const char *text;
        int value;
    };
    // Parsing stops at the first character that is not a hex digit, and text with none at its
    // start gives 0. Only the low byte is kept, so "123" becomes 0x23.
    const Typed cases[] = {{"5G", 0x05}, {"1F", 0x1F}, {"a", 0x0A}, {"", 0}, {"zz", 0}, {"7fx", 0x7F}, {"123", 0x23}};
    for (const Typed &c : cases) EXPECT_EQ(vdp_reg_edit_parse(c.text), c.value) << c.text;
    char label[80];
    vdp_reg_bit_label(0x01, 6, label, sizeof label);
    EXPECT_STREQ(label, "Bit 6: Display enable");
    // A bit with no name in the table gets its number alone, without a colon.
    vdp_reg_bit_label(0x01, 0, label, sizeof label);
    EXPECT_STREQ(label, "Bit 0");
    vdp_reg_bit_label(0x0C, 7, label, sizeof label);
    EXPECT_STREQ(label, "Bit 7: H40 (320 pixels), with bit 0");
    vdp_reg_list_entry(0x17, label, sizeof label);
    EXPECT_STREQ(label, "17  DMA Source High");
    vdp_reg_list_entry(0x00, label, sizeof label);
    EXPECT_STREQ(label, "00  Mode 1");
}

}  // namespace
