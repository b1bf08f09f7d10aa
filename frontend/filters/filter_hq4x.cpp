// HQ4x: each source pixel becomes a 4 x 4 block, four mirrored quadrants of a corner, two
// edge pixels and an inner pixel blended as its difference pattern says.
#include "hqx_kernel.h"

namespace {
struct Hq4xTable {
    static constexpr int32_t pixels = 16;
    static constexpr HqxCell cell(uint32_t p, int32_t k) { return hq4x_cell(p, k); }
};
}  // namespace

void hq4x_kernel(const uint32_t *src, uint32_t src_pitch, uint32_t *dst, uint32_t dst_pitch, int32_t width,
                 int32_t height, const uint32_t *table)
{
    hqx_walk<Hq4xTable, 4>(src, src_pitch, dst, dst_pitch, width, height, table);
}

void hq4x_adapter(const HqxJob *job)
{
    hq4x_kernel(job->src, (uint32_t)job->src_pitch, job->dst, (uint32_t)job->dst_pitch, job->width, job->height,
                job->yuv_table);
}
