// Mode 5 background: planes A and B, the window, and their priority merge.
//
// Plane B is drawn into line buffer 0, plane A and the window into buffer 1; the merged
// line ends in buffer 0. Visible pixel x sits at offset 32 + x, the 32 bytes before it take
// the partial column of a finely scrolled plane.
#include <cstring>

#include "config.h"
#include "machine.h"
#include "vdp.h"

enum { MAX_PAIRS = 20, SLOTS = MAX_PAIRS + 1 };  // slot 0: the partial pair at the left edge

// Per-slot vertical positions of the left and right cell of a 16-pixel column pair.
struct PlaneRows {
    int32_t left[SLOTS];
    int32_t right[SLOTS];
};

static uint32_t visible_width(void) {
    int32_t w = frame_bitmap.viewport.w;
    if (w < 0) w = 0;
    if (w > 320) w = 320;
    return (uint32_t)w;
}

static uint32_t read_pair(uint32_t addr) {
    const uint8_t* p = vdp.vram + (addr & 0xFFFC);
    return p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Eight pixels of a cell from the pattern cache with the entry's palette and priority
// (bits 15-13) OR-ed into every byte.
static inline void put_cell(uint8_t* dst, uint32_t entry, uint32_t cache_offset) {
    uint64_t v;
    memcpy(&v, pattern_cache + cache_offset, 8);
    v |= (uint64_t)((entry >> 9) & 0x70) * 0x0101010101010101ull;
    memcpy(dst, &v, 8);
}

// Cache offset of an entry's pattern row: 8-line cells, or 16-line cells made of two
// consecutive patterns whose halves swap under vertical flip.
static inline uint32_t cell_offset(uint32_t entry, uint32_t row, bool im2) {
    entry &= 0xFFFF;
    if (!im2) return ((entry & 0x1FFF) << 6) + (row << 3);
    uint32_t flip = (entry >> 11) & 3;
    uint32_t half = (row >> 3) ^ (flip >> 1);
    uint32_t pattern = (((entry & 0x3FF) << 1) | half) & 0x7FF;
    return (((flip << 11) | pattern) << 6) + ((row & 7) << 3);
}

// The plane's size, read once per plane drawn.
struct PlaneGeometry {
    uint32_t line_mask;
    uint32_t row_shift;
};

// Name-table row address and pattern row of a vertical position in the plane.
static inline void plane_row(const PlaneGeometry& g, int32_t y, bool im2, uint32_t* addr, uint32_t* row) {
    uint32_t uy = (uint32_t)y;
    if (!im2) {
        uy &= g.line_mask;
        *addr = ((uy >> 3) << g.row_shift) & 0x1FC0;
        *row = uy & 7;
    } else {
        uy &= 2u * g.line_mask + 1;
        *addr = (((uy >> 4) & (g.line_mask >> 3)) << g.row_shift) & 0x1FC0;
        *row = uy & 15;
    }
}

static inline void draw_pair(uint8_t* dst, const PlaneGeometry& g, uint32_t base, uint32_t column, int32_t y_left,
                             int32_t y_right, bool im2) {
    uint32_t addr, row;
    plane_row(g, y_left, im2, &addr, &row);
    uint32_t pair = read_pair(base + addr + 4 * column);
    put_cell(dst, pair, cell_offset(pair, row, im2));
    if (y_right != y_left) {
        plane_row(g, y_right, im2, &addr, &row);
        pair = read_pair(base + addr + 4 * column);
    }
    pair >>= 16;
    put_cell(dst + 8, pair, cell_offset(pair, row, im2));
}

// Draws a plane over screen column pairs [first, last) with horizontal scroll h. When the
// scroll is not a multiple of 16 a partial pair goes in front; left of a window edge it is
// fetched one column further right, as the hardware does. With one vertical position for
// the whole line (uniform), every pair reads the same name-table row.
template <bool im2>
static void draw_plane(uint8_t* buf, uint32_t base, uint32_t h, uint32_t first, uint32_t last, const PlaneRows& rows,
                       bool uniform) {
    const PlaneGeometry g = {vdp.plane_line_mask, vdp.plane_row_shift};
    uint32_t mask = vdp.plane_column_mask;
    uint32_t fine = h & 15;
    uint32_t column = mask + first - ((h >> 4) & mask);
    uint32_t offset = 32 + 16 * first;
    if (fine) {
        uint32_t partial = first > 0 ? column + 1 : column;
        draw_pair(buf + offset - 16 + fine, g, base, partial & mask, rows.left[0], rows.right[0], im2);
        offset += fine;
    }
    if (uniform) {
        uint32_t addr, row;
        plane_row(g, rows.left[0], im2, &addr, &row);
        const uint32_t line_base = base + addr;
        for (uint32_t s = first; s < last; s++, offset += 16) {
            column++;
            uint32_t pair = read_pair(line_base + 4 * (column & mask));
            put_cell(buf + offset, pair, cell_offset(pair, row, im2));
            put_cell(buf + offset + 8, pair >> 16, cell_offset(pair >> 16, row, im2));
        }
        return;
    }
    // Column scroll: neighbouring pairs mostly share a row, which is then worked out once.
    int32_t row_y = rows.left[first + 1] + 1;
    uint32_t line_base = 0, row = 0;
    for (uint32_t s = first; s < last; s++, offset += 16) {
        column++;
        int32_t y_left = rows.left[s + 1], y_right = rows.right[s + 1];
        if (y_left != y_right) {
            draw_pair(buf + offset, g, base, column & mask, y_left, y_right, im2);
            continue;
        }
        if (y_left != row_y) {
            uint32_t addr;
            plane_row(g, y_left, im2, &addr, &row);
            line_base = base + addr;
            row_y = y_left;
        }
        uint32_t pair = read_pair(line_base + 4 * (column & mask));
        put_cell(buf + offset, pair, cell_offset(pair, row, im2));
        put_cell(buf + offset + 8, pair >> 16, cell_offset(pair >> 16, row, im2));
    }
}

static void draw_window(uint8_t* buf, uint32_t first, uint32_t last, int line, bool im2) {
    bool h40 = vdp_h40();
    uint32_t y = im2 ? 2u * (uint32_t)line + (vdp.odd_field & 1) : (uint32_t)line;
    uint32_t row = im2 ? (y & 15) : (y & 7);
    uint32_t addr = vdp.window_base + ((y >> (im2 ? 4 : 3)) << (h40 ? 7 : 6));
    for (uint32_t k = first; k < last; k++) {
        uint32_t pair = read_pair(addr + 4 * k);
        uint8_t* dst = buf + 32 + 16 * k;
        put_cell(dst, pair, cell_offset(pair, row, im2));
        put_cell(dst + 8, pair >> 16, cell_offset(pair >> 16, row, im2));
    }
}

enum VscrollKind { VSCROLL_FULL, VSCROLL_COLUMN, VSCROLL_ENHANCED };

// Whether every slot of the line has one vertical position.
static bool rows_uniform(const PlaneRows& rows) {
    uint32_t differ = 0;
    for (int s = 0; s < SLOTS; s++)
        differ |= (uint32_t)(rows.left[s] ^ rows.left[0]) | (uint32_t)(rows.right[s] ^ rows.left[0]);
    return differ == 0;
}

// Vertical positions for every slot of one plane (0 = A, 1 = B).
static void plane_rows(PlaneRows* out, int plane, int line, uint32_t pairs, VscrollKind kind, bool im2) {
    int32_t base_y = im2 ? 2 * line + (vdp.odd_field & 1) : line;
    if (kind == VSCROLL_FULL) {
        // One position for the line: draw_plane reads slot 0 only.
        out->left[0] = out->right[0] = base_y + vdp.vsram[plane];
        return;
    }
    // The partial pair at the left edge scrolls by VSRAM 38 & 39 in H40, by 0 in H32.
    int32_t edge = vdp_h40() ? (vdp.vsram[38] & vdp.vsram[39]) : 0;
    out->left[0] = out->right[0] = base_y + edge;
    for (uint32_t s = 0; s < MAX_PAIRS; s++) out->left[s + 1] = out->right[s + 1] = base_y + vdp.vsram[2 * s + plane];
    if (kind != VSCROLL_ENHANCED || pairs == 0) return;
    // Smoothing: the right cell of each pair takes the midpoint towards the next pair, unless
    // the two columns are too far apart.
    int32_t limit = core_config.enhanced_vscroll_step;
    int32_t mask = vdp.plane_line_mask;
    int32_t t = 0;
    for (uint32_t s = 0; s < pairs; s++) {
        int32_t y0 = out->left[s + 1] & mask;
        if (s + 1 < pairs) {
            int32_t y1 = out->left[s + 2] & mask;
            t = (y1 - y0) / 2;
            if (t < 0 ? -t >= limit : t >= limit) t = 0;
        }
        out->right[s + 1] = y0 + t;
        out->left[s + 1] = y0;
    }
}

static void render_bg_m5(int line, VscrollKind kind, bool im2) {
    uint32_t width = visible_width();
    uint32_t pairs = width / 16;
    uint8_t* buf_b = line_buffer[0];
    uint8_t* buf_a = line_buffer[1];

    const uint8_t* hs = vdp.vram + ((vdp.hscroll_base + ((uint32_t)line & vdp.hscroll_line_mask) * 4) & 0xFFFC);
    uint32_t ha = hs[0] | ((uint32_t)hs[1] << 8);
    uint32_t hb = hs[2] | ((uint32_t)hs[3] << 8);

    PlaneRows rows;
    plane_rows(&rows, 1, line, pairs, kind, im2);
    bool uniform = kind == VSCROLL_FULL || rows_uniform(rows);
    if (im2)
        draw_plane<true>(buf_b, vdp.plane_b_base, hb, 0, pairs, rows, uniform);
    else
        draw_plane<false>(buf_b, vdp.plane_b_base, hb, 0, pairs, rows, uniform);

    uint32_t split = vdp.regs[18] & VDP_WINDOW_SPLIT;
    bool window_line = ((uint32_t)line >= 8 * split) == ((vdp.regs[18] & VDP_R18_WINDOW_DOWN) != 0);
    if (window_line) {
        draw_window(buf_a, 0, pairs, line, im2);
    } else {
        const VdpColumnRange& a = column_split[0];
        const VdpColumnRange& win = column_split[1];
        if (a.enable) {
            uint32_t last = a.right < pairs ? a.right : pairs;
            if (a.left < last) {
                plane_rows(&rows, 0, line, pairs, kind, im2);
                uniform = kind == VSCROLL_FULL || rows_uniform(rows);
                if (im2)
                    draw_plane<true>(buf_a, vdp.plane_a_base, ha, a.left, last, rows, uniform);
                else
                    draw_plane<false>(buf_a, vdp.plane_a_base, ha, a.left, last, rows, uniform);
            }
        }
        if (win.enable) draw_window(buf_a, win.left, win.right < pairs ? win.right : pairs, line, im2);
    }

    render_merge_planes(buf_b + 32, buf_a + 32, width, (vdp.regs[12] & VDP_R12_SHADOW_HIGHLIGHT) != 0);
}

// The priority merge of bg_merge and bg_merge_ste, worked out for each pixel with byte
// masks so that the compiler takes many pixels at once: A shows where it is opaque and
// either has priority or B is not both opaque and with priority; B shows otherwise, as 0
// where it is transparent. Shadow/highlight adds bit 7 when either pixel had priority.
static inline uint8_t merge_pixel(uint8_t av, uint8_t bv) {
    uint8_t a_op = (av & 0x0F) ? 0xFF : 0;
    uint8_t b_op = (bv & 0x0F) ? 0xFF : 0;
    uint8_t a_pri = (av & 0x40) ? 0xFF : 0;
    uint8_t b_pri = (bv & 0x40) ? 0xFF : 0;
    uint8_t a_shows = a_op & (a_pri | (uint8_t)~(b_op & b_pri));
    return (uint8_t)(((av & a_shows) | (bv & b_op & (uint8_t)~a_shows)) & 0x7F);
}

void render_merge_planes(uint8_t* __restrict b, const uint8_t* __restrict a, uint32_t width, bool ste) {
    if (ste) {
        for (uint32_t x = 0; x < width; x++)
            b[x] = (uint8_t)(merge_pixel(a[x], b[x]) | (((a[x] | b[x]) & 0x40) << 1));
        return;
    }
    for (uint32_t x = 0; x < width; x++) b[x] = merge_pixel(a[x], b[x]);
}

void render_bg_m5_fullscroll(int line) { render_bg_m5(line, VSCROLL_FULL, false); }
void render_bg_m5_vscroll(int line) { render_bg_m5(line, VSCROLL_COLUMN, false); }
void render_bg_m5_vscroll_enhanced(int line) { render_bg_m5(line, VSCROLL_ENHANCED, false); }
void render_bg_m5_im2_fullscroll(int line) { render_bg_m5(line, VSCROLL_FULL, true); }
void render_bg_m5_im2_vscroll(int line) { render_bg_m5(line, VSCROLL_COLUMN, true); }
