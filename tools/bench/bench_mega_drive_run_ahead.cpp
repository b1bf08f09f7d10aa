// The Mega Drive benchmark's demo with the default settings and run-ahead of two
// frames: three frames run, a state saved and loaded for every frame shown.
#include "machine_run.h"

#ifndef VANTREL_TESTDATA
#define VANTREL_TESTDATA "../shared/testdata"
#endif

double bench_mega_drive_run_ahead(void)
{
    if (!machine_run_load(VANTREL_TESTDATA "/md/sega-logo.bin")) return 0;
    return machine_run_speed_ahead(40, 1000, 2);
}
