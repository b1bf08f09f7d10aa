// Mode 5 background: planes A and B, the window, and their priority merge.
//
// Plane B is drawn into line buffer 0, plane A and the window into buffer 1; the merged
// line ends in buffer 0. Visible pixel x sits at offset 32 + x, the 32 bytes before it take
// the partial column of a finely scrolled plane. Without shadow/highlight plane B goes
// onto a cleared line with its transparent pixels left at 0, which lets the merge skip
// the transparency test of plane B and the drawing skip empty cells.
#include <climits>
#include <cstring>

#include "config.h"
#include "machine.h"
#include "vdp.h"

enum { MAX_PAIRS = 20, SLOTS = MAX_PAIRS + 1 };  // slot 0: the partial pair at the left edge

// Smoothed column scroll: per-slot vertical positions of the left and right cell of a pair.
struct PlaneRows {
    int32_t left[SLOTS];
    int32_t right[SLOTS];
};

static uint32_t visible_width(void)
{
    int32_t w = frame_bitmap.viewport.w;
    if (w < 0) w = 0;
    if (w > 320) w = 320;
    return (uint32_t)w;
}

static uint32_t read_pair(uint32_t addr)
{
    const uint8_t *p = vdp.vram + (addr & 0xFFFC);
    return p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static const uint64_t EACH_BYTE = 0x0101010101010101ull;

static inline uint64_t cache_row(uint32_t offset)
{
    uint64_t v;
    memcpy(&v, pattern_cache + offset, 8);
    return v;
}

// The entry's palette and priority (bits 15-13) as pixel bits 6-4.
static inline uint64_t attribute(uint32_t entry) { return (entry >> 9) & 0x70; }

// One cell row of eight pixels into a line buffer.
typedef void (*PutCell)(uint8_t *dst, uint32_t entry, uint32_t cache_offset);

// The eight pixels with the attribute in every byte.
static inline void put_raw(uint8_t *dst, uint32_t entry, uint32_t cache_offset)
{
    uint64_t v = cache_row(cache_offset) | attribute(entry) * EACH_BYTE;
    memcpy(dst, &v, 8);
}

// Onto a cleared line: only opaque pixels (colour 1-15) take the attribute, so a
// transparent pixel stays 0 and bit 6 marks a pixel that has priority.
static inline void put_opaque(uint8_t *dst, uint32_t entry, uint32_t cache_offset)
{
    uint64_t v = cache_row(cache_offset);
    if (!v) return;
    uint64_t opaque = ((v + 0x7F7F7F7F7F7F7F7Full) >> 7) & EACH_BYTE;
    v |= opaque * attribute(entry);
    memcpy(dst, &v, 8);
}

// Cache offset of an entry's pattern row: 8-line cells, or 16-line cells made of two
// consecutive patterns whose halves swap under vertical flip.
static inline uint32_t cell_offset(uint32_t entry, uint32_t row, bool im2)
{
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
static inline void plane_row(const PlaneGeometry &g, int32_t y, bool im2, uint32_t *addr, uint32_t *row)
{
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

enum VscrollKind { VSCROLL_FULL, VSCROLL_COLUMN, VSCROLL_ENHANCED };

// One plane's line: its name table, horizontal scroll and the vertical positions its
// column pairs read.
struct PlaneLine {
    uint32_t base;
    uint32_t hscroll;
    int32_t y;              // full scroll: the line's position; column scroll: the line alone
    int32_t edge_y;         // column scroll: the partial pair's position
    const uint16_t *vsram;  // column scroll: the plane's entry of pair 0, pair s at vsram[2s]
    PlaneRows rows;         // smoothed column scroll only
};

template <VscrollKind kind, bool im2>
static void plane_line(PlaneLine *p, int plane, int line, uint32_t pairs, uint32_t base, uint32_t hscroll)
{
    int32_t base_y = im2 ? 2 * line + (vdp.odd_field & 1) : line;
    p->base = base;
    p->hscroll = hscroll;
    if (kind == VSCROLL_FULL) {
        p->y = base_y + vdp.vsram[plane];
        return;
    }
    // The partial pair at the left edge scrolls by VSRAM 38 & 39 in H40, by 0 in H32.
    p->y = base_y;
    p->edge_y = base_y + (vdp_h40() ? (vdp.vsram[38] & vdp.vsram[39]) : 0);
    p->vsram = vdp.vsram + plane;
    if (kind != VSCROLL_ENHANCED) return;
    PlaneRows *out = &p->rows;
    out->left[0] = out->right[0] = p->edge_y;
    for (uint32_t s = 0; s < MAX_PAIRS; s++) out->left[s + 1] = out->right[s + 1] = base_y + vdp.vsram[2 * s + plane];
    if (pairs == 0) return;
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

// Vertical positions of screen pair s; -1 is the partial pair at the left edge.
template <VscrollKind kind> static inline void pair_rows(const PlaneLine &p, int32_t s, int32_t *left, int32_t *right)
{
    if (kind == VSCROLL_FULL) {
        *left = *right = p.y;
    } else if (kind == VSCROLL_COLUMN) {
        *left = *right = s < 0 ? p.edge_y : p.y + p.vsram[2 * s];
    } else {
        *left = p.rows.left[s + 1];
        *right = p.rows.right[s + 1];
    }
}

// The name-table row last worked out: neighbouring pairs mostly share it. A pair of zero
// entries over a transparent row of pattern 0 (the usual empty part of a plane) draws
// nothing, or zeros, and is passed over whole.
struct RowCache {
    int32_t y;
    uint32_t line_base;
    uint32_t row;
    bool blank;  // pattern 0's row is transparent
};

template <bool im2> static inline void row_cache_set(RowCache &c, const PlaneLine &p, const PlaneGeometry &g, int32_t y)
{
    uint32_t addr;
    plane_row(g, y, im2, &addr, &c.row);
    c.line_base = p.base + addr;
    c.y = y;
    c.blank = cache_row(cell_offset(0, c.row, im2)) == 0;
}

template <PutCell put, VscrollKind kind, bool im2>
static inline void draw_pair(uint8_t *dst, const PlaneLine &p, const PlaneGeometry &g, int32_t s, uint32_t column,
                             RowCache &c)
{
    int32_t y_left, y_right;
    pair_rows<kind>(p, s, &y_left, &y_right);
    if (kind != VSCROLL_FULL && y_left != c.y) row_cache_set<im2>(c, p, g, y_left);
    uint32_t pair = read_pair(c.line_base + 4 * column);
    bool split = kind == VSCROLL_ENHANCED && y_right != y_left;
    if (pair == 0 && c.blank && !split) {
        if (put == put_raw) memset(dst, 0, 16);
        return;
    }
    put(dst, pair, cell_offset(pair, c.row, im2));
    uint32_t right = pair >> 16, row = c.row;
    if (split) {
        uint32_t addr;
        plane_row(g, y_right, im2, &addr, &row);
        right = read_pair(p.base + addr + 4 * column) >> 16;
    }
    put(dst + 8, right, cell_offset(right, row, im2));
}

// Column scroll whose pairs [first, last), and the partial pair if drawn, all take one
// vertical position reads like full scroll; that position goes to *y.
static bool column_scroll_uniform(const PlaneLine &p, uint32_t first, uint32_t last, int32_t *y)
{
    uint16_t v = p.vsram[2 * first];
    for (uint32_t s = first + 1; s < last; s++)
        if (p.vsram[2 * s] != v) return false;
    *y = p.y + v;
    return !(p.hscroll & 15) || p.edge_y == *y;
}

// Draws a plane over screen column pairs [first, last). When the scroll is not a
// multiple of 16 a partial pair goes in front; right of a window edge it is fetched one
// column further right, as the hardware does.
template <PutCell put, VscrollKind kind, bool im2>
static void draw_plane(uint8_t *buf, const PlaneLine &p, uint32_t first, uint32_t last)
{
    PlaneLine full;
    if (kind == VSCROLL_COLUMN && first < last && column_scroll_uniform(p, first, last, &full.y)) {
        full.base = p.base;
        full.hscroll = p.hscroll;
        draw_plane<put, VSCROLL_FULL, im2>(buf, full, first, last);
        return;
    }
    const PlaneGeometry g = {vdp.plane_line_mask, vdp.plane_row_shift};
    uint32_t mask = vdp.plane_column_mask;
    uint32_t fine = p.hscroll & 15;
    uint32_t column = mask + first - ((p.hscroll >> 4) & mask);
    uint8_t *dst = buf + 32 + 16 * first;
    RowCache c = {INT32_MIN, 0, 0, false};
    if (kind == VSCROLL_FULL) row_cache_set<im2>(c, p, g, p.y);
    if (fine) {
        uint32_t partial = (first > 0 ? column + 1 : column) & mask;
        draw_pair<put, kind, im2>(dst - 16 + fine, p, g, -1, partial, c);
        dst += fine;
    }
    for (uint32_t s = first; s < last; s++, dst += 16)
        draw_pair<put, kind, im2>(dst, p, g, (int32_t)s, ++column & mask, c);
}

// The window over screen column pairs [first, last): no scroll, its rows 32 or 64 cells.
template <bool im2> static void draw_window(uint8_t *buf, uint32_t first, uint32_t last, int line)
{
    bool h40 = vdp_h40();
    uint32_t y = im2 ? 2u * (uint32_t)line + (vdp.odd_field & 1) : (uint32_t)line;
    uint32_t row = im2 ? (y & 15) : (y & 7);
    uint32_t addr = vdp.window_base + ((y >> (im2 ? 4 : 3)) << (h40 ? 7 : 6));
    for (uint32_t k = first; k < last; k++) {
        uint32_t pair = read_pair(addr + 4 * k);
        uint8_t *dst = buf + 32 + 16 * k;
        put_raw(dst, pair, cell_offset(pair, row, im2));
        put_raw(dst + 8, pair >> 16, cell_offset(pair >> 16, row, im2));
    }
}

// Plane A over plane B drawn by put_opaque: bg_merge when B's transparent pixels are 0.
static void merge_over_opaque(uint8_t *__restrict b, const uint8_t *__restrict a, uint32_t width);

// Whether a line of plane A and window pixels holds an opaque one; without, the merge
// leaves plane B as it is.
static bool any_opaque(const uint8_t *a, uint32_t width)
{
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        uint64_t v[2];
        memcpy(v, a + x, 16);
        if ((v[0] | v[1]) & 0x0F0F0F0F0F0F0F0Full) return true;
    }
    for (; x + 8 <= width; x += 8) {
        uint64_t v;
        memcpy(&v, a + x, 8);
        if (v & 0x0F0F0F0F0F0F0F0Full) return true;
    }
    for (; x < width; x++)
        if (a[x] & 0x0F) return true;
    return false;
}

// The horizontal scroll of planes A and B on a line.
static void line_hscroll(int line, uint32_t *a, uint32_t *b)
{
    const uint8_t *hs = vdp.vram + ((vdp.hscroll_base + ((uint32_t)line & vdp.hscroll_line_mask) * 4) & 0xFFFC);
    *a = hs[0] | ((uint32_t)hs[1] << 8);
    *b = hs[2] | ((uint32_t)hs[3] << 8);
}

// Clears the bytes of buffer 0 that plane B's pairs, the partial one included, cover.
static void clear_plane_b_bytes(uint32_t hscroll, uint32_t pairs)
{
    uint32_t fine = hscroll & 15, from = fine ? 16 + fine : 32;
    memset(line_buffer[0] + from, 0, 32 + 16 * pairs + fine - from);
}

// Plane A and the window into buf from screen pair `from` on. The line belongs wholly to
// the window when (line >= 8 x register 18's rows) equals register 18 bit 7; otherwise the
// column split shares the pairs out.
template <VscrollKind kind, bool im2>
static void draw_plane_a_and_window(uint8_t *buf, int line, uint32_t pairs, uint32_t hscroll, uint32_t from)
{
    uint32_t split = vdp.regs[18] & VDP_WINDOW_SPLIT;
    bool window_line = ((uint32_t)line >= 8 * split) == ((vdp.regs[18] & VDP_R18_WINDOW_DOWN) != 0);
    if (window_line) {
        draw_window<im2>(buf, from, pairs, line);
        return;
    }
    const VdpColumnRange &a = column_split[0];
    const VdpColumnRange &win = column_split[1];
    if (a.enable) {
        uint32_t first = a.left > from ? a.left : from;
        uint32_t last = a.right < pairs ? a.right : pairs;
        if (first < last) {
            PlaneLine plane;
            plane_line<kind, im2>(&plane, 0, line, pairs, vdp.plane_a_base, hscroll);
            draw_plane<put_raw, kind, im2>(buf, plane, first, last);
        }
    }
    if (win.enable) {
        uint32_t first = win.left > from ? win.left : from;
        draw_window<im2>(buf, first, win.right < pairs ? win.right : pairs, line);
    }
}

template <VscrollKind kind, bool im2> static void render_bg_m5(int line)
{
    uint32_t width = visible_width();
    uint32_t pairs = width / 16;
    uint8_t *buf_b = line_buffer[0];
    uint8_t *buf_a = line_buffer[1];

    uint32_t ha, hb;
    line_hscroll(line, &ha, &hb);

    PlaneLine plane;
    plane_line<kind, im2>(&plane, 1, line, pairs, vdp.plane_b_base, hb);
    // Shadow/highlight keeps plane B's priority on transparent pixels; a width that is no
    // multiple of 16 leaves visible pixels to what buffer 0 held.
    bool ste = (vdp.regs[12] & VDP_R12_SHADOW_HIGHLIGHT) != 0;
    bool opaque_b = !ste && width == 16 * pairs;
    if (opaque_b) {
        clear_plane_b_bytes(hb, pairs);
        draw_plane<put_opaque, kind, im2>(buf_b, plane, 0, pairs);
    } else {
        draw_plane<put_raw, kind, im2>(buf_b, plane, 0, pairs);
    }

    draw_plane_a_and_window<kind, im2>(buf_a, line, pairs, ha, 0);

    if (!opaque_b) render_merge_planes(buf_b + 32, buf_a + 32, width, ste);
    else if (any_opaque(buf_a + 32, width)) merge_over_opaque(buf_b + 32, buf_a + 32, width);
}

// The priority merge of bg_merge and bg_merge_ste, worked out for each pixel with byte
// masks so that the compiler takes many pixels at once: A shows where it is opaque and
// either has priority or B is not both opaque and with priority; B shows otherwise, as 0
// where it is transparent. Shadow/highlight adds bit 7 when either pixel had priority.
static inline uint8_t merge_pixel(uint8_t av, uint8_t bv)
{
    uint8_t a_op = (av & 0x0F) ? 0xFF : 0;
    uint8_t b_op = (bv & 0x0F) ? 0xFF : 0;
    uint8_t a_pri = (av & 0x40) ? 0xFF : 0;
    uint8_t b_pri = (bv & 0x40) ? 0xFF : 0;
    uint8_t a_shows = a_op & (a_pri | (uint8_t) ~(b_op & b_pri));
    return (uint8_t)(((av & a_shows) | (bv & b_op & (uint8_t)~a_shows)) & 0x7F);
}

// With plane B's transparent pixels at 0 its priority bit alone tells that it is opaque
// and in front, and a B pixel that stays needs no masking. (Columns that the line leaves
// undrawn in buffer 1 may hold sprite pixels of a shadow/highlight line: bit 7 goes.)
static void merge_over_opaque(uint8_t *__restrict b, const uint8_t *__restrict a, uint32_t width)
{
    for (uint32_t x = 0; x < width; x++) {
        uint8_t av = a[x], bv = b[x];
        uint8_t a_op = (av & 0x0F) ? 0xFF : 0;
        uint8_t a_pri = (av & 0x40) ? 0xFF : 0;
        uint8_t b_pri = (bv & 0x40) ? 0xFF : 0;
        uint8_t a_shows = a_op & (a_pri | (uint8_t)~b_pri);
        b[x] = (uint8_t)(((av & a_shows) | (bv & (uint8_t)~a_shows)) & 0x7F);
    }
}

void render_merge_planes(uint8_t *__restrict b, const uint8_t *__restrict a, uint32_t width, bool ste)
{
    if (ste) {
        for (uint32_t x = 0; x < width; x++) b[x] = (uint8_t)(merge_pixel(a[x], b[x]) | (((a[x] | b[x]) & 0x40) << 1));
        return;
    }
    for (uint32_t x = 0; x < width; x++) b[x] = merge_pixel(a[x], b[x]);
}

void render_bg_m5_fullscroll(int line) { render_bg_m5<VSCROLL_FULL, false>(line); }
void render_bg_m5_vscroll(int line) { render_bg_m5<VSCROLL_COLUMN, false>(line); }
void render_bg_m5_vscroll_enhanced(int line) { render_bg_m5<VSCROLL_ENHANCED, false>(line); }
void render_bg_m5_im2_fullscroll(int line) { render_bg_m5<VSCROLL_FULL, true>(line); }
void render_bg_m5_im2_vscroll(int line) { render_bg_m5<VSCROLL_COLUMN, true>(line); }

// From this pair on buffer 1 may still be merged by a later line: one switched from H40
// to H32 during the frame stays 320 pixels wide while plane A and the window cover 256.
enum { PAIRS_MERGED_LATER = 15 };

// For a line whose picture no one sees, what the drawing leaves for the sprites and for
// later lines: over the bytes plane B and the merge write, bit 7 (a sprite there) is
// clear; buffer 1 keeps plane A and the window where a later line may merge them. False
// when the line takes the whole drawing: with shadow/highlight the merge sets bit 7 from
// the planes' priority.
bool render_bg_m5_unseen(int line)
{
    uint32_t width = visible_width();
    uint32_t pairs = width / 16;
    if ((vdp.regs[12] & VDP_R12_SHADOW_HIGHLIGHT) || width != 16 * pairs) return false;
    uint32_t ha, hb;
    line_hscroll(line, &ha, &hb);
    uint8_t *buf_a = line_buffer[1];
    VdpLineFunc drawn = vdp.bg_renderer;
    if (drawn == render_bg_m5_fullscroll)
        draw_plane_a_and_window<VSCROLL_FULL, false>(buf_a, line, pairs, ha, PAIRS_MERGED_LATER);
    else if (drawn == render_bg_m5_vscroll)
        draw_plane_a_and_window<VSCROLL_COLUMN, false>(buf_a, line, pairs, ha, PAIRS_MERGED_LATER);
    else if (drawn == render_bg_m5_vscroll_enhanced)
        draw_plane_a_and_window<VSCROLL_ENHANCED, false>(buf_a, line, pairs, ha, PAIRS_MERGED_LATER);
    else return false;
    clear_plane_b_bytes(hb, pairs);
    return true;
}
