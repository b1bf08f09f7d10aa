// Z80 benchmark: a fixed loop of loads, ALU work, indexed accesses, a block
// move, calls and a port write, on a flat 64 KB map, run line by line for
// ten emulated seconds of an NTSC 3.58 MHz Z80.
//
// The program, assembled with z80asm at address 0:
//         ld sp, 0xfff0
//         ld ix, 0x8000
//         ld iy, 0x9000
// loop:   ld hl, 0x4000
//         ld de, 0x5000
//         ld bc, 64
//         ldir
//         ld b, 32
// inner:  ld a, (hl)
//         add a, c
//         xor (ix+1)
//         ld (iy+2), a
//         inc hl
//         rlca
//         and 0x7f
//         ld c, a
//         djnz inner
//         call sub
//         push hl
//         pop de
//         ex de, hl
//         bit 3, (ix+0)
//         set 1, (iy+5)
//         out (0x7f), a
//         jp loop
// sub:    ld a, 10
// s1:     dec a
//         jr nz, s1
//         sbc hl, de
//         ret
#include <cstring>

#include "bench.h"
#include "z80.h"

static const uint8_t bench_z80_program[] = {
    0x31, 0xf0, 0xff, 0xdd, 0x21, 0x00, 0x80, 0xfd, 0x21, 0x00, 0x90, 0x21, 0x00, 0x40,
    0x11, 0x00, 0x50, 0x01, 0x40, 0x00, 0xed, 0xb0, 0x06, 0x20, 0x7e, 0x81, 0xdd, 0xae,
    0x01, 0xfd, 0x77, 0x02, 0x23, 0x07, 0xe6, 0x7f, 0x4f, 0x10, 0xf1, 0xcd, 0x3a, 0x00,
    0xe5, 0xd1, 0xeb, 0xdd, 0xcb, 0x00, 0x5e, 0xfd, 0xcb, 0x05, 0xce, 0xd3, 0x7f, 0xc3,
    0x0b, 0x00, 0x3e, 0x0a, 0x3d, 0x20, 0xfd, 0xed, 0x52, 0xc9,
};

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
    const int frames = 600;      // ten seconds at 60 frames a second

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
        for (uint32_t n = 1; n <= lines_per_frame; n++)
            z80_execute_until(n * line);
        // Rebase once per frame, as the machine's frame loops do.
        uint32_t frame_end = lines_per_frame * line;
        total += frame_end;
        z80_state.cycles -= frame_end;
    }
    double elapsed = bench_now() - start;
    double tstates = (double)total / Z80_MCLOCKS_PER_TSTATE;
    return elapsed > 0 ? tstates / elapsed / z80_clock : 0.0;
}
