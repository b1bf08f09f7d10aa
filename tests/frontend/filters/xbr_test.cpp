// xBR 2x to 4x on hand-worked blocks: lone pixels, similar and dissimilar colours, the
// similarity limit, the tie, diagonal lines, slopes and the corner of a rectangle.
#include <cmath>

#include "filter_test_support.h"
#include "hqx.h"

class filters_xbr : public Filters {};

// p + floor(k / 8 * (x - p)) per 8-bit channel, packed to RGB565.
static uint16_t blend8(uint16_t p, uint16_t x, int32_t k)
{
    const uint32_t a = hqx_expand(p), b = hqx_expand(x);
    uint32_t out = 0;
    for (int32_t s = 0; s <= 16; s += 8) {
        int32_t ca = (int32_t)(a >> s & 255), cb = (int32_t)(b >> s & 255);
        out |= (uint32_t)(ca + (int32_t)floor(k * (cb - ca) / 8.0)) << s;
    }
    return (uint16_t)hqx_index(out);
}

static Pic block_rows(int32_t n, std::initializer_list<uint16_t> px)
{
    Pic b(n, n);
    b.px.assign(px);
    EXPECT_EQ((int32_t)b.px.size(), n * n);
    return b;
}

static const char *row_name(int32_t n) { return n == 2 ? "xBR 2x" : n == 3 ? "xBR 3x" : "xBR 4x"; }

// The block of a lone pixel p in a field of q, by how its four corners come out.
static Pic lone_block(int32_t n, uint16_t p, uint16_t q, bool strong)
{
    Pic b(n, n, p);
    const int32_t m = n - 1;
    if (!strong || n == 2) {
        // Weak corners (and the scale 2 diagonal): the corner cell half way to the field.
        for (int32_t r : {0, m})
            for (int32_t c : {0, m}) b.at(c, r) = blend8(p, q, 4);
    } else if (n == 3) {
        for (int32_t r : {0, 2})
            for (int32_t c : {0, 2}) b.at(c, r) = blend8(p, q, 7);
        // Each edge middle is nudged by the two corners beside it.
        const uint16_t twice = blend8(blend8(p, q, 1), q, 1);
        b.at(1, 0) = b.at(0, 1) = b.at(2, 1) = b.at(1, 2) = twice;
    } else {
        for (int32_t r : {0, 3})
            for (int32_t c : {0, 3}) b.at(c, r) = q;
        const uint16_t half = blend8(p, q, 4);
        b.at(1, 0) = b.at(2, 0) = b.at(0, 1) = b.at(3, 1) = b.at(0, 2) = b.at(3, 2) = b.at(1, 3) = b.at(2, 3) = half;
    }
    return b;
}

static Pic lone_picture(uint16_t p, uint16_t q)
{
    Pic pic(5, 5, q);
    pic.at(2, 2) = p;
    return pic;
}

// Distance of two colours as the kernel measures it.
static int32_t distance(uint16_t a, uint16_t b)
{
    static std::vector<uint32_t> t;
    if (t.empty()) {
        t.resize(65536);
        hqx_yuv_fill(t.data());
    }
    const uint32_t ya = t[a], yb = t[b];
    return abs((int32_t)(ya >> 16) - (int32_t)(yb >> 16)) + abs((int32_t)(ya >> 8 & 255) - (int32_t)(yb >> 8 & 255)) +
           abs((int32_t)(ya & 255) - (int32_t)(yb & 255));
}

static uint16_t colour_at_distance(uint16_t from, int32_t d)
{
    for (uint32_t c = 0; c < 65536; c++)
        if (distance(from, (uint16_t)c) == d) return (uint16_t)c;
    ADD_FAILURE() << "no colour at distance " << d;
    return from;
}

TEST_F(filters_xbr, LonePixels)
{
    const uint16_t near_white = 0xC618;
    ASSERT_LT(distance(W, near_white), 155);
    const uint16_t at154 = colour_at_distance(K, 154), at155 = colour_at_distance(K, 155);
    static const char *const kinds[] = {"dissimilar", "similar", "154", "155"};
    const struct {
        uint16_t p, q;
        bool strong;
    } cases[] = {
        {W, K, false},
        {W, near_white, true},
        {at154, K, true},
        {at155, K, false},
    };
    for (int32_t n = 2; n <= 4; n++)
        for (int32_t i = 0; i < 4; i++) {
            const auto &c = cases[i];
            Pic out = run_row(row_name(n), lone_picture(c.p, c.q));
            Pic expected = pic_blocks(Pic(5, 5, c.q), n);
            EXPECT_EQ(pic_block_at(out, 2, 2, n), lone_block(n, c.p, c.q, c.strong)) << n << " " << kinds[i];
            // The field keeps its colour: no field pixel has two unlike side neighbours.
            for (int32_t y = 0; y < 5; y++)
                for (int32_t x = 0; x < 5; x++)
                    if (x != 2 || y != 2) {
                        EXPECT_EQ(pic_block_at(out, x, y, n), Pic(n, n, c.q)) << n << " " << kinds[i];
                    }
        }
}

// Working pixels that are different words with one table entry, as only a kernel's own
// job can hold: every distance is 0, so every corner is weak.
TEST_F(filters_xbr, WordsOfOneTableEntryMakeEveryCornerWeak)
{
    std::vector<uint32_t> table(65536);
    hqx_yuv_fill(table.data());
    const uint32_t p = 0x00FFFFFF, q = 0x00F8FCF8, half = 0x00FBFDFB;
    ASSERT_EQ(hqx_index(p), hqx_index(q));
    std::vector<uint32_t> src(9, q);
    src[4] = p;
    for (int32_t n = 2; n <= 4; n++) {
        std::vector<uint32_t> dst((size_t)9 * n * n, 0xDEADBEEF);
        const HqxJob job = {src.data(), dst.data(), 3, 3, 12, 3 * n * 4, table.data()};
        xbr_kernel(&job, n);
        for (int32_t y = 0; y < 3 * n; y++)
            for (int32_t x = 0; x < 3 * n; x++) {
                const int32_t bx = x - n, by = y - n;
                const bool centre = bx >= 0 && bx < n && by >= 0 && by < n;
                const bool corner = centre && (bx == 0 || bx == n - 1) && (by == 0 || by == n - 1);
                EXPECT_EQ(dst[(size_t)y * 3 * n + x], corner ? half : centre ? p : q) << n << ": " << x << "," << y;
            }
    }
}

TEST_F(filters_xbr, TieOfDistancesBlendsTowardTheRightNeighbour)
{
    std::vector<uint32_t> t(65536);
    hqx_yuv_fill(t.data());
    // Two colours as far from black as each other, with distinct words.
    uint16_t f = 0, h = 0;
    for (uint32_t a = 0x0800; a < 65536 && !h; a += 0x0801)
        for (uint32_t b = 1; b < 65536; b += 7)
            if (b != a && distance(K, (uint16_t)a) == distance(K, (uint16_t)b) && distance(K, (uint16_t)a) >= 155 &&
                distance((uint16_t)a, (uint16_t)b) < 200) {
                f = (uint16_t)a, h = (uint16_t)b;
                break;
            }
    ASSERT_NE(h, 0);
    ASSERT_NE(blend8(K, f, 4), blend8(K, h, 4));
    // Only E's bottom-right corner has both side neighbours unlike E.
    const Pic src = pic_rows({"EF", "HI"}, {{'E', K}, {'F', f}, {'H', h}, {'I', W}});
    const Pic out = run_row("xBR 2x", src);
    EXPECT_EQ(pic_block_at(out, 0, 0, 2), block_rows(2, {K, K, K, blend8(K, f, 4)}));
}

static const std::map<char, uint16_t> wk = {{'#', W}, {'.', K}};

TEST_F(filters_xbr, LinesSlopesAndRectangleCorners)
{
    const uint16_t M = M_WK, Q1 = 0x39E7, Q3 = 0xBDF7, E1 = 0x18E3;
    const Pic diagonal = pic_rows({"#.....", ".#....", "..#...", "...#..", "....#.", ".....#"}, wk);
    const Pic shallow = pic_rows({"##......", "..##....", "....##..", "......##"}, wk);
    const Pic steep = pic_rows({"#...", "#...", ".#..", ".#..", "..#.", "..#."}, wk);
    const Pic rectangle = pic_rows({"......", "......", "..####", "..####", "..####"}, wk);
    const struct {
        const char *what;
        const Pic &pic;
        int32_t n, x, y;
        Pic block;
    } cases[] = {
        // On the line, the two corners across it are diagonal, half way to black.
        {"diagonal, on the line", diagonal, 2, 2, 2, block_rows(2, {W, M, M, W})},
        {"diagonal, beside the line", diagonal, 2, 3, 2, block_rows(2, {K, K, M, K})},
        {"diagonal, on the line", diagonal, 4, 2, 2, block_rows(4, {W, W, M, K, W, W, W, M, M, W, W, W, K, M, W, W})},
        // A 2:1 slope: the bottom-left corner stretched sideways (the up case of its turn).
        {"2:1 slope", shallow, 2, 2, 1, block_rows(2, {W, W, Q1, Q3})},
        // A 1:2 slope: the top-right corner stretched downwards (the left case of its turn).
        {"1:2 slope", steep, 2, 1, 2, block_rows(2, {W, Q1, W, Q3})},
        // The corner of a rectangle: left and up at once at scales 2 and 4; weak at 3.
        {"rectangle corner", rectangle, 2, 2, 2, block_rows(2, {E1, Q3, Q3, W})},
        {"rectangle corner", rectangle, 3, 2, 2, block_rows(3, {M, W, W, W, W, W, W, W, W})},
        {"rectangle corner", rectangle, 4, 2, 2, block_rows(4, {K, K, Q1, Q3, K, Q3, W, W, Q1, W, W, W, Q3, W, W, W})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pic_block_at(run_row(row_name(c.n), c.pic), c.x, c.y, c.n), c.block) << c.what << " at " << c.n;
}

TEST_F(filters_xbr, OnePixelWideOrHighPicturesArePlainBlocks)
{
    // Every pass needs both side neighbours unlike the pixel; one of them is the pixel itself.
    for (int32_t n = 2; n <= 4; n++)
        for (const Pic &p : {pic_random(1, 7, {RED, W, K, BLUE}, 3), pic_random(7, 1, {RED, W, K, BLUE}, 4)})
            EXPECT_EQ(run_row(row_name(n), p), pic_blocks(p, n)) << n << " " << p.w << "x" << p.h;
}
