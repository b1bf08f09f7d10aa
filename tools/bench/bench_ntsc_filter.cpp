// The NTSC filter's md line blitter (Composite) over the 224 lines of a 320-pixel picture,
// 640 pixels out per line.
#include <cstdlib>
#include <vector>

#include "bench.h"
#include "filters_bench.h"
#include "host.h"
#include "machine.h"
#include "ntsc.h"
#include "video_bench.h"

namespace {

std::vector<uint8_t> lines;
std::vector<uint16_t> rows;
uint16_t palette[256];

void frame(int)
{
    for (int y = 0; y < 224; y++) md_ntsc_filter_line(md_ntsc_table, palette, &lines[(size_t)y * 320], 320, y);
}

}  // namespace

double bench_ntsc_filter(void)
{
    // The tile picture as palette indexes: its colours take the first entries.
    std::vector<uint16_t> pic;
    bench_tile_picture(pic);
    lines.assign(pic.size(), 0);
    int used = 0;
    for (size_t i = 0; i < pic.size(); i++) {
        int k = 0;
        while (k < used && palette[k] != pic[i]) k++;
        if (k == used && used < 255) palette[used++] = pic[i];
        lines[i] = (uint8_t)k;
    }
    rows.assign(640 * 224, 0);
    FrameBitmap saved = frame_bitmap;
    frame_bitmap.data = rows.data();
    frame_bitmap.width = 640;
    frame_bitmap.height = 224;
    frame_bitmap.pitch = 1280;
    void *saved_table = md_ntsc_table;
    md_ntsc_table = std::malloc(MD_NTSC_TABLE_BYTES);
    md_ntsc_build_table(md_ntsc_table, md_ntsc_preset(NTSC_COMPOSITE));
    double rate = video_bench_rate(frame);
    std::free(md_ntsc_table);
    md_ntsc_table = saved_table;
    frame_bitmap = saved;
    return rate;
}
