// The core library with the assembled 32X cartridge for 600 frames: both SH-2s draw and
// compute without polling while the PWM plays, so the SH-2 interpreter and the 32X
// scheduler are what is measured.
#include "corelib_run.h"

double bench_corelib_32x(void) { return bench_corelib_run(VANTREL_32X_CARTRIDGE, 600); }
