// Runs each benchmark that is linked in and prints "<name>: <x>x real time".
#include <cstdio>
#include <cstring>
#include "bench.h"

// A benchmark that is not built yet stays null and is skipped.
#define BENCH_DECL(fn) extern double fn(void) __attribute__((weak));
BENCH_DECL(bench_68000)
BENCH_DECL(bench_z80)
BENCH_DECL(bench_render_mode5)
BENCH_DECL(bench_render_mode4)
BENCH_DECL(bench_sound_chips)
BENCH_DECL(bench_opn2)
BENCH_DECL(bench_ym2413)
BENCH_DECL(bench_opll)
BENCH_DECL(bench_mega_drive)
BENCH_DECL(bench_master_system)

struct BenchRow {
    const char *name;
    double (*run)(void);
};

static const BenchRow bench_rows[] = {
    {"68000", bench_68000},
    {"Z80", bench_z80},
    {"Mode 5 renderer", bench_render_mode5},
    {"Mode 4 renderer", bench_render_mode4},
    {"Sound chips", bench_sound_chips},
    {"OPN2 cycle-exact", bench_opn2},
    {"YM2413", bench_ym2413},
    {"OPLL cycle-exact", bench_opll},
    {"Mega Drive", bench_mega_drive},
    {"Master System", bench_master_system},
};

int main(int argc, char **argv)
{
    const char *only = argc > 1 ? argv[1] : nullptr;
    int ran = 0;
    for (const BenchRow &row : bench_rows) {
        if (!row.run)
            continue;
        if (only && strcmp(only, row.name) != 0)
            continue;
        double ratio = row.run();
        printf("%s: %.1fx real time\n", row.name, ratio);
        fflush(stdout);
        ran++;
    }
    if (!ran) {
        fprintf(stderr, "no benchmark matched\n");
        return 1;
    }
    return 0;
}
