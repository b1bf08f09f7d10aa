// 68000 benchmark: a fixed mix of game-like code (bench_68000_loop.s) on a flat
// map, run line by line for 600 Mega Drive NTSC frames.
#include "bench.h"
#include "bench_68000_program.h"
#include "cpu68k.h"

#include <cstdint>
#include <cstring>

static uint16_t bench_68000_rom[0x8000];
static uint16_t bench_68000_ram[0x8000];

static const uint32_t bench_68000_line_clocks = 3420;
static const uint32_t bench_68000_lines = 262;
static const uint32_t bench_68000_frames = 600;

double bench_68000(void)
{
    memset(bench_68000_rom, 0, sizeof bench_68000_rom);
    memset(bench_68000_ram, 0, sizeof bench_68000_ram);
    memcpy(bench_68000_rom, bench_68000_program, sizeof bench_68000_program);

    Cpu68kState &cpu = cpu68k_main_state;
    cpu68k_main_init(nullptr);  // nothing raises an interrupt here
    // ROM in every bank below 0xE0 (unused banks read it too), work RAM mirrored above.
    for (int bank = 0; bank < 256; bank++) {
        Cpu68kMapEntry &e = cpu.memory_map[bank];
        memset(&e, 0, sizeof e);
        e.base = bank >= 0xE0 ? bench_68000_ram : bench_68000_rom;
    }
    cpu.cycles = 0;
    cpu68k_main_reset();

    const uint32_t frame_clocks = bench_68000_line_clocks * bench_68000_lines;
    double start = bench_now();
    for (uint32_t frame = 0; frame < bench_68000_frames; frame++) {
        for (uint32_t line = 1; line <= bench_68000_lines; line++)
            cpu68k_main_execute_until(line * bench_68000_line_clocks);
        // The frame loops keep the counter within one frame.
        cpu.cycles -= frame_clocks;
        cpu.refresh_deadline -= frame_clocks;
    }
    double seconds = bench_now() - start;

    // Emulated 68000 clocks per second against the console's 7.67 MHz.
    double clocks = (double)frame_clocks * bench_68000_frames / 7.0;
    if (seconds <= 0) seconds = 1e-9;
    return clocks / seconds / 7.67e6;
}
