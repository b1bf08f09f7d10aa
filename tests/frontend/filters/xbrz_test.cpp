// xBRZ scaler: the entry's refusals, the channel and distance tables, and pictures whose
// corner decisions were worked out by hand (which pixel, which corner, which pattern and
// which blend colour); the expected pictures paint those decisions with the blend table
// drawn below as grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/filters/xbrz.h"

namespace {

const uint16_t BLACK = 0x0000;
const uint16_t WHITE = 0xFFFF;

// A picture from rows of characters: '.' black, '#' white, other letters from a palette.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
};

Picture picture(const std::vector<std::string> &rows, const char *letters = "", const uint16_t *colours = nullptr)
{
    Picture p;
    p.height = (int)rows.size();
    p.width = (int)rows[0].size();
    for (const std::string &row : rows)
        for (char ch : row) {
            if (ch == '.') p.pixels.push_back(BLACK);
            else if (ch == '#') p.pixels.push_back(WHITE);
            else p.pixels.push_back(colours[strchr(letters, ch) - letters]);
        }
    return p;
}

std::vector<uint16_t> scale(const Picture &p, int factor)
{
    std::vector<uint16_t> out((size_t)p.width * p.height * factor * factor, 0x5A5A);
    EXPECT_EQ(1, xbrz_scale_rgb565(factor, p.pixels.data(), p.width * 2, p.width, p.height, out.data(),
                                   p.width * factor * 2));
    return out;
}

// ---- Expected pictures --------------------------------------------------------------------

// The blend cells of every factor for the bottom-right corner of a block: "." untouched,
// "F" the blend colour itself, "m/n" m parts of the blend colour in n, "k%" k in 100.
const char *const shallow_grids[5][6] = {
    {". .", "1/4 3/4"},
    {". . .", ". . 1/4", "1/4 3/4 F"},
    {". . . .", ". . . .", ". . 1/4 3/4", "1/4 3/4 F F"},
    {". . . . .", ". . . . .", ". . . . 1/4", ". . 1/4 3/4 F", "1/4 3/4 F F F"},
    {". . . . . .", ". . . . . .", ". . . . . .", ". . . . 1/4 3/4", ". . 1/4 3/4 F F", "1/4 3/4 F F F F"},
};
const char *const diagonal_grids[5][6] = {
    {". .", ". 1/2"},
    {". . .", ". . 1/8", ". 1/8 7/8"},
    {". . . .", ". . . .", ". . . 1/2", ". . 1/2 F"},
    {". . . . .", ". . . . .", ". . . . 1/8", ". . . 1/8 7/8", ". . 1/8 7/8 F"},
    {". . . . . .", ". . . . . .", ". . . . . .", ". . . . . 1/2", ". . . . 1/2 F", ". . . 1/2 F F"},
};
const char *const corner_grids[5][6] = {
    {". .", ". 21%"},
    {". . .", ". . .", ". . 45%"},
    {". . . .", ". . . .", ". . . 9%", ". . 9% 68%"},
    {". . . . .", ". . . . .", ". . . . .", ". . . . 23%", ". . . 23% 86%"},
    {". . . . . .", ". . . . . .", ". . . . . .", ". . . . . 6%", ". . . . . 42%", ". . . 6% 42% 97%"},
};

struct Weight {
    int m = 0, n = 0;  // n == 0: untouched
};
typedef std::vector<std::vector<Weight>> Grid;

Grid parse_grid(const char *const rows[6], int factor)
{
    Grid g(factor, std::vector<Weight>(factor));
    for (int r = 0; r < factor; r++) {
        const char *s = rows[r];
        for (int c = 0; c < factor; c++) {
            while (*s == ' ') s++;
            Weight w;
            if (*s == 'F') {
                w.m = w.n = 1;
            } else if (*s != '.') {
                int m = 0, n = 0;
                if (sscanf(s, "%d/%d", &m, &n) == 2) {
                    w.m = m;
                    w.n = n;
                } else {
                    sscanf(s, "%d%%", &m);
                    w.m = m;
                    w.n = 100;
                }
            }
            g[r][c] = w;
            while (*s && *s != ' ') s++;
        }
    }
    return g;
}

Grid transpose(const Grid &g)
{
    Grid t = g;
    for (size_t r = 0; r < g.size(); r++)
        for (size_t c = 0; c < g.size(); c++) t[c][r] = g[r][c];
    return t;
}

// A quarter turn anticlockwise carries the bottom-right corner to the top-right one.
Grid turn_anticlockwise(const Grid &g)
{
    const size_t n = g.size();
    Grid t = g;
    for (size_t r = 0; r < n; r++)
        for (size_t c = 0; c < n; c++) t[n - 1 - c][r] = g[r][c];
    return t;
}

enum Kind { SHALLOW, STEEP, DIAGONAL, CORNER };
enum Corner { BOTTOM_RIGHT, TOP_RIGHT, TOP_LEFT, BOTTOM_LEFT };

// One corner blend worked out by hand.
struct Pass {
    int x, y;
    Corner corner;
    Kind kind;
    uint16_t colour;
};

uint32_t to_working(uint16_t p)
{
    const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return ((r << 3) | (r >> 2)) | (((g << 2) | (g >> 4)) << 8) | (((b << 3) | (b >> 2)) << 16);
}

uint16_t to_rgb565(uint32_t w)
{
    const uint32_t r = w & 255, g = (w >> 8) & 255, b = (w >> 16) & 255;
    return (uint16_t)((((31 * r + 127) / 255) << 11) | (((63 * g + 127) / 255) << 5) | ((31 * b + 127) / 255));
}

// Plain blocks of the source, then the passes in the order given.
std::vector<uint16_t> paint(const Picture &p, int factor, const std::vector<Pass> &passes)
{
    const int w = p.width * factor;
    std::vector<uint32_t> out((size_t)w * p.height * factor);
    for (int y = 0; y < p.height * factor; y++)
        for (int x = 0; x < w; x++)
            out[(size_t)y * w + x] = to_working(p.pixels[(size_t)(y / factor) * p.width + x / factor]);
    for (const Pass &pass : passes) {
        Grid g = pass.kind == SHALLOW || pass.kind == STEEP ? parse_grid(shallow_grids[factor - 2], factor)
                 : pass.kind == DIAGONAL                    ? parse_grid(diagonal_grids[factor - 2], factor)
                                                            : parse_grid(corner_grids[factor - 2], factor);
        if (pass.kind == STEEP) g = transpose(g);
        for (int t = 0; t < (int)pass.corner; t++) g = turn_anticlockwise(g);
        const uint32_t colour = to_working(pass.colour);
        for (int r = 0; r < factor; r++)
            for (int c = 0; c < factor; c++) {
                const Weight wt = g[r][c];
                if (!wt.n) continue;
                uint32_t &cell = out[(size_t)(pass.y * factor + r) * w + pass.x * factor + c];
                uint32_t mixed = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t a = (colour >> shift) & 255, o = (cell >> shift) & 255;
                    mixed |= ((wt.m * a + (wt.n - wt.m) * o) / wt.n) << shift;
                }
                cell = mixed;
            }
    }
    std::vector<uint16_t> result;
    for (uint32_t v : out) result.push_back(to_rgb565(v));
    return result;
}

void expect_same_picture(const std::vector<uint16_t> &expected, const std::vector<uint16_t> &got, int width,
                         const char *what)
{
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < expected.size(); i++)
        if (expected[i] != got[i]) {
            ADD_FAILURE() << what << ": cell (row " << i / width << ", column " << i % width << ") is " << std::hex
                          << got[i] << ", expected " << expected[i];
            return;
        }
}

// ---- Tables and entry -------------------------------------------------------------------

TEST(XbrzEntry, RefusesBadFactorsAndSizesWithoutTouchingTheDestination)
{
    const Picture p = picture({"#.", ".#"});
    struct Case {
        int factor, width, height;
    } cases[] = {{0, 2, 2}, {1, 2, 2}, {7, 2, 2}, {-2, 2, 2}, {2, 0, 2}, {2, 2, 0}, {6, -1, 2}, {3, 2, -5}};
    for (const Case &c : cases) {
        std::vector<uint16_t> dst(64, 0xA5A5);
        EXPECT_EQ(0, xbrz_scale_rgb565(c.factor, p.pixels.data(), 4, c.width, c.height, dst.data(), 16))
            << c.factor << " " << c.width << "x" << c.height;
        EXPECT_EQ(std::vector<uint16_t>(64, 0xA5A5), dst);
    }
}

TEST(XbrzTables, ChannelConversionsRoundTrip)
{
    ASSERT_EQ(1, xbrz_prepare());
    for (int v = 0; v < 32; v++) EXPECT_EQ(v, xbrz_reduce5[xbrz_expand5[v]]) << v;
    for (int v = 0; v < 64; v++) EXPECT_EQ(v, xbrz_reduce6[xbrz_expand6[v]]) << v;
    EXPECT_EQ(255, xbrz_expand5[31]);
    EXPECT_EQ(8, xbrz_expand5[1]);
    EXPECT_EQ(132, xbrz_expand5[16]);
    EXPECT_EQ(4, xbrz_expand6[1]);
    EXPECT_EQ(130, xbrz_expand6[32]);
    // 201 is 24.43 fifths-of-31 and 49.66 of 63; 127 is 15.44 and 31.38.
    EXPECT_EQ(24, xbrz_reduce5[201]);
    EXPECT_EQ(50, xbrz_reduce6[201]);
    EXPECT_EQ(15, xbrz_reduce5[127]);
    EXPECT_EQ(31, xbrz_reduce6[127]);
}

TEST(XbrzTables, DistanceTableFixedPoints)
{
    ASSERT_EQ(1, xbrz_prepare());
    EXPECT_EQ(255.0f, xbrz_distance_table[0]);
    size_t zeros = 0;
    for (size_t i = 0; i < ((size_t)1 << 24); i++) zeros += xbrz_distance_table[i] == 0.0f;
    EXPECT_EQ(0u, zeros);
    const uint32_t samples[] = {0x000000, 0xFFFFFF, 0x123456, 0x808080, 0x00FF01};
    for (uint32_t p : samples) EXPECT_EQ(1.0, xbrz_color_distance(p, p)) << std::hex << p;
    EXPECT_EQ(255.0, xbrz_color_distance(0x000000, 0xFFFFFF));
    EXPECT_EQ(255.0, xbrz_color_distance(0xFFFFFF, 0x000000));
    // One step of red: the halved difference is +1 one way and -1 (equal colours) the other.
    EXPECT_EQ(1.0, xbrz_color_distance(0x000040, 0x000041));
    EXPECT_NE(1.0, xbrz_color_distance(0x000041, 0x000040));
    EXPECT_LT(xbrz_color_distance(0x000041, 0x000040), 30.0);
}

// The entry for channel differences given as halved indices, from the YCbCr formula.
float reference_distance(uint32_t index)
{
    const double dr = 2.0 * ((index >> 16) & 255) - 255;
    const double dg = 2.0 * ((index >> 8) & 255) - 255;
    const double db = 2.0 * (index & 255) - 255;
    const double kr = 0.2627, kb = 0.0593, kg = 1 - kb - kr;
    const double y = kg * dg + kr * dr + kb * db;
    const double cb = (db - y) * (0.5 / (1 - kb));
    const double cr = (dr - y) * (0.5 / (1 - kr));
    return (float)std::sqrt(y * y + cb * cb + cr * cr);
}

TEST(XbrzTables, DistanceTableMatchesTheFormulaBitForBit)
{
    ASSERT_EQ(1, xbrz_prepare());
    std::vector<uint32_t> indices = {0, 1, 255, 256, 0x7F7F7F, 0x808080, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (uint32_t i = 12345; i < (1u << 24); i += 40009) indices.push_back(i);
    for (uint32_t i : indices) {
        const float expected = reference_distance(i);
        uint32_t want, got;
        memcpy(&want, &expected, 4);
        memcpy(&got, &xbrz_distance_table[i], 4);
        EXPECT_EQ(want, got) << "entry " << std::hex << i;
    }
}

// ---- Pictures ---------------------------------------------------------------------------

// A white L of three pixels on black.
const std::vector<std::string> white_l = {"....", ".##.", ".#..", "...."};

// By hand: (1,1) has a normal top-left corner, a corner by its unlike surroundings, blended
// with black (F and H tie); (2,1) a dominant bottom-right (diagonal: B = C) and a normal
// top-right corner; (1,2) the same below; (2,2) a dominant top-left blended with white.
const std::vector<Pass> white_l_passes = {
    {1, 1, TOP_LEFT, CORNER, BLACK},       {2, 1, BOTTOM_RIGHT, DIAGONAL, BLACK}, {2, 1, TOP_RIGHT, CORNER, BLACK},
    {1, 2, BOTTOM_RIGHT, DIAGONAL, BLACK}, {1, 2, BOTTOM_LEFT, CORNER, BLACK},    {2, 2, TOP_LEFT, DIAGONAL, WHITE},
};

TEST(XbrzPictures, WhiteLAt2x)
{
    const std::vector<uint16_t> out = scale(picture(white_l), 2);
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            uint16_t want = BLACK;
            if ((r == 2 && c == 2) || (r == 2 && c == 5) || (r == 5 && c == 2))
                want = 0xC658;  // 201: 21/100 of black over white
            else if ((r == 3 && c == 5) || (r == 4 && c == 4) || (r == 5 && c == 3))
                want = 0x7BEF;  // 127: half and half
            else if ((r / 2 == 1 && (c / 2 == 1 || c / 2 == 2)) || (r / 2 == 2 && c / 2 == 1)) want = WHITE;
            EXPECT_EQ(want, out[r * 8 + c]) << "cell " << r << "," << c;
        }
}

TEST(XbrzPictures, WhiteLAt3xTo6x)
{
    const Picture p = picture(white_l);
    for (int factor = 3; factor <= 6; factor++)
        expect_same_picture(paint(p, factor, white_l_passes), scale(p, factor), 4 * factor,
                            ("factor " + std::to_string(factor)).c_str());
    // Spot checks of the painted cells: 3x corner 45/100 over white is 140 (0x8C71), the
    // diagonal's 7/8 of black over white 31 (0x2104).
    const std::vector<uint16_t> out3 = scale(p, 3);
    EXPECT_EQ(0x8C71, out3[3 * 12 + 3]);
    EXPECT_EQ(0x2104, out3[5 * 12 + 8]);
    EXPECT_EQ(0xDEFB, out3[4 * 12 + 8]);  // 1/8 of black: 223
}

TEST(XbrzPictures, ShallowAndSteepLines)
{
    // A white area whose edge falls one pixel every two columns, and the same turned about
    // the diagonal. By hand: (1,1) gets a dominant bottom-right corner with F = G and H
    // unlike C: a shallow line in black; (2,1) a dominant top-left one, the turned F = G
    // both white: a shallow line in white. The transposed picture gives steep lines.
    const Picture shallow = picture({"####", "##..", "...."});
    const Picture steep = picture({"##.", "##.", "#..", "#.."});
    const std::vector<Pass> shallow_passes = {{1, 1, BOTTOM_RIGHT, SHALLOW, BLACK}, {2, 1, TOP_LEFT, SHALLOW, WHITE}};
    const std::vector<Pass> steep_passes = {{1, 1, BOTTOM_RIGHT, STEEP, BLACK}, {1, 2, TOP_LEFT, STEEP, WHITE}};
    for (int factor = 2; factor <= 6; factor++) {
        expect_same_picture(paint(shallow, factor, shallow_passes), scale(shallow, factor), 4 * factor,
                            ("shallow, factor " + std::to_string(factor)).c_str());
        expect_same_picture(paint(steep, factor, steep_passes), scale(steep, factor), 3 * factor,
                            ("steep, factor " + std::to_string(factor)).c_str());
    }
    // 2x shallow: row 3 of the result holds 1/4 and 3/4 of black over white.
    const std::vector<uint16_t> out = scale(shallow, 2);
    EXPECT_EQ(0xBDF7, out[3 * 8 + 2]);  // 191
    EXPECT_EQ(0x4208, out[3 * 8 + 3]);  // 63
}

TEST(XbrzPictures, MiddleCellOfAnOddFactorBlendedByTwoPasses)
{
    // A white pixel sticking out of a white column. By hand: its top-right and
    // bottom-right corners are dominant, both diagonal lines in black (B = C in both
    // frames), so the middle cell of its right column is blended twice; (1,0) gets a
    // normal bottom-left corner that is a shallow line in white, (1,2) a normal top-left
    // one that is a steep line in white.
    const Picture p = picture({"#..", "##.", "#.."});
    const std::vector<Pass> passes = {
        {1, 0, BOTTOM_LEFT, SHALLOW, WHITE},
        {1, 1, BOTTOM_RIGHT, DIAGONAL, BLACK},
        {1, 1, TOP_RIGHT, DIAGONAL, BLACK},
        {1, 2, TOP_LEFT, STEEP, WHITE},
    };
    for (int factor = 2; factor <= 6; factor++)
        expect_same_picture(paint(p, factor, passes), scale(p, factor), 3 * factor,
                            ("factor " + std::to_string(factor)).c_str());
    // 1/8 of black over white twice: 223, then 195 (0xC618).
    const std::vector<uint16_t> out3 = scale(p, 3);
    EXPECT_EQ(0xC618, out3[4 * 9 + 5]);
    const std::vector<uint16_t> out5 = scale(p, 5);
    EXPECT_EQ(0xC618, out5[7 * 15 + 9]);
}

std::vector<uint16_t> blocks(const Picture &p, int factor)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < p.height * factor; y++)
        for (int x = 0; x < p.width * factor; x++) out.push_back(p.pixels[(size_t)(y / factor) * p.width + x / factor]);
    return out;
}

TEST(XbrzPictures, PlainBlocks)
{
    // Colours with every low bit in use, so a lossy round trip would show.
    const uint16_t pal[] = {0x1234, 0x8421, 0xFFDF, 0x0821, 0x7BEF, 0xF800};
    const char *letters = "abcdef";
    const std::vector<Picture> pictures = {
        picture({"aaaaa", "aaaaa", "aaaaa"}, letters, pal),
        picture({"b"}, letters, pal),
        picture({"f"}, letters, pal),
        // Every 2 x 2 group has two uniform columns, or two uniform rows.
        picture({"abcad", "abcad", "abcad", "abcad"}, letters, pal),
        picture({"aaaa", "ffff", "cccc", "aaaa", "eeee"}, letters, pal),
    };
    for (const Picture &p : pictures)
        for (int factor = 2; factor <= 6; factor++)
            expect_same_picture(
                blocks(p, factor), scale(p, factor), p.width * factor,
                (std::to_string(p.width) + "x" + std::to_string(p.height) + " at " + std::to_string(factor)).c_str());
    // Only the top row's pixels have uniform columns in all four groups (the row above is
    // the edge repeated); the rows below do blend.
    const Picture mixed = picture({"abab", "abab", "cdcd"}, letters, pal);
    for (int factor = 2; factor <= 6; factor++) {
        const std::vector<uint16_t> want = blocks(mixed, factor), got = scale(mixed, factor);
        const size_t top = (size_t)mixed.width * factor * factor;
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + top, got.begin())) << factor;
        EXPECT_NE(want, got) << factor;
    }
}

// A picture with enough colour changes to set many corners.
Picture busy_picture(int width, int height, uint32_t seed)
{
    const uint16_t pal[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410};
    Picture p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; i++) {
        seed = seed * 1103515245u + 12345u;
        p.pixels.push_back(pal[(seed >> 16) % 6]);
    }
    return p;
}

TEST(XbrzPictures, BorderPixelsSeeTheEdgeRepeated)
{
    const Picture p = busy_picture(7, 5, 99);
    Picture padded;
    padded.width = p.width + 4;
    padded.height = p.height + 4;
    for (int y = -2; y < p.height + 2; y++)
        for (int x = -2; x < p.width + 2; x++) {
            const int cx = x < 0 ? 0 : x >= p.width ? p.width - 1 : x;
            const int cy = y < 0 ? 0 : y >= p.height ? p.height - 1 : y;
            padded.pixels.push_back(p.pixels[(size_t)cy * p.width + cx]);
        }
    for (int factor = 2; factor <= 6; factor++) {
        const std::vector<uint16_t> small = scale(p, factor), big = scale(padded, factor);
        const int w = p.width * factor, bw = padded.width * factor;
        std::vector<uint16_t> inner;
        for (int y = 0; y < p.height * factor; y++)
            for (int x = 0; x < w; x++) inner.push_back(big[(size_t)(y + 2 * factor) * bw + x + 2 * factor]);
        expect_same_picture(inner, small, w, ("factor " + std::to_string(factor)).c_str());
        EXPECT_NE(blocks(p, factor), small);  // the picture does blend
    }
}

TEST(XbrzPictures, EarlierCallsLeaveNoTrace)
{
    const Picture p = busy_picture(9, 6, 7);
    std::vector<std::vector<uint16_t>> first;
    for (int factor = 2; factor <= 6; factor++) first.push_back(scale(p, factor));
    for (int factor = 2; factor <= 6; factor++) {
        // A larger, different picture fills the scratch pictures and leaves its blend row.
        scale(busy_picture(31, 17, 1234 + factor), 8 - factor);
        std::vector<uint16_t> again((size_t)p.width * p.height * factor * factor, 0xFFFF);
        ASSERT_EQ(1, xbrz_scale_rgb565(factor, p.pixels.data(), p.width * 2, p.width, p.height, again.data(),
                                       p.width * factor * 2));
        expect_same_picture(first[factor - 2], again, p.width * factor, ("factor " + std::to_string(factor)).c_str());
    }
}

TEST(XbrzEntry, PitchesInBytesAndRowsOutsideThePictureUntouched)
{
    const Picture p = busy_picture(5, 4, 3);
    const int factor = 3, src_stride = 8, dst_stride = 5 * factor + 3;
    std::vector<uint16_t> src((size_t)src_stride * p.height, 0xBEEF);
    for (int y = 0; y < p.height; y++)
        memcpy(&src[(size_t)y * src_stride], &p.pixels[(size_t)y * p.width], p.width * 2);
    std::vector<uint16_t> dst((size_t)dst_stride * p.height * factor + 7, 0xA5A5);
    ASSERT_EQ(1, xbrz_scale_rgb565(factor, src.data(), src_stride * 2, p.width, p.height, dst.data(), dst_stride * 2));
    const std::vector<uint16_t> packed = scale(p, factor);
    for (int y = 0; y < p.height * factor; y++)
        for (int x = 0; x < dst_stride; x++) {
            const uint16_t got = dst[(size_t)y * dst_stride + x];
            if (x < p.width * factor) EXPECT_EQ(packed[(size_t)y * p.width * factor + x], got);
            else EXPECT_EQ(0xA5A5, got);
        }
    for (size_t i = (size_t)dst_stride * p.height * factor; i < dst.size(); i++) EXPECT_EQ(0xA5A5, dst[i]);
}

// Allocation failures on demand.
int allocations_left;
void *rationed_allocate(size_t bytes)
{
    if (allocations_left <= 0) return nullptr;
    allocations_left--;
    return malloc(bytes);
}

struct AllocatorGuard {
    ~AllocatorGuard() { xbrz_allocate = malloc; }
};

TEST(XbrzEntry, FreeThenScaleRebuildsAndFailedAllocationsWriteNothing)
{
    AllocatorGuard guard;
    const Picture p = picture(white_l);
    const std::vector<uint16_t> expected = scale(p, 2);

    xbrz_free();
    EXPECT_EQ(nullptr, xbrz_distance_table);
    EXPECT_EQ(expected, scale(p, 2));  // builds the table and the scratch pictures again
    EXPECT_NE(nullptr, xbrz_distance_table);

    // No memory for the distance table.
    xbrz_free();
    xbrz_allocate = rationed_allocate;
    allocations_left = 0;
    EXPECT_EQ(0, xbrz_prepare());
    std::vector<uint16_t> dst(64, 0xA5A5);
    EXPECT_EQ(0, xbrz_scale_rgb565(2, p.pixels.data(), 8, 4, 4, dst.data(), 16));
    EXPECT_EQ(std::vector<uint16_t>(64, 0xA5A5), dst);
    EXPECT_EQ(nullptr, xbrz_distance_table);

    // The table, but no scratch picture for the source, then none for the result: a
    // picture larger than any before makes both grow.
    xbrz_allocate = malloc;
    ASSERT_EQ(1, xbrz_prepare());
    xbrz_allocate = rationed_allocate;
    const Picture big = busy_picture(40, 40, 5);
    std::vector<uint16_t> big_dst(40 * 40 * 36, 0xA5A5);
    for (int granted = 0; granted <= 1; granted++) {
        allocations_left = granted;
        EXPECT_EQ(0, xbrz_scale_rgb565(6, big.pixels.data(), 80, 40, 40, big_dst.data(), 480)) << granted;
        EXPECT_EQ(std::vector<uint16_t>(40 * 40 * 36, 0xA5A5), big_dst);
    }

    // Memory again: the next call tries again and succeeds.
    allocations_left = 2;
    EXPECT_EQ(1, xbrz_scale_rgb565(2, p.pixels.data(), 8, 4, 4, dst.data(), 16));
    EXPECT_EQ(expected, dst);
    EXPECT_EQ(1, xbrz_scale_rgb565(6, big.pixels.data(), 80, 40, 40, big_dst.data(), 480));
}

}  // namespace
