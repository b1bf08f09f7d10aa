// Z80 benchmark: the program of bench_z80_program.h on a flat 64 KB map, run line by
// line for ten emulated seconds of an NTSC 3.58 MHz Z80.
#include <cstring>

#include "bench.h"
#include "bench_z80_program.h"
#include "z80.h"

static uint8_t bench_z80_memory[0x10000];
static uint8_t bench_z80_port_sink;

static uint8_t bench_z80_read(uint32_t address) { return bench_z80_memory[address & 0xFFFF]; }
static void bench_z80_write(uint32_t address, uint8_t data) { bench_z80_memory[address & 0xFFFF] = data; }
static uint8_t bench_z80_in(uint32_t port) { return 0xFF; }
static void bench_z80_out(uint32_t port, uint8_t data) { bench_z80_port_sink ^= data; }
static uint32_t bench_z80_ack(int line) { return 0xFFFFFFFFu; }

double bench_z80(void)
{
    const double z80_clock = 3579545.0;
    const uint32_t line = 3420;  // master clocks per video line
    const uint32_t lines_per_frame = 262;
    const int frames = 600;  // ten seconds at 60 frames a second

    memset(bench_z80_memory, 0, sizeof bench_z80_memory);
    memcpy(bench_z80_memory, bench_z80_program, sizeof bench_z80_program);
    for (int p = 0; p < 64; p++) {
        z80_bus.read_pages[p] = bench_z80_memory + p * 0x400;
        z80_bus.write_pages[p] = bench_z80_memory + p * 0x400;
    }
    z80_bus.read_memory = bench_z80_read;
    z80_bus.write_memory = bench_z80_write;
    z80_bus.read_port = bench_z80_in;
    z80_bus.write_port = bench_z80_out;
    z80_core_init(nullptr, bench_z80_ack);
    z80_core_reset();

    uint64_t total = 0;
    double start = bench_now();
    for (int frame = 0; frame < frames; frame++) {
        for (uint32_t n = 1; n <= lines_per_frame; n++) z80_execute_until(n * line);
        // Rebase once per frame, as the machine's frame loops do.
        uint32_t frame_end = lines_per_frame * line;
        total += frame_end;
        z80_state.cycles -= frame_end;
    }
    double elapsed = bench_now() - start;
    double tstates = (double)total / Z80_MCLOCKS_PER_TSTATE;
    return elapsed > 0 ? tstates / elapsed / z80_clock : 0.0;
}
