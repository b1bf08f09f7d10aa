// The line renderer's scroll planes, window and interlace sprites, and the 8-pixel tile
// writers they share with the sprites.
#include "draw_tiles.h"

#include "draw.h"
#include "lumo.h"

HighCacheEntry HighCacheA[HIGH_CACHE_ENTRIES + 1];
HighCacheEntry HighCacheB[HIGH_CACHE_ENTRIES + 1];
int DrawScanline;
uint32_t DrawPlaneRowReads;

// Nibble of pixel i (0 leftmost) in a packed row: the first word's four nibbles from the
// top, then the second word's.
static const uint8_t kPixelShift[8] = {12, 8, 4, 0, 28, 24, 20, 16};

static inline int pixel_at(uint32_t pack, int i, bool flip)
{
    return (int)((pack >> kPixelShift[flip ? 7 - i : i]) & 15);
}

// The nibbles of drawing-order pixels from .. to - 1.
static uint32_t order_mask(int from, int to, bool flip)
{
    uint32_t m = 0;
    for (int i = from; i < to; i++)
        m |= 0xFu << kPixelShift[flip ? 7 - i : i];
    return m;
}

uint32_t vram_row(uint32_t addr)
{
    const uint16_t* v = LumoMem.vram;
    return (uint32_t)v[addr & 0x7FFF] | (uint32_t)v[(addr + 1) & 0x7FFF] << 16;
}

// The plain writers, the planes' and the window's: a written pixel takes pal | c.
static inline void put_pixel(uint8_t* d, uint32_t pack, int shift, int pal)
{
    const uint32_t c = (pack >> shift) & 15;
    if (c)
        *d = (uint8_t)(pal | (int)c);
}

void TileNorm(uint8_t* d, uint32_t pack, int pal)
{
    put_pixel(d + 0, pack, 12, pal), put_pixel(d + 1, pack, 8, pal);
    put_pixel(d + 2, pack, 4, pal), put_pixel(d + 3, pack, 0, pal);
    put_pixel(d + 4, pack, 28, pal), put_pixel(d + 5, pack, 24, pal);
    put_pixel(d + 6, pack, 20, pal), put_pixel(d + 7, pack, 16, pal);
}

void TileFlip(uint8_t* d, uint32_t pack, int pal)
{
    put_pixel(d + 0, pack, 16, pal), put_pixel(d + 1, pack, 20, pal);
    put_pixel(d + 2, pack, 24, pal), put_pixel(d + 3, pack, 28, pal);
    put_pixel(d + 4, pack, 0, pal), put_pixel(d + 5, pack, 4, pal);
    put_pixel(d + 6, pack, 8, pal), put_pixel(d + 7, pack, 12, pal);
}

static inline void tile_norm(uint8_t* d, uint32_t pack, int pal, bool flip)
{
    if (flip)
        TileFlip(d, pack, pal);
    else
        TileNorm(d, pack, pal);
}

void tile_write(int kind, uint8_t* d, uint32_t pack, int pal, bool flip, uint8_t* cover)
{
    if (kind == TW_NORM) {
        tile_norm(d, pack, pal, flip);
        return;
    }
    for (int i = 0; i < 8; i++) {
        const int c = pixel_at(pack, i, flip);
        uint8_t& p = d[i];
        switch (kind) {
        case TW_AND:
            p &= (uint8_t)(pal | c | 0xC0);
            continue;
        case TW_SH_AS_AND:
            if (!cover[i])
                p &= (uint8_t)(pal | c | 0xC0), cover[i] = 1;
            continue;
        default:
            break;
        }
        if (!c)
            continue;
        switch (kind) {
        case TW_NORM: p = (uint8_t)(pal | c); break;
        case TW_NONSH: p = (uint8_t)((pal | c) & (c == 14 ? 0x7F : 0xFF)); break;
        case TW_SH:
            if (c < 14) p = (uint8_t)(pal | c);
            else p |= c == 14 ? 0x40 : 0x80;
            break;
        case TW_SH_MARKOP:
            if (c < 14) p = (uint8_t)(pal | c);
            else p |= 0x40;
            break;
        case TW_SH_ONLYOP_LP:
            if (c >= 14 && (p & 0x40))
                p = (uint8_t)((p & ~0x40) | (c == 14 ? 0x40 : 0x80));
            break;
        case TW_AS:
            if (!cover[i]) p = (uint8_t)(pal | c), cover[i] = 1;
            break;
        case TW_SH_AS:
            if (!cover[i]) {
                if (c < 14) p = (uint8_t)(pal | c);
                else p = (uint8_t)((p & ~0x40) | (c == 14 ? 0x40 : 0x80));
                cover[i] = 1;
            }
            break;
        case TW_SH_AS_ONLYOP_LP:
            if (!cover[i]) {
                if (c >= 14 && (p & 0x40))
                    p = (uint8_t)((p & ~0x40) | (c == 14 ? 0x40 : 0x80));
                cover[i] = 1;
            }
            break;
        case TW_AS_ONLYMARK: cover[i] = 1; break;
        default: break;
        }
    }
}

static void clear_shadow(uint8_t* d, int n)
{
    for (int i = 0; i < n; i++)
        d[i] &= 0x7F;
}

// Planes -------------------------------------------------------------------------------------
struct PlaneGeo {
    uint32_t nametable;
    int width, colmask, vmask;
};

static PlaneGeo plane_geo(int plane_b)
{
    static const int widths[4] = {32, 64, 32, 128};
    const uint8_t* r = Lumo.video.reg;
    const int code = r[16] & 3;
    PlaneGeo g;
    g.width = widths[code];
    g.colmask = g.width - 1;
    switch (code) {
    case 2: g.vmask = 0x007; break;
    case 3: g.vmask = 0x0FF; break;
    case 1: g.vmask = (r[16] & 0x10) ? 0x1FF : 0x0FF; break;
    default: g.vmask = ((r[16] >> 4) & 3) << 8 | 0xFF; break;
    }
    g.nametable = plane_b ? (uint32_t)(r[4] & 0x07) << 12 : (uint32_t)(r[2] & 0x38) << 9;
    return g;
}

static int hscroll_of_line(int plane_b, int line)
{
    const uint8_t* r = Lumo.video.reg;
    int off = 0;
    switch (r[11] & 3) {
    case 1: off = (line * 2) & 0x0F; break;
    case 2: off = (line * 2) & ~0x0F; break;
    case 3: off = line * 2; break;
    default: break;
    }
    return LumoMem.vram[(((uint32_t)r[13] << 9) + (uint32_t)off + (uint32_t)plane_b) & 0x7FFF];
}

// One line of a plane, tile by tile from the left. Neighbouring columns mostly show the
// same tile row (a repeated entry, or one pattern under several palettes), and whole
// stretches of a plane are often blank: the last row read is reused for the same VRAM
// address, and the last address whose row was blank is skipped without a read.
struct PlaneWalk {
    const uint16_t* vsram;
    uint32_t nametable;
    int colmask, width;
    int col;       // name-table column of tile 0
    int dx;        // line-buffer offset of tile 0
    int d;         // fine scroll: 0 for whole tiles only
    int n;         // tiles on the line
    bool colscroll;
    int c0, plane_b, line2;  // line2: the plane row of scroll 0 (2 x line in interlace mode 2)
    int row_mask, row_shift, tile_rows, addr_shift;
    uint32_t tile_mask;
    uint32_t ntrow;
    int rr;
    uint32_t last_addr, last_pack, blank_addr, reads;
};

static void plane_walk_row(PlaneWalk& w, int v)
{
    const int row = (v + w.line2) & w.row_mask;
    w.ntrow = w.nametable + (uint32_t)(row >> w.row_shift) * (uint32_t)w.width;
    w.rr = row & w.tile_rows;
}

// The tiles over cells first .. end - 1; returns their number.
static int plane_walk_start(PlaneWalk& w, int plane_b, int first, int end)
{
    if (first < 0)
        first = 0;
    if (end > 40)
        end = 40;
    w.d = 0;
    w.n = 0;
    w.reads = 0;
    if (end <= first)
        return 0;
    const uint8_t* r = Lumo.video.reg;
    const PlaneGeo g = plane_geo(plane_b);
    const int line = DrawScanline;
    const int h = hscroll_of_line(plane_b, line);
    w.dx = ((h - 1) & 7) + 1 + first * 8;
    w.col = (-h >> 3) + first;
    w.d = w.dx & 7;
    w.n = end - first + (w.d ? 1 : 0);
    w.colscroll = (r[11] & 4) != 0;
    const int fine16 = h & 15;
    w.c0 = first - (fine16 == 0 ? 0 : fine16 <= 8 ? 1 : 2);
    w.plane_b = plane_b;
    uint16_t* vs = LumoMem.vsram;
    w.vsram = vs;
    if (w.colscroll && fine16)
        vs[62] = vs[63] = vs[plane_b + (vdp_is_h40(Lumo.video) ? 0 : 32)];
    // Interlace mode 2 draws the even rows of 16-row tiles.
    const int il = vdp_interlace2(Lumo.video) ? 1 : 0;
    w.nametable = g.nametable;
    w.width = g.width;
    w.colmask = g.colmask;
    w.line2 = line << il;
    w.row_mask = il ? 2 * g.vmask + 1 : g.vmask;
    w.row_shift = 3 + il;
    w.tile_rows = il ? 15 : 7;
    w.tile_mask = il ? 0x3FF : 0x7FF;
    w.addr_shift = 4 + il;
    w.last_addr = w.blank_addr = ~0u;
    w.last_pack = 0;
    if (!w.colscroll)
        plane_walk_row(w, vs[plane_b]);
    return w.n;
}

// Tile t's name-table entry and pixel row.
static inline uint32_t plane_walk_tile(PlaneWalk& w, int t, uint16_t* entry)
{
    if (w.colscroll)
        plane_walk_row(w, w.vsram[((w.c0 + t) & 0x3E) | w.plane_b]);
    const uint16_t e = LumoMem.vram[(w.ntrow + (uint32_t)((w.col + t) & w.colmask)) & 0x7FFF];
    *entry = e;
    const int fr = (e & 0x1000) ? w.tile_rows - w.rr : w.rr;
    const uint32_t addr = (((uint32_t)e & w.tile_mask) << w.addr_shift) + 2 * (uint32_t)fr;
    if (addr == w.last_addr)
        return w.last_pack;
    if (addr == w.blank_addr)
        return 0;
    const uint32_t pack = vram_row(addr);
    w.reads++;
    if (pack)
        w.last_addr = addr, w.last_pack = pack;
    else
        w.blank_addr = addr;
    return pack;
}

void DrawLayer(int layer, HighCacheEntry* cache, int first_cell, int end_cell)
{
    PlaneWalk w;
    const int n = plane_walk_start(w, layer & LAYER_PLANE_B, first_cell, end_cell);
    const int d = w.d;
    const int sh = (layer & LAYER_SH) != 0;
    const int low_pal = sh ? 0x80 : 0;
    bool low_seen = false;
    HighCacheEntry* c = cache;
    uint8_t* buf = DrawLineBuf;
    for (int t = 0; t < n; t++) {
        uint16_t e;
        uint32_t pack = plane_walk_tile(w, t, &e);
        const bool flip = (e & 0x0800) != 0;
        uint32_t partial = 0;
        if (d && (t == 0 || t == n - 1)) {
            if (t == 0)
                pack &= order_mask(8 - d, 8, flip);
            if (t == n - 1)
                pack &= order_mask(0, 8 - d, flip);
            partial = 1;
        }
        const int x = w.dx + 8 * t;
        if (!(e & 0x8000)) {
            low_seen = true;
            if (pack)
                tile_norm(buf + x, pack, ((e >> 9) & 0x30) | low_pal, flip);
        } else if (pack || sh) {
            c->tile = e | (uint32_t)x << 16 | partial << 25;
            c->pixels = pack;
            c++;
        }
    }
    c->tile = 0;
    DrawPlaneRowReads += w.reads;
    if ((layer & LAYER_WHOLE_LINE) && !low_seen)
        Lumo.est.rendstatus |= RENDER_PLANE_ALL_HIGH;
}

void DrawTilesFromCache(const HighCacheEntry* cache, int sh)
{
    uint32_t& rs = Lumo.est.rendstatus;
    uint8_t* buf = DrawLineBuf;
    if (sh && !(rs & RENDER_SHADOW_GONE) && (rs & RENDER_PLANE_ALL_HIGH)) {
        clear_shadow(buf + 8, 320);
        rs |= RENDER_SHADOW_GONE;
    }
    const bool clear = sh && !(rs & RENDER_SHADOW_GONE);
    for (const HighCacheEntry* c = cache; c->tile; c++) {
        const int x = (int)((c->tile >> 16) & 0x1FF);
        if (x > 327)
            continue;
        const int d = x & 7;
        if (clear) {
            if (!(c->tile & (1u << 25)))
                clear_shadow(buf + x, 8);
            else if (!c[1].tile)
                clear_shadow(buf + x, 8 - d);
            else
                clear_shadow(buf + x + 8 - d, d);
        }
        if (c->pixels)
            tile_write(TW_NORM, buf + x, c->pixels, (c->tile >> 9) & 0x30, (c->tile & 0x0800) != 0, nullptr);
    }
}

void DrawLayerForced(int layer, int cells)
{
    PlaneWalk w;
    const int n = plane_walk_start(w, layer & LAYER_PLANE_B, 0, cells);
    for (int t = 0; t < n; t++) {
        uint16_t e;
        const uint32_t pack = plane_walk_tile(w, t, &e);
        tile_write(TW_AND, DrawLineBuf + w.dx + 8 * t, pack, (e >> 9) & 0x30, (e & 0x0800) != 0, nullptr);
    }
    DrawPlaneRowReads += w.reads;
}

// Window -------------------------------------------------------------------------------------
void DrawWindow(int first_pair, int end_pair, int prio, int sh)
{
    const uint8_t* r = Lumo.video.reg;
    uint32_t& rs = Lumo.est.rendstatus;
    const bool h40 = vdp_is_h40(Lumo.video);
    const int il = vdp_interlace2(Lumo.video) ? 1 : 0;
    const int line = DrawScanline;
    const uint32_t base = h40 ? (uint32_t)(r[3] & 0x3C) << 9 : (uint32_t)(r[3] & 0x3E) << 9;
    const uint32_t ntrow = base + (uint32_t)(line >> 3) * (h40 ? 64u : 32u);
    const int rr0 = (line << il) & (il ? 15 : 7);
    const int limit = h40 ? 20 : 16;
    if (first_pair < 0)
        first_pair = 0;
    if (end_pair > limit)
        end_pair = limit;
    if (prio && !(rs & RENDER_WIN_HIGH))
        return;
    for (int c = 2 * first_pair; c < 2 * end_pair; c++) {
        const uint16_t e = LumoMem.vram[(ntrow + (uint32_t)c) & 0x7FFF];
        uint8_t* d = DrawLineBuf + 8 + 8 * c;
        const bool high = (e & 0x8000) != 0;
        if (!prio && high) {
            rs |= RENDER_WIN_HIGH;
            continue;
        }
        if (prio && !high)
            continue;
        const int rr = (e & 0x1000) ? (il ? 15 : 7) - rr0 : rr0;
        const uint32_t pack = vram_row((((uint32_t)e << (4 + il)) & 0x7FF0) + 2 * (uint32_t)rr);
        if (prio && sh)
            clear_shadow(d, 8);
        if (pack)
            tile_write(TW_NORM, d, pack, ((e >> 9) & 0x30) | (!prio && sh ? 0x80 : 0), (e & 0x0800) != 0, nullptr);
    }
}

// Interlace sprites --------------------------------------------------------------------------
int sprite_table_walk(bool h40, uint32_t order[80])
{
    const uint8_t r5 = Lumo.video.reg[5];
    const uint32_t table = h40 ? (uint32_t)(r5 & 0x7E) << 8 : (uint32_t)(r5 & 0x7F) << 8;
    const int max = h40 ? 80 : 64;
    int visits = 0;
    for (int n = 0;;) {
        const uint32_t a = (table + 4 * (uint32_t)n) & 0x7FFC;
        order[visits++] = a;
        const int link = LumoMem.vram[a + 1] & 0x7F;
        if (link == 0 || link >= max || visits >= max)
            return visits;
        n = link;
    }
}

void DrawAllSpritesInterlace(int prio)
{
    const uint16_t* vram = LumoMem.vram;
    const int line2 = 2 * DrawScanline;
    uint32_t order[80], list[80];
    const int visits = sprite_table_walk(vdp_is_h40(Lumo.video), order);
    int count = 0;
    for (int v = 0; v < visits; v++) {
        const uint32_t a = order[v];
        const uint16_t w0 = vram[a], w1 = vram[a + 1], w2 = vram[a + 2], w3 = vram[a + 3];
        const int sy = (w0 & 0x3FF) - 256;
        const int h = ((w1 >> 8) & 3) + 1;
        const int x = w3 & 0x1FF;
        if ((w2 >> 15) == prio && sy <= line2 && line2 < sy + 16 * h && x >= 97 && x <= 447)
            list[count++] = a;
    }
    for (int i = count - 1; i >= 0; i--) {
        const uint32_t a = list[i];
        const uint16_t w0 = vram[a], w1 = vram[a + 1], w2 = vram[a + 2], w3 = vram[a + 3];
        const int sy = (w0 & 0x3FF) - 256;
        const int h = ((w1 >> 8) & 3) + 1, w = ((w1 >> 10) & 3) + 1;
        int row = line2 - sy;
        if (w2 & 0x1000)
            row = 16 * h - 1 - row;
        int tile = (w2 & 0x3FF) + (row >> 4);
        int step = h;
        if (w2 & 0x0800) {
            tile += (w - 1) * h;
            step = -h;
        }
        const int pal = (w2 >> 9) & 0x30;
        for (int k = 0; k < w; k++, tile += step) {
            const int p = (w3 & 0x1FF) - 120 + 8 * k;
            if (p > 327)
                break;
            if (p <= 0)
                continue;
            const uint32_t pack = vram_row((uint32_t)(tile * 32 + (row & 15) * 2) & 0x7FFF);
            tile_write(TW_NORM, DrawLineBuf + p, pack, pal, (w2 & 0x0800) != 0, nullptr);
        }
    }
}
