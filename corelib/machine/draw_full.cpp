// The full-frame renderer: the whole picture at once, layer by layer, into the 8-bit frame
// buffer, with whole 8x8 tiles and frame-wide sprite masking bands.
#include "draw_full.h"

#include <algorithm>

#include "draw.h"
#include "draw_tiles.h"
#include "lumo.h"

// The extra entry holds the terminator. A whole layer can fill 29 rows of 41 tiles, and
// DrawLayerFull still writes a zero tile word after the last one.
HighCache2Entry HighCache2A[HIGH_CACHE2_ENTRIES + 1];
HighCache2Entry HighCache2B[HIGH_CACHE2_ENTRIES + 1];

// The first VRAM word sits in the low half of a packed row, so pixel 0 is bits 12-15 and pixel 4
// is bits 28-31.
static const uint8_t kPixelShift[8] = {12, 8, 4, 0, 28, 24, 20, 16};

// In the 30-row mode only cell rows 1 to 28 are drawn. Row numbers therefore start at 1, and
// subtracting this value gives the row within the buffer.
static int first_row(void) { return (Lumo.est.rendstatus & RENDER_V30) ? 1 : 0; }

static uint8_t *frame_base(void)
{
    // A centred 256-pixel picture starts (320 - 256) / 2 = 32 bytes further right.
    const uint32_t both = RENDER_H32 | RENDER_H32_CENTRE;
    return Draw2Buf + ((Lumo.est.rendstatus & both) == both ? 32 : 0);
}

// Writes only non-zero pixels, so whatever was drawn earlier shows through. Returns 1 when all
// eight rows are empty, which lets callers skip repeats of the same name-table entry.
static int tile_8x8(uint8_t *d, uint32_t addr, int pal, bool xflip, bool yflip)
{
    int blank = 1;
    for (int row = 0; row < 8; row++) {
        const uint32_t pack = vram_row(addr + 2 * (uint32_t)(yflip ? 7 - row : row));
        if (!pack) continue;
        blank = 0;
        uint8_t *o = d + row * Draw2Stride;
        for (int col = 0; col < 8; col++) {
            const int c = (int)((pack >> kPixelShift[xflip ? 7 - col : col]) & 15);
            if (c) o[col] = (uint8_t)(pal | c);
        }
    }
    return blank;
}

int TileXnormYnorm(uint8_t *d, uint32_t addr, int pal) { return tile_8x8(d, addr, pal, false, false); }
int TileXflipYnorm(uint8_t *d, uint32_t addr, int pal) { return tile_8x8(d, addr, pal, true, false); }
int TileXnormYflip(uint8_t *d, uint32_t addr, int pal) { return tile_8x8(d, addr, pal, false, true); }
int TileXflipYflip(uint8_t *d, uint32_t addr, int pal) { return tile_8x8(d, addr, pal, true, true); }

typedef int (*Tile8x8Fn)(uint8_t *, uint32_t, int);
// Indexed by entry bits 11 (horizontal flip) and 12 (vertical flip), in that order.
static const Tile8x8Fn kTile8x8[4] = {TileXnormYnorm, TileXflipYnorm, TileXnormYflip, TileXflipYflip};

static int draw_entry(uint8_t *d, uint16_t e)
{
    return kTile8x8[(e >> 11) & 3](d, (uint32_t)(e & 0x7FF) * 16, (e >> 9) & 0x30);
}

// Cell columns c0 to c1 and rows r0 to r1, with the ends excluded.
struct Rect {
    int c0, r0, c1, r1;
};

// Corners kept to the 40 columns and the 28 rows from the first drawn row.
static Rect unpack(uint32_t start, uint32_t end)
{
    const int d = first_row();
    Rect r{(int)(start >> 16), (int16_t)(start & 0xFFFF), (int)(end >> 16), (int16_t)(end & 0xFFFF)};
    r.c0 = std::max(r.c0, 0), r.c1 = std::min(r.c1, 40);
    r.r0 = std::max(r.r0, d), r.r1 = std::min(r.r1, d + 28);
    return r;
}

// Draws the low-priority tiles of a cell rectangle at once and queues the high-priority ones in
// the cache for DrawTilesFromCacheF. Scrolling is per tile row: one horizontal value for each row
// and one vertical value for the whole plane.
void DrawLayerFull(int plane, HighCache2Entry *cache, uint32_t start, uint32_t end)
{
    const uint8_t *reg = Lumo.video.reg;
    const Rect rc = unpack(start, end);
    const int d = first_row();
    const int code = reg[16] & 3;
    static const int widths[4] = {32, 64, 32, 128};
    const int width = widths[code];
    int rowmask = 0x1F;
    if (code == 0) rowmask = ((reg[16] >> 4) & 3) << 5 | 0x1F;
    else if (code == 1) rowmask = (reg[16] & 0x10) ? 0x3F : 0x1F;
    const uint32_t nt = plane ? (uint32_t)(reg[4] & 0x07) << 12 : (uint32_t)(reg[2] & 0x38) << 9;
    const int v = LumoMem.vsram[plane & 1];
    const uint32_t hs = (uint32_t)reg[13] << 9;
    uint8_t *base = frame_base();
    int rows_end = rc.r1;
    // A vertical scroll that is not a multiple of 8 leaves part of one more row visible at the
    // bottom.
    if (rc.r1 > rc.r0 && ((reg[11] & 4) || (v & 7))) rows_end++;
    HighCache2Entry *c = cache;
    HighCache2Entry *const c_end = cache + HIGH_CACHE2_ENTRIES;
    // No 16-bit entry equals -1, so nothing is skipped until a tile has proved blank.
    int blank = -1;
    for (int R = rc.r0; R < rows_end && rc.c1 > rc.c0; R++) {
        uint32_t ha = hs + (uint32_t)(plane & 1);
        if (reg[11] & 3) ha += (uint32_t)(16 * R - (R ? 2 * (v & 7) : 0));
        const int h = LumoMem.vram[ha & 0x7FFF];
        const uint32_t ntrow = nt + (uint32_t)((((v >> 3) + R) & rowmask) * width);
        // The offset runs from 1 to 8, where 8 is screen pixel 0. With h = 3 the first tile starts
        // at byte 3 and comes from column -1, with 5 pixels in the hidden margin, so a further
        // column is needed at the right. With h = 0 it starts at byte 8 and no extra column is
        // drawn.
        const int dx = ((h - 1) & 7) + 1 + 8 * rc.c0;
        const int col = (-h >> 3) + rc.c0;
        const int count = rc.c1 - rc.c0 + ((dx & 7) ? 1 : 0);
        const int top = 8 * (R - d) + 8 - (v & 7);
        for (int k = 0; k < count; k++) {
            const int x = dx + 8 * k;
            const uint16_t e = LumoMem.vram[(ntrow + (uint32_t)((col + k) & (width - 1))) & 0x7FFF];
            if (e == blank) continue;
            if (e & 0x8000) {
                if (c < c_end) {
                    // Entry in bits 0-15, x in bits 16-24, row in bits 27-31. Bit 15 is set in
                    // each queued entry, so none can look like the zero terminator.
                    c->tile = e | (uint32_t)x << 16 | (uint32_t)(R & 31) << 27;
                    c->line_offset = (uint32_t)(8 - (v & 7));
                    c++;
                }
            } else if (draw_entry(base + top * Draw2Stride + x, e)) {
                blank = e;
            }
        }
    }
    c->tile = 0;
}

// Replays the queue in stored order. Positions were fixed when the tiles were queued, so no
// rectangle or scroll value is needed here.
void DrawTilesFromCacheF(const HighCache2Entry *cache)
{
    const int d = first_row();
    uint8_t *base = frame_base();
    int blank = -1;
    for (const HighCache2Entry *c = cache; c->tile; c++) {
        const uint16_t e = (uint16_t)c->tile;
        if (e == blank) continue;
        const int R = (int)(c->tile >> 27), x = (int)((c->tile >> 16) & 0x1FF);
        const int line = 8 * (R - d) + (int)(c->line_offset & 15);
        if (line < 0 || line > 240 || x > 327) continue;
        if (draw_entry(base + line * Draw2Stride + x, e)) blank = e;
    }
}

// An empty rectangle draws nothing, so callers need not test for one.
void DrawWindowFull(uint32_t start, uint32_t end, int prio)
{
    const Rect rc = unpack(start, end);
    if (rc.c0 >= rc.c1 || rc.r0 >= rc.r1) return;
    const int d = first_row();
    const bool h40 = !(Lumo.est.rendstatus & RENDER_H32);
    const uint32_t reg3 = (uint32_t)Lumo.video.reg[3] << 9;
    const uint32_t nt = h40 ? reg3 & 0x7800 : reg3 & 0x7C00;
    const uint32_t rw = h40 ? 64 : 32;
    const uint16_t *vram = LumoMem.vram;
    // The first cell's priority decides for the whole rectangle. Of the two calls with prio 0 and
    // 1, just one draws it, whatever the priority of the other cells.
    if ((vram[(nt + (uint32_t)(rc.r0 - d) * rw + (uint32_t)rc.c0) & 0x7FFF] >> 15) != prio) return;
    uint8_t *base = frame_base();
    int blank = -1;
    for (int R = rc.r0; R < rc.r1; R++)
        for (int c = rc.c0; c < rc.c1; c++) {
            const uint16_t e = vram[(nt + (uint32_t)(R - d) * rw + (uint32_t)c) & 0x7FFF];
            if (e == blank) continue;
            if (draw_entry(base + (8 * (R - d) + 8) * Draw2Stride + 8 + 8 * c, e)) blank = e;
        }
}

// Draws the sprites of one priority. Masking works on whole sprites: those entirely outside the
// band top_lim to bot_lim are dropped, while those reaching into it are drawn unclipped.
void DrawAllSpritesFull(int prio, int max_x)
{
    const uint16_t *vram = LumoMem.vram;
    const bool h40 = !(Lumo.est.rendstatus & RENDER_H32);
    const int d = first_row();
    int top_lim = 0, bot_lim = 224;
    if (Lumo.est.rendstatus & RENDER_V30) top_lim = 8, bot_lim = 232;
    bool pending = false;
    // A mask touching neither edge of the band waits here until a later one joins it to an edge.
    int t0 = 0, b0 = 0;
    uint32_t order[80], list[80];
    const int visits = sprite_table_walk(h40, order);
    int count = 0;
    for (int v = 0; v < visits; v++) {
        const uint32_t a = order[v];
        const uint16_t w0 = vram[a], w1 = vram[a + 1], w2 = vram[a + 2], w3 = vram[a + 3];
        int top = (w0 & 0x1FF) - 128;
        int bottom = top + 8 * (((w1 >> 8) & 3) + 1);
        const int x = w3 & 0x1FF;
        if (!(bottom <= top_lim || top > bot_lim)) {
            // Sprites at x = 0 narrow the band for the entries after them. This comes before the
            // priority test so that both passes get the same band.
            if (x == 0) {
                if (pending) {
                    // Masks that touch or overlap are merged. With 32 to 64 pending, a mask from 0
                    // to 32 becomes 0 to 64 and top_lim becomes 65.
                    if (top <= t0 && bottom >= t0 - 1) bottom = std::max(bottom, b0);
                    else if (t0 < top && top <= b0 + 1 && bottom >= b0) top = t0;
                }
                if (top <= top_lim) top_lim = bottom + 1;
                else if (bottom >= bot_lim) bot_lim = top - 1;
                else pending = true, t0 = top, b0 = bottom;
            } else if ((w2 >> 15) == prio && x - 120 >= -23 && x - 120 < max_x) {
                list[count++] = a;
            }
        }
    }
    uint8_t *base = frame_base();
    // Backwards, so that earlier table entries end up on top.
    for (int i = count - 1; i >= 0; i--) {
        const uint32_t a = list[i];
        const uint16_t w0 = vram[a], w1 = vram[a + 1], w2 = vram[a + 2], w3 = vram[a + 3];
        const int h = ((w1 >> 8) & 3) + 1, w = ((w1 >> 10) & 3) + 1;
        const bool vflip = (w2 & 0x1000) != 0, hflip = (w2 & 0x0800) != 0;
        // Sprite tiles are numbered down each column, so one column to the right is h tiles on.
        // Flips start from the far row or column and step back.
        int tile = (w2 & 0x7FF) + (vflip ? h - 1 : 0);
        const int rowstep = vflip ? -1 : 1;
        int colstep = h;
        if (hflip) tile += (w - 1) * h, colstep = -h;
        const int pal = (w2 >> 9) & 0x30;
        const int x = w3 & 0x1FF;
        int y0 = (w0 & 0x1FF) - 120 - 8 * d;
        int rows = h;
        if (y0 <= 0) {
            const int drop = -y0 / 8 + 1;
            y0 += 8 * drop, tile += drop * rowstep, rows -= drop;
        }
        for (; rows > 0 && y0 <= 231; rows--, y0 += 8, tile += rowstep)
            for (int k = 0; k < w; k++) {
                const int p = x - 120 + 8 * k;
                if (p > 327) break;
                if (p <= 0) continue;
                const uint32_t t = (uint32_t)(tile + k * colstep) & 0x7FF;
                kTile8x8[(w2 >> 11) & 3](base + y0 * Draw2Stride + p, t * 16, pal);
            }
    }
}

// Paints back to front: backdrop, low-priority B, A, window and sprites, then the high-priority
// ones in the same order. With the display off only the backdrop is left.
void LumoFrameFull(void)
{
    const LumoVideo &v = Lumo.video;
    uint8_t *buf = Draw2Buf;
    const int stride = Draw2Stride;
    const int bg = v.reg[7] & 0x3F;
    for (int l = 8; l < 232; l++) memset32(buf + l * stride + 8, (uint32_t)bg * 0x01010101u, 80);
    if (vdp_display_on(v)) {
        const int d = first_row(), dl = v.debug_layers;
        const bool h40 = vdp_is_h40(v);
        const int cols = h40 ? 40 : 32, limit = h40 ? 20 : 16;
        const int last = d + 28;
        // A plane that is not drawn below leaves its queue untouched, so without this the previous
        // frame's tiles would be replayed.
        HighCache2A[0].tile = HighCache2B[0].tile = 0;
        // Window rows [wa, wb); in the other rows window columns [wc0, wc1).
        int wa = d, wb = d;
        const uint8_t r18 = v.reg[18], r17 = v.reg[17];
        const int wr = r18 & 0x1F;
        if (r18 == 0x80) {
            wb = last;
        } else if (r18 & 0x80) {
            if (wr < last) wa = std::max(wr, d), wb = last;
        } else if (r18) {
            wb = std::min(std::max(wr, d), last);
        }
        // The band touches the top or the bottom, so the remaining rows form a single range, empty
        // when the band covers everything.
        int ra = d, rb = last;  // rows outside the row band
        if (wb > wa) {
            if (wa == d) ra = wb;
            else rb = wa;
        }
        int wc0 = 0, wc1 = 0;
        // Counted in pairs of cells. In the 40-column mode 0x85 gives the window columns 10 to 40
        // and 0x05 columns 0 to 10; plane A gets the rest.
        const int n = r17 & 0x1F;
        if (r17 & 0x80) {
            if (n == 0) wc1 = cols;
            else if (n < limit) wc0 = 2 * n, wc1 = cols;
        } else if (n >= limit) {
            wc1 = cols;
        } else if (n) {
            wc1 = 2 * n;
        }
        auto corner = [](int col, int row) { return (uint32_t)col << 16 | (uint16_t)row; };
        if (!(dl & 2)) DrawLayerFull(1, HighCache2B, corner(0, d), corner(cols, last));
        if (!(dl & 1)) {
            if (ra < rb) {
                if (wc1 <= wc0) DrawLayerFull(0, HighCache2A, corner(0, ra), corner(cols, rb));
                else if (wc0 > 0) DrawLayerFull(0, HighCache2A, corner(0, ra), corner(wc0, rb));
                else if (wc1 < cols) DrawLayerFull(0, HighCache2A, corner(wc1, ra), corner(cols, rb));
            }
            DrawWindowFull(corner(0, wa), corner(cols, wb), 0);
            DrawWindowFull(corner(wc0, ra), corner(wc1, rb), 0);
        }
        const int max_x = h40 ? 328 : 264;
        if (!(dl & 4)) DrawAllSpritesFull(0, max_x);
        if (!(dl & 2) && HighCache2B[0].tile) DrawTilesFromCacheF(HighCache2B);
        if (!(dl & 1)) {
            if (HighCache2A[0].tile) DrawTilesFromCacheF(HighCache2A);
            DrawWindowFull(corner(0, wa), corner(cols, wb), 1);
            DrawWindowFull(corner(wc0, ra), corner(wc1, rb), 1);
        }
        if (!(dl & 8)) DrawAllSpritesFull(1, max_x);
    }
    // Must come last: tiles scrolled by part of a row, and sprites crossing the edges, also write
    // into these lines.
    if (Lumo.est.rendstatus & RENDER_V30)
        for (int l = 0; l < 8; l++) {
            memset32(buf + l * stride, 0xE0E0E0E0u, FRAME_STRIDE / 4);
            memset32(buf + (232 + l) * stride, 0xE0E0E0E0u, FRAME_STRIDE / 4);
        }
}
