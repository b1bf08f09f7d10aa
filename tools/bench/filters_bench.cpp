/*
 * Builds a repeatable test picture and measures a family of render filters on it. The picture
 * mixes flat areas, edges, curves and fine patterns, so that filters which work by local shape
 * meet many cases. Each filter named in the list is selected, tried once and then timed, and the
 * slowest one sets the result.
 */
#include "filters_bench.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench.h"
#include "render_filter.h"

enum { PIC_W = 320, PIC_H = 224, TILE = 16 };

// Tiles of six colours: flat, split along each axis and both diagonals, a disc, a ring,
// a checkerboard and one-pixel stripes in both diagonal directions.
void bench_tile_picture(std::vector<uint16_t> &pic)
{
    static const uint16_t palette[6] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x319F, 0xFD20};
    pic.assign((size_t)PIC_W * PIC_H, 0);
    // A fixed seed gives the same tiles on every run, which keeps results comparable.
    uint32_t seed = 2024;
    for (int ty = 0; ty < PIC_H / TILE; ty++)
        for (int tx = 0; tx < PIC_W / TILE; tx++) {
            seed = seed * 1103515245u + 12345u;
            int kind = (seed >> 16) % 10;
            uint16_t a = palette[(seed >> 8) % 6], b = palette[(seed >> 20) % 6];
            // The next palette entry, wrapping from 5 to 0, always differs because the six colours
            // are distinct.
            if (a == b) b = palette[((seed >> 20) + 1) % 6];
            for (int y = 0; y < TILE; y++)
                for (int x = 0; x < TILE; x++) {
                    // Doubled coordinates put the centre between pixels 7 and 8: x runs from -15
                    // to 15 in odd steps, so r2 < 100 is a radius of 5 pixels.
                    int dx = 2 * x - TILE + 1, dy = 2 * y - TILE + 1, r2 = dx * dx + dy * dy;
                    bool on = false;
                    switch (kind) {
                    case 0: on = false; break;
                    case 1: on = x < TILE / 2; break;
                    case 2: on = y < TILE / 2; break;
                    case 3: on = x > y; break;
                    case 4: on = x + y < TILE; break;
                    case 5: on = r2 < 100; break;
                    case 6: on = r2 < 196 && r2 > 64; break;
                    case 7: on = ((x >> 1) + (y >> 1)) & 1; break;
                    case 8: on = (x + y) % 4 == 0; break;
                    // Adding TILE keeps the left side of the remainder positive, since x - y goes
                    // down to -15.
                    default: on = (x - y + TILE) % 5 == 0; break;
                    }
                    pic[(size_t)(ty * TILE + y) * PIC_W + tx * TILE + x] = on ? a : b;
                }
        }
}

double filters_bench_family(const char *const *rows, int count)
{
    std::vector<uint16_t> pic;
    bench_tile_picture(pic);
    // Room for a scale of up to 6; a larger one needs a bigger buffer.
    std::vector<uint16_t> out((size_t)PIC_W * 6 * PIC_H * 6);
    double slowest = 0;
    const char *slowest_name = "";
    for (int i = 0; i < count; i++) {
        int index = render_filter_find(rows[i]);
        const RenderFilterRow *row = render_filter_get(index);
        if (!row) continue;
        render_filter_select(index);
        const int pitch = PIC_W * row->scale * 2;
        // This first call is outside the timing and also shows whether the filter draws at all.
        if (!render_filter_apply(index, pic.data(), PIC_W * 2, PIC_W, PIC_H, out.data(), pitch)) {
            fprintf(stderr, "%s drew nothing\n", rows[i]);
            return 0;
        }
        int frames = 0;
        double start = bench_now(), now = start;
        // At least five frames and 0.3 seconds, so that fast filters run many times and slow ones
        // still repeat.
        while (frames < 5 || now - start < 0.3) {
            render_filter_apply(index, pic.data(), PIC_W * 2, PIC_W, PIC_H, out.data(), pitch);
            frames++;
            now = bench_now();
        }
        double fps = frames / (now - start);
        // The empty name marks that nothing has been measured yet; without it the starting 0 would
        // never be replaced.
        if (!slowest_name[0] || fps < slowest) {
            slowest = fps;
            slowest_name = row->name;
        }
    }
    render_filter_select(-1);
    render_filter_free_all();
    snprintf(bench_note, sizeof bench_note, "slowest %s, %.0f frames per second", slowest_name, slowest);
    return slowest / 60.0;
}
