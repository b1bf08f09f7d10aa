// Table-driven YM2413 alone: one emulated second with six melody channels and the
// rhythm section playing.
#include <cstdint>
#include <vector>

#include "bench.h"
#include "ym2413.h"

namespace {

// Sets up melody and rhythm through address and data write pairs, then times the rendering of a
// second of samples in blocks, with one rhythm register write before each.
void reg(int r, int v)
{
    ym2413_write(0, (uint8_t)r);
    ym2413_write(1, (uint8_t)v);
}

}  // namespace

double bench_ym2413(void)
{
    const int samples_per_second = 53693175 / 1080;
    ym2413_init();
    ym2413_reset();
    ym2413_write(2, 1);
    for (int c = 0; c < 6; c++) {
        reg(0x30 + c, (c + 1) << 4 | 2);
        reg(0x10 + c, 0x60 + 23 * c);
        reg(0x20 + c, 0x30 | (c % 4) << 1);
    }
    reg(0x36, 0x04);
    reg(0x37, 0x44);
    reg(0x38, 0x44);
    std::vector<int32_t> out(2 * 1024);
    int64_t sum = 0;
    double t0 = bench_now();
    for (int done = 0, w = 0; done < samples_per_second; w++) {
        // Bit 5 keeps rhythm mode on while the low five bits step through the drum keys.
        reg(0x0E, 0x20 | (w & 0x1F));
        // The last block is cut short: 49715 samples make 48 blocks of 1024 and one of 563.
        int n = samples_per_second - done < 1024 ? samples_per_second - done : 1024;
        ym2413_update(out.data(), n);
        sum += out[0];
        done += n;
    }
    double elapsed = bench_now() - t0;
    if (sum == 0x7FFFFFFFFFFFFFFF) return 0.0;
    return elapsed > 0 ? 1.0 / elapsed : 0.0;
}
