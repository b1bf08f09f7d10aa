// ScaleFX 3x.
#include "filters_bench.h"

double bench_filters_scalefx(void)
{
    static const char *const rows[] = {"ScaleFX 3x"};
    // The 1 must stay equal to the number of names in rows.
    return filters_bench_family(rows, 1);
}
