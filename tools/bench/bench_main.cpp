// Runs each benchmark that is linked in and prints "<name>: <x>x real time", followed by
// the benchmark's note in parentheses when it leaves one, or the line it wrote itself.
#include <cstdio>
#include <cstring>
#include "bench.h"

// Declared ahead of bench_table.inc, which is included right below and supplies bench_linked.
struct BenchFn {
    const char *fn;
    double (*run)(void);
};

#include "bench_table.inc"

// Display names and order; a benchmark not built yet is simply absent.
static const struct {
    // Function name, compared with the fn of a linked benchmark.
    const char *fn;
    // Printed name, and also what the command line argument is compared with.
    const char *name;
} bench_names[] = {
    {"bench_68000", "68000"},
    {"bench_z80", "Z80"},
    {"bench_corelib_z80", "Library Z80"},
    {"bench_corelib_68000", "Library 68000"},
    {"bench_sh2", "SH-2"},
    {"bench_render_mode5", "Mode 5 renderer"},
    {"bench_render_mode4", "Mode 4 renderer"},
    {"bench_sound_chips", "Sound chips"},
    {"bench_opn2", "OPN2 cycle-exact"},
    {"bench_ym2413", "YM2413"},
    {"bench_opll", "OPLL cycle-exact"},
    {"bench_mega_drive", "Mega Drive"},
    {"bench_corelib_mega_drive", "Library Mega Drive"},
    {"bench_corelib_32x", "32X"},
    {"bench_mega_drive_table_fm", "Mega Drive table FM"},
    {"bench_mega_drive_run_ahead", "Mega Drive run-ahead 2"},
    {"bench_mega_drive_debugger_hooks", "Mega Drive, CPU Debugger hooks"},
    {"bench_mega_cd", "Mega CD"},
    {"bench_master_system", "Master System"},
    {"bench_filters_scanlines", "Filters Scanlines, LCD and CRT masks"},
    {"bench_filters_eagle_sai", "Filters Eagle and SaI"},
    {"bench_filters_scale", "Filters Scale"},
    {"bench_filters_mmpx", "Filters MMPX"},
    {"bench_filters_smooth", "Filters Smooth"},
    {"bench_filters_crt_geom", "Filters CRT Geom"},
    {"bench_filters_scalefx", "Filters ScaleFX"},
    {"bench_filters_xbr", "Filters xBR"},
    {"bench_filters_hq", "Filters HQ"},
    {"bench_xbrz_4x", "xBRZ 4x"},
    {"bench_mmpx_enhanced_2x", "MMPX Enhanced 2x"},
    {"bench_postprocess", "Post-processing"},
    {"bench_ntsc_filter", "NTSC filter"},
    {"bench_double_field", "Double Field"},
    {"bench_recorder_nv12", "NV12 1280x960"},
    {"bench_recorder_gif", "GIF frame 320x224"},
    {"bench_translation", "Translation"},
};

static const char *bench_display_name(const char *fn)
{
    for (const auto &row : bench_names)
        if (strcmp(row.fn, fn) == 0) return row.name;
    // Skips the six characters of "bench_", so an unlisted "bench_foo" shows as "foo". Function
    // names must carry that prefix, or the pointer lands in the wrong place.
    return fn + 6;
}

// Position in bench_names, 0 for "bench_68000" and 1 for "bench_z80". An unlisted name gets the
// number of rows, one past the last, which main visits as its final rank.
static int bench_order(const char *fn)
{
    int i = 0;
    for (const auto &row : bench_names) {
        if (strcmp(row.fn, fn) == 0) return i;
        i++;
    }
    return i;
}

int main(int argc, char **argv)
{
    // The argument has to equal a whole display name: "Z80" runs that line alone and not "Library
    // Z80".
    const char *only = argc > 1 ? argv[1] : nullptr;
    int count = 0;
    while (bench_linked[count].fn) count++;
    int ran = 0;
    // Print in the fixed order of the name table, unknown ones last.
    for (int rank = 0; rank <= (int)(sizeof bench_names / sizeof bench_names[0]); rank++) {
        // The table of linked benchmarks may be in any order; it is scanned once per rank, and
        // unlisted ones keep their linked order in the last pass.
        for (int i = 0; i < count; i++) {
            const BenchFn &b = bench_linked[i];
            if (bench_order(b.fn) != rank) continue;
            const char *name = bench_display_name(b.fn);
            if (only && strcmp(only, name) != 0) continue;
            // Both buffers are shared by all benchmarks, so they are emptied before each run;
            // otherwise one benchmark's text would be printed after the next one's figure.
            bench_note[0] = 0;
            bench_line[0] = 0;
            double ratio = b.run();
            // A line the benchmark wrote wins over its note, and the returned ratio is then
            // dropped.
            if (bench_line[0]) printf("%s: %s\n", name, bench_line);
            else if (bench_note[0]) printf("%s: %.1fx real time (%s)\n", name, ratio, bench_note);
            else printf("%s: %.1fx real time\n", name, ratio);
            // Makes each result appear as soon as it is ready, even when the output goes to a pipe
            // or file.
            fflush(stdout);
            ran++;
        }
    }
    // Nothing run counts as failure, so a mistyped name gives exit code 1 and not a silent
    // success.
    if (!ran) {
        fprintf(stderr, "no benchmark %s\n", only ? "matched" : "is built");
        return 1;
    }
    return 0;
}
