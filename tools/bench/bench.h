// Shared helpers of the benchmark program.
#ifndef VANTREL_BENCH_H
#define VANTREL_BENCH_H

#include <chrono>

// Seconds of wall time since an arbitrary start.
static inline double bench_now(void)
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

#endif
