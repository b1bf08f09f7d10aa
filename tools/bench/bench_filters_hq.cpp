// HQ4x, the largest of the HQ rows.
#include "filters_bench.h"

double bench_filters_hq(void)
{
    static const char *const rows[] = {"HQ4x"};
    return filters_bench_family(rows, 1);
}
