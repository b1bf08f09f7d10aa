// xBRZ: channel tables, the colour distance table and the RGB565 entry.
#include "xbrz.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// Turns an RGB565 picture into 32-bit working pixels, has xbrz_scale enlarge them and packs the
// result back into RGB565. The channel tables, the distance table and two scratch pictures are
// globals built on first need and reused by later calls. xbrz_prepare builds the tables ahead of
// time, but the entry point makes a missing one itself, so it can also be called straight after
// xbrz_free.
uint8_t xbrz_expand5[32];
uint8_t xbrz_expand6[64];
uint8_t xbrz_reduce5[256];
uint8_t xbrz_reduce6[256];
static bool xbrz_conversion_built;

float *xbrz_distance_table;

// What this returns is later passed to free, so a replacement has to hand out malloc-compatible
// blocks or null.
void *(*xbrz_allocate)(size_t bytes) = malloc;

// Grow-only scratch pictures of the RGB565 entry.
static uint32_t *xbrz_src_scratch;
static size_t xbrz_src_capacity;
static uint32_t *xbrz_dst_scratch;
static size_t xbrz_dst_capacity;

static const size_t xbrz_distance_entries = (size_t)1 << 24;

void xbrz_build_conversion_tables(void)
{
    if (xbrz_conversion_built) return;
    // Copying the top bits into the low ones makes full scale reach 255: 31 gives 248 | 7, and 16
    // gives 128 | 4 = 132.
    for (int v = 0; v < 32; v++) xbrz_expand5[v] = (uint8_t)((v << 3) | (v >> 2));
    for (int v = 0; v < 64; v++) xbrz_expand6[v] = (uint8_t)((v << 2) | (v >> 4));
    for (int v = 0; v < 256; v++) {
        // Adding 127 rounds to the nearest value, which undoes the expansion: 132 gives 4219 / 255
        // = 16.
        xbrz_reduce5[v] = (uint8_t)((31 * v + 127) / 255);
        xbrz_reduce6[v] = (uint8_t)((63 * v + 127) / 255);
    }
    xbrz_conversion_built = true;
}

int xbrz_build_distance_table(void)
{
    if (xbrz_distance_table) return 1;
    float *table = (float *)xbrz_allocate(xbrz_distance_entries * sizeof(float));
    if (!table) return 0;
    // BT.2020 luma weights; green is what is left of 1 in double precision.
    const double k_red = 0.2627;
    const double k_blue = 0.0593;
    const double k_green = 0.6779999999999999;
    const double scale_b = 0.5315190815350271;  // 0.5 / (1 - k_blue)
    const double scale_r = 0.6781500067815001;  // 0.5 / (1 - k_red)
    double blue_term[256];
    for (int b = 0; b < 256; b++) blue_term[b] = k_blue * (double)(2 * b - 255);
    float *out = table;
    // The loops run in index order, red highest and blue lowest, so out simply advances. Entry i
    // stands for the odd difference 2 * i - 255; equal channels land on entry 127, which is -1, so
    // two identical pixels measure about 1 and not 0.
    for (int r = 0; r < 256; r++) {
        const double dr = 2 * r - 255;
        for (int g = 0; g < 256; g++) {
            const double dg = 2 * g - 255;
            const double y_rg = k_green * dg + k_red * dr;
            for (int b = 0; b < 256; b++) {
                const double db = 2 * b - 255;
                const double y = y_rg + blue_term[b];
                const double cb = (db - y) * scale_b;
                const double cr = (dr - y) * scale_r;
                *out++ = (float)std::sqrt(y * y + cb * cb + cr * cr);
            }
        }
    }
    // Set after the fill, so that a non-null pointer means a complete table.
    xbrz_distance_table = table;
    return 1;
}

int xbrz_prepare(void)
{
    xbrz_build_conversion_tables();
    return xbrz_build_distance_table();
}

void xbrz_free(void)
{
    free(xbrz_src_scratch);
    xbrz_src_scratch = nullptr;
    xbrz_src_capacity = 0;
    free(xbrz_dst_scratch);
    xbrz_dst_scratch = nullptr;
    xbrz_dst_capacity = 0;
    free(xbrz_distance_table);
    xbrz_distance_table = nullptr;
}

// Makes the scratch picture hold at least need pixels; a failed allocation leaves it
// empty with capacity 0.
static int xbrz_grow(uint32_t **buffer, size_t *capacity, size_t need)
{
    if (*capacity >= need) return 1;
    // The old picture is freed before the new one is requested, so its contents are lost; both
    // sizes count pixels, not bytes.
    free(*buffer);
    *buffer = (uint32_t *)xbrz_allocate(need * sizeof(uint32_t));
    if (!*buffer) {
        *capacity = 0;
        return 0;
    }
    *capacity = need;
    return 1;
}

int xbrz_scale_rgb565(int factor, const uint16_t *src, int src_pitch, int width, int height, uint16_t *dst,
                      int dst_pitch)
{
    if (factor < 2 || factor > 6 || width <= 0 || height <= 0) return 0;
    xbrz_build_conversion_tables();
    // xbrz_scale returns nothing, so the table is secured here, where failure can still be
    // reported before dst is written.
    if (!xbrz_build_distance_table()) return 0;
    // Widened to 64 bits before multiplying. The limit below divides by 36, the output pixels per
    // source pixel at factor 6, so it covers the smaller factors too.
    const uint64_t src_pixels = (uint64_t)width * (uint64_t)height;
    // A size whose scratch bytes cannot be counted cannot be allocated either.
    if (src_pixels > (uint64_t)(SIZE_MAX / sizeof(uint32_t)) / 36) return 0;
    const size_t out_width = (size_t)width * (size_t)factor;
    const size_t out_height = (size_t)height * (size_t)factor;
    const size_t dst_pixels = (size_t)src_pixels * (size_t)factor * (size_t)factor;
    if (!xbrz_grow(&xbrz_src_scratch, &xbrz_src_capacity, (size_t)src_pixels)) return 0;
    if (!xbrz_grow(&xbrz_dst_scratch, &xbrz_dst_capacity, dst_pixels)) return 0;

    uint32_t *work = xbrz_src_scratch;
    for (int y = 0; y < height; y++) {
        const uint16_t *row = (const uint16_t *)((const uint8_t *)src + (ptrdiff_t)y * src_pitch);
        for (int x = 0; x < width; x++) {
            const uint32_t p = row[x];
            *work++ = xbrz_expand5[p >> 11] | ((uint32_t)xbrz_expand6[(p >> 5) & 63] << 8) |
                      ((uint32_t)xbrz_expand5[p & 31] << 16);
        }
    }

    const XbrzConfig config = {30.0, 3.6, 2.2};
    xbrz_scale(factor, xbrz_src_scratch, xbrz_dst_scratch, width, height, &config);

    const uint32_t *result = xbrz_dst_scratch;
    for (size_t r = 0; r < out_height; r++) {
        uint16_t *out = (uint16_t *)((uint8_t *)dst + (ptrdiff_t)r * dst_pitch);
        for (size_t c = 0; c < out_width; c++) {
            const uint32_t q = *result++;
            out[c] = (uint16_t)((xbrz_reduce5[q & 255] << 11) | (xbrz_reduce6[(q >> 8) & 255] << 5) |
                                xbrz_reduce5[(q >> 16) & 255]);
        }
    }
    return 1;
}
