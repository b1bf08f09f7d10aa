// Scale2x to Scale4x and LQ2x.
#include "filters_bench.h"

double bench_filters_scale(void)
{
    static const char *const rows[] = {"Scale2x", "Scale3x", "Scale4x", "LQ2x"};
    return filters_bench_family(rows, sizeof rows / sizeof rows[0]);
}
