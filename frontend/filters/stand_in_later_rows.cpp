// Stand-ins for the HQ3x and HQ4x kernels, which are not built yet: their adapters
// report failure, so the picture is shown unfiltered.
#include "hqx.h"

void hq3x_adapter(const HqxJob *) { render_filter_failed = 1; }
void hq4x_adapter(const HqxJob *) { render_filter_failed = 1; }
