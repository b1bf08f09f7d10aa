// xBRZ 4x benchmark: one 320 x 224 frame of a demo ROM scaled through the RGB565 entry;
// the result is frames per second over 60. The colour distance table is built first.
#include <vector>

#include "bench.h"
#include "frontend/filters/xbrz.h"
#include "machine_run.h"

#ifndef VANTREL_TESTDATA
#define VANTREL_TESTDATA "../shared/testdata"
#endif

double bench_xbrz_4x(void)
{
    std::vector<uint16_t> frame(320 * 224), out(320 * 4 * 224 * 4);
    if (!machine_run_picture(VANTREL_TESTDATA "/md/console.bin", 120, frame.data(), 320, 224) || !xbrz_prepare())
        return 0;
    xbrz_scale_rgb565(4, frame.data(), 640, 320, 224, out.data(), 320 * 4 * 2);
    const int frames = 300;
    double start = bench_now();
    for (int i = 0; i < frames; i++) xbrz_scale_rgb565(4, frame.data(), 640, 320, 224, out.data(), 320 * 4 * 2);
    double seconds = bench_now() - start;
    xbrz_free();
    if (seconds <= 0) return 0;
    return frames / seconds / 60.0;
}
