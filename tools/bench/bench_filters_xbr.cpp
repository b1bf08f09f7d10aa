// xBR 4x, the largest of the xBR rows.
#include "filters_bench.h"

double bench_filters_xbr(void)
{
    static const char *const rows[] = {"xBR 4x"};
    return filters_bench_family(rows, 1);
}
