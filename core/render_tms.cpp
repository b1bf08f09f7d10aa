// Line renderers of the 8-bit video modes: the TMS9918 modes and Mode 4, backgrounds
// and sprites, with the early-model address masks and the Game Gear window.
#include <cstring>

#include "config.h"
#include "machine.h"
#include "vdp.h"

namespace {

// The table scans walk 32 entries in the TMS modes and 64 in Mode 4, so with the sprite limit
// lifted a list of 80 cannot fill up and the count check doubles as the array bound.
enum : int {
    SPRITE_LIST_MAX = 80,
    BUF = 32,  // line-buffer offset of visible pixel 0
};

// One sprite on one line. The row is counted in pattern lines, with zoom already divided out. Mode
// 4 stores colour 0, as its colours come from the pattern cache.
struct TmsSprite {
    uint8_t row;
    uint8_t x;
    uint8_t pattern;
    uint8_t colour;
};

}  // namespace

static TmsSprite sprite_list[2][SPRITE_LIST_MAX];

// Pattern byte to eight byte masks (0xFF where the bit is set), leftmost pixel first.
static uint64_t bit_mask[256];
static bool masks_built;

// Each mask is put together as bytes and copied, so the leftmost pixel has the lowest address on a
// host of either byte order. Pattern 0xA0 gives FF 00 FF 00 00 00 00 00.
static void build_masks(void)
{
    for (uint32_t p = 0; p < 256; p++) {
        uint8_t bytes[8];
        for (uint32_t m = 0; m < 8; m++) bytes[m] = (p & (0x80u >> m)) ? 0xFF : 0x00;
        memcpy(&bit_mask[p], bytes, 8);
    }
    masks_built = true;
}

// Repeats a byte in all eight lanes. The masking to 8 bits keeps the product free of carries
// between lanes: 0x13 gives 0x1313131313131313.
static inline uint64_t splat(uint32_t byte) { return 0x0101010101010101ull * (byte & 0xFF); }

// This is an ordering test, so it depends on how the model constants are numbered. The models it
// selects apply more register bits as address masks.
static bool early_model(void) { return console_model <= MODEL_SMS; }
static bool eight_bit_console(void) { return !model_is_md_family(console_model); }
// Zero means the mode's own limit, which the scans replace with 4 or 8.
static int sprite_limit(void) { return core_config.no_sprite_limit ? SPRITE_LIST_MAX : 0; }

// Eight pixels: foreground where the pattern bit is set, else background.
static inline void put8(uint8_t *dst, uint32_t pattern, uint32_t fg, uint32_t bg)
{
    // Both colours are moved to 0x10-0x1F. Pattern 0xF0 with foreground 4 and background 1 writes
    // four bytes of 0x14, then four of 0x11.
    uint64_t m = bit_mask[pattern & 0xFF];
    uint64_t v = (splat(0x10 | fg) & m) | (splat(0x10 | bg) & ~m);
    memcpy(dst, &v, 8);
}

// TMS backgrounds --------------------------------------------------------------------

static uint32_t tms_name_base(void) { return (uint32_t)(vdp.regs[2] & 0x0F) << 10; }

// Graphics II pattern table of the third of the screen the line lies in.
static uint32_t tms_m2_pattern_base(int line)
{
    uint32_t t = 4 + (((uint32_t)line >> 6) & 3);
    uint32_t mask = early_model() ? vdp.regs[4] : (vdp.regs[4] | 3u);
    return (t & mask) * 2048;
}

static void ensure_masks(void)
{
    if (!masks_built) build_masks();
}

// Each column goes from name to pattern byte to colour byte. The m2 flag changes only the colour
// lookup: one byte per pattern line instead of one for every eight names.
static void graphics_line(int line, uint32_t pattern_base, bool m2)
{
    ensure_masks();
    const uint8_t *vram = vdp.vram;
    uint32_t names = tms_name_base() + ((uint32_t)line >> 3) * 32;
    uint32_t r = (uint32_t)line & 7;
    uint32_t colour_base = 0, name_mask = 0xFF;
    if (m2) {
        uint32_t t = 4 + (((uint32_t)line >> 6) & 3);
        // The top three register bits mask the third, and on early models the rest mask the name.
        // There, 0x9F gives sel 4, so every third uses the colours at 0x2000, and name_mask 0x4FF,
        // which keeps all eight name bits.
        uint32_t sel = vdp.regs[3] >> 5;
        if (early_model()) {
            name_mask = ((uint32_t)vdp.regs[3] << 3) | 7;
        } else {
            sel |= 3;
        }
        colour_base = (t & sel) * 2048;
    }
    uint8_t *dst = line_buffer[0] + BUF;
    for (uint32_t col = 0; col < 32; col++, dst += 8) {
        uint32_t name = vram[(names + col) & 0x3FFF];
        uint32_t pattern = vram[(pattern_base + name * 8 + r) & 0x3FFF];
        uint32_t colour;
        if (m2) colour = vram[(colour_base + (name & name_mask) * 8 + r) & 0x3FFF];
        else colour = vram[(vdp.regs[3] * 64u + (name >> 3)) & 0x3FFF];
        put8(dst, pattern, colour >> 4, colour & 15);
    }
}

void render_bg_tms_graphics1(int line) { graphics_line(line, (vdp.regs[4] & 7u) * 2048, false); }

void render_bg_tms_graphics2(int line) { graphics_line(line, tms_m2_pattern_base(line), true); }

static void multicolor_line(int line, uint32_t pattern_base)
{
    ensure_masks();
    const uint8_t *vram = vdp.vram;
    uint32_t names = tms_name_base() + ((uint32_t)line >> 3) * 32;
    uint32_t r = ((uint32_t)line >> 2) & 7;
    uint8_t *dst = line_buffer[0] + BUF;
    for (uint32_t col = 0; col < 32; col++, dst += 8) {
        uint32_t name = vram[(names + col) & 0x3FFF];
        uint32_t c = vram[(pattern_base + name * 8 + r) & 0x3FFF];
        put8(dst, 0xF0, c >> 4, c & 15);
    }
}

void render_bg_tms_multicolor(int line) { multicolor_line(line, (vdp.regs[4] & 7u) * 2048); }

void render_bg_tms_multicolor_m2(int line) { multicolor_line(line, tms_m2_pattern_base(line)); }

// Forty 6-pixel columns between two 8-pixel borders.
static void text_line(int line, uint32_t pattern_base, bool invalid)
{
    ensure_masks();
    const uint8_t *vram = vdp.vram;
    uint32_t names = (((uint32_t)vdp.regs[2] << 10) & 0x3C00) + ((uint32_t)line >> 3) * 40;
    uint32_t r = (uint32_t)line & 7;
    uint32_t fg = vdp_text_colour_tms(), bg = vdp_backdrop_colour_m4();
    uint8_t *base = line_buffer[0] + BUF;
    memset(base, 0x40, 8);
    uint8_t *dst = base + 8;
    for (uint32_t col = 0; col < 40; col++, dst += 6) {
        uint32_t pattern;
        // The invalid mode reads no video memory: every column is four foreground and two
        // background pixels.
        if (invalid) {
            pattern = 0xF0;
        } else {
            uint32_t name = vram[(names + col) & 0x3FFF];
            pattern = vram[(pattern_base + name * 8 + r) & 0x3FFF];
        }
        // Eight are written, the next column overwrites the last two.
        put8(dst, pattern & 0xFC, fg, bg);
    }
    // The right border has to come last, because the eight-pixel write of column 39 covers pixels
    // 242-249 and runs two pixels into it.
    memset(base + 248, 0x40, 8);
}

void render_bg_tms_text(int line) { text_line(line, (vdp.regs[4] & 7u) * 2048, false); }

void render_bg_tms_text_m2(int line) { text_line(line, tms_m2_pattern_base(line), false); }

void render_bg_tms_invalid(int line) { text_line(line, 0, true); }

// Mode 4 background ----------------------------------------------------------------

static bool m4_short_screen(void) { return frame_bitmap.viewport.h <= 192; }

// The XOR leaves register bits 0-3 as address bits 10-13 and sets the low ten bits, so the result
// works as an AND mask. With register 2 at 0xFF, y = 20 on a short screen gives 0x3880. On early
// models a clear bit 0 removes address bit 10, and rows 16 and up repeat the rows from 0. Taller
// screens add the row to a base instead.
static uint32_t m4_row_address(uint32_t y)
{
    uint32_t m = (((uint32_t)vdp.regs[2] << 10) ^ 0xC3FFu) & 0xFFFF;
    if (!early_model()) m |= 0x400;
    if (m4_short_screen()) return (((y >> 3) * 64) + 0x3800) & m;
    return (m & 0x3700) + (y >> 3) * 64;
}

void render_bg_mode4(int line)
{
    const uint8_t *vram = vdp.vram;
    uint32_t s = vdp.regs[8];
    if ((vdp.regs[0] & VDP_R0_LOCK_TOP_ROWS) && line < 16) s = 0;
    uint32_t f = s & 7;
    // With s = 10, f is 2 and c0 becomes 30, then 31: two blank pixels, then column 31. All 32
    // columns are still drawn, so the line can run up to seven pixels past the visible 256.
    uint32_t c0 = (256 - s) >> 3;
    uint8_t *out = line_buffer[0] + BUF;
    if (f) {
        memset(out, 0, f);
        c0++;
    }
    out += f;

    uint32_t wrap = m4_short_screen() ? 224 : 256;
    uint32_t y = ((uint32_t)line + vdp.sms_vscroll) % wrap;
    uint32_t y_fixed = (uint32_t)line % wrap;
    bool lock_right = (vdp.regs[0] & VDP_R0_LOCK_RIGHT_COLUMNS) != 0;
    uint32_t row_addr = m4_row_address(y);
    uint32_t fixed_addr = m4_row_address(y_fixed);

    // Early models mask the pattern number separately for the two halves of the pixel bits. When
    // the registers leave all 11 bits on, both lookups would agree, so the single copy is used.
    bool masked = early_model();
    uint32_t mask_lo = (((uint32_t)vdp.regs[4] << 6) & 0x1C0) | 0x63F;
    uint32_t mask_hi = ((uint32_t)vdp.regs[3] << 1) | 0x601;
    if ((mask_lo & 0x7FF) == 0x7FF && (mask_hi & 0x7FF) == 0x7FF) masked = false;

    for (uint32_t i = 0; i < 32; i++, out += 8) {
        uint32_t addr = row_addr, py = y;
        // The last eight columns ignore the vertical scroll, so both the name row and the line
        // inside the cell must change together.
        if (i >= 24 && lock_right) {
            addr = fixed_addr;
            py = y_fixed;
        }
        uint32_t at = (addr + ((c0 + i) & 31) * 2) & 0xFFFF;
        uint32_t entry = vram[at] | ((uint32_t)vram[(at + 1) & 0xFFFF] << 8);
        uint64_t attr = splat((entry >> 7) & 0x30);
        uint32_t row = (py & 7) * 8;
        uint64_t px;
        if (!masked) {
            memcpy(&px, pattern_cache + (entry & 0x7FF) * 64 + row, 8);
        } else {
            uint64_t lo, hi;
            memcpy(&lo, pattern_cache + (entry & mask_lo & 0x7FF) * 64 + row, 8);
            memcpy(&hi, pattern_cache + (entry & mask_hi & 0x7FF) * 64 + row, 8);
            // The low two bits of each pixel come from one cell and the high two from the other:
            // 0x0E and 0x05 combine to 0x06.
            px = (lo & 0x0303030303030303ull) | (hi & 0x0C0C0C0C0C0C0C0Cull);
        }
        px |= attr;
        memcpy(out, &px, 8);
    }
}

// Game Gear window ------------------------------------------------------------------

static void gg_window_finish(void)
{
    if (console_model != MODEL_GAME_GEAR || core_config.gg_extended_screen) return;
    int32_t line = vdp.current_line;
    if (line >= frame_bitmap.viewport.h) return;
    int32_t d = (frame_bitmap.viewport.h - 144) / 2;
    uint8_t *out = line_buffer[0] + BUF;
    if (line < d || line >= d + 144) {
        memset(out, 0x40, 256);
    } else if (frame_bitmap.viewport.x >= 1) {
        memset(out, 0x40, 48);
        memset(out + 208, 0x40, 48);
    }
}

// Sprite scans ----------------------------------------------------------------------

static bool next_line_active(int line) { return line + 1 >= 0 && line + 1 < frame_bitmap.viewport.h; }

void parse_sprites_tms(int line)
{
    int list = (line + 1) & 1;
    // Cleared before the text mode returns, otherwise the list from two lines earlier would be
    // drawn again.
    sprite_list_count[list] = 0;
    if (vdp.regs[1] & VDP_R1_M1) return;  // the text mode has no sprites
    const uint8_t *table = vdp.vram + (((uint32_t)vdp.regs[5] << 7) & 0x3F80);
    int mag = (vdp.regs[1] & VDP_R1_SPRITE_ZOOM) ? 1 : 0;
    int height = (vdp.regs[1] & VDP_R1_SPRITE_16) ? 16 : 8;
    int limit = sprite_limit() ? sprite_limit() : 4;
    int count = 0;
    uint32_t stop = 0;
    for (uint32_t k = 0; k < 32; k++) {
        const uint8_t *e = table + 4 * k;
        int y = e[0];
        if (y == 0xD0) {
            stop = k;
            break;
        }
        if (y >= 224) y -= 256;
        int row = line - y;
        if (row < 0) continue;
        row >>= mag;
        if (row >= height) continue;
        // Tested after the coverage checks, so it takes one covering sprite more than the limit to
        // raise the overflow. The flag waits in sprite_dot_overflow until the next sprite drawing
        // moves it into the status.
        if (count == limit) {
            if (next_line_active(line)) sprite_dot_overflow = VDP_STATUS_SPRITE_OVERFLOW;
            stop = k;
            break;
        }
        TmsSprite &s = sprite_list[list][count++];
        s.row = (uint8_t)row;
        s.x = e[1];
        s.pattern = e[2];
        s.colour = e[3];
    }
    sprite_list_count[list] = (uint8_t)count;
    vdp.status = (uint16_t)((vdp.status & ~(uint32_t)VDP_STATUS_FIFTH_SPRITE) | stop);
}

void parse_sprites_m4(int line)
{
    int list = (line + 1) & 1;
    uint32_t base = ((uint32_t)vdp.regs[5] << 7) & 0x3F00;
    const uint8_t *table = vdp.vram + base;
    // On early models a clear bit 0 of register 5 folds the x and pattern pairs into the first 128
    // bytes: entry 3 is then read at offset 6 instead of 134.
    uint32_t xp_mask = early_model() ? (0x7Fu | (((uint32_t)vdp.regs[5] & 1) << 7)) : 0xFFu;
    bool short_screen = m4_short_screen();
    int wrap_at = frame_bitmap.viewport.h + 16;
    int zoom = (eight_bit_console() && (vdp.regs[1] & VDP_R1_SPRITE_ZOOM)) ? 1 : 0;
    int height = (vdp.regs[1] & VDP_R1_SPRITE_16) ? 16 : 8;
    int limit = sprite_limit() ? sprite_limit() : 8;
    int count = 0;
    // A sprite covers height lines from y, twice as many when zoomed.
    const uint32_t covered = (uint32_t)height << zoom;
    for (uint32_t k = 0; k < 64; k++) {
        int y = table[k];
        if (short_screen && y == 208) break;
        if (y > wrap_at) y -= 256;
        int row = line - y;
        // The unsigned comparison also rejects lines above the sprite, since a negative row
        // becomes a huge number.
        if ((uint32_t)row >= covered) continue;
        row >>= zoom;
        if (count == limit) {
            if (next_line_active(line)) sprite_dot_overflow = VDP_STATUS_SPRITE_OVERFLOW;
            break;
        }
        const uint8_t *xp = table + ((128 + 2 * k) & xp_mask);
        TmsSprite &s = sprite_list[list][count++];
        s.row = (uint8_t)row;
        s.x = xp[0];
        s.pattern = (uint8_t)(height == 16 ? (xp[1] & 0xFE) : xp[1]);
        s.colour = 0;
    }
    sprite_list_count[list] = (uint8_t)count;
}

// Sprite drawing --------------------------------------------------------------------

static inline void sprite_pixel(uint8_t *buf, int pos, uint32_t colour, int collide_x)
{
    uint8_t b = buf[pos];
    if ((b & 0x80) && !(vdp.status & VDP_STATUS_COLLISION)) {
        vdp.status |= VDP_STATUS_COLLISION;
        vdp.collision_position =
            (uint16_t)(((uint32_t)vdp.current_line << 8) | (((uint32_t)collide_x + 13) >> 1 & 0xFF));
    }
    buf[pos] = render_tables.sprite_merge_8bit[((uint32_t)b << 8) | colour];
}

void render_sprites_tms(int list)
{
    vdp.status |= sprite_dot_overflow;
    sprite_dot_overflow = 0;
    list &= 1;
    int big = (vdp.regs[1] & VDP_R1_SPRITE_16) ? 1 : 0, mag = (vdp.regs[1] & VDP_R1_SPRITE_ZOOM) ? 1 : 0;
    int d = 8 << big << mag;
    uint32_t gen = ((uint32_t)vdp.regs[6] << 11) & 0x3800;
    uint8_t *buf = line_buffer[0] + BUF;
    for (int n = 0; n < sprite_list_count[list]; n++) {
        const TmsSprite &s = sprite_list[list][n];
        int x = (s.colour & 0x80) ? s.x - 32 : s.x;
        uint32_t pat = big ? (s.pattern & ~3u) : s.pattern;
        // The parts can be joined with OR because they do not overlap: a 16-line sprite's pattern
        // is a multiple of four. Pattern 5 at row 3 gives offset 35, and its right half is 16
        // bytes on, at 51.
        uint32_t a = gen | s.row | (pat << 3);
        uint32_t bits = (uint32_t)vdp.vram[a & 0x3FFF] << 8;
        if (big) bits |= vdp.vram[(a + 16) & 0x3FFF];
        uint32_t colour = s.colour & 0x0F;
        for (int i = 0; i < d; i++) {
            int px = x + i;
            if (px < 0 || px > 255) continue;
            // Colour 0 is not skipped here, so such a sprite still reaches sprite_pixel and can
            // collide.
            if (!((bits << (i >> mag)) & 0x8000)) continue;
            sprite_pixel(buf, px, colour, px);
        }
    }
    gg_window_finish();
}

void render_sprites_m4(int list)
{
    vdp.status |= sprite_dot_overflow;
    sprite_dot_overflow = 0;
    list &= 1;
    uint32_t pmask = 0xFF | (((uint32_t)vdp.regs[6] << 6) & 0x100);
    if (early_model()) pmask &= 0x13F | (((uint32_t)vdp.regs[6] & 3) << 6);
    bool zoom = eight_bit_console() && (vdp.regs[1] & VDP_R1_SPRITE_ZOOM);
    bool early = early_model();
    int shift = (vdp.regs[0] & VDP_R0_SPRITE_SHIFT) ? 8 : 0;
    uint8_t *buf = line_buffer[0] + BUF;
    int count = sprite_list_count[list];
    for (int n = 0; n < count; n++) {
        const TmsSprite &s = sprite_list[list][n];
        if (early && count - n <= 4) zoom = false;
        int x = s.x - shift;
        uint32_t pattern = ((s.pattern | 0x100u) & pmask) | (uint32_t)(s.row >> 3);
        const uint8_t *src = pattern_cache + (pattern & 0x1FF) * 64 + (s.row & 7) * 8;
        if (!zoom) {
            for (int i = 0; i < 8; i++) {
                int px = x + i;
                uint32_t c = src[i];
                if (!c || px < 0 || px > 255) continue;
                sprite_pixel(buf, px, c, x + i);
            }
        } else {
            for (int i = 0; i < 16; i++) {
                int px = x + i;
                uint32_t c = src[i >> 1];
                if (!c || px < 0 || px > 255) continue;
                sprite_pixel(buf, px, c, x + i);
            }
        }
    }
    gg_window_finish();
}
