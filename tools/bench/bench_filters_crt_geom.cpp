// CRT Geom 3x, with its band threads.
#include "filters_bench.h"

double bench_filters_crt_geom(void)
{
    static const char *const rows[] = {"CRT Geom 3x"};
    return filters_bench_family(rows, 1);
}
