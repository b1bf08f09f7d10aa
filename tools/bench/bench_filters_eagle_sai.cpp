// Eagle and the 2xSaI family at 2x and 4x.
#include "filters_bench.h"

double bench_filters_eagle_sai(void)
{
    static const char *const rows[] = {"Eagle 2x",    "Eagle 4x",    "2xSaI",       "4xSaI",
                                       "Super 2xSaI", "Super 4xSaI", "Super Eagle", "Super Eagle 4x"};
    return filters_bench_family(rows, sizeof rows / sizeof rows[0]);
}
