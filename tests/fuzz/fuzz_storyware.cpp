// Fuzzes the Storyware page loader: the input is a picture file. A picture decodes only
// with a size of 1 to 8192 each way, and every pixel it gives is opaque.
#include <cstdint>
#include <cstring>
#include <vector>

#include "frontend/ui/storyware.h"
#include "fuzz_corpus.h"

namespace {

void put(std::vector<uint8_t> &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

}  // namespace

// Seeds: a 2 x 2 32-bit BMP, and the start of a PNG.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::vector<uint8_t> bmp = {'B', 'M'};
    put(bmp, 70, 4);
    put(bmp, 0, 4);
    put(bmp, 54, 4);
    put(bmp, 40, 4);
    put(bmp, 2, 4);
    put(bmp, 2, 4);
    put(bmp, 1, 2);
    put(bmp, 32, 2);
    for (int i = 0; i < 6; i++) put(bmp, 0, 4);
    for (uint32_t p : {0xFFFF0000u, 0x80FFFFFFu, 0x00FFFFFFu, 0xFF0000FFu}) put(bmp, p, 4);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D',
                                'R',  0,   0,   0,   4,  0,  0,  0,  4, 8, 6, 0,  0,   0};
    fuzz_seed_corpus(*argc, *argv, {bmp, png});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StorywarePicture p = {};
    if (storyware_decode_memory(data, size, &p)) {
        if (p.width < 1 || p.height < 1 || p.width > 8192 || p.height > 8192) __builtin_trap();
        size_t n = (size_t)p.width * (size_t)p.height;
        for (size_t i = 0; i < n; i++)
            if (p.pixels[i] >> 24 != 0xFF) __builtin_trap();
    } else if (p.pixels) {
        __builtin_trap();
    }
    storyware_picture_free(&p);
    return 0;
}
