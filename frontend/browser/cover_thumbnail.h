// Cover thumbnails: the separable area resampler, the decoded-picture cache of the cover
// loader and the thumbnail maker.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int RESAMPLE_TAPS_MAX = 256;
struct ResampleTaps {
    int first, step, count;
    float weight[RESAMPLE_TAPS_MAX];
};
// The source taps of output pixel i when the source span [start, start + length) of a
// line of `size` pixels is spread over `out` pixels; the weights sum to 1.
void resample_weights(int i, double start, double length, int out, int size, ResampleTaps *taps);
// Resamples a rectangle of 4-byte pixels (stride = source width) into a rectangle of the
// destination (stride in pixels). Straight output keeps straight alpha in the source byte
// order; otherwise premultiplied with the first and third bytes swapped (RGBA in, BGRA
// out). 0 when a size is not positive or memory is short.
int resample_area(const uint8_t *src, int src_width, int src_height, int sx, int sy, int sw, int sh, uint8_t *dst,
                  int dst_stride, int dx, int dy, int dw, int dh, int straight);

constexpr int COVER_PRESCALE = 512;
constexpr int DECODED_SLOTS = 48;
struct DecodedImageSlot {
    char path[512];
    uint64_t write_time;
    int width, height;
    uint8_t *pixels;  // RGBA, straight alpha
    uint32_t stamp;
};
extern DecodedImageSlot decoded_slots[DECODED_SLOTS];
void decoded_slots_free(void);

// The thumbnail (the system's bitmap, side by side, premultiplied BGRA) of a cover file in
// the current shape; null when the picture cannot be read.
void *cover_make_thumbnail(const char *path, int side);

// The picture decoder: RGBA pixels from malloc, or null.
uint8_t *cover_decode(FILE *file, int *width, int *height);
