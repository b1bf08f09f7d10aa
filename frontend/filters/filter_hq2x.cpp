// HQ2x: each source pixel becomes a 2 x 2 block of blends of it with its neighbours,
// chosen by its difference pattern.
#include "hqx_kernel.h"

namespace {
struct Hq2xTable {
    static constexpr int32_t pixels = 4;
    static constexpr HqxCell cell(uint32_t p, int32_t k) { return hq2x_cell(p, k); }
};
}  // namespace

void hq2x_kernel(const uint32_t *src, uint32_t src_pitch, uint32_t *dst, uint32_t dst_pitch, int32_t width,
                 int32_t height, const uint32_t *table)
{
    hqx_walk<Hq2xTable, 2>(src, src_pitch, dst, dst_pitch, width, height, table);
}

void hq2x_adapter(const HqxJob *job)
{
    hq2x_kernel(job->src, (uint32_t)job->src_pitch, job->dst, (uint32_t)job->dst_pitch, job->width, job->height,
                job->yuv_table);
}
