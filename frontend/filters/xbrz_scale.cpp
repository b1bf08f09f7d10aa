// xBRZ scaling pass: corner evaluation over each 2 x 2 group, blend bytes, and the four
// rotated corner passes with their line and corner patterns.
#include <cstring>

#include "xbrz.h"

namespace {

// Enlarges working pixels by analysing each 2 x 2 group of source pixels once and noting how the
// four corners that meet there are to be blended. xbrz_scale walks the picture row by row;
// evaluate_corner judges the group to the right and below, and results for pixels not yet reached
// wait in a row of blend bytes. Once a pixel's four corners are known, its block is filled with
// its own colour and corner_pass runs once per quarter turn, blending a pattern from the tables
// over it.
struct PatternCell {
    uint8_t row, col;  // in the frame where the treated corner is the bottom-right one
    uint8_t m, n;      // weight m/n of the blend colour; m == n takes the colour itself
};

struct Pattern {
    const PatternCell *cells;
    int count;
};

// The order must match the columns of patterns, which is indexed by these values.
enum { PATTERN_SHALLOW, PATTERN_DIAGONAL, PATTERN_CORNER, PATTERN_KINDS };

const PatternCell shallow2[] = {{1, 0, 1, 4}, {1, 1, 3, 4}};
const PatternCell diagonal2[] = {{1, 1, 1, 2}};
const PatternCell corner2[] = {{1, 1, 21, 100}};

const PatternCell shallow3[] = {{1, 2, 1, 4}, {2, 0, 1, 4}, {2, 1, 3, 4}, {2, 2, 1, 1}};
const PatternCell diagonal3[] = {{1, 2, 1, 8}, {2, 1, 1, 8}, {2, 2, 7, 8}};
const PatternCell corner3[] = {{2, 2, 45, 100}};

// A line climbing one row per two columns: row 3 takes 1/4, 3/4, then full colour, and row 2
// starts the same ramp two columns later. Steep lines reuse the shallow lists with row and column
// swapped.
const PatternCell shallow4[] = {{2, 2, 1, 4}, {2, 3, 3, 4}, {3, 0, 1, 4}, {3, 1, 3, 4}, {3, 2, 1, 1}, {3, 3, 1, 1}};
const PatternCell diagonal4[] = {{2, 3, 1, 2}, {3, 2, 1, 2}, {3, 3, 1, 1}};
const PatternCell corner4[] = {{2, 3, 9, 100}, {3, 2, 9, 100}, {3, 3, 68, 100}};

const PatternCell shallow5[] = {{2, 4, 1, 4}, {3, 2, 1, 4}, {3, 3, 3, 4}, {3, 4, 1, 1}, {4, 0, 1, 4},
                                {4, 1, 3, 4}, {4, 2, 1, 1}, {4, 3, 1, 1}, {4, 4, 1, 1}};
const PatternCell diagonal5[] = {{2, 4, 1, 8}, {3, 3, 1, 8}, {3, 4, 7, 8}, {4, 2, 1, 8}, {4, 3, 7, 8}, {4, 4, 1, 1}};
const PatternCell corner5[] = {{3, 4, 23, 100}, {4, 3, 23, 100}, {4, 4, 86, 100}};

const PatternCell shallow6[] = {{3, 4, 1, 4}, {3, 5, 3, 4}, {4, 2, 1, 4}, {4, 3, 3, 4}, {4, 4, 1, 1}, {4, 5, 1, 1},
                                {5, 0, 1, 4}, {5, 1, 3, 4}, {5, 2, 1, 1}, {5, 3, 1, 1}, {5, 4, 1, 1}, {5, 5, 1, 1}};
const PatternCell diagonal6[] = {{3, 5, 1, 2}, {4, 4, 1, 2}, {4, 5, 1, 1}, {5, 3, 1, 2}, {5, 4, 1, 1}, {5, 5, 1, 1}};
const PatternCell corner6[] = {{3, 5, 6, 100}, {4, 5, 42, 100}, {5, 3, 6, 100}, {5, 4, 42, 100}, {5, 5, 97, 100}};

#define XBRZ_PATTERN(p)                  \
    {                                    \
        p, (int)(sizeof p / sizeof p[0]) \
    }
// Indexed by factor - 2, then by kind.
const Pattern patterns[5][PATTERN_KINDS] = {
    {XBRZ_PATTERN(shallow2), XBRZ_PATTERN(diagonal2), XBRZ_PATTERN(corner2)},
    {XBRZ_PATTERN(shallow3), XBRZ_PATTERN(diagonal3), XBRZ_PATTERN(corner3)},
    {XBRZ_PATTERN(shallow4), XBRZ_PATTERN(diagonal4), XBRZ_PATTERN(corner4)},
    {XBRZ_PATTERN(shallow5), XBRZ_PATTERN(diagonal5), XBRZ_PATTERN(corner5)},
    {XBRZ_PATTERN(shallow6), XBRZ_PATTERN(diagonal6), XBRZ_PATTERN(corner6)},
};
#undef XBRZ_PATTERN

// The 3 x 3 neighbourhood A..I (index 0..8, row by row) as seen after r quarter turns
// clockwise: entry k names the unturned cell that plays cell k.
const uint8_t turned_cells[4][9] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8},
    {6, 3, 0, 7, 4, 1, 8, 5, 2},
    {8, 7, 6, 5, 4, 3, 2, 1, 0},
    {2, 5, 8, 1, 4, 7, 0, 3, 6},
};

inline uint32_t blend_pixel(uint32_t colour, uint32_t old, unsigned m, unsigned n)
{
    // Needs m <= n, or k would wrap. The divisions truncate: weight 1/4 of 255 over 0 gives 63.
    const unsigned k = n - m;
    const uint32_t r = (m * (colour & 255) + k * (old & 255)) / n;
    const uint32_t g = (m * ((colour >> 8) & 255) + k * ((old >> 8) & 255)) / n;
    const uint32_t b = (m * ((colour >> 16) & 255) + k * ((old >> 16) & 255)) / n;
    return r | (g << 8) | (b << 16);
}

struct CornerTypes {
    uint8_t f, g, j, k;  // f bottom-right, g bottom-left, j top-right, k top-left
};

// The corner where f, g, j and k meet, with the 4 x 4 neighbourhood around f.
inline CornerTypes evaluate_corner(uint32_t b, uint32_t c, uint32_t e, uint32_t f, uint32_t g, uint32_t h, uint32_t i,
                                   uint32_t j, uint32_t k, uint32_t l, uint32_t n, uint32_t o, double dominant)
{
    CornerTypes t = {0, 0, 0, 0};
    // When both rows or both columns of the group are uniform, no diagonal edge is sought. Clamped
    // coordinates make g == f and k == j in the last column, and j == f and k == g in the last
    // row, so those outer corners stay unblended.
    if ((f == g && j == k) || (f == j && g == k)) return t;
    // jg sums colour steps along the j to g diagonal, the central pair counted four times; fk does
    // the same along the other one. The smaller sum is the direction the colours follow, so an
    // edge along j to g cuts the corners of f and k.
    const double jg = xbrz_color_distance(i, f) + xbrz_color_distance(f, c) + xbrz_color_distance(n, k) +
                      xbrz_color_distance(k, h) + 4 * xbrz_color_distance(j, g);
    const double fk = xbrz_color_distance(e, j) + xbrz_color_distance(j, o) + xbrz_color_distance(b, g) +
                      xbrz_color_distance(g, l) + 4 * xbrz_color_distance(f, k);
    if (jg < fk) {
        // With dominant = 3.6 and jg = 100, fk = 300 gives a normal blend and fk = 400 a dominant
        // one. Equal sums set no corner.
        const uint8_t type = dominant * jg < fk ? XBRZ_BLEND_DOMINANT : XBRZ_BLEND_NORMAL;
        if (f != g && f != j) t.f = type;
        if (k != j && k != g) t.k = type;
    } else if (fk < jg) {
        const uint8_t type = dominant * fk < jg ? XBRZ_BLEND_DOMINANT : XBRZ_BLEND_NORMAL;
        if (j != f && j != k) t.j = type;
        if (g != f && g != k) t.g = type;
    }
    return t;
}

// One corner of the block, in the frame turned r quarter turns clockwise.
void corner_pass(uint32_t *block, size_t stride, int factor, int r, const uint32_t *cells, unsigned info,
                 const XbrzConfig *config)
{
    // Rotates the byte left by two bits per turn so that the treated corner arrives in bits 4-5.
    // From 36 (top-right normal, bottom-right dominant), r = 1 gives 144, whose bits 4-5 hold 1,
    // the top-right type.
    const unsigned turned = ((info << (2 * r)) | (info >> (8 - 2 * r))) & 255;
    const unsigned type = (turned >> 4) & 3;
    if (type == XBRZ_BLEND_NONE) return;
    const uint8_t *map = turned_cells[r];
    const uint32_t B = cells[map[1]], C = cells[map[2]], D = cells[map[3]], E = cells[map[4]], F = cells[map[5]],
                   G = cells[map[6]], H = cells[map[7]], I = cells[map[8]];
    const double tol = config->equal_color_tolerance;
    auto similar = [tol](uint32_t p, uint32_t q) { return xbrz_color_distance(p, q) < tol; };

    bool line = true;
    if (type != XBRZ_BLEND_DOMINANT) {
        if (((turned >> 2) & 3) != XBRZ_BLEND_NONE && !similar(E, G)) line = false;
        else if (((turned >> 6) & 3) != XBRZ_BLEND_NONE && !similar(E, C)) line = false;
        else if (!similar(E, I) && similar(G, H) && similar(H, I) && similar(I, F) && similar(F, C)) line = false;
    }
    const uint32_t colour = xbrz_color_distance(E, F) <= xbrz_color_distance(E, H) ? F : H;

    int kind = PATTERN_CORNER;
    bool steep = false;
    if (line) {
        const double fg = xbrz_color_distance(F, G);
        const double hc = xbrz_color_distance(H, C);
        const double steep_threshold = config->steep_direction_threshold;
        // With a threshold of 2.2, fg = 10 and hc = 30 pass the distance test for shallow (22 <=
        // 30), while hc = 15 passes neither distance test and leaves the diagonal.
        if (steep_threshold * fg <= hc && E != G && D != G) {
            kind = PATTERN_SHALLOW;
        } else if (steep_threshold * hc <= fg && E != C && B != C) {
            kind = PATTERN_SHALLOW;
            steep = true;
        } else {
            kind = PATTERN_DIAGONAL;
        }
    }

    const Pattern &pattern = patterns[factor - 2][kind];
    const int last = factor - 1;
    for (int p = 0; p < pattern.count; p++) {
        const PatternCell &cell = pattern.cells[p];
        const int i = steep ? cell.col : cell.row;
        const int j = steep ? cell.row : cell.col;
        int row, col;
        // Turns the pattern cell back into the unturned block: at factor 3 the corner cell (2, 2)
        // goes to row 0, column 2 for r = 1, the top-right corner.
        switch (r) {
        case 0:
            row = i;
            col = j;
            break;
        case 1:
            row = last - j;
            col = i;
            break;
        case 2:
            row = last - i;
            col = last - j;
            break;
        default:
            row = j;
            col = last - i;
            break;
        }
        uint32_t &out = block[(size_t)row * stride + (size_t)col];
        // out may already hold an earlier turn's blend, since patterns overlap: shallow2 covers
        // the whole bottom row. The order of the turns can therefore affect the result.
        out = cell.m == cell.n ? colour : blend_pixel(colour, out, cell.m, cell.n);
    }
}

}  // namespace

void xbrz_scale(int factor, const uint32_t *src, uint32_t *dst, int width, int height, const XbrzConfig *config)
{
    if (factor < 2 || factor > 6 || width <= 0 || height <= 0) return;
    if (!xbrz_build_distance_table()) return;
    const size_t stride = (size_t)width * (size_t)factor;
    const size_t total = stride * (size_t)height * (size_t)factor;
    // Blend bytes of the row below, one per column, kept at the very end of the result:
    // the last row of blocks overwrites them only after their last use.
    uint8_t *blend_row = (uint8_t *)(dst + total) - width;
    // The top picture row has no group above it, so its top corners must start as unblended.
    memset(blend_row, 0, (size_t)width);
    const double dominant = config->dominant_direction_threshold;

    for (int y = 0; y < height; y++) {
        const uint32_t *above = src + (size_t)(y > 0 ? y - 1 : 0) * width;
        const uint32_t *here = src + (size_t)y * width;
        const uint32_t *below = src + (size_t)(y + 1 < height ? y + 1 : height - 1) * width;
        const uint32_t *below2 = src + (size_t)(y + 2 < height ? y + 2 : height - 1) * width;
        uint32_t *block_row = dst + (size_t)y * factor * stride;
        unsigned running = 0;
        for (int x = 0; x < width; x++) {
            const int xl = x > 0 ? x - 1 : 0;
            const int xr = x + 1 < width ? x + 1 : width - 1;
            const int xr2 = x + 2 < width ? x + 2 : width - 1;
            const uint32_t a = above[xl], b = above[x], c = above[xr];
            const uint32_t e = here[xl], f = here[x], g = here[xr], h = here[xr2];
            const uint32_t i = below[xl], j = below[x], k = below[xr], l = below[xr2];
            const uint32_t n = below2[x], o = below2[xr];

            const CornerTypes t = evaluate_corner(b, c, e, f, g, h, i, j, k, l, n, o, dominant);
            // Two bits per corner, from bit 0: top-left, top-right, bottom-right, bottom-left. The
            // byte must be read before it is overwritten below with the top corners of the pixel
            // underneath.
            const unsigned info = blend_row[x] | ((unsigned)t.f << 4);
            // running still holds the top-left type found for pixel j by the group one column
            // back; this group adds its top-right type.
            running |= (unsigned)t.j << 2;
            blend_row[x] = (uint8_t)running;
            running = t.k;
            // Combined with OR because this byte still holds the next pixel's top corners, found
            // while the row above was processed.
            if (x + 1 < width) blend_row[x + 1] |= (uint8_t)(t.g << 6);

            uint32_t *block = block_row + (size_t)x * factor;
            for (int r = 0; r < factor; r++) {
                uint32_t *cell = block + (size_t)r * stride;
                for (int q = 0; q < factor; q++) cell[q] = f;
            }
            if (info) {
                const uint32_t cells[9] = {a, b, c, e, f, g, i, j, k};
                for (int r = 0; r < 4; r++) corner_pass(block, stride, factor, r, cells, info, config);
            }
        }
    }
}
