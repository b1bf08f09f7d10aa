// The line renderer's scroll planes, window and interlace sprites, and the 8-pixel tile
// writers they share with the sprites.
#include "draw_tiles.h"

#include <cstring>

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
    for (int i = from; i < to; i++) m |= 0xFu << kPixelShift[flip ? 7 - i : i];
    return m;
}

uint32_t vram_row(uint32_t addr)
{
    const uint16_t *v = LumoMem.vram;
    return (uint32_t)v[addr & 0x7FFF] | (uint32_t)v[(addr + 1) & 0x7FFF] << 16;
}

// Nibble k of pack into byte k.
static inline uint64_t spread_nibbles(uint32_t pack)
{
    uint64_t t = pack;
    t = (t | t << 16) & 0x0000FFFF0000FFFFull;
    t = (t | t << 8) & 0x00FF00FF00FF00FFull;
    return (t | t << 4) & 0x0F0F0F0F0F0F0F0Full;
}

// Spread nibbles in drawing order, pixel 0 lowest: nibbles 3 2 1 0 are pixels 0-3 and
// 7 6 5 4 pixels 4-7; flipped, the reverse.
static inline uint64_t spread_in_order(uint64_t t, bool flip)
{
    if (!flip) t = __builtin_bswap64(t);
    return t << 32 | t >> 32;
}

// 0xFF in every byte whose pixel is not transparent.
static inline uint64_t opaque_mask(uint64_t px)
{
    const uint64_t top = (px + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
    return top | (top - (top >> 7));
}

// The bytes the opaque pixels of px take under palette value pal.
static inline uint64_t with_pal(uint64_t px, uint64_t opaque, int pal)
{
    return (px | (uint64_t)(uint8_t)pal * 0x0101010101010101ull) & opaque;
}

static inline void put_bytes(uint8_t *d, uint64_t bytes, uint64_t opaque)
{
    uint64_t v;
    std::memcpy(&v, d, 8);
    v = (v & ~opaque) | bytes;
    std::memcpy(d, &v, 8);
}

// The plain writers, the planes' and the window's: a written pixel takes pal | c, a
// transparent one keeps the byte below.
static inline void put_row(uint8_t *d, uint64_t px, int pal)
{
    const uint64_t m = opaque_mask(px);
    put_bytes(d, with_pal(px, m, pal), m);
}

// The eight pixels of a packed row as bytes in drawing order, pixel 0 lowest.
static inline uint64_t row_bytes(uint32_t pack, bool flip) { return spread_in_order(spread_nibbles(pack), flip); }

void TileNorm(uint8_t *d, uint32_t pack, int pal) { put_row(d, row_bytes(pack, false), pal); }
void TileFlip(uint8_t *d, uint32_t pack, int pal) { put_row(d, row_bytes(pack, true), pal); }

static inline void tile_norm(uint8_t *d, uint32_t pack, int pal, bool flip) { put_row(d, row_bytes(pack, flip), pal); }

void tile_write(int kind, uint8_t *d, uint32_t pack, int pal, bool flip, uint8_t *cover)
{
    if (kind == TW_NORM) {
        tile_norm(d, pack, pal, flip);
        return;
    }
    for (int i = 0; i < 8; i++) {
        const int c = pixel_at(pack, i, flip);
        uint8_t &p = d[i];
        switch (kind) {
        case TW_AND: p &= (uint8_t)(pal | c | 0xC0); continue;
        case TW_SH_AS_AND:
            if (!cover[i]) p &= (uint8_t)(pal | c | 0xC0), cover[i] = 1;
            continue;
        default: break;
        }
        if (!c) continue;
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
            if (c >= 14 && (p & 0x40)) p = (uint8_t)((p & ~0x40) | (c == 14 ? 0x40 : 0x80));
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
                if (c >= 14 && (p & 0x40)) p = (uint8_t)((p & ~0x40) | (c == 14 ? 0x40 : 0x80));
                cover[i] = 1;
            }
            break;
        case TW_AS_ONLYMARK: cover[i] = 1; break;
        default: break;
        }
    }
}

static void clear_shadow(uint8_t *d, int n)
{
    for (int i = 0; i < n; i++) d[i] &= 0x7F;
}

// Planes -------------------------------------------------------------------------------------
struct PlaneGeo {
    uint32_t nametable;
    int width, colmask, vmask;
};

static PlaneGeo plane_geo(int plane_b)
{
    static const int widths[4] = {32, 64, 32, 128};
    const uint8_t *r = Lumo.video.reg;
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
    const uint8_t *r = Lumo.video.reg;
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
// stretches of a plane are often blank: a column with the entry (and pixel row) of the
// column before takes that column's pixels as they were written, the last row read is
// reused for the same VRAM address, and the last address whose row was blank is skipped
// without a read. The walk is specialised for column scroll and interlace mode 2, so that
// each case keeps its few fields in registers.
struct PlaneWalk {
    const uint16_t *vsram;
    uint32_t nametable;
    int colmask, width;
    int col;                 // name-table column of tile 0
    int dx;                  // line-buffer offset of tile 0
    int d;                   // fine scroll: 0 for whole tiles only
    int n;                   // tiles on the line
    int c0, plane_b, line2;  // line2: the plane row of scroll 0 (2 x line in interlace mode 2)
    int row_mask;
    int v;  // the vertical scroll the row below was taken from
    uint32_t ntrow;
    int rr;
    uint32_t last_addr, last_pack, blank_addr, reads;
    uint64_t last_spread;  // last_pack with each nibble in a byte
};

// Interlace mode 2 draws the even rows of 16-row tiles.
template <bool Il> struct TileForm {
    static constexpr int rows = Il ? 15 : 7;  // pixel rows of a tile - 1
    static constexpr int row_shift = Il ? 4 : 3;
    static constexpr uint32_t number_mask = Il ? 0x3FF : 0x7FF;
    static constexpr int addr_shift = Il ? 5 : 4;
};

template <bool Il> static inline void plane_walk_row(PlaneWalk &w, int v)
{
    const int row = (v + w.line2) & w.row_mask;
    w.v = v;
    w.ntrow = w.nametable + (uint32_t)(row >> TileForm<Il>::row_shift) * (uint32_t)w.width;
    w.rr = row & TileForm<Il>::rows;
}

// The tiles over cells first .. end - 1 (in w.n). Column scroll and interlace mode 2 are
// the caller's, from the registers.
static void plane_walk_start(PlaneWalk &w, int plane_b, int first, int end, bool colscroll, bool il)
{
    if (first < 0) first = 0;
    if (end > 40) end = 40;
    w.d = 0;
    w.n = 0;
    w.reads = 0;
    if (end <= first) return;
    const PlaneGeo g = plane_geo(plane_b);
    const int line = DrawScanline;
    const int h = hscroll_of_line(plane_b, line);
    w.dx = ((h - 1) & 7) + 1 + first * 8;
    w.col = (-h >> 3) + first;
    w.d = w.dx & 7;
    w.n = end - first + (w.d ? 1 : 0);
    const int fine16 = h & 15;
    w.c0 = first - (fine16 == 0 ? 0 : fine16 <= 8 ? 1 : 2);
    w.plane_b = plane_b;
    uint16_t *vs = LumoMem.vsram;
    w.vsram = vs;
    if (colscroll && fine16) vs[62] = vs[63] = vs[plane_b + (vdp_is_h40(Lumo.video) ? 0 : 32)];
    w.nametable = g.nametable;
    w.width = g.width;
    w.colmask = g.colmask;
    w.line2 = line << (il ? 1 : 0);
    w.row_mask = il ? 2 * g.vmask + 1 : g.vmask;
    w.last_addr = w.blank_addr = ~0u;
    w.last_pack = 0;
    w.last_spread = 0;
    if (il) plane_walk_row<true>(w, vs[plane_b]);
    else plane_walk_row<false>(w, vs[plane_b]);
}

// Tile t's name-table entry; under column scroll its pair's row first.
template <bool ColScroll, bool Il> [[gnu::always_inline]] static inline uint16_t plane_walk_entry(PlaneWalk &w, int t)
{
    if (ColScroll) {
        const int v = w.vsram[((w.c0 + t) & 0x3E) | w.plane_b];
        if (v != w.v) plane_walk_row<Il>(w, v);
    }
    return LumoMem.vram[(w.ntrow + (uint32_t)((w.col + t) & w.colmask)) & 0x7FFF];
}

// The pixel row of entry e on the walk's row, and that row's spread nibbles.
template <bool Il>
[[gnu::always_inline]] static inline uint32_t plane_walk_pixels(PlaneWalk &w, uint16_t e, uint64_t *spread)
{
    using F = TileForm<Il>;
    const int fr = (e & 0x1000) ? F::rows - w.rr : w.rr;
    const uint32_t addr = (((uint32_t)e & F::number_mask) << F::addr_shift) + 2 * (uint32_t)fr;
    if (addr == w.last_addr) {
        *spread = w.last_spread;
        return w.last_pack;
    }
    *spread = 0;
    if (addr == w.blank_addr) return 0;
    const uint32_t pack = vram_row(addr);
    w.reads++;
    if (pack) {
        w.last_addr = addr, w.last_pack = pack;
        *spread = w.last_spread = spread_nibbles(pack);
    } else {
        w.blank_addr = addr;
    }
    return pack;
}

// DrawLayer's output and the column it wrote last.
struct LayerOut {
    uint8_t *buf;  // the line buffer
    HighCacheEntry *cache;
    int low_pal;
    bool sh, low_seen;
    uint32_t key;         // entry | pixel row << 16 of the last whole tile
    uint32_t pack;        // its pixel row
    uint64_t px, opaque;  // a low-priority tile's bytes as written, and where they go
};

// Entry e's tile at line-buffer offset x, its pixel row pack written as the bytes px where
// opaque is set: a low-priority tile is drawn, a high-priority one cached.
static inline void layer_put(LayerOut &o, int x, uint16_t e, uint32_t pack, uint64_t px, uint64_t opaque, bool edge)
{
    if (!(e & 0x8000)) {
        o.low_seen = true;
        if (opaque) put_bytes(o.buf + x, px, opaque);
    } else if (pack || o.sh) {
        o.cache->tile = e | (uint32_t)x << 16 | (uint32_t)edge << 25;
        o.cache->pixels = pack;
        o.cache++;
    }
}

// The bytes a low-priority tile writes and the mask of where.
static inline void layer_bytes(const LayerOut &o, uint16_t e, uint64_t s, uint64_t *px, uint64_t *opaque)
{
    const uint64_t in_order = spread_in_order(s, (e & 0x0800) != 0);
    *opaque = opaque_mask(in_order);
    *px = with_pal(in_order, *opaque, ((e >> 9) & 0x30) | o.low_pal);
}

// A left- or right-edge tile, which keeps the drawing-order pixels from .. to - 1.
template <bool ColScroll, bool Il> static void layer_edge_tile(PlaneWalk &w, LayerOut &o, int t, int from, int to)
{
    const uint16_t e = plane_walk_entry<ColScroll, Il>(w, t);
    uint64_t s;
    const uint32_t pack = plane_walk_pixels<Il>(w, e, &s) & order_mask(from, to, (e & 0x0800) != 0);
    uint64_t px, opaque;
    layer_bytes(o, e, spread_nibbles(pack), &px, &opaque);
    layer_put(o, w.dx + 8 * t, e, pack, px, opaque, true);
}

// One whole tile of DrawLayer on the walk's current row.
template <bool Il> [[gnu::always_inline]] static inline void layer_whole_tile(PlaneWalk &w, LayerOut &o, int t)
{
    const uint16_t e = plane_walk_entry<false, Il>(w, t);
    const uint32_t key = e | (uint32_t)w.rr << 16;
    if (key != o.key) {
        uint64_t s;
        o.key = key;
        o.pack = plane_walk_pixels<Il>(w, e, &s);
        layer_bytes(o, e, s, &o.px, &o.opaque);
    }
    layer_put(o, w.dx + 8 * t, e, o.pack, o.px, o.opaque, false);
}

// The walk and the output are copied in and out: the line buffer's byte stores could
// otherwise alias them and make every tile reload them.
template <bool ColScroll, bool Il> static void layer_tiles(PlaneWalk &walk, LayerOut &out)
{
    PlaneWalk w = walk;
    LayerOut o = out;
    const int n = w.n, d = w.d;
    int t = 0, last = n;
    if (d) {
        layer_edge_tile<ColScroll, Il>(w, o, 0, 8 - d, 8);
        t = 1, last = n - 1;
    }
    o.key = ~0u;
    while (t < last) {
        int end = last;
        if (ColScroll) {
            // A run of pairs with one vertical scroll value is drawn on one row.
            const uint16_t *vs = w.vsram + w.plane_b;
            const int v = vs[(w.c0 + t) & 0x3E];
            if (v != w.v) plane_walk_row<Il>(w, v);
            end = t + (((w.c0 + t) & 1) ? 1 : 2);
            while (end < last && vs[(w.c0 + end) & 0x3E] == v) end += 2;
            if (end > last) end = last;
        }
        for (; t < end; t++) layer_whole_tile<Il>(w, o, t);
    }
    if (d) layer_edge_tile<ColScroll, Il>(w, o, n - 1, 0, 8 - d);
    walk = w;
    out = o;
}

// By column scroll (bit 1) and interlace mode 2 (bit 0).
static void (*const kLayerTiles[4])(PlaneWalk &, LayerOut &) = {layer_tiles<false, false>, layer_tiles<false, true>,
                                                                layer_tiles<true, false>, layer_tiles<true, true>};

static int walk_kind(void) { return ((Lumo.video.reg[11] & 4) ? 2 : 0) | (vdp_interlace2(Lumo.video) ? 1 : 0); }

void DrawLayer(int layer, HighCacheEntry *cache, int first_cell, int end_cell)
{
    PlaneWalk w;
    const int kind = walk_kind();
    plane_walk_start(w, layer & LAYER_PLANE_B, first_cell, end_cell, kind & 2, kind & 1);
    LayerOut o{};
    o.buf = DrawLineBuf;
    o.cache = cache;
    o.sh = (layer & LAYER_SH) != 0;
    o.low_pal = o.sh ? 0x80 : 0;
    if (w.n) kLayerTiles[kind](w, o);
    o.cache->tile = 0;
    DrawPlaneRowReads += w.reads;
    if ((layer & LAYER_WHOLE_LINE) && !o.low_seen) Lumo.est.rendstatus |= RENDER_PLANE_ALL_HIGH;
}

void DrawTilesFromCache(const HighCacheEntry *cache, int sh)
{
    uint32_t &rs = Lumo.est.rendstatus;
    uint8_t *buf = DrawLineBuf;
    if (sh && !(rs & RENDER_SHADOW_GONE) && (rs & RENDER_PLANE_ALL_HIGH)) {
        clear_shadow(buf + 8, 320);
        rs |= RENDER_SHADOW_GONE;
    }
    const bool clear = sh && !(rs & RENDER_SHADOW_GONE);
    for (const HighCacheEntry *c = cache; c->tile; c++) {
        const int x = (int)((c->tile >> 16) & 0x1FF);
        if (x > 327) continue;
        const int d = x & 7;
        if (clear) {
            if (!(c->tile & (1u << 25))) clear_shadow(buf + x, 8);
            else if (!c[1].tile) clear_shadow(buf + x, 8 - d);
            else clear_shadow(buf + x + 8 - d, d);
        }
        if (c->pixels) tile_norm(buf + x, c->pixels, (c->tile >> 9) & 0x30, (c->tile & 0x0800) != 0);
    }
}

template <bool ColScroll, bool Il> static void forced_tiles(PlaneWalk &w, LayerOut &o)
{
    for (int t = 0; t < w.n; t++) {
        const uint16_t e = plane_walk_entry<ColScroll, Il>(w, t);
        uint64_t s;
        const uint32_t pack = plane_walk_pixels<Il>(w, e, &s);
        tile_write(TW_AND, o.buf + w.dx + 8 * t, pack, (e >> 9) & 0x30, (e & 0x0800) != 0, nullptr);
    }
}

static void (*const kForcedTiles[4])(PlaneWalk &, LayerOut &) = {forced_tiles<false, false>, forced_tiles<false, true>,
                                                                 forced_tiles<true, false>, forced_tiles<true, true>};

void DrawLayerForced(int layer, int cells)
{
    PlaneWalk w;
    const int kind = walk_kind();
    plane_walk_start(w, layer & LAYER_PLANE_B, 0, cells, kind & 2, kind & 1);
    LayerOut o{};
    o.buf = DrawLineBuf;
    kForcedTiles[kind](w, o);
    DrawPlaneRowReads += w.reads;
}

// Window -------------------------------------------------------------------------------------
void DrawWindow(int first_pair, int end_pair, int prio, int sh)
{
    const uint8_t *r = Lumo.video.reg;
    uint32_t &rs = Lumo.est.rendstatus;
    const bool h40 = vdp_is_h40(Lumo.video);
    const int il = vdp_interlace2(Lumo.video) ? 1 : 0;
    const int line = DrawScanline;
    const uint32_t base = h40 ? (uint32_t)(r[3] & 0x3C) << 9 : (uint32_t)(r[3] & 0x3E) << 9;
    const uint32_t ntrow = base + (uint32_t)(line >> 3) * (h40 ? 64u : 32u);
    const int rr0 = (line << il) & (il ? 15 : 7);
    const int limit = h40 ? 20 : 16;
    if (first_pair < 0) first_pair = 0;
    if (end_pair > limit) end_pair = limit;
    if (prio && !(rs & RENDER_WIN_HIGH)) return;
    for (int c = 2 * first_pair; c < 2 * end_pair; c++) {
        const uint16_t e = LumoMem.vram[(ntrow + (uint32_t)c) & 0x7FFF];
        uint8_t *d = DrawLineBuf + 8 + 8 * c;
        const bool high = (e & 0x8000) != 0;
        if (!prio && high) {
            rs |= RENDER_WIN_HIGH;
            continue;
        }
        if (prio && !high) continue;
        const int rr = (e & 0x1000) ? (il ? 15 : 7) - rr0 : rr0;
        const uint32_t pack = vram_row((((uint32_t)e << (4 + il)) & 0x7FF0) + 2 * (uint32_t)rr);
        if (prio && sh) clear_shadow(d, 8);
        if (pack) tile_norm(d, pack, ((e >> 9) & 0x30) | (!prio && sh ? 0x80 : 0), (e & 0x0800) != 0);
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
        if (link == 0 || link >= max || visits >= max) return visits;
        n = link;
    }
}

void DrawAllSpritesInterlace(int prio)
{
    const uint16_t *vram = LumoMem.vram;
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
        if ((w2 >> 15) == prio && sy <= line2 && line2 < sy + 16 * h && x >= 97 && x <= 447) list[count++] = a;
    }
    for (int i = count - 1; i >= 0; i--) {
        const uint32_t a = list[i];
        const uint16_t w0 = vram[a], w1 = vram[a + 1], w2 = vram[a + 2], w3 = vram[a + 3];
        const int sy = (w0 & 0x3FF) - 256;
        const int h = ((w1 >> 8) & 3) + 1, w = ((w1 >> 10) & 3) + 1;
        int row = line2 - sy;
        if (w2 & 0x1000) row = 16 * h - 1 - row;
        int tile = (w2 & 0x3FF) + (row >> 4);
        int step = h;
        if (w2 & 0x0800) {
            tile += (w - 1) * h;
            step = -h;
        }
        const int pal = (w2 >> 9) & 0x30;
        for (int k = 0; k < w; k++, tile += step) {
            const int p = (w3 & 0x1FF) - 120 + 8 * k;
            if (p > 327) break;
            if (p <= 0) continue;
            const uint32_t pack = vram_row((uint32_t)(tile * 32 + (row & 15) * 2) & 0x7FFF);
            tile_norm(DrawLineBuf + p, pack, pal, (w2 & 0x0800) != 0);
        }
    }
}
