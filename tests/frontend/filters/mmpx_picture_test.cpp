// MMPX Enhanced 2x through its RGB565 entry: worked pictures, the fast path, and small
// pictures whose centre pixel was followed by hand through the corner pass, the slope
// rules and the triangle and intersection steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mmpx_test_support.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
};

Picture picture(const std::vector<std::string> &rows)
{
    Picture p;
    p.height = (int)rows.size();
    p.width = (int)rows[0].size();
    for (const std::string &row : rows)
        for (char c : row) p.pixels.push_back(mmpx_test_colour(c));
    return p;
}

std::vector<uint16_t> scale(const Picture &p)
{
    std::vector<uint16_t> out((size_t)p.width * p.height * 4, 0x5A5A);
    mmpx_enhanced_scale2x(p.pixels.data(), p.width * 2, p.width, p.height, out.data(), p.width * 4);
    return out;
}

// The 2 x 2 block of source pixel (x, y): J, K, L, M.
std::vector<uint16_t> block(const Picture &p, const std::vector<uint16_t> &out, int x, int y)
{
    const int w = 2 * p.width;
    return {out[(size_t)2 * y * w + 2 * x], out[(size_t)2 * y * w + 2 * x + 1], out[(size_t)(2 * y + 1) * w + 2 * x],
            out[(size_t)(2 * y + 1) * w + 2 * x + 1]};
}

std::vector<uint16_t> blocks(const Picture &p)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < 2 * p.height; y++)
        for (int x = 0; x < 2 * p.width; x++) out.push_back(p.pixels[(size_t)(y / 2) * p.width + x / 2]);
    return out;
}

TEST(MmpxPictures, WorkedPictures)
{
    const uint16_t W = 0xFFFF;
    {
        // An isolated white pixel keeps its square shape.
        const std::vector<uint16_t> out = scale(picture({"...", ".#.", "..."}));
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 6; x++)
                EXPECT_EQ((x == 2 || x == 3) && (y == 2 || y == 3) ? W : 0, out[y * 6 + x]) << x << "," << y;
    }
    {
        // A diagonal line becomes a band three pixels wide.
        const std::vector<uint16_t> out = scale(picture({"#....", ".#...", "..#..", "...#.", "....#"}));
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++) EXPECT_EQ(std::abs(x - y) <= 1 ? W : 0, out[y * 10 + x]) << x << "," << y;
    }
    {
        // A staircase of slopes 1 and 1/2.
        const std::vector<uint16_t> out = scale(picture({"......", "#.....", "###...", "#####."}));
        const int white_to[8] = {0, 0, 0, 2, 4, 6, 10, 10};
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 12; x++) EXPECT_EQ(x < white_to[y] ? W : 0, out[y * 12 + x]) << x << "," << y;
    }
}

TEST(MmpxPictures, FastPathAndFlatPicturesGivePlainBlocks)
{
    static const uint16_t pal[] = {0x0000, 0xFFFF, 0x8410, 0x1234, 0xC618, 0x07E0};
    uint32_t seed = 2024;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return pal[(seed >> 16) % 6];
    };
    // E = D = F, E = B = H, or B = H with D = F, whatever lies around.
    for (int kind = 0; kind < 3; kind++)
        for (int trial = 0; trial < 200; trial++) {
            Picture p;
            p.width = p.height = 7;
            for (int i = 0; i < 49; i++) p.pixels.push_back(next());
            uint16_t &e = p.pixels[24], &b = p.pixels[17], &d = p.pixels[23], &f = p.pixels[25], &h = p.pixels[31];
            if (kind == 0) d = f = e;
            else if (kind == 1) b = h = e;
            else {
                h = b;
                f = d;
            }
            const std::vector<uint16_t> out = scale(p);
            ASSERT_EQ(std::vector<uint16_t>(4, e), block(p, out, 3, 3)) << kind << " " << trial;
        }
    // One colour, and single pixels, of any value.
    Picture flat;
    flat.width = 5;
    flat.height = 3;
    flat.pixels.assign(15, 0x1234);
    EXPECT_EQ(blocks(flat), scale(flat));
    for (uint16_t v : {0x0000, 0x8421, 0xFFFF}) {
        Picture one;
        one.width = one.height = 1;
        one.pixels = {v};
        EXPECT_EQ(std::vector<uint16_t>(4, v), scale(one));
    }
}

TEST(MmpxPictures, NothingWrittenForEmptyPictures)
{
    const uint16_t src[4] = {0xFFFF, 0, 0, 0xFFFF};
    std::vector<uint16_t> dst(16, 0xA5A5);
    mmpx_enhanced_scale2x(src, 4, 0, 2, dst.data(), 8);
    mmpx_enhanced_scale2x(src, 4, 2, -1, dst.data(), 8);
    mmpx_enhanced_scale2x(src, 4, -3, 0, dst.data(), 8);
    EXPECT_EQ(std::vector<uint16_t>(16, 0xA5A5), dst);
}

TEST(MmpxPictures, PitchesAndEarlierCallsLeaveNoTrace)
{
    const Picture p = picture({".#y..", "#wy#.", "..#d#", "y.#.."});
    const std::vector<uint16_t> first = scale(p);
    scale(picture({"#.#.#.#", ".y.y.y.", "dwdwdwd"}));
    // Wider rows on both sides; the gaps keep what they held.
    const int src_stride = 9, dst_stride = 13;
    std::vector<uint16_t> src((size_t)src_stride * p.height, 0x07E0);
    for (int y = 0; y < p.height; y++)
        memcpy(&src[(size_t)y * src_stride], &p.pixels[(size_t)y * p.width], p.width * 2);
    std::vector<uint16_t> dst((size_t)dst_stride * 2 * p.height, 0xA5A5);
    mmpx_enhanced_scale2x(src.data(), src_stride * 2, p.width, p.height, dst.data(), dst_stride * 2);
    for (int y = 0; y < 2 * p.height; y++)
        for (int x = 0; x < dst_stride; x++) {
            const uint16_t got = dst[(size_t)y * dst_stride + x];
            EXPECT_EQ(x < 2 * p.width ? first[(size_t)y * 2 * p.width + x] : 0xA5A5, got) << x << "," << y;
        }
}

// ---- Centre pixels followed by hand --------------------------------------------------------

struct CentreCase {
    const char *what;
    std::vector<std::string> rows;  // 5 x 5, the centre pixel is E
    std::vector<uint16_t> jklm;
};

void check_centres(const CentreCase *cases, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        const Picture p = picture(cases[i].rows);
        EXPECT_EQ(cases[i].jklm, block(p, scale(p), 2, 2)) << cases[i].what;
    }
}

TEST(MmpxPictures, SlopeRules)
{
    // In each the corner pass does nothing (its gates fail on unlike neighbours), the
    // slope rule's keys give k2 = k4 = k1 = k3, and the far colour Y is taken whole.
    const uint16_t Y = 0x8410, W = 0xFFFF;
    const CentreCase cases[] = {
        {"1: M from F", {".....", ".....", "...y#", ".y#..", "....."}, {0, 0, 0, Y}},
        {"2: L from D", {".....", ".....", "y#...", "..y#.", "....."}, {0, 0, W, 0}},
        {"3: K from F", {".....", "y#y..", "...#y", ".....", "....."}, {0, W, 0, 0}},
        {"4: J from D", {".....", "..y#.", "y#...", "#....", "....."}, {W, 0, 0, 0}},
        {"5: L from H", {".....", ".y...", ".#...", "..y..", "..#.."}, {0, 0, Y, 0}},
        {"6: J from B", {"..#..", "..y..", ".#...", ".y...", "....."}, {Y, 0, 0, 0}},
        {"7: M from H", {".....", "...y.", "...#.", "..y..", "..#.."}, {0, 0, 0, Y}},
        {"8: K from B", {"..y..", "..#..", "...y.", "...#.", "....."}, {0, W, 0, 0}},
    };
    check_centres(cases, sizeof cases / sizeof cases[0]);
}

TEST(MmpxPictures, TrianglesAndIntersections)
{
    // Triangles: a white E with a grey tip on one side and a white base row or column on
    // the other; the tip's side is the soft blend 0.381966 grey + 0.618034 white (0xD67A),
    // the other side that mixed again with white by 0.61804 (0xEF7D).
    // Intersections: a black E at a crossing of grey lines; the two outputs towards the
    // odd arm take the distance blend of grey over black, t = 0.5 + 0.16666 x 0.7958.
    const uint16_t S = 0xD67A, T = 0xEF7D, X = 0x3186;
    const CentreCase cases[] = {
        {"triangle, tip B", {".....", "..y..", "..#..", ".###.", "..#.."}, {S, S, T, T}},
        {"triangle, tip H", {"..#..", ".###.", "..#..", "..y..", "....."}, {T, T, S, S}},
        {"triangle, tip F", {".....", ".#...", "###y.", ".#...", "....."}, {T, S, T, S}},
        {"triangle, tip D", {".....", "...#.", ".y###", "...#.", "....."}, {S, T, S, T}},
        {"intersection F", {".....", "..y..", "...y.", "..y..", "....."}, {0, X, 0, X}},
        {"intersection D", {".....", "..y..", ".y...", "..y..", "....."}, {X, 0, X, 0}},
        {"intersection H", {".....", ".....", ".y.y.", "..y..", "....."}, {0, 0, X, X}},
        {"intersection B", {".....", "..y..", ".y.y.", ".....", "....."}, {X, X, 0, 0}},
    };
    check_centres(cases, sizeof cases / sizeof cases[0]);
}

TEST(MmpxPictures, StopFromTheFirstCornerLeavesThePixelWhole)
{
    // J's rule: B = D black, E white, F nearly black: a dark outline, Stop. With F grey
    // instead, J takes B (C = E and A = P = Q).
    // K's rule (turned: F plays B, B plays D, D plays H): F = B black, D nearly black:
    // Stop. With D grey, K takes F.
    const uint16_t W = 0xFFFF;
    const CentreCase cases[] = {
        {"J stops", {".....", "...#.", "..#k.", "..#..", "....."}, {W, W, W, W}},
        {"J without the outline", {".....", "...#.", "..#y.", "..#..", "....."}, {0, W, W, W}},
        {"K stops", {".....", ".....", ".k#..", "..##.", "....."}, {W, W, W, W}},
        {"K without the outline", {".....", ".....", ".y#..", "..##.", "....."}, {W, 0, W, W}},
    };
    check_centres(cases, sizeof cases / sizeof cases[0]);
}

TEST(MmpxPictures, IsolatedPixelGoesThroughJAndMOnly)
{
    // E differs from all four neighbours, B = D black: J's gate passes (E = A, B = D) and
    // its rule keeps (B = C, D = G); M's gate fails (grey and dark grey are not alike),
    // and no slope rule applies since J was called. The block stays white...
    const std::vector<std::string> rows = {"..d..", ".#...", "d.#d.", "..w..", ".w..w"};
    const Picture p = picture(rows);
    EXPECT_EQ(std::vector<uint16_t>(4, 0xFFFF), block(p, scale(p), 2, 2));
    // ...though K's rule, had it been tried, would have given the corner the average of F
    // and B: the picture turned a quarter turn anticlockwise, so F lies above E, and
    // D = Qd with G = E.
    const std::vector<std::string> turned = {"....w", "..d..", "d.#w.", ".#..w", "..d.."};
    const MmpxCornerInput in = mmpx_test_rule_input(turned);
    const MmpxColour k = mmpx_corner_rule(&in);
    const MmpxColour f = mmpx_colour_from_rgb565(0x4208);
    EXPECT_EQ(f.r * 0.5f + 2.0f, k.r);
    EXPECT_EQ(f.g * 0.5f + 2.0f, k.g);
}

TEST(MmpxPictures, MissingNeighbourIsBrighterThanAnyPixel)
{
    // (0, 3) is white on the left edge, its missing left neighbour D repeats it for the
    // equality tests. M's rule (turned half round: H plays B, F plays D, D plays F) finds
    // B = D black and E bright; its F is the missing D, whose luma of 1.234 is no dark
    // outline, so there is no Stop, and with G = E and A = P = Q, M takes black.
    const Picture p = picture({".....", ".....", "##...", "#....", "....."});
    EXPECT_EQ((std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 0x0000}), block(p, scale(p), 0, 3));
}

}  // namespace
