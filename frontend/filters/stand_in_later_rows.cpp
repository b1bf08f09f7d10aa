// Stand-in for the HQ4x kernel, which is not built yet: its adapter reports failure, so
// the picture is shown unfiltered.
#include "hqx.h"

void hq4x_adapter(const HqxJob *) { render_filter_failed = 1; }
