// Cycle-exact OPN2 alone: one emulated second of chip cycles with six notes playing
// and a register write every few lines, as a sound driver would make them.
#include <cstdint>

#include "bench.h"
#include "opn2.h"

namespace {

Opn2Chip bench_chip;
int16_t bench_out[256][2];
int64_t bench_sum;

// Runs of cycles between writes, as the machine's sound glue makes them.
void run(int cycles)
{
    while (cycles > 0) {
        int n = cycles < 256 ? cycles : 256;
        opn2_run(&bench_chip, bench_out, (uint32_t)n);
        for (int i = 0; i < n; i++) bench_sum += bench_out[i][0] + bench_out[i][1];
        cycles -= n;
    }
}

void reg(int r, int v)
{
    uint32_t bank = r & 0x100 ? 2 : 0;
    opn2_write(&bench_chip, bank, (uint8_t)r);
    run(4);
    opn2_write(&bench_chip, bank | 1, (uint8_t)v);
    run(32);
}

void start_notes(void)
{
    opn2_cycle_set_chip_type(OPN2_TYPE_YM2612);
    opn2_reset(&bench_chip);
    reg(0x22, 0x0A);
    for (int c = 0; c < 6; c++) {
        int port = c >= 3 ? 0x100 : 0;
        int ch = c % 3;
        reg(port | (0xB0 + ch), (c % 8) | 0x28);
        reg(port | (0xB4 + ch), 0xC0 | 0x11);
        for (int op = 0; op < 4; op++) {
            int off = ch + op * 4;
            reg(port | (0x30 + off), 0x01 + op);
            reg(port | (0x40 + off), op == 3 ? 0x08 : 0x20);
            reg(port | (0x50 + off), 0x1C);
            reg(port | (0x60 + off), 0x85);
            reg(port | (0x70 + off), 0x02);
            reg(port | (0x80 + off), 0x47);
        }
        reg(port | (0xA4 + ch), 0x20 | (c & 3));
        reg(port | (0xA0 + ch), 0x40 + 17 * c);
        reg(0x28, 0xF0 | (c >= 3 ? 4 + ch : ch));
    }
}

}  // namespace

double bench_opn2(void)
{
    const int cycles_per_second = 53693175 / 42;
    start_notes();
    double t0 = bench_now();
    for (int w = 0; w < 60 * 16; w++) {
        reg(0xA0 + w % 3, (w * 7) & 0xFF);
        run(cycles_per_second / (60 * 16) - 36);
    }
    double elapsed = bench_now() - t0;
    if (bench_sum == 0x7FFFFFFFFFFFFFFF) return 0.0;
    return elapsed > 0 ? 1.0 / elapsed : 0.0;
}
