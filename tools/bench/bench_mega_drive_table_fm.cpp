// The Mega Drive benchmark's demo with the table-driven YM2612 in place of the
// cycle-exact chip.
#include "core/config.h"
#include "machine_run.h"

#ifndef VANTREL_TESTDATA
#define VANTREL_TESTDATA "../shared/testdata"
#endif

static void table_fm(CoreConfig *config) { config->ym3438 = 0; }

double bench_mega_drive_table_fm(void)
{
    if (!machine_run_load(VANTREL_TESTDATA "/md/sega-logo.bin", table_fm)) return 0;
    return machine_run_speed(120, 3000);
}
