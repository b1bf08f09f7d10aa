// Colours, the pattern cache, the layer-merge tables and the line output.
#include <gtest/gtest.h>

#include <cstring>

#include "config.h"
#include "machine.h"
#include "vdp.h"
#include "vdp_fakes.h"

namespace vdp_palette_test {

namespace {

struct Rgb {
    uint32_t r, g, b;
};
Rgb split(uint16_t c) { return Rgb{(uint32_t)c >> 11, ((uint32_t)c >> 5) & 63, (uint32_t)c & 31}; }

void command(uint32_t code, uint32_t address)
{
    vdp_write_control_68k(((code & 3) << 14) | (address & 0x3FFF));
    vdp_write_control_68k(((code & 0x3C) << 2) | (address >> 14));
}

const uint16_t *row_of(int row) { return test_bitmap + row * TEST_BITMAP_W; }

}  // namespace

TEST(VdpColours, Mode5NormalShadowHighlight)
{
    struct Case {
        uint8_t reg0, reg12;
        uint16_t colour;
        int variant;  // 0 shadow, 1 normal, 2 highlight
        Rgb expect;
    };
    const Case cases[] = {
        {0x04, 0x08, 0x1FF, 1, {29, 59, 29}}, {0x04, 0x08, 0x1FF, 0, {14, 29, 14}},
        {0x04, 0x08, 0x000, 2, {14, 29, 14}}, {0x04, 0x08, 0x1FF, 2, {29, 59, 29}},
        {0x04, 0x08, 0x000, 0, {0, 0, 0}},    {0x04, 0x00, 0x1FF, 0, {29, 59, 29}},
        {0x04, 0x00, 0x007, 2, {29, 0, 0}},   {0x00, 0x00, 0x1FF, 1, {4, 8, 4}},
        {0x00, 0x00, 0x1B6, 1, {0, 0, 0}},    {0x04, 0x08, 0x038, 1, {0, 59, 0}},
    };
    for (const Case &c : cases) {
        vdp_test_md_mode5(0, false);
        vdp_write_register(0, c.reg0, 0);
        vdp_write_register(12, c.reg12, 0);
        render_update_color_m5(5, c.colour);
        Rgb got = split(pixel_palette[5 | (c.variant << 6)]);
        EXPECT_EQ(got.r, c.expect.r) << std::hex << c.colour << " variant " << c.variant;
        EXPECT_EQ(got.g, c.expect.g) << std::hex << c.colour << " variant " << c.variant;
        EXPECT_EQ(got.b, c.expect.b) << std::hex << c.colour << " variant " << c.variant;
    }
}

TEST(VdpColours, RegisterChangesRecomputeThePalette)
{
    vdp_test_md_mode5(0, false);
    command(0x03, 0x0002);
    vdp.write_data_68k(0x0EEE);
    EXPECT_EQ(pixel_palette[1], 0xFFFF & ((29u << 11) | (59u << 5) | 29u));
    vdp_write_register(0, 0x00, 0);  // palette select off: lowest steps only
    EXPECT_EQ(split(pixel_palette[1]).r, 4u);
    vdp_write_register(0, 0x04, 0);
    vdp_write_register(12, 0x08, 0);  // shadow/highlight on: the three copies differ
    EXPECT_EQ(split(pixel_palette[1]).r, 14u);
    EXPECT_EQ(split(pixel_palette[0x41]).r, 29u);
    // The border register picks the backdrop entry.
    vdp_write_register(7, 0x01, 0);
    EXPECT_EQ(pixel_palette[0x40], pixel_palette[0x41]);
}

TEST(VdpColours, EightBitPalettes)
{
    struct Case {
        const char *name;
        uint8_t model;
        uint8_t mode4;  // register 0 bit 2
        uint8_t reg7;
        int entry;
        uint32_t value;
        uint16_t expect;
        int slots[5];
    };
    const Case cases[] = {
        {"sms white", MODEL_SMS, 1, 0, 3, 0x3F, 0xFFFF, {0x03, 0x23, 0x83, 0xA3, -1}},
        {"sms grey", MODEL_SMS, 1, 0, 3, 0x15, (10u << 11) | (21u << 5) | 10u, {0x03, -1}},
        {"sms backdrop", MODEL_SMS, 1, 0, 0x40, 0x30, 31u, {0x40, 0x60, 0xC0, 0xE0, -1}},
        {"gg white", MODEL_GAME_GEAR, 1, 0, 7, 0xFFF, 0xFFFF, {0x07, -1}},
        {"gg red", MODEL_GAME_GEAR, 1, 0, 7, 0x00F, 0xF800, {0x07, -1}},
        {"gg blue", MODEL_GAME_GEAR, 1, 0, 7, 0xF00, 0x001F, {0x07, -1}},
        {"sg colour 4", MODEL_SG1000, 0, 0, 4, 0, 0x52BD, {0x04, 0x24, 0x84, 0xA4, -1}},
        {"sg backdrop", MODEL_SG1000, 0, 0x0F, 0x40, 0, 0xFFFF, {0x10, 0x30, 0x40, 0x90, 0xB0}},
        {"sms tms colour 5", MODEL_SMS, 0, 0, 5, 0, 0, {0x05, -1}},
        {"md tms", MODEL_MEGA_DRIVE, 0, 0, 5, 0x3F, 0x0000, {0x05, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vdp_test_machine(c.model, 0);
        vdp.regs[0] = c.mode4 ? 0x04 : 0x00;
        vdp.regs[7] = c.reg7;
        memset(pixel_palette, 0x5A, sizeof pixel_palette);
        render_update_color_m4(c.entry, c.value);
        uint16_t expect = c.expect;
        if (!strcmp(c.name, "sms tms colour 5")) expect = render_tables.color_sms[tms_to_sms_color[5]];
        for (int s : c.slots) {
            if (s < 0) break;
            EXPECT_EQ(pixel_palette[s], expect) << "slot " << s;
        }
    }
    // TMS colour 0 is transparent: nothing but the backdrop slots take it.
    vdp_test_machine(MODEL_SG1000, 0);
    memset(pixel_palette, 0x5A, sizeof pixel_palette);
    render_update_color_m4(0x20, 0);
    EXPECT_EQ(pixel_palette[0x20], 0x5A5A);
    EXPECT_EQ(render_tables.color_sms[0x3F], 0xFFFF);
}

TEST(VdpPatternCache, Mode5RowsInAllFourFlips)
{
    vdp_test_md_mode5(0, false);
    render_line(0);             // converts everything the mode switch marked
    command(0x01, 32 + 4 * 2);  // pattern 1, row 2
    vdp.write_data_68k(0x1234);
    vdp.write_data_68k(0x5678);
    vdp.write_data_68k(0x1234);  // row 3: written twice before the line
    vdp.write_data_68k(0x5678);
    command(0x01, 32 + 4 * 3);
    vdp.write_data_68k(0x9ABC);
    vdp.write_data_68k(0xDEF0);
    EXPECT_EQ(vdp.dirty_count, 1);
    EXPECT_EQ(vdp.pattern_dirty[1], 0x0C);
    render_line(0);
    EXPECT_EQ(vdp.dirty_count, 0);
    EXPECT_EQ(vdp.pattern_dirty[1], 0);
    const uint8_t *base[4];
    for (int f = 0; f < 4; f++) base[f] = pattern_cache + ((f << 11) | 1) * 64;
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(base[0][2 * 8 + x], x + 1);
        EXPECT_EQ(base[1][2 * 8 + x], 8 - x);
        EXPECT_EQ(base[2][5 * 8 + x], x + 1);
        EXPECT_EQ(base[3][5 * 8 + x], 8 - x);
        EXPECT_EQ(base[0][3 * 8 + x], (x + 9) & 15);
    }
    // Writing what is already there marks nothing.
    command(0x01, 32 + 4 * 2);
    vdp.write_data_68k(0x1234);
    EXPECT_EQ(vdp.dirty_count, 0);
}

TEST(VdpPatternCache, Mode4BitPlanes)
{
    vdp_test_machine(MODEL_SMS, 0);
    vdp_write_control_sms(0x40);  // display on, Mode 4 kept from reset
    vdp_write_control_sms(0x81);
    vdp_write_control_sms(2 * 32 + 4 * 3);
    vdp_write_control_sms(0x40);
    const uint8_t planes[4] = {0x81, 0x40, 0x20, 0x11};
    for (uint8_t p : planes) vdp.write_data_z80(p);
    render_line(0);
    const uint8_t *n = pattern_cache + 2 * 64 + 3 * 8;
    const uint8_t expect[8] = {1, 2, 4, 8, 0, 0, 0, 9};
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(n[x], expect[x]) << x;
        EXPECT_EQ(pattern_cache[((1 << 9) | 2) * 64 + 3 * 8 + 7 - x], expect[x]);
        EXPECT_EQ(pattern_cache[((2 << 9) | 2) * 64 + 4 * 8 + x], expect[x]);
    }
}

TEST(VdpMergeTables, LayerPriorities)
{
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);  // builds the tables
    struct Case {
        const char *name;
        const uint8_t *table;
        uint8_t first, second, expect;
    };
    const RenderTables &t = render_tables;
    const Case cases[] = {
        // background: (plane B, plane A)
        {"A opaque over B", t.bg_merge, 0x05, 0x13, 0x13},
        {"B priority over low A", t.bg_merge, 0x45, 0x13, 0x45},
        {"A priority over B priority", t.bg_merge, 0x45, 0x53, 0x53},
        {"A transparent", t.bg_merge, 0x25, 0x10, 0x25},
        {"both transparent", t.bg_merge, 0x60, 0x10, 0x00},
        {"ste both transparent keep P", t.bg_merge_ste, 0x40, 0x10, 0x80},
        {"ste A priority opaque", t.bg_merge_ste, 0x05, 0x53, 0xD3},
        {"ste B priority, A low shown", t.bg_merge_ste, 0x40, 0x13, 0x93},
        // sprite: (background, sprite)
        {"transparent sprite", t.sprite_merge, 0x45, 0x70, 0x45},
        {"low sprite over low bg", t.sprite_merge, 0x05, 0x12, 0x92},
        {"priority bg over low sprite", t.sprite_merge, 0x45, 0x12, 0x85},
        {"priority sprite", t.sprite_merge, 0x45, 0x52, 0x92},
        {"earlier sprite wins", t.sprite_merge, 0x83, 0x52, 0x83},
        {"sprite over sprite", t.sprite_over_sprite, 0x00, 0x52, 0xD2},
        {"sprite over sprite first wins", t.sprite_over_sprite, 0x91, 0x52, 0x91},
        // shadow/highlight final: (background P Q colour, sprite buffer)
        {"no sprite, P", t.final_merge_ste, 0x85, 0x00, 0x45},
        {"no sprite, no P", t.final_merge_ste, 0x05, 0x00, 0x05},
        {"shadow operator low, Q", t.final_merge_ste, 0xC5, 0xBF, 0x45},
        {"shadow operator high", t.final_merge_ste, 0xC5, 0xFF, 0x05},
        {"highlight operator low, P", t.final_merge_ste, 0x85, 0xBE, 0x85},
        {"highlight operator high, no P", t.final_merge_ste, 0x05, 0xFE, 0x45},
        {"colour 14 low under Q", t.final_merge_ste, 0xC5, 0x8E, 0x45},
        {"colour 14 low", t.final_merge_ste, 0x05, 0x9E, 0x5E},
        {"other low, no P Q", t.final_merge_ste, 0x05, 0x92, 0x12},
        {"other low, P", t.final_merge_ste, 0x85, 0x92, 0x52},
        {"other high", t.final_merge_ste, 0xC5, 0xD2, 0x52},
        // 8-bit: (background, sprite colour)
        {"8-bit sprite", t.sprite_merge_8bit, 0x03, 0x05, 0x95},
        {"8-bit priority bg", t.sprite_merge_8bit, 0x23, 0x05, 0xA3},
        {"8-bit priority bg colour 0", t.sprite_merge_8bit, 0x20, 0x05, 0x95},
        {"8-bit colour 0 sprite", t.sprite_merge_8bit, 0x03, 0x00, 0x03},
        {"8-bit earlier sprite", t.sprite_merge_8bit, 0x93, 0x05, 0x93},
    };
    for (const Case &c : cases) EXPECT_EQ(c.table[(c.first << 8) | c.second], c.expect) << c.name;
}

// The line merge works the plane merge out per pixel: for every pair of bytes and at
// every position in a line it gives what the tables give.
TEST(VdpMergeTables, LineMergeAsTheTables)
{
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    const RenderTables &t = render_tables;
    for (int ste = 0; ste < 2; ste++) {
        const uint8_t *table = ste ? t.bg_merge_ste : t.bg_merge;
        for (uint32_t hi = 0; hi < 256; hi++) {
            // Line lengths that are not multiples of the compiler's block, from 1 to 259.
            uint32_t width = 1 + (hi * 37) % 259;
            uint8_t b[259], a[259];
            for (uint32_t x = 0; x < width; x++) {
                b[x] = (uint8_t)(hi + x / 256);
                a[x] = (uint8_t)(x + hi);
            }
            uint8_t expect[259];
            for (uint32_t x = 0; x < width; x++) expect[x] = table[(b[x] << 8) | a[x]];
            render_merge_planes(b, a, width, ste != 0);
            ASSERT_EQ(memcmp(b, expect, width), 0) << "ste " << ste << " B " << hi << " width " << width;
        }
        // Every pair, in whole lines of 256.
        for (uint32_t hi = 0; hi < 256; hi++) {
            uint8_t b[256], a[256], expect[256];
            for (uint32_t lo = 0; lo < 256; lo++) {
                b[lo] = (uint8_t)hi;
                a[lo] = (uint8_t)lo;
                expect[lo] = table[(hi << 8) | lo];
            }
            render_merge_planes(b, a, 256, ste != 0);
            ASSERT_EQ(memcmp(b, expect, 256), 0) << "ste " << ste << " B " << hi;
        }
    }
}

TEST(VdpMergeTables, SpriteCells)
{
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    // Size 2x3 cells (width code 1, height code 2): column-major pattern order.
    auto cell = [](int vflip, int hflip, int size, int row, int col) {
        return render_tables.sprite_cell[(vflip << 9) | (hflip << 8) | (size << 4) | (row << 2) | col];
    };
    const int size = (1 << 2) | 2;
    EXPECT_EQ(cell(0, 0, size, 0, 0), 0);
    EXPECT_EQ(cell(0, 0, size, 2, 0), 2);
    EXPECT_EQ(cell(0, 0, size, 0, 1), 3);
    EXPECT_EQ(cell(0, 1, size, 0, 0), 3);
    EXPECT_EQ(cell(1, 0, size, 0, 0), 2);
    EXPECT_EQ(cell(0, 0, size, 3, 0), 0xFF);
    EXPECT_EQ(cell(0, 0, size, 0, 2), 0xFF);
}

// Line output -----------------------------------------------------------------------

TEST(VdpLineOutput, BordersCropAndRows)
{
    struct Case {
        const char *name;
        uint8_t model;
        uint8_t overscan, gg_ext;
        int line;
        int row;     // -1 no row
        int pixels;  // pixels written
    };
    const Case cases[] = {
        {"sms plain", MODEL_SMS, 0, 0, 0, 0, 256},
        {"sms borders", MODEL_SMS, 3, 0, 0, 24, 284},
        {"gg cropped top", MODEL_GAME_GEAR, 0, 0, 23, -1, 0},
        {"gg first row", MODEL_GAME_GEAR, 0, 0, 24, 0, 160},
        {"gg last row", MODEL_GAME_GEAR, 0, 0, 167, 143, 160},
        {"gg extended", MODEL_GAME_GEAR, 0, 1, 0, 0, 256},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vdp_test_machine(c.model, 0);
        core_config.overscan = c.overscan;
        core_config.gg_extended_screen = c.gg_ext;
        vdp_reset();
        vdp.regs[1] |= 0x40;
        // Every entry the same: an empty Mode 4 scene shows background colour 0, and only
        // where the line lands and how wide it is matters here.
        for (auto &entry : pixel_palette) entry = 0x1234;
        memset(test_bitmap, 0, sizeof test_bitmap);
        render_line(c.line);
        int written_rows = 0;
        for (int r = 0; r < TEST_BITMAP_H; r++) {
            int n = 0;
            while (n < TEST_BITMAP_W && row_of(r)[n] == 0x1234) n++;
            if (!n) continue;
            written_rows++;
            EXPECT_EQ(r, c.row);
            EXPECT_EQ(n, c.pixels);
        }
        EXPECT_EQ(written_rows, c.row < 0 ? 0 : 1);
    }
}

TEST(VdpLineOutput, DoubleHeightInterlaceFillsAlternateRows)
{
    for (uint8_t field = 0; field < 2; field++) {
        vdp_test_md_mode5(0, true);
        core_config.interlaced_double_height = 1;
        vdp.interlaced = 1;
        vdp.odd_field = field;
        pixel_palette[0x40] = 0x4321;
        pixel_palette[0] = 0x4321;  // an empty Mode 5 scene shows the backdrop entry
        memset(test_bitmap, 0, sizeof test_bitmap);
        render_line(100);
        EXPECT_EQ(row_of(200 + field)[0], 0x4321);
        EXPECT_EQ(row_of(200 + (field ^ 1))[0], 0);
        EXPECT_EQ(row_of(100)[0], 0);
    }
}

TEST(VdpLineOutput, LcdGhostingNeverDarkerThanTheNewColour)
{
    struct Case {
        uint16_t old_colour, new_colour;
        uint8_t strength;
        Rgb expect;
    };
    const Case cases[] = {
        {0xFFFF, 0x0000, 128, {15, 31, 15}}, {0xFFFF, 0x0000, 255, {30, 62, 30}}, {0x0000, 0xFFFF, 200, {31, 63, 31}},
        {0xF800, 0x07E0, 128, {15, 63, 0}},  {0xFFFF, 0x0000, 0, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        vdp_test_machine(MODEL_GAME_GEAR, 0);
        core_config.lcd_ghosting = c.strength;
        core_config.gg_extended_screen = 1;
        vdp_reset();
        for (int i = 0; i < TEST_BITMAP_W; i++) test_bitmap[i] = c.old_colour;
        pixel_palette[0x40] = c.new_colour;
        render_line(0);
        Rgb got = split(test_bitmap[10]);
        EXPECT_EQ(got.r, c.expect.r) << (int)c.strength;
        EXPECT_EQ(got.g, c.expect.g) << (int)c.strength;
        EXPECT_EQ(got.b, c.expect.b) << (int)c.strength;
    }
}

TEST(VdpLineOutput, NtscFilterTakesTheWholeRow)
{
    for (bool h40 : {false, true}) {
        vdp_test_md_mode5(0, h40);
        core_config.ntsc_filter = 1;
        memset(test_bitmap, 0, sizeof test_bitmap);
        pixel_palette[0x40] = 0xFFFF;
        render_line(7);
        EXPECT_EQ(fakes.ntsc_md_calls, h40 ? 1 : 0);
        EXPECT_EQ(fakes.ntsc_sms_calls, h40 ? 0 : 1);
        ASSERT_EQ(fakes.ntsc_rows.size(), 1u);
        EXPECT_EQ(fakes.ntsc_rows[0], 7);
        EXPECT_EQ(row_of(7)[0], 0);
    }
}

TEST(VdpLineOutput, DisplayOffShowsBackdropAndStillScansSprites)
{
    vdp_test_machine(MODEL_SMS, 0);
    vdp.regs[1] &= ~0x40;
    vdp.vram[0x3F00] = 0xD0;  // end the sprite table so the next line's scan finds no sprite
    memset(line_buffer[0], 0x07, sizeof line_buffer[0]);
    sprite_dot_overflow = 0x40;
    render_line(3);
    EXPECT_EQ(vdp.status & 0x40, 0x40);
    EXPECT_EQ(sprite_dot_overflow, 0);
    for (int x = 0; x < 256; x++) ASSERT_EQ(line_buffer[0][32 + x], 0x40) << x;
    // The Mega Drive does not carry the 8-bit overflow through a blank line.
    vdp_test_machine(MODEL_MEGA_DRIVE, 0);
    vdp.regs[1] &= ~0x40;
    sprite_dot_overflow = 0x40;
    render_line(3);
    EXPECT_EQ(vdp.status & 0x40, 0);
}

TEST(VdpLineOutput, BlankLineSpanIsClamped)
{
    vdp_test_md_mode5(0, true);
    memset(line_buffer[0], 0x07, sizeof line_buffer[0]);
    render_blank_line(5, 300, 1000);
    EXPECT_EQ(line_buffer[0][32 + 299], 0x07);
    EXPECT_EQ(line_buffer[0][32 + 300], 0x40);
    EXPECT_EQ(line_buffer[0][511], 0x40);
    render_blank_line(5, -100, 50);
    EXPECT_EQ(line_buffer[0][0], 0x07);
}

// With the display off, a CRAM write on a line of the picture shows its colour on the two
// pixels of its access slot where the beam is (H counter 0x00, the first pixel, at line
// clock 780 in H40 and 760 in H32; 8 and 10 clocks a pixel), and the backdrop after it.
TEST(VdpCramDots, CpuWriteShowsWhereTheBeamIs)
{
    struct Case {
        const char *name;
        bool h40;
        int32_t border;
        uint32_t entry;  // CRAM entry written; the backdrop is entry 0
        uint32_t clock;  // line clock of the write
        uint8_t reg1;    // display bit and Mode 5
        bool vblank;
        int32_t dot;    // first pixel of the dot in the row, -1 none
        bool rest_new;  // the pixels after the dot show the new colour
    };
    const Case cases[] = {
        {"h40 picture", true, 0, 0, 780 + 16 * 10 + 5, 0x04, false, 20, true},
        {"h40 borders", true, 14, 0, 780 + 16 * 10 + 5, 0x04, false, 34, true},
        {"h32 borders", false, 14, 0, 760 + 20 * 10 + 7, 0x04, false, 34, true},
        {"another entry", true, 14, 5, 780 + 16 * 10 + 5, 0x04, false, 34, false},
        {"left border", true, 14, 0, 700, 0x04, false, 4, true},
        {"right border", true, 14, 5, 3400, 0x04, false, 340, false},
        {"blanking before the line", true, 14, 0, 200, 0x04, false, -1, true},
        {"display on", true, 14, 0, 945, 0x44, false, -1, false},
        {"vertical blanking", true, 14, 0, 945, 0x04, true, -1, false},
    };
    const uint16_t old_word = 0x0002, new_word = 0x0E00, other_word = 0x00E0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vdp_test_md_mode5(0, c.h40);
        frame_bitmap.viewport.x = c.border;
        vdp.status |= 8;  // no dots while the colours are set up
        command(3, 0);
        vdp.write_data_68k(old_word);
        command(3, 2 * 5);
        vdp.write_data_68k(other_word);
        vdp.status &= ~8;
        vdp_write_control_68k(0x8100 | c.reg1);
        if (c.vblank) vdp.status |= 8;
        vdp.current_line = 10;
        line_start_cycle = 10 * 3420;
        render_line(10);
        const uint16_t before = pixel_palette[0x40];
        cpu68k_main_state.cycles = line_start_cycle + c.clock;
        command(3, 2 * c.entry);
        vdp.write_data_68k(new_word);
        const uint16_t written = render_tables.color_m5[1][0x1C0];
        if (cram_dots_pending) render_cram_dots(10, true);
        EXPECT_EQ(cram_dots_pending, 0u);
        const int32_t n = frame_bitmap.viewport.w + 2 * c.border;
        for (int32_t x = 0; x < n; x++) {
            uint16_t want = before;
            if (c.dot >= 0 && x >= c.dot && x < c.dot + 2) want = written;
            else if (c.rest_new && (c.dot < 0 || x >= c.dot)) want = written;
            ASSERT_EQ(row_of(10)[x], want) << "pixel " << x;
        }
    }
}

// A DMA into the backdrop with the display off moves a word every 3420 / 198 clocks in
// H40: word k shows from the slot of its time, the words before the left border went by
// in the blanking, and the last stays to the line's end.
TEST(VdpCramDots, DmaPaintsItsWordsAtTheBlankingRate)
{
    vdp_test_md_mode5(0, true);
    frame_bitmap.viewport.x = 14;
    vdp_write_control_68k(0x8114);  // display off, DMA
    vdp.current_line = 100;
    line_start_cycle = 100 * 3420;
    render_line(100);
    for (uint32_t k = 0; k < 150; k++) {
        uint16_t w = (uint16_t)(((k & 7) << 1) | (((k >> 3) & 7) << 5) | (((k >> 6) & 7) << 9));
        memcpy(work_ram + 2 * k, &w, 2);
    }
    cpu68k_main_state.cycles = line_start_cycle + 400;
    vdp_write_control_68k(0x8F00);
    vdp_write_control_68k(0x9300 | 150);
    vdp_write_control_68k(0x9400);
    vdp_write_control_68k(0x9500);
    vdp_write_control_68k(0x9680);
    vdp_write_control_68k(0x977F);
    command(0x23, 0);
    EXPECT_EQ(vdp.dma_remaining, 0u);
    render_cram_dots(100, true);
    // Word 16 at 400 + 16 * 3420 / 198 = 676, the slot of pixel -14; word 149 at 2973,
    // the slot of pixel 274.
    std::vector<std::pair<uint16_t, int>> runs;
    for (int x = 0; x < 348; x++) {
        if (x > 0 && row_of(100)[x] == row_of(100)[x - 1]) runs.back().second++;
        else runs.push_back({row_of(100)[x], 1});
    }
    ASSERT_EQ(runs.size(), 150u - 16);
    for (size_t i = 0; i < runs.size(); i++) ASSERT_EQ(runs[i].first, render_tables.color_m5[1][16 + i]) << "run " << i;
    EXPECT_EQ(348 - runs.back().second, 288);
}

}  // namespace vdp_palette_test
