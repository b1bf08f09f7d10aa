// Scanlines, Glow Scanlines, LCD Grid and the CRT masks.
#include "filters_bench.h"

double bench_filters_scanlines(void)
{
    // The count passed below comes from sizeof, so a name can be added or removed here without
    // touching the call. A comma lost between two names would join them into one string and
    // quietly lower that count.
    static const char *const rows[] = {"Scanlines 2x",
                                       "Scanlines 3x",
                                       "Scanlines 4x",
                                       "Glow Scanlines 3x",
                                       "LCD Grid 2x",
                                       "LCD Grid 3x",
                                       "LCD Grid 4x",
                                       "LCD Grid 5x",
                                       "LCD Grid 6x",
                                       "CRT 3x (RGB Mask)",
                                       "CRT Aperture Grille 3x",
                                       "CRT Shadow Mask 3x"};
    return filters_bench_family(rows, sizeof rows / sizeof rows[0]);
}
