// The Double Field rebuild of a 320 x 448 interlaced picture: a box moving two lines a frame
// over a still background of tiles.
#include <vector>

#include "bench.h"
#include "filters_bench.h"
#include "video_bench.h"
#include "video_double_field.h"

namespace {

std::vector<uint16_t> still, bitmap;

void frame(int n)
{
    int parity = n & 1, top = 40 + (2 * n) % 320;
    for (int y = parity; y < 448; y += 2)
        for (int x = 0; x < 320; x++) {
            bool box = x >= 100 && x < 180 && y >= top && y < top + 64;
            bitmap[(size_t)y * 320 + x] = box ? 0xFFE0 : still[(size_t)(y / 2) * 320 + x];
        }
    double_field_frame(bitmap.data(), 640, 320, 448, parity);
}

}  // namespace

double bench_double_field(void)
{
    bench_tile_picture(still);
    bitmap.assign(320 * 448, 0);
    double_field_history_reset();
    for (int n = 0; n < 4; n++) frame(n);  // the history fills
    return video_bench_rate(frame);
}
