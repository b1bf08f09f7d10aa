// Shared pieces of the HQ kernels: the blends, the neighbourhood with clamped borders and
// the difference pattern, and the evaluation of one case-table cell as straight-line code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "hqx.h"
#include "hqx_rules.h"

// Weighted sums on two lanes per word: red and blue, then green and the top byte, each
// byte on its own; weights total at most 16, so no lane spills into the next.
static inline uint32_t hqx_lanes_lo(uint32_t x) { return x & 0x00FF00FF; }
static inline uint32_t hqx_lanes_hi(uint32_t x) { return x >> 8 & 0x00FF00FF; }
static inline uint32_t hqx_lanes_join(uint32_t lo, uint32_t hi, int32_t shift)
{
    return (lo >> shift & 0x00FF00FF) | (hi >> shift & 0x00FF00FF) << 8;
}

static inline void hqx_blend_3_1(uint32_t *r, uint32_t a, uint32_t b)
{
    *r = hqx_lanes_join(3 * hqx_lanes_lo(a) + hqx_lanes_lo(b), 3 * hqx_lanes_hi(a) + hqx_lanes_hi(b), 2);
}
static inline void hqx_blend_2_1_1(uint32_t *r, uint32_t a, uint32_t b, uint32_t c)
{
    *r = hqx_lanes_join(2 * hqx_lanes_lo(a) + hqx_lanes_lo(b) + hqx_lanes_lo(c),
                        2 * hqx_lanes_hi(a) + hqx_lanes_hi(b) + hqx_lanes_hi(c), 2);
}
static inline void hqx_blend_6_1_1(uint32_t *r, uint32_t a, uint32_t b, uint32_t c)
{
    *r = hqx_lanes_join(6 * hqx_lanes_lo(a) + hqx_lanes_lo(b) + hqx_lanes_lo(c),
                        6 * hqx_lanes_hi(a) + hqx_lanes_hi(b) + hqx_lanes_hi(c), 2 + 1);
}

static inline void hqx_blend_7_1(uint32_t *r, uint32_t a, uint32_t b)
{
    *r = hqx_lanes_join(7 * hqx_lanes_lo(a) + hqx_lanes_lo(b), 7 * hqx_lanes_hi(a) + hqx_lanes_hi(b), 3);
}
static inline void hqx_blend_1_1(uint32_t *r, uint32_t a, uint32_t b)
{
    *r = hqx_lanes_join(hqx_lanes_lo(a) + hqx_lanes_lo(b), hqx_lanes_hi(a) + hqx_lanes_hi(b), 1);
}
static inline void hqx_blend_2_7_7(uint32_t *r, uint32_t a, uint32_t b, uint32_t c)
{
    *r = hqx_lanes_join(2 * hqx_lanes_lo(a) + 7 * (hqx_lanes_lo(b) + hqx_lanes_lo(c)),
                        2 * hqx_lanes_hi(a) + 7 * (hqx_lanes_hi(b) + hqx_lanes_hi(c)), 4);
}
static inline void hqx_blend_5_3(uint32_t *r, uint32_t a, uint32_t b)
{
    *r = hqx_lanes_join(5 * hqx_lanes_lo(a) + 3 * hqx_lanes_lo(b), 5 * hqx_lanes_hi(a) + 3 * hqx_lanes_hi(b), 3);
}
static inline void hqx_blend_5_2_1(uint32_t *r, uint32_t a, uint32_t b, uint32_t c)
{
    *r = hqx_lanes_join(5 * hqx_lanes_lo(a) + 2 * hqx_lanes_lo(b) + hqx_lanes_lo(c),
                        5 * hqx_lanes_hi(a) + 2 * hqx_lanes_hi(b) + hqx_lanes_hi(c), 3);
}

// The 3 x 3 neighbourhood of source pixel (x, y), w[1]..w[9], rows and columns clamped.
static inline void hqx_gather(uint32_t *w, const uint32_t *above, const uint32_t *row, const uint32_t *below, int32_t x,
                              int32_t width)
{
    const int32_t l = x > 0 ? x - 1 : 0, r = x + 1 < width ? x + 1 : x;
    w[1] = above[l], w[2] = above[x], w[3] = above[r];
    w[4] = row[l], w[5] = row[x], w[6] = row[r];
    w[7] = below[l], w[8] = below[x], w[9] = below[r];
}

// Bit n set when neighbour n is another word and differs from the centre by the
// thresholds; one table look-up for the centre, one per neighbour not identical to it.
static inline uint32_t hqx_pattern(const uint32_t *w, const uint32_t *table)
{
    static const int8_t ring[8] = {1, 2, 3, 4, 6, 7, 8, 9};
    const uint32_t centre = table[hqx_index(w[5])];
    const uint32_t cy = centre & 0xFF0000, cu = centre & 0xFF00, cv = centre & 0xFF;
    uint32_t pattern = 0;
    for (int32_t i = 0; i < 8; i++) {
        const uint32_t n = w[ring[i]];
        if (n == w[5]) continue;
        const uint32_t e = table[hqx_index(n)];
        const uint32_t ey = e & 0xFF0000, eu = e & 0xFF00, ev = e & 0xFF;
        if ((ey > cy ? ey - cy : cy - ey) > 48u << 16 || (eu > cu ? eu - cu : cu - eu) > 7u << 8 ||
            (ev > cv ? ev - cv : cv - ev) > 6u)
            pattern |= 1u << i;
    }
    return pattern;
}

template <int32_t Weight> static inline void hqx_term(uint32_t x, uint32_t &lo, uint32_t &hi)
{
    if constexpr (Weight != 0) {
        lo += (uint32_t)Weight * hqx_lanes_lo(x);
        hi += (uint32_t)Weight * hqx_lanes_hi(x);
    }
}

// One blend of the case table, unrolled over the neighbours it weighs.
template <int32_t Shift, int32_t K1, int32_t K2, int32_t K3, int32_t K4, int32_t K5, int32_t K6, int32_t K7, int32_t K8,
          int32_t K9>
static inline uint32_t hqx_eval(const uint32_t *w)
{
    if constexpr (K5 == 1 << Shift) return w[5];
    uint32_t lo = 0, hi = 0;
    hqx_term<K1>(w[1], lo, hi);
    hqx_term<K2>(w[2], lo, hi);
    hqx_term<K3>(w[3], lo, hi);
    hqx_term<K4>(w[4], lo, hi);
    hqx_term<K5>(w[5], lo, hi);
    hqx_term<K6>(w[6], lo, hi);
    hqx_term<K7>(w[7], lo, hi);
    hqx_term<K8>(w[8], lo, hi);
    hqx_term<K9>(w[9], lo, hi);
    return hqx_lanes_join(lo, hi, Shift);
}

// The neighbour other than the centre with weight k in b, the first such; 0 if none.
constexpr int32_t hqx_weighed(const HqxBlend &b, int32_t k, int32_t after = 0)
{
    for (int32_t n = after + 1; n <= 9; n++)
        if (n != 5 && b.weight[n] == k) return n;
    return 0;
}
constexpr int32_t hqx_terms(const HqxBlend &b)
{
    int32_t terms = 0;
    for (int32_t n = 1; n <= 9; n++) terms += b.weight[n] != 0;
    return terms;
}

// Table is a type whose cell(pattern, pixel) gives the case table's cells. The named
// blends serve where they fit; the others are summed in place the same way.
template <typename Table, uint32_t P, int32_t K, bool Differ> static inline uint32_t hqx_value(const uint32_t *w)
{
    constexpr HqxCell c = Table::cell(P, K);
    constexpr HqxBlend b = Differ ? c.differ : c.alike;
    constexpr int32_t one = hqx_weighed(b, 1), other = hqx_weighed(b, 1, one), terms = hqx_terms(b);
    uint32_t r;
    if constexpr (terms == 2 && b.shift == 2 && b.weight[5] == 3 && one != 0) {
        hqx_blend_3_1(&r, w[5], w[one]);
        return r;
    } else if constexpr (terms == 3 && b.weight[5] == 2 && b.shift == 2 && other != 0) {
        hqx_blend_2_1_1(&r, w[5], w[one], w[other]);
        return r;
    } else if constexpr (terms == 3 && b.weight[5] == 6 && b.shift == 3 && other != 0) {
        hqx_blend_6_1_1(&r, w[5], w[one], w[other]);
        return r;
    } else if constexpr (terms == 2 && b.shift == 3 && b.weight[5] == 7 && one != 0) {
        hqx_blend_7_1(&r, w[5], w[one]);
        return r;
    } else if constexpr (terms == 2 && b.shift == 3 && b.weight[5] == 5 && hqx_weighed(b, 3) != 0) {
        hqx_blend_5_3(&r, w[5], w[hqx_weighed(b, 3)]);
        return r;
    } else if constexpr (terms == 3 && b.shift == 3 && b.weight[5] == 5 && hqx_weighed(b, 2) != 0 && one != 0) {
        hqx_blend_5_2_1(&r, w[5], w[hqx_weighed(b, 2)], w[one]);
        return r;
    } else if constexpr (terms == 2 && b.shift == 1 && b.weight[5] == 0 && other != 0) {
        hqx_blend_1_1(&r, w[one], w[other]);
        return r;
    } else if constexpr (terms == 3 && b.shift == 4 && b.weight[5] == 2 && hqx_weighed(b, 7) != 0 &&
                         hqx_weighed(b, 7, hqx_weighed(b, 7)) != 0) {
        hqx_blend_2_7_7(&r, w[5], w[hqx_weighed(b, 7)], w[hqx_weighed(b, 7, hqx_weighed(b, 7))]);
        return r;
    }
    return hqx_eval<b.shift, b.weight[1], b.weight[2], b.weight[3], b.weight[4], b.weight[5], b.weight[6], b.weight[7],
                    b.weight[8], b.weight[9]>(w);
}

// The tests of one case, a mask of hqx_test_of numbers.
template <typename Table> constexpr uint32_t hqx_case_tests(uint32_t p)
{
    uint32_t tests = 0;
    for (int32_t k = 0; k < Table::pixels; k++) {
        const HqxCell c = Table::cell(p, k);
        if (c.test_a) tests |= 1u << hqx_test_of(c.test_a, c.test_b);
    }
    return tests;
}

template <uint32_t Tests> static inline void hqx_run_tests(int32_t *differ, const uint32_t *w, const uint32_t *table)
{
    if constexpr ((Tests & 1) != 0) differ[0] = hqx_yuv_differ(table, w[4], w[2]);
    if constexpr ((Tests & 2) != 0) differ[1] = hqx_yuv_differ(table, w[2], w[6]);
    if constexpr ((Tests & 4) != 0) differ[2] = hqx_yuv_differ(table, w[6], w[8]);
    if constexpr ((Tests & 8) != 0) differ[3] = hqx_yuv_differ(table, w[8], w[4]);
}

template <typename Table, uint32_t P, int32_t K>
static inline uint32_t hqx_cell_value(const uint32_t *w, const int32_t *differ)
{
    constexpr HqxCell c = Table::cell(P, K);
    if constexpr (c.test_a == 0) return hqx_value<Table, P, K, false>(w);
    else
        return differ[hqx_test_of(c.test_a, c.test_b)] ? hqx_value<Table, P, K, true>(w)
                                                       : hqx_value<Table, P, K, false>(w);
}

// The whole kernel for a table of Scale x Scale pixels, row by row: one 256-way jump
// per source pixel to the straight-line case of its pattern.
typedef void (*HqxCaseFn)(const uint32_t *w, const uint32_t *table, uint32_t *out, size_t dp);

template <typename Table, int32_t Scale, uint32_t P, size_t... K>
static inline void hqx_fill(const uint32_t *w, const int32_t *differ, uint32_t *out, size_t dp,
                            std::index_sequence<K...>)
{
    ((out[(K / Scale) * dp + K % Scale] = hqx_cell_value<Table, P, (int32_t)K>(w, differ)), ...);
}

template <typename Table, int32_t Scale, uint32_t P>
void hqx_case(const uint32_t *w, const uint32_t *table, uint32_t *out, size_t dp)
{
    int32_t differ[4] = {0, 0, 0, 0};
    hqx_run_tests<hqx_case_tests<Table>(P)>(differ, w, table);
    hqx_fill<Table, Scale, P>(w, differ, out, dp, std::make_index_sequence<Scale * Scale>());
}

template <typename Table, int32_t Scale, size_t... P>
constexpr std::array<HqxCaseFn, 256> hqx_case_list(std::index_sequence<P...>)
{
    return {{&hqx_case<Table, Scale, (uint32_t)P>...}};
}

template <typename Table, int32_t Scale>
static void hqx_walk(const uint32_t *src, uint32_t src_pitch, uint32_t *dst, uint32_t dst_pitch, int32_t width,
                     int32_t height, const uint32_t *table)
{
    static constexpr std::array<HqxCaseFn, 256> cases = hqx_case_list<Table, Scale>(std::make_index_sequence<256>());
    const size_t sp = src_pitch / 4, dp = dst_pitch / 4;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t *row = src + (size_t)y * sp;
        const uint32_t *above = y > 0 ? row - sp : row;
        const uint32_t *below = y + 1 < height ? row + sp : row;
        uint32_t *out = dst + (size_t)y * Scale * dp;
        for (int32_t x = 0; x < width; x++) {
            uint32_t w[10];
            hqx_gather(w, above, row, below, x, width);
            cases[hqx_pattern(w, table)](w, table, out + (size_t)Scale * x, dp);
        }
    }
}
