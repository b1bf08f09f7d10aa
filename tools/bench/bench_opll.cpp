// Cycle-exact OPLL alone: one emulated second of chip steps with six melody channels
// and the rhythm section playing, and a register write every few hundred samples.
#include <cstdint>

#include "bench.h"
#include "opll.h"

namespace {

OpllChip bench_chip;
int32_t bench_out[1024][2];
int64_t bench_sum;

// Runs of steps between writes, as the machine's sound glue makes them.
void run(int steps)
{
    while (steps > 0) {
        int n = steps < 1024 ? steps : 1024;
        opll_run(&bench_chip, bench_out, (uint32_t)n);
        for (int i = 0; i < n; i++) bench_sum += bench_out[i][0] + bench_out[i][1];
        steps -= n;
    }
}

void reg(int r, int v)
{
    opll_write(&bench_chip, 0, (uint8_t)r);
    run(4);
    opll_write(&bench_chip, 1, (uint8_t)v);
    run(24);
}

}  // namespace

double bench_opll(void)
{
    const int steps_per_second = 53693175 / 60;
    opll_reset(&bench_chip, OPLL_TYPE_YM2413);
    for (int c = 0; c < 6; c++) {
        reg(0x30 + c, (c + 1) << 4 | 2);
        reg(0x10 + c, 0x60 + 23 * c);
        reg(0x20 + c, 0x30 | (c % 4) << 1);
    }
    reg(0x36, 0x04);
    reg(0x37, 0x44);
    reg(0x38, 0x44);
    bench_sum = 0;
    double t0 = bench_now();
    int done = 0;
    for (int w = 0; done < steps_per_second; w++) {
        reg(0x0E, 0x20 | (w & 0x1F));
        done += 28;
        int n = steps_per_second - done < 18 * 256 ? steps_per_second - done : 18 * 256;
        if (n > 0) run(n);
        done += n > 0 ? n : 0;
    }
    double elapsed = bench_now() - t0;
    if (bench_sum == 0x7FFFFFFFFFFFFFFF) return 0.0;
    return elapsed > 0 ? 1.0 / elapsed : 0.0;
}
