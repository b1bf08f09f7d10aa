// The recorder's NV12 conversion of a 320 x 240 picture into a 1280 x 960 frame (factor 4).
#include <vector>

#include "bench.h"
#include "filters_bench.h"
#include "recorder_formats.h"
#include "video_bench.h"

namespace {

// Times the NV12 conversion of a tile picture, flipping one pixel before each call so that the
// source changes from frame to frame.
std::vector<uint16_t> nv12_picture;
std::vector<uint8_t> nv12_planes;
std::vector<uint16_t> nv12_columns;
Nv12Target nv12_target;

void nv12_frame(int n)
{
    nv12_picture[(size_t)(n % 240) * 320 + n % 320] ^= 0xFFFF;
    nv12_convert(&nv12_target, nv12_picture.data(), 320, 240);
}

}  // namespace

double bench_recorder_nv12(void)
{
    bench_tile_picture(nv12_picture);
    // The tile picture has 224 rows; growing it keeps them and fills the 16 new ones with 0x1234.
    nv12_picture.resize(320 * 240, 0x1234);
    nv12_planes.assign(1280 * 960 * 3 / 2, 0);
    nv12_columns.assign(1280, 0);
    nv12_target = Nv12Target{nv12_planes.data(), nv12_columns.data(), 1280, 960, 320, 240, 1, {}};
    return video_bench_rate(nv12_frame);
}
