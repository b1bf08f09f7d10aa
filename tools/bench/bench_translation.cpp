// Catalogue lookups per second over a table of a few thousand pairs, on one core: the
// texts a frame of menus and dialogs asks for, most found, some not.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench.h"
#include "frontend/base/translation.h"

static char *heap_text(const char *format, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    char *copy = (char *)std::malloc(std::strlen(text) + 1);
    std::strcpy(copy, text);
    return copy;
}

double bench_translation(void)
{
    const int pairs = 4000;
    tr_catalogue_drop();
    for (int i = 0; i < pairs; i++)
        tr_catalogue_insert(heap_text("Menu item number %d...", i), heap_text("Voce %d", i));
    tr_catalogue_active = 1;
    static char keys[8192][40];
    for (int i = 0; i < 8192; i++)
        std::snprintf(keys[i], sizeof keys[i], i % 4 == 3 ? "Not in the catalogue %d" : "Menu item number %d...",
                      (i * 7) % pairs);
    unsigned long long found = 0, lookups = 0;
    double start = bench_now(), elapsed = 0;
    do {
        for (int i = 0; i < 8192; i++) found += tr(keys[i]) != keys[i];
        lookups += 8192;
        elapsed = bench_now() - start;
    } while (elapsed < 0.5);
    tr_catalogue_drop();
    std::snprintf(bench_line, sizeof bench_line, "%.1fM lookups per second", lookups / elapsed / 1e6);
    return found ? 1.0 : 0.0;
}
