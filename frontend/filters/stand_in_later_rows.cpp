// Stand-ins for the rows whose filters are not built yet: CRT Geom 3x, ScaleFX 3x,
// HQ2x to HQ4x and xBR 2x to 4x. Each reports failure, so the picture is shown unfiltered.
#include "filter_common.h"

static void filter_not_built(void)
{
    render_filter_failed = 1;
}

RENDER_FILTER_FN(filter_crt_geom_3x) { filter_not_built(); }
RENDER_FILTER_FN(filter_scalefx_3x) { filter_not_built(); }
RENDER_FILTER_FN(filter_hq2x) { filter_not_built(); }
RENDER_FILTER_FN(filter_hq3x) { filter_not_built(); }
RENDER_FILTER_FN(filter_hq4x) { filter_not_built(); }
RENDER_FILTER_FN(filter_xbr_2x) { filter_not_built(); }
RENDER_FILTER_FN(filter_xbr_3x) { filter_not_built(); }
RENDER_FILTER_FN(filter_xbr_4x) { filter_not_built(); }
