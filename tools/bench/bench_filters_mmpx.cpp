// MMPX 2x.
#include "filters_bench.h"

double bench_filters_mmpx(void)
{
    static const char *const rows[] = {"MMPX 2x"};
    // The 1 is the length of rows and must match it.
    return filters_bench_family(rows, 1);
}
