// HQ2x: each source pixel becomes a 2 x 2 block of blends of it with its neighbours,
// chosen by its difference pattern; one straight-line case per pattern.
#include <array>
#include <utility>

#include "hqx_kernel.h"

namespace {

struct Hq2xTable {
    static constexpr int32_t pixels = 4;
    static constexpr HqxCell cell(uint32_t p, int32_t k) { return hq2x_cell(p, k); }
};

typedef void (*Hq2xCaseFn)(const uint32_t *w, const uint32_t *table, uint32_t *top, uint32_t *bottom);

template <uint32_t P>
void hq2x_case(const uint32_t *w, const uint32_t *table, uint32_t *top, uint32_t *bottom)
{
    int32_t differ[4] = {0, 0, 0, 0};
    hqx_run_tests<hqx_case_tests<Hq2xTable>(P)>(differ, w, table);
    top[0] = hqx_cell_value<Hq2xTable, P, 0>(w, differ);
    top[1] = hqx_cell_value<Hq2xTable, P, 1>(w, differ);
    bottom[0] = hqx_cell_value<Hq2xTable, P, 2>(w, differ);
    bottom[1] = hqx_cell_value<Hq2xTable, P, 3>(w, differ);
}

template <size_t... P>
constexpr std::array<Hq2xCaseFn, 256> hq2x_case_list(std::index_sequence<P...>)
{
    return {{&hq2x_case<(uint32_t)P>...}};
}

constexpr std::array<Hq2xCaseFn, 256> hq2x_cases = hq2x_case_list(std::make_index_sequence<256>());

}  // namespace

void hq2x_kernel(const uint32_t *src, uint32_t src_pitch, uint32_t *dst, uint32_t dst_pitch, int32_t width,
                 int32_t height, const uint32_t *table)
{
    const size_t sp = src_pitch / 4, dp = dst_pitch / 4;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t *row = src + (size_t)y * sp;
        const uint32_t *above = y > 0 ? row - sp : row;
        const uint32_t *below = y + 1 < height ? row + sp : row;
        uint32_t *top = dst + (size_t)y * 2 * dp, *bottom = top + dp;
        for (int32_t x = 0; x < width; x++) {
            uint32_t w[10];
            hqx_gather(w, above, row, below, x, width);
            hq2x_cases[hqx_pattern(w, table)](w, table, top + 2 * x, bottom + 2 * x);
        }
    }
}

void hq2x_adapter(const HqxJob *job)
{
    hq2x_kernel(job->src, (uint32_t)job->src_pitch, job->dst, (uint32_t)job->dst_pitch, job->width, job->height,
                job->yuv_table);
}
