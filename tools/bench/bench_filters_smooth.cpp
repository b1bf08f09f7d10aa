// Smooth 2x and 4x.
#include "filters_bench.h"

double bench_filters_smooth(void)
{
    static const char *const rows[] = {"Smooth 2x (xBR-Style)", "Smooth 4x (xBR-Style)"};
    return filters_bench_family(rows, 2);
}
