// Comparing cells of the HQ case tables, and the blend arithmetic for expected pictures.
#pragma once

#include <initializer_list>
#include <utility>

#include "filter_test_support.h"
#include "hqx.h"
#include "hqx_rules.h"

inline bool same_blend(const HqxBlend &x, const HqxBlend &y)
{
    if (x.shift != y.shift) return false;
    for (int32_t n = 1; n <= 9; n++)
        if (x.weight[n] != y.weight[n]) return false;
    return true;
}

inline bool same_cell(const HqxCell &x, const HqxCell &y)
{
    if (!same_blend(x.alike, y.alike)) return false;
    if (x.test_a == 0 || y.test_a == 0) return x.test_a == y.test_a;
    return hqx_test_of(x.test_a, x.test_b) == hqx_test_of(y.test_a, y.test_b) && same_blend(x.differ, y.differ);
}

// Weights add up; a cell blends a neighbour differing from the centre only when it is
// one of the tested pair, on the branch where the two are alike; a test compares two
// neighbours that both differ. Returns the cell's test as a mask (0 for none).
inline uint32_t expect_well_formed(uint32_t p, int32_t k, const HqxCell &c)
{
    for (const HqxBlend *b : {&c.alike, &c.differ}) {
        int32_t sum = 0;
        for (int32_t n = 1; n <= 9; n++) {
            sum += b->weight[n];
            const bool tested = c.test_a && b == &c.alike && (n == c.test_a || n == c.test_b);
            if (n != 5 && b->weight[n]) {
                EXPECT_TRUE(!hqx_differs(p, n) || tested) << p << " " << k << " w" << n;
            }
        }
        EXPECT_EQ(sum, 1 << b->shift) << p << " " << k;
    }
    if (!c.test_a) return 0;
    EXPECT_TRUE(hqx_differs(p, c.test_a) && hqx_differs(p, c.test_b)) << p << " " << k;
    return 1u << hqx_test_of(c.test_a, c.test_b);
}

// The working-pixel blend of the rules, for the pictures below.
inline uint16_t mix(std::initializer_list<std::pair<int32_t, uint16_t>> parts, int32_t shift)
{
    uint32_t out = 0;
    for (int32_t lane = 0; lane < 24; lane += 8) {
        uint32_t sum = 0;
        for (const auto &pt : parts) sum += (uint32_t)pt.first * (hqx_expand(pt.second) >> lane & 255);
        out |= (sum >> shift) << lane;
    }
    return (uint16_t)hqx_index(out);
}


// Weights over (w5, w1, w4, w2), the order the class tables write them in.
inline HqxBlend bl(int32_t k5, int32_t k1, int32_t k4, int32_t k2, int32_t shift)
{
    return hqx_blend_of(k5, 1, k1, 4, k4, 2, k2, shift);
}
static const HqxBlend COPY = bl(1, 0, 0, 0, 0);

// A class of a block pixel's rule: its name, how many patterns it holds, its cell.
struct HqxClass {
    char name;
    int32_t count;
    HqxCell cell;
};

template <size_t N> char class_of(const HqxCell &c, const HqxClass (&classes)[N])
{
    for (const auto &k : classes)
        if (same_cell(c, k.cell)) return k.name;
    return '?';
}

// A small picture from its rows of pixels.
inline Pic block_rows(std::initializer_list<std::initializer_list<uint16_t>> rows)
{
    Pic b((int32_t)rows.begin()->size(), (int32_t)rows.size());
    int32_t y = 0;
    for (const auto &r : rows) {
        int32_t x = 0;
        for (uint16_t v : r) b.at(x++, y) = v;
        y++;
    }
    return b;
}

// Random small pictures of a few colours: each turned or mirrored picture gives the
// turned or mirrored result.
inline void expect_turns_with_the_picture(const char *row)
{
    for (uint32_t seed = 1; seed <= 10; seed++) {
        const Pic p = seed % 2 ? pic_random(5, 5, {RED, W, K}, seed) : pic_random(6, 4, {RED, GREEN, W, K}, seed);
        const Pic out = run_row(row, p);
        for (int32_t t = 1; t < 8; t++)
            EXPECT_EQ(run_row(row, pic_transform(p, t)), pic_transform(out, t))
                << row << " seed " << seed << " t " << t;
    }
}
