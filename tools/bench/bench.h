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

// A benchmark may say what its figure measured; printed in parentheses after it (or,
// when the benchmark returns a negative figure, in its place).
inline char bench_note[96];
// A benchmark whose figure is not a multiple of real time writes its whole line here.
inline char bench_line[96];

#endif
