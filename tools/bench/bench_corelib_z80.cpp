// The library's Z80: the program of bench_z80_program.h on a flat 64 KB map (page tables
// for data, one fetch block for code), run in lines of 228 cycles as the Master System
// frame loop runs it, for ten emulated seconds at 3.58 MHz. Links only the library's Z80
// archive.
#include <cstring>

#include "bench.h"
#include "bench_z80_program.h"
#include "cz80.h"

alignas(1024) static uint8_t bench_corelib_z80_memory[0x10000];
static uint8_t bench_corelib_z80_port_sink;

static uint8_t bench_corelib_z80_in(uint16_t port) { return 0xFF; }
static void bench_corelib_z80_out(uint16_t port, uint8_t value) { bench_corelib_z80_port_sink ^= value; }

double bench_corelib_z80(void)
{
    const double z80_clock = 3579545.0;
    const int32_t line = 228;  // Z80 cycles per video line
    const int32_t lines_per_frame = 262;
    const int frames = 600;  // ten seconds at 60 frames a second

    std::memset(bench_corelib_z80_memory, 0, sizeof bench_corelib_z80_memory);
    std::memcpy(bench_corelib_z80_memory, bench_z80_program, sizeof bench_z80_program);
    Cz80_Init(&CZ80);
    for (int p = 0; p < CZ80_PAGES; p++) {
        z80_read_map[p] = lumo_map_memory(bench_corelib_z80_memory, 0);
        z80_write_map[p] = lumo_map_memory(bench_corelib_z80_memory, 0);
    }
    Cz80_Set_Fetch(&CZ80, 0x0000, 0xFFFF, bench_corelib_z80_memory);
    Cz80_Set_INPort(&CZ80, bench_corelib_z80_in);
    Cz80_Set_OUTPort(&CZ80, bench_corelib_z80_out);
    Cz80_Reset(&CZ80);

    // The caller's own counter: each line asks for what is left to its end, so an overrun
    // is made good in the next one; it is rebased once per frame.
    int64_t total = 0;
    int32_t done = 0;
    double start = bench_now();
    for (int frame = 0; frame < frames; frame++) {
        for (int32_t n = 1; n <= lines_per_frame; n++) done += Cz80_Exec(&CZ80, n * line - done);
        total += lines_per_frame * line;
        done -= lines_per_frame * line;
    }
    double elapsed = bench_now() - start;
    return elapsed > 0 ? (double)total / elapsed / z80_clock : 0.0;
}
