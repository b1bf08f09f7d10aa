// Whole Mode 5 frames of generated scenes, drawn line by line as the frame loop does and
// summed into two hashes: the line buffer bytes each line ends with, and the RGB565
// picture. Each scene mixes transparent and opaque pixels, both priorities, every flip,
// sprites and scroll values from a seeded generator, so that a change in any layer,
// merge or output step changes a hash.
#include <gtest/gtest.h>

#include <cstring>

#include "config.h"
#include "render_fakes.h"
#include "vdp.h"

namespace render_scenes_test {

namespace {

struct Random {
    uint32_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

struct Hash {
    uint32_t h = 2166136261u;
    void add(const uint8_t *p, size_t n)
    {
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    }
};

enum : uint32_t {
    COLUMN_SCROLL = 1 << 0,   // register 11 bit 2
    LINE_SCROLL = 1 << 1,     // register 11 bits 0-1 = 3
    SHADOW = 1 << 2,          // register 12 bit 3
    INTERLACE2 = 1 << 3,      // double resolution, odd field
    ENHANCED = 1 << 4,        // smoothed column scroll
    ONE_VSCROLL = 1 << 5,     // every VSRAM entry the same
    BORDERS = 1 << 6,         // 14-pixel side borders
    PALETTE_WRITES = 1 << 7,  // CRAM changes every 16 lines
    LEFT_BLANK = 1 << 8,      // register 0 bit 5
    REDUCED_COLOUR = 1 << 9,  // register 0 bit 2 clear
    GHOSTING = 1 << 10,       // LCD ghosting
    DISPLAY_GAPS = 1 << 11,   // display off on some lines
    NO_SPRITE_LIMIT = 1 << 12,
    EMPTY_PLANE_A = 1 << 13,  // plane A all transparent
    DOUBLE_HEIGHT = 1 << 14,  // interlaced picture at double height
    REPEATED_ROWS = 1 << 15,  // every pattern row as its first: lines repeat within a cell
};

struct Scene {
    const char *name;
    bool h40;
    uint32_t flags;
    uint8_t reg16;  // plane size
    uint8_t reg17;  // window columns
    uint8_t reg18;  // window rows
    uint32_t seed;
    uint32_t want_lines;
    uint32_t want_picture;
};

const uint32_t PLANE_A = 0xC000, PLANE_B = 0xE000, WINDOW = 0xD000, HSCROLL = 0xB800, SPRITES = 0xF000;

// Patterns with about a third of their pixels transparent, some rows and some whole
// patterns blank, some fully opaque; with repeated rows, each row is the first.
void random_patterns(Random &r, bool repeated_rows)
{
    for (uint32_t p = 0; p < 0x5C0; p++) {
        uint32_t kind = r.below(8), first = 0;
        for (uint32_t row = 0; row < 8; row++) {
            uint32_t bits = 0;
            bool blank_row = kind == 0 || r.below(6) == 0;
            for (uint32_t k = 0; k < 8; k++) {
                uint32_t c = r.below(16);
                if (kind == 1) c |= 1;
                else if (r.below(3) == 0) c = 0;
                bits |= (blank_row ? 0 : c) << (4 * k);
            }
            if (row == 0) first = bits;
            if (repeated_rows) bits = first;
            render_test_vram_word(32 * p + 4 * row, bits & 0xFFFF);
            render_test_vram_word(32 * p + 4 * row + 2, bits >> 16);
        }
    }
}

// Name-table entries; with patterns only, the pattern numbers stay below the tables.
void random_table(Random &r, uint32_t base, uint32_t bytes, bool empty, bool patterns_only)
{
    for (uint32_t a = 0; a < bytes; a += 2) {
        uint32_t entry = r.next() & 0xFFFF;
        if (empty) entry &= 0xE000;  // pattern 0: blank
        if (patterns_only) entry = (entry & 0xF800) | (entry & 0x7FF) % 0x5C0;
        render_test_vram_word(base + a, entry);
    }
}

// A chain of sprites over the screen, some at X = 0, a few links cut short.
void random_sprites(Random &r, uint32_t count)
{
    for (uint32_t k = 0; k < count; k++) {
        uint32_t x = r.below(6) == 0 ? 0 : 64 + r.below(400);
        uint32_t y = 112 + r.below(260);
        uint32_t link = k + 1 < count ? k + 1 : 0;
        if (r.below(40) == 0) link = r.below(80);
        render_test_sprite(k, x, y, r.below(16), link, r.next() & 0xFFFF);
    }
}

void random_cram(Random &r, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        uint32_t e = r.below(64);
        vdp.cram[e] = (uint16_t)(r.next() & 0x1FF);
    }
    vdp_recompute_colors_m5();
}

void build_scene(const Scene &s, Random &r)
{
    render_test_machine(s.h40);
    const uint32_t f = s.flags;
    render_test_reg(0, (f & REDUCED_COLOUR ? 0x00 : 0x04) | (f & LEFT_BLANK ? 0x20 : 0x00));
    render_test_reg(11, (f & COLUMN_SCROLL ? 0x04 : 0x00) | (f & LINE_SCROLL ? 0x03 : 0x00));
    render_test_reg(12, (s.h40 ? 0x81 : 0x00) | (f & SHADOW ? 0x08 : 0x00) | (f & INTERLACE2 ? 0x06 : 0x00));
    render_test_reg(16, s.reg16);
    render_test_reg(17, s.reg17);
    render_test_reg(18, s.reg18);
    core_config.enhanced_vscroll = (f & ENHANCED) != 0;
    core_config.enhanced_vscroll_step = 3 * 2 + 2;
    core_config.no_sprite_limit = (f & NO_SPRITE_LIMIT) != 0;
    core_config.lcd_ghosting = (f & GHOSTING) ? 150 : 0;
    core_config.interlaced_double_height = (f & DOUBLE_HEIGHT) != 0;
    if (f & INTERLACE2) {
        vdp.interlaced = 1;
        vdp.interlace_mode2 = 1;
        vdp.odd_field = 1;
    }
    vdp_select_m5_renderers();
    frame_bitmap.viewport.x = (f & BORDERS) ? 14 : 0;

    random_patterns(r, (f & REPEATED_ROWS) != 0);
    const bool repeat = (f & REPEATED_ROWS) != 0;
    random_table(r, PLANE_B, 0x2000, false, repeat);
    random_table(r, PLANE_A, 0x1000, (f & EMPTY_PLANE_A) != 0, repeat);
    random_table(r, WINDOW, 0x1000, false, repeat);
    random_table(r, HSCROLL, 0x400, false, false);
    random_sprites(r, repeat ? 6 : 80);
    uint16_t one = (uint16_t)(r.next() & 0x3FF);
    for (uint16_t &v : vdp.vsram) v = (f & ONE_VSCROLL) ? one : (uint16_t)(r.next() & 0x3FF);
    random_cram(r, 64);
    // Bitmap pixels the ghosting blends with.
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 360; x++) frame_bitmap.data[y * 720 + x] = (uint16_t)(r.next() >> 8);
}

// Draws one frame; the sprite status bits each line raises go into status, then are
// cleared. At switch_line the picture changes from H40 to H32 and stays 320 pixels wide.
void draw_frame(const Scene &s, Random &r, Hash *lines, Hash *status, int switch_line = -1)
{
    const FrameViewport &vp = frame_bitmap.viewport;
    vdp_mark_all_dirty(2048);
    vdp.sprite_scanner(-1);
    for (int line = 0; line < vp.h; line++) {
        vdp.current_line = (uint16_t)line;
        if ((s.flags & PALETTE_WRITES) && line % 16 == 8) random_cram(r, 5);
        if (s.flags & DISPLAY_GAPS) {
            bool on = (line / 8) % 5 != 2;
            vdp.regs[1] = (uint8_t)((vdp.regs[1] & ~VDP_R1_DISPLAY_ENABLE) | (on ? VDP_R1_DISPLAY_ENABLE : 0));
        }
        if (line == switch_line) render_test_reg(12, vdp.regs[12] & ~0x81u);
        render_line(line);
        lines->add(line_buffer[0] + 32 - vp.x, (size_t)(vp.w + 2 * vp.x));
        uint8_t bits[2] = {(uint8_t)(vdp.status & (VDP_STATUS_COLLISION | VDP_STATUS_SPRITE_OVERFLOW)),
                           sprite_dot_overflow};
        status->add(bits, 2);
        vdp.status &= ~(VDP_STATUS_COLLISION | VDP_STATUS_SPRITE_OVERFLOW);
    }
}

uint32_t picture_hash(const Scene &s)
{
    const FrameViewport &vp = frame_bitmap.viewport;
    Hash p;
    int rows = (s.flags & DOUBLE_HEIGHT) ? 2 * vp.h : vp.h;
    for (int y = 0; y < rows; y++) p.add((const uint8_t *)(frame_bitmap.data + y * 720), (size_t)(vp.w + 2 * vp.x) * 2);
    return p.h;
}

void run_scene(const Scene &s, uint32_t *lines, uint32_t *picture)
{
    Random r{s.seed};
    build_scene(s, r);
    Hash h, status;
    draw_frame(s, r, &h, &status);
    *lines = h.h;
    *picture = picture_hash(s);
}

const Scene scenes[] = {
    {"full scroll H40", true, 0, 0x01, 0x00, 0x00, 11, 0x463139d9, 0x6062282a},
    {"full scroll H32", false, 0, 0x01, 0x00, 0x00, 12, 0x43cc92ef, 0x60722f16},
    {"line scroll", true, LINE_SCROLL, 0x01, 0x00, 0x00, 13, 0xa50ef9ca, 0xfb060c9e},
    {"column scroll H40", true, COLUMN_SCROLL, 0x01, 0x00, 0x00, 14, 0x71730768, 0x7f9783c2},
    {"column scroll H32", false, COLUMN_SCROLL | LINE_SCROLL, 0x01, 0x00, 0x00, 15, 0xe8cf71d1, 0xdeef9683},
    {"column scroll one value", true, COLUMN_SCROLL | ONE_VSCROLL, 0x01, 0x00, 0x00, 16, 0xfc2a9ee8, 0x0f524f40},
    {"enhanced column scroll", true, COLUMN_SCROLL | ENHANCED, 0x01, 0x00, 0x00, 17, 0x533c6562, 0xde0c6356},
    {"plane A empty", true, EMPTY_PLANE_A | LINE_SCROLL, 0x01, 0x00, 0x00, 18, 0x79df9e93, 0xd40d1c40},
    {"window left and top", true, LINE_SCROLL, 0x01, 0x06, 0x04, 19, 0x04ecc273, 0x4842e8a3},
    {"window right and bottom", false, COLUMN_SCROLL, 0x01, 0x89, 0x8C, 20, 0x7438e932, 0x0d885cf1},
    {"plane sizes 128 x 32", true, LINE_SCROLL, 0x03, 0x00, 0x00, 21, 0x6b45f468, 0xebeccd50},
    {"invalid plane width, 64 rows", false, COLUMN_SCROLL, 0x12, 0x00, 0x00, 22, 0x604ac0bb, 0x2ce025c9},
    {"shadow and highlight", true, SHADOW | LINE_SCROLL, 0x01, 0x00, 0x00, 23, 0x70ae5161, 0x9226c6e7},
    {"shadow, window and column scroll", false, SHADOW | COLUMN_SCROLL, 0x01, 0x84, 0x00, 24, 0xedcbc785, 0x882b28a8},
    {"interlace mode 2", true, INTERLACE2 | LINE_SCROLL, 0x01, 0x00, 0x03, 25, 0xcde25539, 0xe5fad349},
    {"interlace mode 2 with shadow", true, INTERLACE2 | SHADOW | COLUMN_SCROLL | DOUBLE_HEIGHT, 0x01, 0x00, 0x00, 26,
     0x638def91, 0x47310ebe},
    {"borders, left blank, palette writes", true, BORDERS | LEFT_BLANK | PALETTE_WRITES, 0x01, 0x00, 0x00, 27,
     0x8c85ffb6, 0x80ee3057},
    {"reduced colour and display gaps", false, REDUCED_COLOUR | DISPLAY_GAPS | BORDERS, 0x01, 0x00, 0x00, 28,
     0x06d2bdbb, 0xc33b9256},
    {"no sprite limit", true, NO_SPRITE_LIMIT | COLUMN_SCROLL, 0x11, 0x00, 0x00, 29, 0xa5f38c03, 0xf6355429},
    {"repeated lines and palette writes", true, REPEATED_ROWS | PALETTE_WRITES | BORDERS | ONE_VSCROLL, 0x01, 0x00,
     0x00, 31, 0xe6a31103, 0xb05c1f2a},
    {"repeated lines at double height", false, REPEATED_ROWS | INTERLACE2 | DOUBLE_HEIGHT | ONE_VSCROLL, 0x01, 0x00,
     0x00, 32, 0x534f4818, 0xc177fa34},
    {"repeated lines, display gaps", true, REPEATED_ROWS | DISPLAY_GAPS | COLUMN_SCROLL | ONE_VSCROLL, 0x01, 0x00, 0x00,
     33, 0xf4aea05b, 0x7a73b4fb},
    {"ghosting", true, GHOSTING | PALETTE_WRITES, 0x01, 0x00, 0x00, 30, 0x9b368d35, 0x9ede4ec8},
};

TEST(RenderScenes, FramesMatchTheirHashes)
{
    for (const Scene &s : scenes) {
        uint32_t lines = 0, picture = 0;
        run_scene(s, &lines, &picture);
        EXPECT_EQ(lines, s.want_lines) << s.name;
        EXPECT_EQ(picture, s.want_picture) << s.name;
    }
}

// A frame whose picture no one sees (run-ahead's frames before the one shown) raises the
// same sprite status and leaves the next frame the same as a drawn one; it leaves the
// bitmap alone unless the next picture is made over it (ghosting, double height).
TEST(RenderScenes, UnseenFrameRaisesTheSameStatusAndLeavesTheSameNextFrame)
{
    static uint16_t before[720 * 576];
    for (const Scene &s : scenes) {
        for (bool width_switch : {false, true}) {
            if (width_switch && !s.h40) continue;
            uint32_t status[2], lines[2], picture[2];
            for (int unseen = 0; unseen < 2; unseen++) {
                Random r{s.seed};
                build_scene(s, r);
                memcpy(before, frame_bitmap.data, sizeof before);
                core_config.picture_unseen = (uint8_t)unseen;
                Hash first_lines, first_status;
                draw_frame(s, r, &first_lines, &first_status, width_switch ? 100 : -1);
                core_config.picture_unseen = 0;
                bool carried = (s.flags & (GHOSTING | DOUBLE_HEIGHT)) != 0;
                if (unseen && !carried) {
                    EXPECT_EQ(memcmp(before, frame_bitmap.data, sizeof before), 0) << s.name;
                }
                if (vdp.interlaced) vdp.odd_field ^= 1;
                Hash next_lines, next_status;
                draw_frame(s, r, &next_lines, &next_status);
                status[unseen] = first_status.h * 31 + next_status.h;
                lines[unseen] = next_lines.h;
                picture[unseen] = picture_hash(s);
            }
            EXPECT_EQ(status[1], status[0]) << s.name << " switch " << width_switch;
            EXPECT_EQ(lines[1], lines[0]) << s.name << " switch " << width_switch;
            EXPECT_EQ(picture[1], picture[0]) << s.name << " switch " << width_switch;
        }
    }
}

}  // namespace

}  // namespace render_scenes_test
