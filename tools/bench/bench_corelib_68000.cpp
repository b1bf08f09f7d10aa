// The library's 68000: the program of the 68000 line (bench_68000_program.h) on the same
// map (ROM below 0xE00000, work RAM mirrored above), run in lines of 488 clocks for 600
// NTSC frames. Links only the library's 68000 archive.
#include <cstring>

#include "bench.h"
#include "bench_68000_program.h"
#include "fm68k.h"

static uint16_t bench_corelib_68000_rom[0x8000];
static uint16_t bench_corelib_68000_ram[0x8000];

static uint16_t *bench_corelib_68000_word(uint32_t a)
{
    uint16_t *block = (a & 0xFFFFFF) >= 0xE00000 ? bench_corelib_68000_ram : bench_corelib_68000_rom;
    return &block[(a & 0xFFFE) >> 1];
}
static uint8_t bench_corelib_68000_read8(uint32_t a)
{
    uint16_t w = *bench_corelib_68000_word(a);
    return (uint8_t)(a & 1 ? w : w >> 8);
}
static uint16_t bench_corelib_68000_read16(uint32_t a) { return *bench_corelib_68000_word(a); }
static uint32_t bench_corelib_68000_read32(uint32_t a)
{
    return (uint32_t)*bench_corelib_68000_word(a) << 16 | *bench_corelib_68000_word(a + 2);
}
static void bench_corelib_68000_write8(uint32_t a, uint8_t v)
{
    if ((a & 0xFFFFFF) < 0xE00000) return;
    uint16_t *w = bench_corelib_68000_word(a);
    *w = a & 1 ? (uint16_t)((*w & 0xFF00) | v) : (uint16_t)((*w & 0x00FF) | v << 8);
}
static void bench_corelib_68000_write16(uint32_t a, uint16_t v)
{
    if ((a & 0xFFFFFF) >= 0xE00000) *bench_corelib_68000_word(a) = v;
}
static void bench_corelib_68000_write32(uint32_t a, uint32_t v)
{
    bench_corelib_68000_write16(a, (uint16_t)(v >> 16));
    bench_corelib_68000_write16(a + 2, (uint16_t)v);
}

double bench_corelib_68000(void)
{
    const int32_t line = 488;  // 68000 clocks per video line
    const int32_t lines_per_frame = 262;
    const int frames = 600;

    std::memset(bench_corelib_68000_rom, 0, sizeof bench_corelib_68000_rom);
    std::memset(bench_corelib_68000_ram, 0, sizeof bench_corelib_68000_ram);
    std::memcpy(bench_corelib_68000_rom, bench_68000_program, sizeof bench_68000_program);
    Fm68kContext *c = &LumoCpuFM68k;
    std::memset(c, 0, sizeof *c);
    fm68k_init();
    c->stored_sr = 0x2704;
    c->read8 = bench_corelib_68000_read8;
    c->read16 = bench_corelib_68000_read16;
    c->read32 = bench_corelib_68000_read32;
    c->write8 = bench_corelib_68000_write8;
    c->write16 = bench_corelib_68000_write16;
    c->write32 = bench_corelib_68000_write32;
    for (uint32_t page = 0; page < FM68K_PAGES; page++) {
        uint16_t *block = page >= 0xE0 ? bench_corelib_68000_ram : bench_corelib_68000_rom;
        c->fetch_pages[page] = (uintptr_t)block - (page << 16);
    }
    fm68k_reset(c);

    // Each line asks for what is left to its end, so an overrun is made good in the next.
    int64_t total = 0;
    int32_t done = 0;
    double start = bench_now();
    for (int frame = 0; frame < frames; frame++) {
        for (int32_t n = 1; n <= lines_per_frame; n++) done += fm68k_emulate(c, n * line - done);
        total += lines_per_frame * line;
        done -= lines_per_frame * line;
    }
    double elapsed = bench_now() - start;
    return elapsed > 0 ? (double)total / elapsed / 7.67e6 : 0.0;
}
