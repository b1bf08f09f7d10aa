/*
 * Measures how fast a frame callback runs, leaving its first call out of the timing.
 */
#include "video_bench.h"

#include "bench.h"

double video_bench_rate(void (*frame)(int n))
{
    frame(0);
    int frames = 0;
    double start = bench_now(), now = start;
    while (frames < 10 || now - start < 0.3) {
        frame(frames + 1);
        frames++;
        now = bench_now();
    }
    return frames / (now - start) / 60.0;
}
