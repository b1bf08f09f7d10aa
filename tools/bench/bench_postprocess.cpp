// The fused post-processing pass with every stage on: dither smoothing, flicker blending,
// a picture adjustment table, Brighten and processor scanlines, over a 320 x 224 picture.
#include <vector>

#include "bench.h"
#include "filters_bench.h"
#include "video_bench.h"
#include "video_postprocess.h"

namespace {

std::vector<uint16_t> pic, out, table, history_a, history_b;
uint8_t five[32], six[64];
PostprocessPass pass;

void frame(int n)
{
    // A sprite that flickers, so that the blend works every other frame.
    for (int y = 100; y < 116; y++)
        for (int x = 150; x < 166; x++) pic[(size_t)y * 320 + x] = n & 1 ? 0xFFFF : 0x001F;
    postprocess_pass(pass, pic.data(), 640, 320, 224, out.data(), 640);
}

}  // namespace

double bench_postprocess(void)
{
    bench_tile_picture(pic);
    out.assign(320 * 224, 0);
    table.assign(PICTURE_ADJUST_ENTRIES, 0);
    history_a.assign(FLICKER_HISTORY_W * FLICKER_HISTORY_H, 0);
    history_b.assign(FLICKER_HISTORY_W * FLICKER_HISTORY_H, 0);
    picture_adjust_table_build(table.data(), PostprocessSettings{40, 1, 10, 110, 120, 90, 10, 1, 1, 1});
    brighten_tables_build(five, six);
    pass = PostprocessPass{table.data(), five, six, 1, 1, 40, history_a.data(), history_b.data(), 1};
    return video_bench_rate(frame);
}
