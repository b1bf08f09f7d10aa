// The Mega Drive benchmark's demo with the CPU Debugger's hooks installed as while its
// window is open: every 68000 instruction and access and every video-memory access
// reported, with 64 breakpoints that never match.
#include "debugger/cpu_debugger.h"
#include "machine_run.h"

#ifndef VANTREL_TESTDATA
#define VANTREL_TESTDATA "../shared/testdata"
#endif

double bench_mega_drive_debugger_hooks(void)
{
    if (!machine_run_load(VANTREL_TESTDATA "/md/sega-logo.bin")) return 0;
    static int window_stand_in;
    cpu_debugger_reset();
    if (!cpu_debugger_open_check()) return 0;
    // Unmapped addresses and video memory the demo never touches there.
    for (uint32_t i = 0; i < BREAKPOINT_LIMIT; i++) {
        Breakpoint b{0xA20000 + 4 * i,
                     0xA20001 + 4 * i,
                     BREAK_EXECUTE | BREAK_READ | BREAK_WRITE,
                     1,
                     0,
                     i < 48 ? BREAK_KIND_68000 : BREAK_KIND_VSRAM};
        if (b.kind == BREAK_KIND_VSRAM) b.from = b.to = 0x50 + (i & 7);
        breakpoint_add(b);
    }
    cpu_debugger_attach(&window_stand_in);
    double speed = machine_run_speed(120, 3000);
    cpu_debugger_detach();
    cpu_debugger_reset();
    return speed;
}
