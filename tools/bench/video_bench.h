// Video stage benchmarks: frames of a 320 x 224 picture a second, over 60.
#pragma once

// Runs frame (0, 1, 2 ...) at least 10 times and for 0.3 s; frames per second over 60.
double video_bench_rate(void (*frame)(int n));
