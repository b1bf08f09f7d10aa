// HQ3x: each source pixel becomes a 3 x 3 block; the middle keeps the pixel, corners and
// edges blend it with its neighbours as its difference pattern says.
#include "hqx_kernel.h"

namespace {
struct Hq3xTable {
    static constexpr int32_t pixels = 9;
    static constexpr HqxCell cell(uint32_t p, int32_t k) { return hq3x_cell(p, k); }
};
}  // namespace

void hq3x_kernel(const uint32_t *src, uint32_t src_pitch, uint32_t *dst, uint32_t dst_pitch, int32_t width,
                 int32_t height, const uint32_t *table)
{
    hqx_walk<Hq3xTable, 3>(src, src_pitch, dst, dst_pitch, width, height, table);
}

void hq3x_adapter(const HqxJob *job)
{
    hq3x_kernel(job->src, (uint32_t)job->src_pitch, job->dst, (uint32_t)job->dst_pitch, job->width, job->height,
                job->yuv_table);
}
