// Mega Drive benchmark: a demo ROM run frame by frame with its sound mix; the result is
// frames per second over the 60 of an NTSC console.
#include <cstdio>

#include "machine_run.h"

#ifndef VANTREL_TESTDATA
#define VANTREL_TESTDATA "../shared/testdata"
#endif

double bench_mega_drive(void)
{
    if (!machine_run_load(VANTREL_TESTDATA "/md/sega-logo.bin")) return 0;
    return machine_run_speed(120, 3000);
}
