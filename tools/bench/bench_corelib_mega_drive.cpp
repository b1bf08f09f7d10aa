// The core library with sega-logo.bin for 600 frames.
#include "corelib_run.h"

double bench_corelib_mega_drive(void) { return bench_corelib_run(VANTREL_TESTDATA "/md/sega-logo.bin", 600); }
