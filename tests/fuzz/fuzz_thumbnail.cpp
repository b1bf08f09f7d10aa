// Fuzzes the state thumbnail's header check: the input is a whole thumbnail file. A header
// that is taken must describe rows that lie inside the file, which are then read whole, as
// the loader reads them into its bitmap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_corpus.h"
#include "video_thumbnail.h"

namespace {

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++) v[at + i] = (uint8_t)(x >> (8 * i));
}

}  // namespace

// Seeds: the program's own 128 x 96 thumbnail, and a 3 x 2 picture with padded rows.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::vector<std::vector<uint8_t>> seeds;
    const int sizes[2][2] = {{128, 96}, {3, 2}};
    for (const auto &s : sizes) {
        uint32_t row = ((uint32_t)s[0] * 3 + 3) & ~3u;
        std::vector<uint8_t> f(54 + row * s[1], 0x5A);
        std::memset(f.data(), 0, 54);
        f[0] = 'B';
        f[1] = 'M';
        put32(f, 2, (uint32_t)f.size());
        put32(f, 10, 54);
        put32(f, 14, 40);
        put32(f, 18, (uint32_t)s[0]);
        put32(f, 22, (uint32_t)s[1]);
        f[26] = 1;
        f[28] = 24;
        seeds.push_back(f);
    }
    fuzz_seed_corpus(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ThumbnailLayout layout;
    if (!state_thumbnail_parse(data, size, size, &layout)) return 0;
    if (layout.width < 1 || layout.width > THUMBNAIL_MAX_SIDE || layout.height < 1 ||
        layout.height > THUMBNAIL_MAX_SIDE || layout.row_bytes < (uint32_t)layout.width * 3 ||
        (uint64_t)layout.pixel_offset + layout.pixel_bytes > size)
        __builtin_trap();
    // An exact-size copy of the rows, so that any read past the file is caught.
    uint8_t *bits = (uint8_t *)std::malloc(layout.pixel_bytes);
    if (!bits) return 0;
    std::memcpy(bits, data + layout.pixel_offset, layout.pixel_bytes);
    std::free(bits);
    return 0;
}
