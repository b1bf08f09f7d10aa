// xBR at 2x, 3x and 4x: each corner of a source pixel is blended along a diagonal edge
// when the colours along the edge are closer than those across it; a shallow or steep
// edge stretches the blend sideways or upwards. Works on the driver's working pixels.
#include <cstdlib>

#include "hqx.h"

enum { XBR_SIMILAR = 155 };

// The 5 x 5 neighbourhood, index (dy + 2) * 5 + dx + 2; the corners are never read.
enum {
    XBR_B = 7,
    XBR_C = 8,
    XBR_D = 11,
    XBR_E = 12,
    XBR_F = 13,
    XBR_F4 = 14,
    XBR_G = 16,
    XBR_H = 17,
    XBR_I = 18,
    XBR_I4 = 19,
    XBR_H5 = 22,
    XBR_I5 = 23,
};

enum XbrWrite : uint8_t { XBR_BLEND, XBR_SET, XBR_COPY };
struct XbrOp {
    uint8_t r, c;  // cell of the bottom-right corner's block
    XbrWrite kind;
    uint8_t a, b;  // blend: a in eighths; copy: the cell (a, b)
};
struct XbrCase {
    uint8_t count;
    XbrOp ops[8];
};
enum { XBR_WEAK, XBR_DIAGONAL, XBR_UP, XBR_LEFT, XBR_LEFT_UP };

#define XB(r, c, k)           \
    {                         \
        r, c, XBR_BLEND, k, 0 \
    }
#define XS(r, c)            \
    {                       \
        r, c, XBR_SET, 0, 0 \
    }
#define XC(r, c, r2, c2)       \
    {                          \
        r, c, XBR_COPY, r2, c2 \
    }
static const XbrCase xbr_cases[3][5] = {
    {
        {1, {XB(1, 1, 4)}},
        {1, {XB(1, 1, 4)}},
        {2, {XB(1, 1, 6), XB(0, 1, 2)}},
        {2, {XB(1, 1, 6), XB(1, 0, 2)}},
        {3, {XB(1, 1, 7), XB(1, 0, 2), XC(0, 1, 1, 0)}},
    },
    {
        {1, {XB(2, 2, 4)}},
        {3, {XB(2, 2, 7), XB(1, 2, 1), XB(2, 1, 1)}},
        {4, {XB(1, 2, 6), XB(2, 1, 2), XB(0, 2, 2), XS(2, 2)}},
        {4, {XB(2, 1, 6), XB(1, 2, 2), XB(2, 0, 2), XS(2, 2)}},
        {5, {XB(2, 1, 6), XB(2, 0, 2), XC(1, 2, 2, 1), XC(0, 2, 2, 0), XS(2, 2)}},
    },
    {
        {1, {XB(3, 3, 4)}},
        {3, {XB(2, 3, 4), XB(3, 2, 4), XS(3, 3)}},
        {6, {XB(3, 2, 6), XB(1, 3, 6), XB(2, 2, 2), XB(0, 3, 2), XS(2, 3), XS(3, 3)}},
        {6, {XB(2, 3, 6), XB(3, 1, 6), XB(2, 2, 2), XB(3, 0, 2), XS(3, 2), XS(3, 3)}},
        {8, {XB(3, 1, 6), XB(3, 0, 2), XS(2, 3), XS(3, 2), XS(3, 3), XC(0, 3, 3, 0), XC(2, 2, 3, 0), XC(1, 3, 3, 1)}},
    },
};
#undef XB
#undef XS
#undef XC

// Neighbour index of the bottom-right rule's name in each pass: the bottom-right, top-right,
// top-left and bottom-left corner, offset (dx, dy) read from (dy, -dx), (-dx, -dy), (-dy, dx).
struct XbrTurn {
    uint8_t at[25];
};
static XbrTurn xbr_turn[4];
static bool xbr_turns_ready;

static void xbr_prepare_turns(void)
{
    for (int32_t k = 0; k < 4; k++)
        for (int32_t i = 0; i < 25; i++) {
            int32_t dx = i % 5 - 2, dy = i / 5 - 2, tx = dx, ty = dy;
            if (k == 1) tx = dy, ty = -dx;
            if (k == 2) tx = -dx, ty = -dy;
            if (k == 3) tx = -dy, ty = dx;
            xbr_turn[k].at[i] = (uint8_t)((ty + 2) * 5 + tx + 2);
        }
    xbr_turns_ready = true;
}

static inline int32_t xbr_distance(uint32_t ya, uint32_t yb)
{
    return abs((int32_t)(ya >> 16) - (int32_t)(yb >> 16)) + abs((int32_t)(ya >> 8 & 255) - (int32_t)(yb >> 8 & 255)) +
           abs((int32_t)(ya & 255) - (int32_t)(yb & 255));
}

// p + floor(k / 8 * (x - p)) on each channel.
static inline uint32_t xbr_blend(uint32_t p, uint32_t x, int32_t k)
{
    uint32_t out = 0;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
        int32_t a = (int32_t)(p >> shift & 255), b = (int32_t)(x >> shift & 255);
        out |= (uint32_t)(a + ((k * (b - a)) >> 3)) << shift;
    }
    return out;
}

struct XbrPixel {
    uint32_t w[25];  // words
    uint32_t y[25];  // their table entries
};

// One corner pass: the rule for the bottom-right corner on the turned neighbourhood,
// writing the block cells turned back.
static void xbr_corner(const XbrPixel &p, int32_t k, int32_t n, uint32_t *block)
{
    const uint8_t *t = xbr_turn[k].at;
    const uint32_t *w = p.w, *y = p.y;
    const int32_t E = t[XBR_E], H = t[XBR_H], F = t[XBR_F];
    if (w[E] == w[H] || w[E] == w[F]) return;
    const int32_t B = t[XBR_B], C = t[XBR_C], D = t[XBR_D], G = t[XBR_G], I = t[XBR_I];
    const int32_t F4 = t[XBR_F4], I4 = t[XBR_I4], H5 = t[XBR_H5], I5 = t[XBR_I5];
    auto d = [y](int32_t a, int32_t b) { return xbr_distance(y[a], y[b]); };
    const int32_t e = d(E, C) + d(E, G) + d(I, H5) + d(I, F4) + 4 * d(H, F);
    const int32_t i = d(H, D) + d(H, I5) + d(F, I4) + d(F, B) + 4 * d(E, I);
    if (e > i) return;
    const uint32_t x = d(E, H) < d(E, F) ? w[H] : w[F];
    auto sim = [&](int32_t a, int32_t b) { return d(a, b) < XBR_SIMILAR; };
    bool strong = false;
    if (e < i) {
        if (n == 3)
            strong = (!sim(F, B) && !sim(F, C)) || (!sim(H, D) && !sim(H, G)) ||
                     (sim(E, I) && ((!sim(F, F4) && !sim(F, I4)) || (!sim(H, H5) && !sim(H, I5)))) || sim(E, G) ||
                     sim(E, C);
        else strong = (!sim(B, F) && !sim(D, H)) || (sim(E, I) && !sim(F, I4) && !sim(H, I5)) || sim(E, C) || sim(E, G);
    }
    int32_t kind = XBR_WEAK;
    if (strong) {
        const int32_t ke = d(F, G), ki = d(H, C);
        const bool left = 2 * ke <= ki && w[E] != w[G] && w[D] != w[G];
        const bool up = ke >= 2 * ki && w[E] != w[C] && w[B] != w[C];
        kind = left && up ? XBR_LEFT_UP : left ? XBR_LEFT : up ? XBR_UP : XBR_DIAGONAL;
    }
    auto cell = [k, n](int32_t r, int32_t c) {
        int32_t rr = r, cc = c;
        if (k == 1) rr = n - 1 - c, cc = r;
        if (k == 2) rr = n - 1 - r, cc = n - 1 - c;
        if (k == 3) rr = c, cc = n - 1 - r;
        return rr * n + cc;
    };
    const XbrCase &cs = xbr_cases[n - 2][kind];
    for (int32_t o = 0; o < cs.count; o++) {
        const XbrOp &op = cs.ops[o];
        uint32_t &v = block[cell(op.r, op.c)];
        if (op.kind == XBR_BLEND) v = xbr_blend(v, x, op.a);
        else if (op.kind == XBR_SET) v = x;
        else v = block[cell(op.a, op.b)];
    }
}

void xbr_kernel(const HqxJob *job, int32_t n)
{
    if (!xbr_turns_ready) xbr_prepare_turns();
    const int32_t width = job->width, height = job->height;
    const uint32_t *table = job->yuv_table;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t *rows[5];
        for (int32_t dy = -2; dy <= 2; dy++) {
            int32_t yy = y + dy < 0 ? 0 : y + dy >= height ? height - 1 : y + dy;
            rows[dy + 2] = (const uint32_t *)((const uint8_t *)job->src + (ptrdiff_t)yy * job->src_pitch);
        }
        uint32_t *out = (uint32_t *)((uint8_t *)job->dst + (ptrdiff_t)y * n * job->dst_pitch);
        for (int32_t x = 0; x < width; x++) {
            XbrPixel p;
            int32_t cols[5];
            for (int32_t dx = -2; dx <= 2; dx++) cols[dx + 2] = x + dx < 0 ? 0 : x + dx >= width ? width - 1 : x + dx;
            const uint32_t e = rows[2][x];
            uint32_t block[16];
            for (int32_t i = 0; i < n * n; i++) block[i] = e;
            // Every corner pass needs E unlike both of its side neighbours.
            const bool b = rows[1][x] != e, d = rows[2][cols[1]] != e, f = rows[2][cols[3]] != e, h = rows[3][x] != e;
            if ((h && f) || (f && b) || (b && d) || (d && h)) {
                for (int32_t i = 0; i < 25; i++) {
                    p.w[i] = rows[i / 5][cols[i % 5]];
                    p.y[i] = table[hqx_index(p.w[i])];
                }
                for (int32_t k = 0; k < 4; k++) xbr_corner(p, k, n, block);
            }
            for (int32_t r = 0; r < n; r++) {
                uint32_t *d = (uint32_t *)((uint8_t *)out + (ptrdiff_t)r * job->dst_pitch) + x * n;
                for (int32_t c = 0; c < n; c++) d[c] = block[r * n + c];
            }
        }
    }
}
