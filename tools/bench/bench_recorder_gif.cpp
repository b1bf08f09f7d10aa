// An animated GIF frame of a 320 x 224 picture of tiles: palette, index picture and LZW,
// written to the null device.
#include <cstdio>
#include <vector>

#include "bench.h"
#include "filters_bench.h"
#include "recorder_formats.h"
#include "video_bench.h"

namespace {

std::vector<uint16_t> gif_picture;
GifCoder gif_bench_coder;

void gif_frame(int n)
{
    gif_picture[(size_t)(n % 224) * 320 + n % 320] ^= 0xFFFF;
    gif_write_frame(&gif_bench_coder, gif_picture.data(), 320, 320, 224, 5);
}

}  // namespace

double bench_recorder_gif(void)
{
    bench_tile_picture(gif_picture);
#ifdef _WIN32
    FILE *sink = std::fopen("NUL", "wb");
#else
    FILE *sink = std::fopen("/dev/null", "wb");
#endif
    if (!sink || !gif_begin(&gif_bench_coder, sink, 320, 224)) {
        if (sink) std::fclose(sink);
        return 0;
    }
    double rate = video_bench_rate(gif_frame);
    gif_end(&gif_bench_coder);
    std::fclose(sink);
    return rate;
}
