// MMPX Enhanced 2x benchmark: one 320 x 224 frame of a demo ROM scaled through the RGB565
// entry; the result is frames per second over 60.
#include <vector>

#include "bench.h"
#include "frontend/filters/mmpx_enhanced.h"
#include "machine_run.h"

#ifndef VANTREL_TESTDATA
#define VANTREL_TESTDATA "../shared/testdata"
#endif

double bench_mmpx_enhanced_2x(void)
{
    std::vector<uint16_t> frame(320 * 224), out(320 * 2 * 224 * 2);
    if (!machine_run_picture(VANTREL_TESTDATA "/md/console.bin", 120, frame.data(), 320, 224)) return 0;
    const int frames = 300;
    double start = bench_now();
    for (int i = 0; i < frames; i++) mmpx_enhanced_scale2x(frame.data(), 640, 320, 224, out.data(), 320 * 2 * 2);
    double seconds = bench_now() - start;
    if (seconds <= 0) return 0;
    return frames / seconds / 60.0;
}
