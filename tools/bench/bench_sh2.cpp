// SH-2 benchmark: the loop of bench_sh2_loop.s on the library's interpreter over a flat
// 64 KB map (direct reads, handler writes, as the 32X's memory), run in slices of one
// Mega Drive line (488 68000 cycles, 1,171 SH-2 cycles) for five emulated seconds at
// 23.01 MHz. Links only the library's SH-2 archive.
#include <cstring>

#include "bench.h"
#include "sh2.h"

// Assembled from bench_sh2_loop.s (big-endian SH-2 words).
static const uint16_t bench_sh2_program[] = {
    0xD815, 0xD916, 0xEA00, 0x6183, 0x6293, 0xE340, 0x6016, 0x4310, 0x2202, 0x8FFB, 0x7204, 0x0028,
    0x6483, 0x6593, 0xE310, 0x454F, 0x4310, 0x8BFC, 0x061A, 0x6063, 0xC93C, 0x078E, 0x3A7C, 0x2A6A,
    0x4A09, 0x4A11, 0x8900, 0x6AAB, 0x6081, 0x600D, 0x2A0E, 0x0B1A, 0x29B0, 0xB002, 0x0009, 0xAFDE,
    0x7A01, 0x60A3, 0x4004, 0xC801, 0x0C29, 0x000B, 0x3ACC, 0x0009, 0x0000, 0x4000, 0x0000, 0x8000,
};

alignas(4) static uint8_t bench_sh2_memory[0x10000];

static void bench_sh2_write8(uint32_t a, uint32_t v, Sh2Context *) { bench_sh2_memory[(a & 0xFFFF) ^ 1] = (uint8_t)v; }

static void bench_sh2_write16(uint32_t a, uint32_t v, Sh2Context *)
{
    const uint16_t w = (uint16_t)v;
    std::memcpy(bench_sh2_memory + (a & 0xFFFE), &w, 2);
}

static void bench_sh2_write32(uint32_t a, uint32_t v, Sh2Context *sh2)
{
    bench_sh2_write16(a & ~3u, v >> 16, sh2);
    bench_sh2_write16((a & ~3u) + 2, v, sh2);
}

double bench_sh2(void)
{
    const double sh2_clock = 23.01e6;
    const int32_t slice = 1171;
    const int64_t slices = (int64_t)(sh2_clock * 5 / slice);

    static Sh2MapEntry read8[SH2_MAP_ENTRIES], read16[SH2_MAP_ENTRIES], read32[SH2_MAP_ENTRIES];
    static Sh2WriteHandler write8[SH2_MAP_ENTRIES], write16[SH2_MAP_ENTRIES], write32[SH2_MAP_ENTRIES];
    for (int i = 0; i < SH2_MAP_ENTRIES; i++) {
        read8[i] = {lumo_map_memory(bench_sh2_memory, 0), 0xFFFF};
        read16[i] = {lumo_map_memory(bench_sh2_memory, 0), 0xFFFE};
        read32[i] = {lumo_map_memory(bench_sh2_memory, 0), 0xFFFC};
        write8[i] = bench_sh2_write8;
        write16[i] = bench_sh2_write16;
        write32[i] = bench_sh2_write32;
    }
    std::memset(bench_sh2_memory, 0, sizeof bench_sh2_memory);
    for (size_t i = 0; i < sizeof bench_sh2_program / 2; i++)
        std::memcpy(bench_sh2_memory + 2 * i, &bench_sh2_program[i], 2);
    for (uint32_t i = 0; i < 0x100; i++)  // the source block: a pattern
        bench_sh2_memory[0x4000 + i] = (uint8_t)(i * 37 + 11);

    Sh2Context *sh2 = &sh2s[0];
    sh2_init(sh2, 0, &sh2s[1]);
    sh2->read8_map = read8;
    sh2->read16_map = read16;
    sh2->read32_map = read32;
    sh2->write8_map = write8;
    sh2->write16_map = write16;
    sh2->write32_map = write32;
    sh2->pc = 0;
    sh2->r[15] = 0xF000;
    sh2->sr = 0xF0;

    // Each slice asks for its length less the previous overrun, as the scheduler does.
    int64_t total = 0;
    int32_t over = 0;
    const double start = bench_now();
    for (int64_t s = 0; s < slices; s++) {
        over = sh2_execute_interpreter(sh2, slice + over);
        total += slice;
    }
    const double elapsed = bench_now() - start;
    return elapsed > 0 ? (double)total / elapsed / sh2_clock : 0.0;
}
