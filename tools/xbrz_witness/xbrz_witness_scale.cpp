// Runs the xBRZ scaler on a raw picture for the witness comparison (compare.py):
//   xbrz_witness_scale FACTOR WIDTH HEIGHT IN OUT
// IN holds WIDTH x HEIGHT pixels of 8-bit red, green, blue; OUT receives the scaled picture
// in the same layout, taken from the scaler's 8-bit working pixels (before the RGB565
// entry reduces them).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frontend/filters/xbrz.h"

int main(int argc, char **argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: %s FACTOR WIDTH HEIGHT IN OUT\n", argv[0]);
        return 2;
    }
    const int factor = atoi(argv[1]), width = atoi(argv[2]), height = atoi(argv[3]);
    if (factor < 2 || factor > 6 || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        fprintf(stderr, "bad factor or size\n");
        return 2;
    }
    const size_t pixels = (size_t)width * height, out_pixels = pixels * factor * factor;
    std::vector<unsigned char> rgb(pixels * 3);
    FILE *in = fopen(argv[4], "rb");
    if (!in || fread(rgb.data(), 1, rgb.size(), in) != rgb.size()) {
        fprintf(stderr, "%s: cannot read %zu bytes\n", argv[4], rgb.size());
        return 1;
    }
    fclose(in);
    std::vector<uint32_t> src(pixels), dst(out_pixels);
    for (size_t i = 0; i < pixels; i++) src[i] = rgb[3 * i] | (rgb[3 * i + 1] << 8) | (rgb[3 * i + 2] << 16);
    const XbrzConfig config = {30.0, 3.6, 2.2};
    if (!xbrz_prepare()) {
        fprintf(stderr, "no memory for the distance table\n");
        return 1;
    }
    xbrz_scale(factor, src.data(), dst.data(), width, height, &config);
    std::vector<unsigned char> out(out_pixels * 3);
    for (size_t i = 0; i < out_pixels; i++) {
        out[3 * i] = dst[i] & 255;
        out[3 * i + 1] = (dst[i] >> 8) & 255;
        out[3 * i + 2] = (dst[i] >> 16) & 255;
    }
    FILE *f = fopen(argv[5], "wb");
    if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
        fprintf(stderr, "%s: cannot write\n", argv[5]);
        return 1;
    }
    return 0;
}
