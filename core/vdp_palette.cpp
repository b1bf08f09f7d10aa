// Renderer machinery: lookup tables, the output palette, the pattern cache, the line
// driver and the RGB565 line output.
#include <cstring>

#include "config.h"
#include "host.h"
#include "machine.h"
#include "vdp.h"

RenderTables render_tables;
uint8_t line_buffer[2][512];
uint16_t pixel_palette[256];
// Counts the writes of pixel_palette (all of them are in this file), so that the line
// output can tell that the colours did not change.
static uint32_t palette_writes;
uint8_t pattern_cache[0x80000];
uint8_t sprite_dot_overflow;
VdpColumnRange column_split[2];
uint8_t sprite_list_count[2];
uint32_t cram_dots_pending;

const uint16_t sg_palette[16] = {0x0000, 0x0000, 0x2648, 0x5ECF, 0x52BD, 0x7BBE, 0xD289, 0x475E,
                                 0xF2AA, 0xFBCF, 0xD60A, 0xE670, 0x2567, 0xC2F7, 0xCE59, 0xFFFF};
const uint8_t tms_to_sms_color[16] = {0, 0, 8, 12, 16, 48, 1, 60, 2, 3, 5, 15, 4, 51, 21, 63};

static uint16_t rgb565(uint32_t r5, uint32_t g6, uint32_t b5) { return (uint16_t)((r5 << 11) | (g6 << 5) | b5); }

static uint16_t gg_color(uint32_t value)
{
    uint32_t r = value & 15, g = (value >> 4) & 15, b = (value >> 8) & 15;
    return rgb565((r << 1) | (r >> 3), (g << 2) | (g >> 2), (b << 1) | (b >> 3));
}

// Layer merges. Plane pixels: bits 3-0 colour, 5-4 palette, bit 6 priority.
static uint8_t merge_bg(uint32_t b, uint32_t a, bool ste)
{
    bool a_op = (a & 0x0F) != 0, b_op = (b & 0x0F) != 0;
    bool a_pri = (a & 0x40) != 0, b_pri = (b & 0x40) != 0;
    uint32_t chosen;
    if (a_pri && a_op) chosen = a;
    else if (b_pri && b_op) chosen = b;
    else if (a_op) chosen = a;
    else chosen = b;
    bool opaque = (chosen & 0x0F) != 0;
    if (!ste) return opaque ? (uint8_t)(chosen & 0x7F) : 0;
    uint32_t r = (a_pri || b_pri) ? 0x80 : 0;
    if (opaque) r |= chosen & 0x7F;
    return (uint8_t)r;
}

static uint8_t merge_sprite(uint32_t bg, uint32_t sp)
{
    if (!(sp & 0x0F) || (bg & 0x80)) return (uint8_t)bg;
    uint32_t chosen = (sp & 0x40) ? sp : (((bg & 0x40) && (bg & 0x0F)) ? bg : sp);
    return (uint8_t)((chosen & 0x3F) | 0x80);
}

static uint8_t merge_sprite_over_sprite(uint32_t buf, uint32_t sp)
{
    if (!(sp & 0x0F) || (buf & 0x80)) return (uint8_t)buf;
    return (uint8_t)((sp & 0x7F) | 0x80);
}

// Background byte: bit 7 P (a plane pixel had priority), bit 6 Q (the shown plane pixel
// had priority), bits 5-0 colour. Result bits 7-6: 00 shadow, 01 normal, 10 highlight.
static uint8_t merge_final_ste(uint32_t bg, uint32_t sp)
{
    enum : uint32_t { SHADOW = 0x00, NORMAL = 0x40, HIGHLIGHT = 0x80 };
    bool p = (bg & 0x80) != 0, q = (bg & 0x40) != 0;
    uint32_t bgc = bg & 0x3F, spc = sp & 0x3F;
    bool pri = (sp & 0x40) != 0;
    uint32_t colour, level;
    if (!(sp & 0x0F)) {
        colour = bgc;
        level = p ? NORMAL : SHADOW;
    } else if (spc == 0x3F) {
        colour = bgc;
        level = pri ? SHADOW : (q ? NORMAL : SHADOW);
    } else if (spc == 0x3E) {
        colour = bgc;
        if (pri) level = p ? HIGHLIGHT : NORMAL;
        else level = q ? NORMAL : (p ? HIGHLIGHT : NORMAL);
    } else if ((spc & 0x0F) == 0x0E) {
        colour = (pri || !q) ? spc : bgc;
        level = NORMAL;
    } else if (pri) {
        colour = spc;
        level = NORMAL;
    } else {
        colour = q ? bgc : spc;
        level = (q || p) ? NORMAL : SHADOW;
    }
    return (uint8_t)(colour | level);
}

static uint8_t merge_sprite_8bit(uint32_t bg, uint32_t sc)
{
    if (!(sc & 0x0F) || (bg & 0x80)) return (uint8_t)bg;
    if ((bg & 0x20) && (bg & 0x0F)) return (uint8_t)((bg | 0x80) & ~0x40u);
    return (uint8_t)(0x90 | (sc & 0x0F));
}

void render_init_tables(void)
{
    // The tables never change: built by the first machine, kept for every later one.
    static bool built;
    if (built) return;
    built = true;
    RenderTables &t = render_tables;
    for (uint32_t hi = 0; hi < 256; hi++) {
        for (uint32_t lo = 0; lo < 256; lo++) {
            uint32_t i = (hi << 8) | lo;
            t.bg_merge[i] = merge_bg(hi, lo, false);
            t.bg_merge_ste[i] = merge_bg(hi, lo, true);
            t.sprite_merge[i] = merge_sprite(hi, lo);
            t.sprite_over_sprite[i] = merge_sprite_over_sprite(hi, lo);
            t.final_merge_ste[i] = merge_final_ste(hi, lo);
            t.sprite_merge_8bit[i] = merge_sprite_8bit(hi, lo);
        }
    }
    for (uint32_t c = 0; c < 512; c++) {
        uint32_t v[3] = {c & 7, (c >> 3) & 7, (c >> 6) & 7};
        uint32_t sh[3], no[3], hl[3];
        for (int k = 0; k < 3; k++) {
            uint32_t x = v[k], w = x + 7;
            bool green = k == 1;
            no[k] = green ? ((x << 3) | (x >> 1)) : ((x << 2) | (x >> 2));
            sh[k] = green ? ((x << 2) | (x >> 2)) : (x << 1);
            hl[k] = green ? ((w << 2) | (w >> 2)) : ((w << 1) | (w >> 3));
        }
        t.color_m5[0][c] = rgb565(sh[0], sh[1], sh[2]);
        t.color_m5[1][c] = rgb565(no[0], no[1], no[2]);
        t.color_m5[2][c] = rgb565(hl[0], hl[1], hl[2]);
    }
    for (uint32_t c = 0; c < 64; c++) {
        uint32_t r = 5 * (c & 3), g = 5 * ((c >> 2) & 3), b = 5 * ((c >> 4) & 3);
        t.color_sms[c] = rgb565((r << 1) | (r >> 3), (g << 2) | (g >> 2), (b << 1) | (b >> 3));
    }
    for (uint32_t i = 0; i < 1024; i++) {
        uint32_t vflip = (i >> 9) & 1, hflip = (i >> 8) & 1, size = (i >> 4) & 15;
        uint32_t row = (i >> 2) & 3, col = i & 3;
        uint32_t width = ((size >> 2) & 3) + 1, height = (size & 3) + 1;
        if (row >= height || col >= width) {
            t.sprite_cell[i] = 0xFF;
            continue;
        }
        uint32_t c = hflip ? width - 1 - col : col, r = vflip ? height - 1 - row : row;
        t.sprite_cell[i] = (uint8_t)(c * height + r);
    }
    for (uint32_t i = 0; i < 65536; i++) {
        uint32_t b = i & 0xFF, a = i >> 8, v = 0;
        for (uint32_t m = 0; m < 8; m++) {
            uint32_t f = (((a >> (7 - m)) & 1) << 3) | (((b >> (7 - m)) & 1) << 2);
            v |= f << (4 * m);
        }
        t.bitplane[i] = v;
    }
}

// The row the line output converted last. The active lines of a frame are output one
// after the other with nothing else writing the picture in between, so an active line
// whose bytes and colours equal the line before it copies that line's row.
static struct {
    uint8_t bytes[512];
    const uint16_t *data;
    const uint16_t *row;
    int32_t line, start, count, pitch;
    uint32_t palette_writes;
} last_output = {{0}, nullptr, nullptr, -2, 0, 0, 0, 0};

void render_reset(void)
{
    // A run-ahead state load keeps the picture of the hidden frames: it is the one shown.
    if (frame_bitmap.data && frame_bitmap.pitch > 0 && frame_bitmap.height > 0 && !core_config.keep_picture_on_reset)
        memset(frame_bitmap.data, 0, (size_t)frame_bitmap.pitch * (size_t)frame_bitmap.height);
    memset(line_buffer, 0, sizeof line_buffer);
    memset(pixel_palette, 0, sizeof pixel_palette);
    palette_writes++;
    last_output.line = -2;
    if (!vdp_pattern_cache_held()) memset(pattern_cache, 0, sizeof pattern_cache);
    sprite_dot_overflow = 0;
    sprite_list_count[0] = sprite_list_count[1] = 0;
    vdp.collision_position = 0;
    cram_dots_pending = 0;
}

void render_update_color_m5(int entry, uint32_t colour)
{
    palette_writes++;
    uint32_t e = (uint32_t)entry & 0x3F;
    uint32_t c = (vdp.regs[0] & VDP_R0_FULL_COLOUR) ? (colour & 0x1FF) : (colour & 0x49);
    if (vdp.regs[12] & VDP_R12_SHADOW_HIGHLIGHT) {
        pixel_palette[e] = render_tables.color_m5[0][c];
        pixel_palette[e | 0x40] = render_tables.color_m5[1][c];
        pixel_palette[e | 0x80] = render_tables.color_m5[2][c];
    } else {
        uint16_t n = render_tables.color_m5[1][c];
        pixel_palette[e] = pixel_palette[e | 0x40] = pixel_palette[e | 0x80] = n;
    }
}

void render_update_color_m4(int entry, uint32_t value)
{
    palette_writes++;
    uint32_t a = (uint32_t)entry & 0x7F;
    uint8_t model = console_model;
    bool sg = model_is_sg1000(model);
    uint32_t tms_index = a & 15;
    if (tms_index == 0) tms_index = vdp_backdrop_colour_m4();
    uint16_t e;
    if (vdp.regs[0] & VDP_R0_M4) {
        if (model == MODEL_GAME_GEAR) e = gg_color(value);
        else if (sg) e = sg_palette[tms_index];
        else e = render_tables.color_sms[value & 0x3F];
        pixel_palette[a] = pixel_palette[a | 0x20] = pixel_palette[a | 0x80] = pixel_palette[a | 0xA0] = e;
        return;
    }
    if (sg) e = sg_palette[tms_index];
    else if (model == MODEL_GAME_GEAR) e = gg_color(value);
    else if (model == MODEL_GG_SMS) e = render_tables.color_sms[value & 0x3F];
    else if (model_has_md_vdp(model)) e = 0;
    else e = render_tables.color_sms[tms_to_sms_color[tms_index]];
    if (a == 0x40 || a == (vdp_backdrop_colour_m4() | 0x10u)) {
        pixel_palette[0x10] = pixel_palette[0x30] = pixel_palette[0x40] = e;
        pixel_palette[0x90] = pixel_palette[0xB0] = e;
        if (a == 0x40) return;
    }
    if ((a & 15) == 0) return;
    pixel_palette[a] = pixel_palette[a | 0x20] = pixel_palette[a | 0x80] = pixel_palette[a | 0xA0] = e;
}

// Pattern cache -------------------------------------------------------------------

void update_pattern_cache_m5(int count)
{
    if (count > 2048) count = 2048;
    for (int i = 0; i < count; i++) {
        uint32_t p = vdp.dirty_list[i] & 0x7FF;
        uint32_t dirty = vdp.pattern_dirty[p];
        for (uint32_t r = 0; r < 8; r++) {
            if (!(dirty & (1u << r))) continue;
            const uint8_t *src = vdp.vram + 32 * p + 4 * r;
            uint32_t bits = src[0] | ((uint32_t)src[1] << 8) | ((uint32_t)src[2] << 16) | ((uint32_t)src[3] << 24);
            uint8_t *n = pattern_cache + ((0u << 11) | p) * 64;
            uint8_t *h = pattern_cache + ((1u << 11) | p) * 64;
            uint8_t *v = pattern_cache + ((2u << 11) | p) * 64;
            uint8_t *hv = pattern_cache + ((3u << 11) | p) * 64;
            for (uint32_t k = 0; k < 8; k++) {
                uint8_t px = (uint8_t)((bits >> (4 * k)) & 15);
                n[r * 8 + (k ^ 3)] = px;
                h[r * 8 + (k ^ 4)] = px;
                v[(7 - r) * 8 + (k ^ 3)] = px;
                hv[(7 - r) * 8 + (k ^ 4)] = px;
            }
        }
        vdp.pattern_dirty[p] = 0;
    }
}

void update_pattern_cache_m4(int count)
{
    if (count > 2048) count = 2048;
    for (int i = 0; i < count; i++) {
        uint32_t p = vdp.dirty_list[i] & 0x7FF;
        uint32_t dirty = vdp.pattern_dirty[p];
        vdp.pattern_dirty[p] = 0;
        if (p >= 512) continue;
        for (uint32_t r = 0; r < 8; r++) {
            if (!(dirty & (1u << r))) continue;
            const uint8_t *src = vdp.vram + 32 * p + 4 * r;
            uint32_t low = src[0] | ((uint32_t)src[1] << 8), high = src[2] | ((uint32_t)src[3] << 8);
            uint32_t bits = (render_tables.bitplane[low] >> 2) | render_tables.bitplane[high];
            uint8_t *n = pattern_cache + ((0u << 9) | p) * 64;
            uint8_t *h = pattern_cache + ((1u << 9) | p) * 64;
            uint8_t *v = pattern_cache + ((2u << 9) | p) * 64;
            uint8_t *hv = pattern_cache + ((3u << 9) | p) * 64;
            for (uint32_t m = 0; m < 8; m++) {
                uint8_t px = (uint8_t)((bits >> (4 * m)) & 15);
                n[r * 8 + m] = px;
                h[r * 8 + (7 - m)] = px;
                v[(7 - r) * 8 + m] = px;
                hv[(7 - r) * 8 + (7 - m)] = px;
            }
        }
    }
}

// Window split ----------------------------------------------------------------------

void window_clip_setup(void)
{
    uint32_t p = vdp.regs[17] & VDP_WINDOW_SPLIT;
    bool right = (vdp.regs[17] & VDP_R17_WINDOW_RIGHT) != 0;
    uint8_t w = vdp_h40() ? 20 : 16;
    VdpColumnRange &plane = column_split[0];
    VdpColumnRange &window = column_split[1];
    plane = VdpColumnRange{0, 0, 0};
    window = VdpColumnRange{0, 0, 0};
    if (p == 0) {
        if (right) window = VdpColumnRange{0, w, 1};
        else plane = VdpColumnRange{0, w, 1};
    } else if (p <= w) {
        if (right) {
            plane = VdpColumnRange{0, (uint8_t)p, 1};
            window = VdpColumnRange{(uint8_t)p, w, 1};
        } else {
            window = VdpColumnRange{0, (uint8_t)p, 1};
            plane = VdpColumnRange{(uint8_t)p, w, 1};
        }
    } else if (right) {
        plane = VdpColumnRange{0, w, 1};
    } else {
        window = VdpColumnRange{0, w, 1};
    }
}

// Line driver and output --------------------------------------------------------------

// Clamps a line-buffer span so that it stays inside the 512-byte buffer.
static bool clamp_span(int32_t *start, int32_t *count)
{
    if (*start < 0) {
        *count += *start;
        *start = 0;
    }
    if (*start + *count > 512) *count = 512 - *start;
    return *count > 0;
}

static void fill_backdrop(int32_t start, int32_t count)
{
    if (clamp_span(&start, &count)) memset(line_buffer[0] + start, 0x40, (size_t)count);
}

// A picture no one sees (a run-ahead frame before the one shown) is not put out, unless
// the next picture is made over it: LCD ghosting blends into it, double-height interlace
// keeps its field.
static bool picture_unseen(void)
{
    return core_config.picture_unseen && !core_config.lcd_ghosting &&
           !(vdp.interlaced && core_config.interlaced_double_height);
}

void render_line(int line)
{
    int32_t b = frame_bitmap.viewport.x;
    int32_t w = frame_bitmap.viewport.w;
    bool sg = model_is_sg1000(console_model);
    if (vdp_display_enabled()) {
        if (vdp.dirty_count) {
            vdp.pattern_converter(vdp.dirty_count);
            vdp.dirty_count = 0;
        }
        if (!picture_unseen() || !render_bg_m5_unseen(line)) vdp.bg_renderer(line);
        vdp.sprite_renderer(line & 1);
        if ((vdp.regs[0] & VDP_R0_LEFT_COLUMN_BLANK) && !sg) fill_backdrop(32, 8);
        if (line != frame_bitmap.viewport.h - 1) vdp.sprite_scanner(line);
        if (b > 0) {
            fill_backdrop(32 - b, b);
            fill_backdrop(32 + w, b);
        }
    } else {
        if (!model_is_md_family(console_model)) {
            vdp.status |= sprite_dot_overflow;
            sprite_dot_overflow = 0;
            vdp.sprite_scanner(line);
        }
        fill_backdrop(32 - b, w + 2 * b);
    }
    render_output_line(line);
}

void render_blank_line(int line, int x, int width)
{
    fill_backdrop(32 + x, width);
    render_output_line(line);
}

// Eight pixels a pass: fewer loop steps per load and store.
[[gnu::always_inline]] static inline void convert_line(uint16_t *dst, const uint8_t *src, int32_t n,
                                                       const uint16_t *palette)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        dst[i] = palette[src[i]];
        dst[i + 1] = palette[src[i + 1]];
        dst[i + 2] = palette[src[i + 2]];
        dst[i + 3] = palette[src[i + 3]];
        dst[i + 4] = palette[src[i + 4]];
        dst[i + 5] = palette[src[i + 5]];
        dst[i + 6] = palette[src[i + 6]];
        dst[i + 7] = palette[src[i + 7]];
    }
    for (; i < n; i++) dst[i] = palette[src[i]];
}

static bool repeats_last_output(int line, int32_t start, int32_t n, const uint8_t *src)
{
    const auto &last = last_output;
    return line == last.line + 1 && line > 0 && line < frame_bitmap.viewport.h && start == last.start &&
           n == last.count && frame_bitmap.data == last.data && frame_bitmap.pitch == last.pitch &&
           palette_writes == last.palette_writes && memcmp(src, last.bytes, (size_t)n) == 0;
}

// Converts a line buffer (pixel x at 32 + x) through a palette into the line's bitmap
// row. Only lines in pixel_palette's colours may copy the row before.
[[gnu::always_inline]] static inline void output_line(int line, const uint8_t *buffer, const uint16_t *palette)
{
    if (picture_unseen()) {
        last_output.line = -2;
        return;
    }
    bool own_palette = palette != pixel_palette;
    if (own_palette) last_output.line = -2;
    const FrameViewport &vp = frame_bitmap.viewport;
    int32_t lines = vdp.frame_lines ? vdp.frame_lines : 262;
    int32_t row = (line + vp.y) % lines;
    if (row < 0) return;
    if (vdp.interlaced && core_config.interlaced_double_height) row = 2 * row + (vdp.odd_field & 1);
    if (!frame_bitmap.data || row >= frame_bitmap.height || frame_bitmap.pitch <= 0) return;

    int32_t start = 32 - vp.x, n = vp.w + 2 * vp.x;
    if (!clamp_span(&start, &n)) return;
    if (n > frame_bitmap.pitch / 2) n = frame_bitmap.pitch / 2;
    const uint8_t *src = buffer + start;

    if (core_config.ntsc_filter || core_config.lcd_ghosting) last_output.line = -2;
    if (core_config.ntsc_filter) {
        if (vdp_h40()) md_ntsc_filter_line(md_ntsc_table, palette, src, n, row);
        else sms_ntsc_filter_line(sms_ntsc_table, palette, src, n, row);
        return;
    }

    uint16_t *dst = (uint16_t *)((uint8_t *)frame_bitmap.data + (size_t)row * (size_t)frame_bitmap.pitch);
    uint32_t f = core_config.lcd_ghosting;
    if (!f) {
        if (!own_palette && repeats_last_output(line, start, n, src)) {
            memcpy(dst, last_output.row, (size_t)n * 2);
            last_output.line = line;
            last_output.row = dst;
            return;
        }
        convert_line(dst, src, n, palette);
        if (own_palette) return;
        memcpy(last_output.bytes, src, (size_t)n);
        last_output.start = start;
        last_output.count = n;
        last_output.data = frame_bitmap.data;
        last_output.pitch = frame_bitmap.pitch;
        last_output.palette_writes = palette_writes;
        last_output.line = line;
        last_output.row = dst;
        return;
    }
    for (int32_t i = 0; i < n; i++) {
        uint32_t nw = palette[src[i]], old = dst[i], out = 0;
        static const uint32_t shifts[3] = {11, 5, 0};
        static const uint32_t masks[3] = {31, 63, 31};
        for (int k = 0; k < 3; k++) {
            uint32_t o = (old >> shifts[k]) & masks[k], c = (nw >> shifts[k]) & masks[k];
            if (o > c) c += ((o - c) * f) >> 8;
            out |= c << shifts[k];
        }
        dst[i] = (uint16_t)out;
    }
}

void render_output_line(int line) { output_line(line, line_buffer[0], pixel_palette); }

// CRAM dots ---------------------------------------------------------------------------

// With the display off the video chip shows the backdrop on every pixel, and a CRAM write
// shows the colour it writes on the two pixels of its access slot, where the beam is
// when it is made. A DMA to CRAM paints a line so, one word a slot, at the blanking rate.
// The writes of a line are kept as they come and the line is drawn again at its end.
enum : uint32_t { CRAM_DOTS_MAX = 256 };  // more than a line's access slots

struct CramDot {
    int32_t x;        // the slot's first pixel in the bitmap row (0: the left border's first)
    uint16_t colour;  // 9-bit colours as shown: the one written, the backdrop after it
    uint16_t after;
};

static struct {
    int32_t line;
    uint16_t before;  // the backdrop at the line's first write
    CramDot dots[CRAM_DOTS_MAX];
} cram_dots;

static uint32_t shown_colour(uint32_t colour)
{
    return (vdp.regs[0] & VDP_R0_FULL_COLOUR) ? (colour & 0x1FF) : (colour & 0x49);
}

// v / d rounded down, for a positive d.
static inline int32_t floor_div(int32_t v, int32_t d) { return v >= 0 ? v / d : -((d - 1 - v) / d); }

void render_note_cram_dot(uint32_t cycles, uint32_t entry, uint32_t colour)
{
    if (cram_dots_pending == 0 || cram_dots.line != vdp.current_line) {
        cram_dots_pending = 0;
        cram_dots.line = vdp.current_line;
        cram_dots.before = (uint16_t)shown_colour(vdp.cram[vdp.border]);
    }
    if (cram_dots_pending >= CRAM_DOTS_MAX) return;
    const int32_t line_clocks = VDP_LINE_CLOCKS;
    int32_t o = (int32_t)(cycles - line_start_cycle);
    if (o < -line_clocks) o = -line_clocks;
    if (o > 2 * line_clocks) o = 2 * line_clocks;
    // The access slot, counted from the picture's first pixel.
    int32_t slot = vdp_h40() ? floor_div(o - VDP_H40_FIRST_PIXEL, 16) : floor_div(o - VDP_H32_FIRST_PIXEL, 20);
    CramDot &d = cram_dots.dots[cram_dots_pending++];
    d.x = 2 * slot + frame_bitmap.viewport.x;
    d.colour = (uint16_t)shown_colour(colour);
    d.after = entry == vdp.border ? d.colour : (uint16_t)shown_colour(vdp.cram[vdp.border]);
}

void render_cram_dots(int line, bool draw)
{
    uint32_t count = cram_dots_pending;
    cram_dots_pending = 0;
    // A display switched on during the line leaves the line as the register write drew it.
    if (!draw || !count || cram_dots.line != line || vdp_display_enabled()) return;
    int32_t origin = 32 - frame_bitmap.viewport.x;
    int32_t n = frame_bitmap.viewport.w + 2 * frame_bitmap.viewport.x;
    if (origin < 0 || n <= 0 || origin + n > 512) return;  // no Mode 5 picture is laid out so

    static uint8_t buffer[512];
    uint16_t palette[256];
    int16_t index_of[512];
    memset(index_of, 0xFF, sizeof index_of);
    uint32_t used = 0;
    // A colour's palette index. The line's colours are the backdrop before it and those
    // written, fewer than 256 in the time a line has.
    auto index = [&](uint32_t colour) -> uint8_t {
        if (index_of[colour] < 0) {
            if (used == 256) return 255;
            palette[used] = render_tables.color_m5[1][colour];
            index_of[colour] = (int16_t)used++;
        }
        return (uint8_t)index_of[colour];
    };
    auto within = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };

    uint8_t *row = buffer + origin;
    int32_t pos = 0;
    uint8_t backdrop = index(cram_dots.before);
    for (uint32_t k = 0; k < count; k++) {
        const CramDot &d = cram_dots.dots[k];
        int32_t a = within(d.x, pos, n), e = within(d.x + 2, a, n);
        uint8_t written = index(d.colour);
        if (a > pos) memset(row + pos, backdrop, (size_t)(a - pos));
        if (a < e) row[a] = written;
        if (a + 1 < e) row[a + 1] = written;
        pos = e;
        backdrop = d.after == d.colour ? written : index(d.after);
    }
    if (n > pos) memset(row + pos, backdrop, (size_t)(n - pos));
    output_line(line, buffer, palette);
}
